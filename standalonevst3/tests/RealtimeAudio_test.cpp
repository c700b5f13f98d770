// The audio callback path (I/O manager -> host -> wrapper -> instrument) neither allocates nor
// takes a lock: 1,000 blocks with MIDI notes, controllers, program changes, clock, song position
// and transport arriving from another thread meanwhile, and the instrument's output events
// leaving through the MIDI output queue (whose worker the block wakes), counted on the audio
// thread.

#include "standalonevst3/tests/AudioThreadCounters.h"
#include "standalonevst3/tests/InProcessHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <thread>

namespace
{

using namespace StandaloneInProcess;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ProcessEnvironment);

// Reached through volatile pointers, so that the optimiser can neither see which function runs
// nor drop a heap call whose result is unused (it may elide `delete new int`).
void* (*volatile gAllocate)(std::size_t) = static_cast<void* (*)(std::size_t)>(&::operator new);
void (*volatile gRelease)(void*) noexcept = static_cast<void (*)(void*) noexcept>(&::operator delete);
int (*volatile gLock)(pthread_mutex_t*) = &pthread_mutex_lock;
int (*volatile gUnlock)(pthread_mutex_t*) = &pthread_mutex_unlock;

void AllocateAndFree()
{
    gRelease(gAllocate(sizeof(int)));
}

void LockAndUnlock()
{
    static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    gLock(&mutex);
    gUnlock(&mutex);
}

TEST(AudioThread, CountersSeeWhatTheMarkedThreadDoes)
{
    if (!AudioThreadCounters::Available())
        GTEST_SKIP() << "a sanitizer owns the allocator";
    AudioThreadCounters::Reset();
    std::thread([] {
        AudioThreadCounters::Begin();
        AllocateAndFree();
        LockAndUnlock();
        AudioThreadCounters::End();
    }).join();
    AllocateAndFree(); // not marked
    LockAndUnlock();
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
    // MIDI output on: the instrument's echoes of the controllers take the output path.
    host.io().SetMidiOutputsEnabled(true);
    ASSERT_TRUE(host.io().AreMidiOutputsEnabled());
    host.RunBlocks(8, 256); // the path runs once before counting, as a running device's would
    host.RunBlocks(2, 64);  // a shorter device block

    // The MIDI thread starts once the audio thread counts, and the audio thread goes on past its
    // 1,000 blocks until every message was sent (and one block more has taken the last ones in):
    // all of them arrive while the blocks run, however fast or slow either thread is.
    constexpr int kMessages = 120;
    std::atomic<bool> counting{false};
    std::atomic<int> sent{0};
    std::thread midi([&] {
        while (!counting.load())
            std::this_thread::yield();
        // A MIDI input thread: notes on two channels, a controller, pitch bend, clock ticks.
        const std::uint8_t messages[][3] = {{0x90, 60, 100}, {0x80, 60, 0},  {0xB0, 7, 90},
                                            {0xE1, 0, 64},   {0x91, 67, 80}, {0x81, 67, 0}};
        for (int i = 0; i < kMessages; ++i)
        {
            const auto* m = messages[i % 6];
            host.SendStamped({m[0], m[1], m[2]}, juce::Time::getMillisecondCounterHiRes() * 0.001);
            if (i % 3 == 0)
                host.SendStamped({0xF8}, juce::Time::getMillisecondCounterHiRes() * 0.001);
            const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
            if (i == 10)
                host.SendStamped({0xFA}, now); // start
            if (i % 40 == 20)
                host.SendStamped({0xC0, static_cast<std::uint8_t>(i % 4)}, now); // program change
            if (i == 50)
                host.SendStamped({0xFC}, now); // stop
            if (i == 55)
                host.SendStamped({0xF2, 0x10, 0x00}, now); // song position
            if (i == 60)
                host.SendStamped({0xFB}, now); // continue
            sent.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    AudioThreadCounters::Reset();
    int blocks = 0;
    int sentWhileCounting = 0;
    host.Audio().Run([&] {
        // Bounded, so that a stuck sender fails the test instead of hanging it.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        AudioThreadCounters::Begin();
        counting.store(true);
        for (;; ++blocks)
        {
            const bool allSent = sent.load() == kMessages; // before the block: it takes them in
            host.CallbackBlock(blocks % 10 == 9 ? 64 : 256);
            if ((blocks >= 999 && allSent) || std::chrono::steady_clock::now() > bound)
                break;
        }
        sentWhileCounting = sent.load();
        AudioThreadCounters::End();
    });
    midi.join();
    const auto counts = AudioThreadCounters::Read();
    EXPECT_EQ(sentWhileCounting, kMessages) << "all MIDI arrived while the blocks ran";
    EXPECT_GE(blocks, 999);
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_EQ(counts.locks, 0u);

    // The instrument did receive the notes in those blocks.
    std::size_t events = 0;
    for (const auto& block : host.Blocks())
        events += block.events.size();
    EXPECT_GT(events, 20u);
    std::size_t outEvents = 0;
    for (const auto& block : host.Blocks())
        outEvents += block.outEvents.size();
    EXPECT_GT(outEvents, 0u) << "the output event path ran";
}

} // namespace
