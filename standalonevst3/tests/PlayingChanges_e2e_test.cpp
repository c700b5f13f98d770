// The host and the real instrument in this process, playing on a real JACK device (a private dummy
// server at 64 frames): while the JACK thread processes, the instrument changes its buses
// (restartComponent kIoChanged, from the message thread and from another thread) and its MIDI
// controller assignment, the device is changed, and MIDI arrives from a thread of its own. The
// instrument must never be processed while inactive, controller messages must keep reaching
// their parameter, and processing must go on after every change. Under ThreadSanitizer (label
// tsan) every race of these roads is a failure.

#include "standalonevst3/tests/InProcessHost.h"

#include "standalonevst3/src/Vst3Plugin.h"

#include "testsupport/PrivateJackServer.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

using namespace StandaloneInProcess;
using namespace Veltrix::Standalone;
using Veltrix::TestInstrument::CollectReportBlocks;
using Veltrix::TestInstrument::ReadReportFile;
using Veltrix::TestInstrument::ReportBlock;
using Veltrix::TestSupport::PrivateJackServer;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ProcessEnvironment);

constexpr int kPeriod = 64;

PrivateJackServer::Options ServerOptions()
{
    PrivateJackServer::Options options;
    options.periodFrames = kPeriod;
    options.exportAsDefault = true;
    return options;
}

// Runs the message loop (timers, posted messages) for a while on this, the message thread.
void Pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Waits, running the message loop, until the condition holds or the seconds are over.
bool PumpUntil(double seconds, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        Pump(10);
    }
    return true;
}

// The instrument's blocks so far: processing stops (the instrument writes what it queued) and
// resumes.
std::size_t BlockCount(Vst3Host& host)
{
    host.StopProcessing();
    const std::size_t count = CollectReportBlocks(ReadReportFile(Process::ReportPath())).size();
    host.SetProcessFormat(host.GetSampleRate(), host.GetBlockSize());
    return count;
}

TEST(PlayingChanges, IoRestartsDeviceChangesAndMidiWhilePlayingKeepTheInstrumentConsistent)
{
    PrivateJackServer server{ServerOptions()};
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    InProcessHost::ClearReport();

    Vst3Host host;
    host.init();
    host.MutableOptions().pluginPath = VELTRIX_INSTALL_TREE "/data/x64/Sylvandor ZEPHORINS.vst3";
    host.MutableOptions().deviceType = "JACK";
    // Started with its device given: no first-start settings dialog, whose modal loop nobody closes here.
    host.MutableOptions().deviceOptionsGiven = true;
    ASSERT_EQ(host.run(), 0);
    HostIOManager* io = host.GetIOManager();
    Vst3Plugin* plugin = host.GetPlugin();
    ASSERT_NE(io, nullptr);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(io->HasOpenDevice());
    ASSERT_EQ(host.GetBlockSize(), kPeriod);
    ASSERT_TRUE(PumpUntil(10, [&] { return BlockCount(host) > 10; })) << "the JACK device never called back";

    // MIDI from a thread of its own, as from a MIDI input: notes and the mapped controllers.
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread midi([&] {
        int i = 0;
        while (!stop.load())
        {
            const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
            const std::uint8_t note = static_cast<std::uint8_t>(60 + i % 12);
            const std::uint8_t messages[3][3] = {{0x90, note, 100}, {0xB0, 7, static_cast<std::uint8_t>(i % 128)},
                                                 {0x80, note, 0}};
            for (const auto& bytes : messages)
                io->handleIncomingMidiMessage(nullptr, juce::MidiMessage(bytes, 3, now));
            // Now and then the instrument's bus change comes from another thread than the
            // message thread: the timer applies it.
            if (i % 25 == 0)
                plugin->restartComponent(Steinberg::Vst::kIoChanged);
            sent.fetch_add(1);
            ++i;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    constexpr int kRounds = 120;
    for (int round = 0; round < kRounds; ++round)
    {
        EXPECT_EQ(plugin->restartComponent(Steinberg::Vst::kIoChanged), Steinberg::kResultOk);
        if (round % 3 == 0)
            plugin->restartComponent(Steinberg::Vst::kMidiCCAssignmentChanged);
        if (round % 10 == 5)
        {
            EXPECT_EQ(io->SetNewBufferSize(kPeriod), kPeriod);
            EXPECT_EQ(io->SetDeviceIOs("system"), juce::String("system"));
        }
        EXPECT_TRUE(host.IsReady()) << "round " << round;
        Pump(5);
    }
    stop.store(true);
    midi.join();
    EXPECT_GT(sent.load(), 0);

    // Processing goes on after the last change.
    const std::size_t blocksAfterChanges = BlockCount(host);
    ASSERT_TRUE(PumpUntil(10, [&] { return BlockCount(host) > blocksAfterChanges + 10; })) << "no block after the changes";

    host.StopProcessing();
    const std::vector<ReportBlock> blocks = CollectReportBlocks(ReadReportFile(Process::ReportPath()));
    ASSERT_GT(blocks.size(), 100u);
    std::size_t inactive = 0;
    std::size_t withPoints = 0;
    for (const ReportBlock& block : blocks)
    {
        inactive += block.block.integer("active", -1) != 1 || block.block.integer("processing", -1) != 1;
        withPoints += !block.params.empty();
    }
    EXPECT_EQ(inactive, 0u) << "of " << blocks.size() << " blocks, processed while the instrument was inactive";
    EXPECT_GT(withPoints, 0u) << "no controller message reached a parameter";
    host.quit();
    server.Stop();
}

// A bus change asked for from another thread than the message thread (the audio thread, say,
// from inside a process call) cannot hold the audio thread off there: it waits for the plug-in's
// next timer tick on the message thread.
TEST(PlayingChanges, ABusChangeFromAnotherThreadIsAppliedByTheTimer)
{
    InProcessHost host(48000.f, 256);
    ASSERT_TRUE(host.ok());
    host.RunBlocks(2, 256);
    InProcessHost::ClearReport();
    auto deactivations = [] {
        int count = 0;
        for (const auto& record : ReadReportFile(Process::ReportPath()))
            count += record.tag == "active" && record.integer("state", -1) == 0;
        return count;
    };
    host.Audio().Run([&] {
        host.CallbackBlock(256);
        EXPECT_EQ(host.host().GetPlugin()->restartComponent(Steinberg::Vst::kIoChanged), Steinberg::kResultOk);
    });
    EXPECT_EQ(deactivations(), 0) << "the change ran on the audio thread";
    EXPECT_TRUE(PumpUntil(5, [&] { return deactivations() == 1; })) << "the timer never applied the change";
    Pump(200);
    EXPECT_EQ(deactivations(), 1) << "applied more than once";
    EXPECT_TRUE(host.host().IsReady());
    host.RunBlocks(2, 256);
    const std::vector<ReportBlock> blocks = host.Blocks();
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().block.integer("active", -1), 1);
}

} // namespace
