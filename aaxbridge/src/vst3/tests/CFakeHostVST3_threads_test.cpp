// The fake host on the threads an AAX host uses: a real-time thread processing blocks while the
// data-model thread switches offline mode, and the three producers of host-to-processor changes
// (data model, editor, MIDI program changes) at the same time. Run under ThreadSanitizer in the
// sanitizer build; in every build they check that nothing is lost or torn.

#include "aaxbridge/src/vst3/tests/Vst3TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace vst3test;

namespace
{

class FakeHostVST3Threads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Report::Clear();
        OwnerRecorder::Get().Clear();
        OwnerRecorder::Get().hasController = true;
    }
};

TEST_F(FakeHostVST3Threads, OfflineSwitchingWhileProcessing)
{
    Instance instance(true);
    std::atomic<bool> stop{false};
    std::atomic<int> processed{0};
    std::thread realtime([&] {
        TestBlock block;
        while (!stop.load())
        {
            block.midiIn.SetPackets({Packet(1, 0x90, 60, 90), Packet(40, 0x80, 60, 0)});
            instance.Host().Process(block.Context(64));
            processed.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    for (int i = 0; i < 40; ++i)
    {
        instance.Host().SetOfflineMode(i % 2 == 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    instance.Host().SetOfflineMode(true);
    const int before = processed.load();
    while (processed.load() < before + 5)
        std::this_thread::yield();
    stop.store(true);
    realtime.join();

    std::vector<TI::ReportRecord> records;
    // Blocks skipped while the set-up changed are not reported: wait until the report is quiet.
    std::size_t lastCount = 0;
    int quiet = 0;
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        records = all;
        const std::size_t count = TI::FilterReport(all, "end").size();
        quiet = (count == lastCount && count > 0) ? quiet + 1 : 0;
        lastCount = count;
        return quiet >= 20;
    }, 10000));
    const auto blocks = TI::FilterReport(records, "block");
    // Every block ran on an active, processing component, never during a set-up change.
    for (const auto& block : blocks)
    {
        ASSERT_EQ(block.integer("active", -1), 1);
        ASSERT_EQ(block.integer("processing", -1), 1);
        ASSERT_TRUE(block.integer("mode", -1) == 0 || block.integer("mode", -1) == 2);
    }
    EXPECT_EQ(blocks.back().integer("mode", -1), 2) << "the last switch was to offline";
    EXPECT_EQ(TI::FilterReport(records, "setup").size(), 1u + 41u);
}

TEST_F(FakeHostVST3Threads, ThreeProducersLoseNoLatestValue)
{
    Instance instance(true);
    CVST3Loader& loader = instance.Loader();
    constexpr int kChanges = 3000;
    std::atomic<bool> stop{false};
    std::atomic<bool> producersDone{false};
    std::thread realtime([&] {
        TestBlock block;
        int n = 0;
        while (!stop.load())
        {
            std::vector<AAX_CMidiPacket> packets;
            if (!producersDone.load())
                packets.push_back(Packet(3, 0xC0, static_cast<unsigned char>(n % 7), 0));
            else
                packets.push_back(Packet(3, 0xC0, 6, 0));
            block.midiIn.SetPackets(std::move(packets));
            instance.Host().Process(block.Context(32));
            ++n;
        }
    });
    std::thread dataModel([&] {
        for (int i = 1; i <= kChanges; ++i)
            instance.Host().AddInputChangeForProcessing(TI::kParamGain, i / double(kChanges));
    });
    std::thread editor([&] {
        for (int i = 1; i <= kChanges; ++i)
            loader.performEdit(TI::kParamBrightness, i / double(kChanges) / 2.0);
    });
    dataModel.join();
    editor.join();
    producersDone.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.store(true);
    realtime.join();

    std::vector<TI::ReportRecord> params;
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        params = TI::FilterReport(all, "param");
        double gain = -1;
        double brightness = -1;
        for (const auto& p : params)
        {
            if (p.integer("id", -1) == TI::kParamGain)
                gain = p.real("value");
            if (p.integer("id", -1) == TI::kParamBrightness)
                brightness = p.real("value");
        }
        return gain == 1.0 && brightness == 0.5;
    }, 10000)) << "the latest value of each producer reached the processor";
    // No torn entries: every value is one a producer sent.
    for (const auto& p : params)
    {
        const double value = p.real("value");
        const std::int64_t id = p.integer("id", -1);
        if (id == TI::kParamGain)
        {
            ASSERT_NEAR(value * kChanges, std::round(value * kChanges), 1e-6);
        }
        else if (id == TI::kParamBrightness)
        {
            ASSERT_NEAR(value * 2 * kChanges, std::round(value * 2 * kChanges), 1e-6);
        }
        else if (id == TI::kParamProgram)
        {
            ASSERT_NEAR(value * 7, std::round(value * 7), 1e-9);
        }
    }
}

} // namespace
