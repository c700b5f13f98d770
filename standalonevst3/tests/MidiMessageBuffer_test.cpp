// The MIDI input buffer: the length rule, offsets, buffer switching and growth, the cap, and a
// multi-writer stress run against a reader that emulates audio blocks.

#include "standalonevst3/src/MidiMessageBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace
{

using Veltrix::Standalone::GetMidiMessageLength;
using Veltrix::Standalone::MidiMessageBuffer;

struct LengthCase
{
    std::vector<std::uint8_t> bytes;
    std::size_t length;
};

TEST(MidiMessageLength, FollowsTheStatusByte)
{
    const LengthCase cases[] = {
        {{0x90, 60, 100}, 3},
        {{0xC0, 5}, 2},
        {{0xD3, 5, 9}, 2},
        {{0xE0, 0, 64}, 3},
        {{0xF8}, 1},
        {{0xF2, 1, 2}, 3},
        {{0xF1, 1}, 2},
        {{0xF0, 1, 2, 0xF7, 5}, 4},
        {{0xF0, 1, 2}, 3},   // no end: all bytes
        {{0xFF}, 1},         // System Reset
        {{0xFF, 0x03, 1, 2, 3, 4, 5}, 6},
        {{0xFF, 0x81, 0x00}, 3},
        {{0x90, 60}, 2},     // truncated
        {{0x40, 1}, 0},      // data byte first
        {{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMidiMessageLength(c.bytes.data(), c.bytes.size()), c.length) << int(c.bytes.empty() ? 0 : c.bytes[0]);
}

struct Seen
{
    std::vector<std::uint8_t> bytes;
    int offset;
    std::uint64_t source;
};

std::vector<Seen> Drain(MidiMessageBuffer& buffer, int samples, double nowMs)
{
    std::vector<Seen> seen;
    buffer.BeginBlock(samples, nowMs);
    buffer.Drain(samples, [&](const MidiMessageBuffer::Record& r, int offset) {
        seen.push_back({std::vector<std::uint8_t>(r.data, r.data + r.size), offset, r.source});
    });
    return seen;
}

TEST(MidiMessageBuffer, OffsetsFromArrivalTimes)
{
    MidiMessageBuffer buffer;
    buffer.Reset(48000.f);
    Drain(buffer, 512, 1000.0);
    const std::uint8_t note[] = {0x90, 60, 100};
    buffer.AddMessage(note, 3, 1.003 + 1e-9, 7); // 3 ms after the block start
    buffer.AddMessage(note, 3, 0.990, 7); // before it
    auto seen = Drain(buffer, 512, 1000.0 + 512 / 48.0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].offset, 144);
    EXPECT_EQ(seen[0].source, 7u);
    EXPECT_EQ(seen[1].offset, 0);

    // A late block (1024 samples elapsed for 512) halves the offsets.
    const double start = 1000.0 + 512 / 48.0;
    buffer.AddMessage(note, 3, (start + 4.0) * 0.001, 1);
    seen = Drain(buffer, 512, start + 1024 / 48.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].offset, 96);
}

// A writer can run before the block that its message belongs to has begun (the audio callback is
// late): such a message, and every later one, waits for that block, where its offset is measured
// from the start of the span the block plays. Offsets never depend on which thread ran first.
TEST(MidiMessageBuffer, MessagesStampedForTheNextBlockWaitForIt)
{
    MidiMessageBuffer buffer;
    buffer.Reset(48000.f);
    const double a = 1000.0;              // block starts, 512 samples (10.667 ms) apart
    const double b = a + 512 / 48.0;
    const double c = b + 512 / 48.0;
    Drain(buffer, 512, a);
    const std::uint8_t first[] = {0x90, 60, 100};
    const std::uint8_t second[] = {0x90, 61, 100};
    const std::uint8_t third[] = {0x90, 62, 100};
    buffer.AddMessage(first, 3, (a + 5.0) * 0.001, 1);  // during block a: played in block b
    buffer.AddMessage(second, 3, (b + 2.0) * 0.001, 1); // already stamped inside block b
    buffer.AddMessage(third, 3, (b + 3.0) * 0.001, 1);

    auto seen = Drain(buffer, 512, b);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bytes[1], 60);
    EXPECT_EQ(seen[0].offset, 240); // 5 ms at 48 kHz

    seen = Drain(buffer, 512, c);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].bytes[1], 61);
    EXPECT_EQ(seen[0].offset, 96);
    EXPECT_EQ(seen[1].bytes[1], 62);
    EXPECT_EQ(seen[1].offset, 144);

    // A stamp further ahead than one block is no message for the next block but a wrong clock:
    // it is played at once (at the block's last sample) rather than holding everything back.
    buffer.AddMessage(first, 3, (c + 50.0) * 0.001, 1);
    seen = Drain(buffer, 512, c + 512 / 48.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].offset, 511);
}

TEST(MidiMessageBuffer, StaleBlockStartClampsInsteadOfOverflowing)
{
    MidiMessageBuffer buffer;
    buffer.Reset(48000.f);
    const std::uint8_t note[] = {0x90, 60, 100};
    buffer.AddMessage(note, 3, 1.0e9, 0);   // block start 0: far outside int32
    buffer.AddMessage(note, 3, -1.0e9, 0);
    const auto seen = Drain(buffer, 256, 0.5);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].offset, 255);
    EXPECT_EQ(seen[1].offset, 0);
}

