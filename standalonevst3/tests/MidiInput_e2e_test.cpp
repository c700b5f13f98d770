// MIDI through the I/O manager into the real instrument, in this process: the manager's MIDI input
// callback, the triple buffer, the audio callback's drain (offsets, channel filter, clock and
// transport), the wrapper and the instrument, read back from the instrument's report file.

#include "standalonevst3/tests/InProcessHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

using namespace StandaloneInProcess;
using Veltrix::TestInstrument::ReportBlock;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ProcessEnvironment);

class MidiInput : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.ok());
        host.RunBlocks(4, 256);
        host.Report(); // the start-up's records are written
        InProcessHost::ClearReport();
    }
    InProcessHost host{48000.f, 256};
};

struct TimedNote
{
    int block;   // the block before which the message arrives (0 = the first block run)
    int offset;  // samples after the start of the block before it
    std::uint8_t status;
    std::uint8_t pitch;
};

TEST_F(MidiInput, NotesReachTheInstrumentInTheNextBlockAtTheirOffset)
{
    const TimedNote notes[] = {
        {0, 0, 0x90, 60}, {0, 100, 0x90, 61}, {0, 255, 0x93, 62}, {2, 17, 0x80, 60}, {3, 300, 0x90, 63},
    };
    const int blocks = 5;
    host.StampBlockStart(); // the device's blocks follow 256 samples apart from here
    for (int b = 0; b < blocks; ++b)
    {
        for (const auto& n : notes)
            if (n.block == b)
                host.SendAt({n.status, n.pitch, 100}, n.offset);
        host.RunBlocksOnTime(1, 256);
    }
    const std::vector<ReportBlock> seen = host.Blocks();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(blocks));
    for (const auto& n : notes)
    {
        SCOPED_TRACE(testing::Message() << "pitch " << int(n.pitch) << " block " << n.block);
        // 300 samples after a block's start lies 44 samples into the next one, whose block has
        // not begun when the message is sent: it plays in the block after, 44 samples in.
        const int block = n.block + n.offset / 256;
        const int offset = n.offset % 256;
        const auto& events = seen[static_cast<std::size_t>(block)].events;
        const auto found = std::find_if(events.begin(), events.end(), [&](const auto& e) {
            return e.integer("pitch", -1) == n.pitch && e.integer("type") == ((n.status & 0xF0) == 0x90 ? 0 : 1);
        });
        ASSERT_NE(found, events.end());
        EXPECT_EQ(found->integer("offset", -1), offset);
        EXPECT_EQ(found->integer("channel", -1), n.status & 0x0F);
        EXPECT_EQ(found->integer("bus", -1), 0);
        EXPECT_NEAR(found->real("velocity"), 100.0 / 127.0, 1e-6);
    }
    std::size_t total = 0;
    for (const auto& b : seen)
        total += b.events.size();
    EXPECT_EQ(total, std::size(notes)) << "every message once, none repeated";
}

TEST_F(MidiInput, TheChannelFilterPassesItsChannelAndChannelOne)
{
    struct Case
    {
        std::uint8_t filter;
        std::vector<int> passing; // 0-based channels of 0..15 that reach the instrument
    };
    std::vector<int> all(16);
    for (int c = 0; c < 16; ++c)
        all[static_cast<std::size_t>(c)] = c;
    const Case cases[] = {{0, all}, {5, {0, 4}}, {1, {0}}, {16, {0, 15}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "filter " << int(c.filter));
        host.host().SetMidiChannelFilter(c.filter);
        InProcessHost::ClearReport();
        host.StampBlockStart();
        for (int channel = 0; channel < 16; ++channel)
            host.SendAt({static_cast<std::uint8_t>(0x90 | channel), 64, 90}, channel * 10);
        host.RunBlocksOnTime(1, 256);
        const std::vector<ReportBlock> seen = host.Blocks();
        ASSERT_EQ(seen.size(), 1u);
        std::vector<int> channels;
        for (const auto& e : seen[0].events)
        {
            channels.push_back(static_cast<int>(e.integer("channel", -1)));
            EXPECT_EQ(e.integer("offset", -1), channels.back() * 10);
        }
        EXPECT_EQ(channels, c.passing);
    }
    host.host().SetMidiChannelFilter(0);
}

// 24 clock ticks per quarter note at `bpm`, each stamp moved by up to +-jitter seconds; the audio
// blocks advance a virtual time (the clock works on the messages' own stamps).
struct ClockRun
{
    InProcessHost& host;
    double start;
    double virtualTime = 0.0;
    double nextTick = 0.0;
    std::mt19937 random{1234};

    void Run(double seconds, double bpm, double jitter)
    {
        const double interval = 60.0 / (bpm * 24.0);
        const double block = host.BlockSize() / static_cast<double>(host.SampleRate());
        std::uniform_real_distribution<double> spread(-jitter, jitter);
        for (const double end = virtualTime + seconds; virtualTime < end; virtualTime += block)
        {
            for (; nextTick < virtualTime + block; nextTick += interval)
                host.SendStamped({0xF8}, start + nextTick + spread(random));
            host.RunBlocks(1, host.BlockSize());
        }
    }
};

TEST_F(MidiInput, ClockAndTransportSetTheTempoAndPlayingTheInstrumentSees)
{
    constexpr std::int64_t kPlaying = 1 << 1;
    ClockRun clock{host, juce::Time::getMillisecondCounterHiRes() * 0.001};
    host.StampBlockStart();
    host.SendAt({0xFA}, 0); // start
    clock.Run(2.0, 120.0, 0.0005);
    std::vector<ReportBlock> seen = host.Blocks();
    ASSERT_GT(seen.size(), 300u);
    const auto& last = seen.back().context;
    EXPECT_NEAR(last.real("tempo"), 120.0, 1.5) << "steady 120 BPM with +-0.5 ms jitter";
    EXPECT_NE(last.integer("state") & kPlaying, 0) << "start set playing";
    // The musical position runs on from 0 with the tempo: about 4 quarter notes in 2 s.
    EXPECT_NEAR(seen.front().context.real("music"), 0.0, 1e-9);
    EXPECT_NEAR(last.real("music"), 4.0, 0.3);
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_GE(seen[i].context.real("music"), seen[i - 1].context.real("music")) << i;
    EXPECT_EQ(seen.front().events.size(), 0u) << "clock and transport are no instrument events";

    // Song position pointer: 16 sixteenths = 4 quarter notes.
    InProcessHost::ClearReport();
    host.StampBlockStart();
    host.SendAt({0xF2, 16, 0}, 0);
    host.RunBlocks(1, 256);
    seen = host.Blocks();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].context.real("music"), 4.0, 1e-6);

    // Stop: the instrument sees no transport running.
    InProcessHost::ClearReport();
    host.StampBlockStart();
    host.SendAt({0xFC}, 0);
    host.RunBlocks(2, 256);
    seen = host.Blocks();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back().context.integer("state") & kPlaying, 0);
}

} // namespace
