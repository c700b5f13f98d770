// One device block through the I/O manager's callback into the real instrument, in this process:
// the device's channel counts are kept (nothing written past them, every channel the instrument
// does not write is silent), and a device block longer than the size in force reaches the
// instrument in pieces with its MIDI at the right place.

#include "standalonevst3/tests/InProcessHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{

using namespace StandaloneInProcess;
using Veltrix::TestInstrument::ReportBlock;

constexpr float kStale = 0.375f; // what a device buffer held before the block

class AudioCallback : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.ok());
        host.RunBlocks(2, 256);
        host.Report();
        InProcessHost::ClearReport();
    }

    // Channels of `samples` plus a guard region each, all stale.
    std::vector<std::vector<float>> Channels(int count, int samples, int guard = 64)
    {
        return std::vector<std::vector<float>>(static_cast<std::size_t>(count),
                                               std::vector<float>(static_cast<std::size_t>(samples + guard), kStale));
    }

    InProcessHost host{48000.f, 256};
};

TEST_F(AudioCallback, KeepsTheDevicesChannelCounts)
{
    for (int channels : {1, 2, 4, 8})
    {
        SCOPED_TRACE(testing::Message() << channels << " output channels");
        auto buffers = Channels(channels, 256);
        std::vector<float*> outputs;
        for (auto& b : buffers)
            outputs.push_back(b.data());
        host.StampBlockStart();
        host.SendAt({0x90, 69, 127}, 0);
        host.Audio().Run([&] {
            host.Callback(outputs.data(), channels, 256);
        });
        for (int c = 0; c < channels; ++c)
        {
            const auto& b = buffers[static_cast<std::size_t>(c)];
            for (std::size_t i = 256; i < b.size(); ++i)
                ASSERT_EQ(b[i], kStale) << "written past the block, channel " << c << " sample " << i;
            float peak = 0.f;
            bool stale = false;
            for (std::size_t i = 0; i < 256; ++i)
            {
                peak = std::max(peak, std::fabs(b[i]));
                stale = stale || b[i] == kStale;
            }
            EXPECT_FALSE(stale) << "channel " << c << " kept the device's old samples";
            if (c < 2)
                EXPECT_GT(peak, 0.f) << "the instrument's channel " << c << " is silent";
            else
                EXPECT_EQ(peak, 0.f) << "channel " << c << " is beyond the instrument's outputs";
        }
        host.StampBlockStart();
        host.SendAt({0x80, 69, 0}, 0);
        host.RunBlocksOnTime(40, 256); // the note dies away
    }
}

TEST_F(AudioCallback, NullOutputChannelsAreSkipped)
{
    auto buffers = Channels(1, 256);
    float* outputs[3] = {nullptr, buffers[0].data(), nullptr};
    host.StampBlockStart();
    host.SendAt({0x90, 69, 127}, 0);
    host.Audio().Run([&] {
        host.Callback(outputs, 3, 256);
    });
    float peak = 0.f;
    for (std::size_t i = 0; i < buffers[0].size(); ++i)
    {
        if (i < 256)
        {
            ASSERT_NE(buffers[0][i], kStale) << i;
            peak = std::max(peak, std::fabs(buffers[0][i]));
        }
        else
            ASSERT_EQ(buffers[0][i], kStale) << i;
    }
    EXPECT_GT(peak, 0.f) << "the instrument's second channel reached the device's second output";
}

TEST_F(AudioCallback, ALongerDeviceBlockIsProcessedInPieces)
{
    const int samples = 1000; // the size in force is 256
    auto buffers = Channels(2, samples);
    float* outputs[2] = {buffers[0].data(), buffers[1].data()};
    host.StampBlockStart();
    host.SendAt({0x90, 72, 100}, 700);
    host.Audio().Run([&] {
        host.Callback(outputs, 2, samples);
    });
    for (const auto& b : buffers)
        for (std::size_t i = static_cast<std::size_t>(samples); i < b.size(); ++i)
            ASSERT_EQ(b[i], kStale) << "written past the block at " << i;

    const std::vector<ReportBlock> pieces = host.Blocks();
    ASSERT_FALSE(pieces.empty());
    std::int64_t start = 0, noteAt = -1;
    for (const auto& piece : pieces)
    {
        const std::int64_t length = piece.block.integer("samples");
        EXPECT_LE(length, 256) << "a piece longer than the size in force";
        for (const auto& e : piece.events)
            if (e.integer("pitch", -1) == 72)
                noteAt = start + e.integer("offset");
        start += length;
    }
    EXPECT_EQ(start, samples) << "the pieces cover the device block exactly";
    EXPECT_EQ(noteAt, 700) << "the note sits where it arrived in the device block";
}

// The message thread changes the processing format while the device thread keeps calling back:
// the instrument is never processing while it is being set up (its blocks all report an active,
// processing instrument) and nothing crashes or races.
TEST_F(AudioCallback, FormatChangesWaitForTheCallbackInsideThePlugin)
{
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread device([&] {
        while (!stop.load())
        {
            host.CallbackBlock(256);
            blocks.fetch_add(1);
        }
    });
    // Each change waits until the device has run another block, so every change meets a running
    // callback however slowly either thread is scheduled (bounded in case the device stalls).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto nextBlock = [&] {
        const int seen = blocks.load();
        while (blocks.load() == seen && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    for (int i = 0; i < 40; ++i)
    {
        host.host().SetProcessFormat(i % 2 == 0 ? 44100.f : 48000.f, i % 3 == 0 ? 128 : 256);
        nextBlock();
    }
    host.host().SetProcessFormat(48000.f, 256);
    nextBlock();
    nextBlock();
    stop.store(true);
    device.join();
    EXPECT_GT(blocks.load(), 40);

    const std::vector<ReportBlock> seen = host.Blocks();
    ASSERT_FALSE(seen.empty());
    for (const auto& b : seen)
    {
        ASSERT_EQ(b.block.integer("active"), 1) << "block " << b.block.integer("n") << " while inactive";
        ASSERT_EQ(b.block.integer("processing"), 1) << "block " << b.block.integer("n") << " while not processing";
        ASSERT_LE(b.block.integer("samples"), 256);
    }
}

} // namespace