TEST(MidiMessageBuffer, OddMessagesKeepTheRecordsInStep)
{
    MidiMessageBuffer buffer;
    buffer.Reset(44100.f);
    const std::uint8_t reset[] = {0xFF};
    const std::uint8_t truncated[] = {0x90, 60};
    const std::uint8_t sysex[] = {0xF0, 1, 2, 3};
    const std::uint8_t data[] = {0x40, 0x41};
    const std::uint8_t note[] = {0x80, 61, 0};
    buffer.AddMessage(reset, 1, 0, 0);
    buffer.AddMessage(truncated, 2, 0, 0);
    buffer.AddMessage(sysex, 4, 0, 0);
    buffer.AddMessage(data, 2, 0, 0);
    buffer.AddMessage(nullptr, 0, 0, 0);
    buffer.AddMessage(note, 3, 0, 0);
    const auto seen = Drain(buffer, 64, 1.0);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].bytes, std::vector<std::uint8_t>({0xFF}));
    EXPECT_EQ(seen[1].bytes, std::vector<std::uint8_t>({0x90, 60}));
    EXPECT_EQ(seen[2].bytes.size(), 4u);
    EXPECT_TRUE(seen[3].bytes.empty());
    EXPECT_TRUE(seen[4].bytes.empty());
    EXPECT_EQ(seen[5].bytes, std::vector<std::uint8_t>({0x80, 61, 0}));
    EXPECT_TRUE(Drain(buffer, 64, 2.0).empty());
}

TEST(MidiMessageBuffer, MoreThanOneBufferBetweenBlocksLosesNothing)
{
    MidiMessageBuffer buffer;
    buffer.Reset(44100.f);
    std::vector<std::uint8_t> sysex(300, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    for (int i = 0; i < 20; ++i)
    {
        sysex[1] = static_cast<std::uint8_t>(i);
        buffer.AddMessage(sysex.data(), sysex.size(), 0, 0);
    }
    const auto seen = Drain(buffer, 64, 1.0);
    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)].bytes[1], i);
    EXPECT_GT(buffer.GetCapacity(), MidiMessageBuffer::kInitialCapacity);
    EXPECT_EQ(buffer.GetDroppedCount(), 0u);
}

TEST(MidiMessageBuffer, GrowthIsCappedAndDropsAreCounted)
{
    MidiMessageBuffer buffer;
    buffer.Reset(44100.f);
    const std::uint8_t clock[] = {0xF8};
    const std::size_t record = MidiMessageBuffer::kHeaderSize + 1;
    const std::size_t fits = 3 * MidiMessageBuffer::kMaxCapacity / record;
    for (std::size_t i = 0; i < fits + 1000; ++i)
        buffer.AddMessage(clock, 1, 0, 0);
    EXPECT_EQ(buffer.GetCapacity(), MidiMessageBuffer::kMaxCapacity);
    EXPECT_GT(buffer.GetDroppedCount(), 0u);
    // A reader that comes back finds what was kept, and the buffer works again.
    std::size_t drained = Drain(buffer, 64, 1.0).size();
    EXPECT_GT(drained, 0u);
    for (int round = 0; round < 4 && drained > 0; ++round)
        drained = Drain(buffer, 64, 2.0 + round).size();
    const std::uint64_t dropped = buffer.GetDroppedCount();
    buffer.AddMessage(clock, 1, 0, 0);
    EXPECT_EQ(buffer.GetDroppedCount(), dropped);
}

TEST(MidiMessageBuffer, ConcurrentWritersAgainstABlockReader)
{
    MidiMessageBuffer buffer;
    buffer.Reset(48000.f);
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 5000;
    std::atomic<bool> done{false};
    std::map<int, int> nextExpected;
    std::size_t received = 0;
    bool inOrder = true;

    std::thread reader([&] {
        double now = 1.0;
        auto take = [&] {
            buffer.BeginBlock(128, now);
            now += 128 / 48.0;
            buffer.Drain(128, [&](const MidiMessageBuffer::Record& r, int) {
                if (r.size < 4)
                    return;
                const int writer = r.data[1];
                const int seq = r.data[2] | (r.data[3] << 7);
                if (nextExpected[writer] != seq % 16384)
                    inOrder = false;
                nextExpected[writer] = (seq + 1) % 16384;
                ++received;
            });
        };
        while (!done.load())
            take();
        for (int i = 0; i < 5; ++i)
            take();
    });

    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
    {
        writers.emplace_back([&buffer, w] {
            std::vector<std::uint8_t> message(4 + static_cast<std::size_t>(w * 97), 0x10);
            message[0] = 0xF0;
            message.back() = 0xF7;
            message[1] = static_cast<std::uint8_t>(w);
            for (int i = 0; i < kPerWriter; ++i)
            {
                message[2] = static_cast<std::uint8_t>(i & 0x7F);
                message[3] = static_cast<std::uint8_t>((i >> 7) & 0x7F);
                buffer.AddMessage(message.data(), message.size(), 0, 0);
                if ((i & 63) == 0)
                    std::this_thread::yield();
            }
        });
    }
    for (auto& t : writers)
        t.join();
    done.store(true);
    reader.join();
    EXPECT_EQ(buffer.GetDroppedCount(), 0u);
    EXPECT_EQ(received, static_cast<std::size_t>(kWriters * kPerWriter));
    EXPECT_TRUE(inOrder);
}

} // namespace
