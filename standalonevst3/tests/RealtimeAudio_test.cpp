// The audio callback path (I/O manager -> host -> wrapper -> instrument) neither allocates nor
// takes a lock: 1,000 blocks with MIDI notes, controllers, clock and transport arriving from
// another thread meanwhile, counted on the audio thread.

#include "standalonevst3/tests/AudioThreadCounters.h"
#include "standalonevst3/tests/InProcessHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

using namespace StandaloneInProcess;

class Environment : public testing::Environment
{
public:
    void SetUp() override { Process::Start(); }
    void TearDown() override { Process::Stop(); }
};

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new Environment);

TEST(AudioThread, CountersSeeWhatTheMarkedThreadDoes)
{
    if (!AudioThreadCounters::Available())
        GTEST_SKIP() << "a sanitizer owns the allocator";
    AudioThreadCounters::Reset();
    std::thread([] {
        AudioThreadCounters::Begin();
        delete new int(1);
        std::mutex mutex;
        mutex.lock();
        mutex.unlock();
        AudioThreadCounters::End();
    }).join();
    delete new int(2); // not marked
    const auto counts = AudioThreadCounters::Read();
    EXPECT_EQ(counts.allocations, 1u);
    EXPECT_EQ(counts.frees, 1u);
    EXPECT_EQ(counts.locks, 1u);
}

TEST(AudioThread, AThousandBlocksWithMidiNeitherAllocateNorLock)
{
    if (!AudioThreadCounters::Available())
        GTEST_SKIP() << "a sanitizer owns the allocator";
    InProcessHost host(48000.f, 256);
    ASSERT_TRUE(host.ok());
    host.RunBlocks(8, 256); // the path runs once before counting, as a running device's would
    host.RunBlocks(2, 64);  // a shorter device block

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread midi([&] {
        // A MIDI input thread: notes on two channels, a controller, pitch bend, clock ticks.
        const std::uint8_t messages[][3] = {{0x90, 60, 100}, {0x80, 60, 0},  {0xB0, 7, 90},
                                            {0xE1, 0, 64},   {0x91, 67, 80}, {0x81, 67, 0}};
        for (int i = 0; !stop.load(); ++i)
        {
            const auto* m = messages[i % 6];
            host.SendStamped({m[0], m[1], m[2]}, juce::Time::getMillisecondCounterHiRes() * 0.001);
            if (i % 3 == 0)
                host.SendStamped({0xF8}, juce::Time::getMillisecondCounterHiRes() * 0.001);
            if (i == 10)
                host.SendStamped({0xFA}, juce::Time::getMillisecondCounterHiRes() * 0.001);
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    AudioThreadCounters::Reset();
    host.Audio().Run([&] {
        AudioThreadCounters::Begin();
        for (int i = 0; i < 1000; ++i)
            host.CallbackBlock(i % 10 == 9 ? 64 : 256);
        AudioThreadCounters::End();
    });
    stop.store(true);
    midi.join();
    const auto counts = AudioThreadCounters::Read();
    EXPECT_GT(sent.load(), 50) << "MIDI arrived while the blocks ran";
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(counts.locks, 0u);

    // The instrument did receive the notes in those blocks.
    std::size_t events = 0;
    for (const auto& block : host.Blocks())
        events += block.events.size();
    EXPECT_GT(events, 20u);
}

} // namespace
