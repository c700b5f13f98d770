// The timing of the program's MIDI output on JACK: the real program, in a copy of its installation
// tree, under a private Xvfb and a private JACK server (dummy driver), with the test instrument,
// which echoes every note it receives as a MIDI output event. A source client plays notes at exact
// frames into the program's input; a sink client records the frame each echo arrives at.
//
// The instrument's report tells where each note lay in its blocks (block number times the period
// plus the offset). Blocks are JACK cycles, so each echo must leave exactly a constant number of
// frames after that position: the spacing of the echoes is the spacing of the instrument's events
// to the frame, whatever moment the "MIDI Output" worker ran at. Notes on a second channel, which
// never reach the instrument, go through to a third client: they must keep the spacing they were
// played with, to the frame.

#include "midiports/tests/JackTestClient.h"
#include "standalonevst3/tests/ProgramFixture.h"
#include "testplugins/vst3instrument/TestReport.h"
#include "testsupport/PrivateJackServer.h"
#include "testsupport/PrivateXServer.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

using Veltrix::MidiPorts::Testing::JackTestClient;

namespace {

constexpr int kRate = 48000;
constexpr int kMessages = 300;          // 1 kHz
constexpr jack_nframes_t kSpacing = 48; // frames between two notes

// Note i on channel 1 (0) or 2 (1), its pitch and velocity (never 0) telling its number.
std::vector<std::uint8_t> Note(int i, int channel = 0)
{
    return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(i / 127),
            static_cast<std::uint8_t>(1 + i % 127)};
}
int Sequence(std::int64_t pitch, std::int64_t velocity) { return static_cast<int>(pitch * 127 + velocity - 1); }

class MidiOutputTiming : public ::testing::TestWithParam<int>
{
};

TEST_P(MidiOutputTiming, EchoesLeaveAConstantTimeAfterTheirPlaceInTheBlock)
{
    const int period = GetParam();
    std::string error;
    Veltrix::TestSupport::PrivateXServer::Options x;
    x.exportDisplay = true;
    Veltrix::TestSupport::PrivateXServer display(x);
    ASSERT_TRUE(display.Start(&error)) << error;
    Veltrix::TestSupport::PrivateJackServer::Options options;
    options.periodFrames = period;
    options.sampleRate = kRate;
    options.namePrefix = "midi_timing";
    options.exportAsDefault = true;
    Veltrix::TestSupport::PrivateJackServer server(options);
    ASSERT_TRUE(server.Start(&error)) << error;
    JackTestClient source, sink, thru;
    ASSERT_TRUE(source.Open("timing-src"));
    ASSERT_TRUE(sink.Open("timing-sink"));
    ASSERT_TRUE(thru.Open("timing-thru"));

    StandaloneE2E::InstallTree tree;
    // Channel filter 3: channel 1 reaches the instrument, channel 2 does not; both go through.
    StandaloneE2E::WriteFile(tree.root + "/script.txt", "host: cmd 14 3\n"
                                                        "host: cmd 4 1\n"
                                                        "host: cmd 5 timing-sink:out\n"
                                                        "host: cmd 6 timing-src:in\n"
                                                        "host: cmd 13 timing-src:out>timing-thru:in\n"
                                                        "host: cmd 8 1 1\n");
    StandaloneE2E::Program program(tree, {"-r", std::to_string(kRate)},
                                   {{"VELTRIX_TEST_INSTRUMENT_SCRIPT", tree.root + "/script.txt"}});
    ASSERT_TRUE(program.WaitForLog("Opening MIDI output 'timing-sink:in'", 60));
    ASSERT_TRUE(program.WaitForLog("Opening MIDI input 'timing-src:out'", 10));
    ASSERT_TRUE(program.WaitForLog("Opening MIDI output 'timing-thru:in'", 10));
    // The ports are connected once they are opened; the first notes must not race the connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    StandaloneE2E::WriteFile(tree.reportPath(), "");

    const jack_nframes_t start = (source.Now() / static_cast<jack_nframes_t>(period) + 20) * period + 7;
    std::vector<jack_nframes_t> played(kMessages);
    for (int i = 0; i < kMessages; ++i)
    {
        played[static_cast<std::size_t>(i)] = start + static_cast<jack_nframes_t>(i) * kSpacing;
        ASSERT_TRUE(source.Schedule(played[static_cast<std::size_t>(i)], Note(i)));
        ASSERT_TRUE(source.Schedule(played[static_cast<std::size_t>(i)] + kSpacing / 2, Note(i, 1)));
    }
    const auto arrived = sink.WaitReceived(kMessages, 10000);
    // Through: channel 2 and channel 1 as they came in, and the instrument's echoes.
    const auto throughArrived = thru.WaitReceived(3 * kMessages, 10000);
    program.Interrupt(30);

    // Where each note lay in the instrument: its block times the period plus its offset.
    std::map<int, std::int64_t> position;
    for (const auto& block : Veltrix::TestInstrument::CollectReportBlocks(
             Veltrix::TestInstrument::ReadReportFile(tree.reportPath())))
    {
        if (block.block.integer("samples") != period)
            continue;
        for (const auto& e : block.events)
        {
            if (e.integer("type") != 0)
                continue;
            const int i = Sequence(e.integer("pitch"), std::lround(e.real("velocity") * 127.0));
            if (i >= 0 && i < kMessages)
                position.emplace(i, block.block.integer("n") * period + e.integer("offset"));
        }
    }

    // Nothing the instrument sent is lost on the way out (a note a loaded machine lost on its way
    // in is none of the output's business).
    std::vector<bool> seen(kMessages, false);
    for (const auto& e : arrived)
        if (e.bytes.size() == 3)
        {
            const int i = Sequence(e.bytes[1], e.bytes[2]);
            if (i >= 0 && i < kMessages)
                seen[static_cast<std::size_t>(i)] = true;
        }
    for (const auto& [i, place] : position)
        EXPECT_TRUE(seen[static_cast<std::size_t>(i)]) << "the echo of note " << i << " at " << place << " is lost";
    ASSERT_GE(position.size(), static_cast<std::size_t>(kMessages * 9 / 10)) << "the report holds the notes";

    std::vector<std::int64_t> latencies;    // arrival minus place in the instrument, in arrival order
    std::vector<std::int32_t> roundTrips;   // arrival minus played frame
    std::int64_t previousPlace = INT64_MIN;
    for (const auto& e : arrived)
    {
        ASSERT_EQ(e.bytes.size(), 3u);
        const int i = Sequence(e.bytes[1], e.bytes[2]);
        ASSERT_TRUE(i >= 0 && i < kMessages) << i;
        roundTrips.push_back(static_cast<std::int32_t>(e.frame - played[static_cast<std::size_t>(i)]));
        const auto found = position.find(i);
        if (found == position.end())
            continue;
        // The order of the instrument's events, which is the notes' order unless the input side
        // placed a note early.
        EXPECT_GE(found->second, previousPlace) << "the echoes leave in the order of their places, note " << i;
        previousPlace = found->second;
        latencies.push_back(static_cast<std::int64_t>(e.frame) - found->second);
    }
    ASSERT_GE(latencies.size(), static_cast<std::size_t>(kMessages * 9 / 10));

    // One constant from echo to echo, to the frame; once at most it may grow by one period (the
    // output's latency going from one period to two when a loaded machine made the worker miss
    // one). A cycle run late may move a few echoes.
    int steady = 0;
    int steps = 0;
    for (std::size_t k = 1; k < latencies.size(); ++k)
    {
        const std::int64_t change = latencies[k] - latencies[k - 1];
        if (std::llabs(change) <= 1)
            ++steady;
        else if (std::llabs(change - period) <= 1)
            ++steps;
    }
    const int pairs = static_cast<int>(latencies.size()) - 1;
    EXPECT_GE(steady, pairs * 95 / 100) << "echoes keep their spacing: " << steady << " of " << pairs << " pairs";
    EXPECT_LE(steps, 1) << "the latency grows once at most";

    // The round trip: one period to reach the instrument's next block, then the output's latency
    // of one period (two once a late "MIDI Output" worker missed one, which a loaded machine may
    // cause once).
    std::sort(roundTrips.begin(), roundTrips.end());

    // MIDI through: channel 2 leaves with the spacing it was played with, to the frame, in order.
    std::vector<std::int32_t> throughLatencies;
    int previousThrough = -1;
    for (const auto& e : throughArrived)
    {
        if (e.bytes.size() != 3 || e.bytes[0] != 0x91)
            continue;
        const int i = Sequence(e.bytes[1], e.bytes[2]);
        ASSERT_TRUE(i > previousThrough && i < kMessages) << "through in order: " << i << " after " << previousThrough;
        previousThrough = i;
        throughLatencies.push_back(
            static_cast<std::int32_t>(e.frame - (played[static_cast<std::size_t>(i)] + kSpacing / 2)));
    }
    EXPECT_GE(throughLatencies.size(), static_cast<std::size_t>(kMessages * 95 / 100)) << "through messages arrive";
    int throughSteady = 0;
    int throughSteps = 0;
    for (std::size_t k = 1; k < throughLatencies.size(); ++k)
    {
        const std::int32_t change = throughLatencies[k] - throughLatencies[k - 1];
        throughSteady += std::abs(change) <= 1 ? 1 : 0;
        throughSteps += std::abs(change - period) <= 1 ? 1 : 0;
    }
    const int throughPairs = static_cast<int>(throughLatencies.size()) - 1;
    EXPECT_GE(throughSteady, throughPairs * 95 / 100) << "through keeps its spacing: " << throughSteady << " of "
                                                      << throughPairs;
    EXPECT_LE(throughSteps, 1);
    if (!throughLatencies.empty())
    {
        // Timed as if made in the block after its arrival, one period of latency on top: the
        // cycle it came in, then two periods.
        EXPECT_GE(throughLatencies.front(), 2 * period - 1);
        EXPECT_LE(throughLatencies.front(), 3 * period + 1);
    }
    EXPECT_LE(roundTrips[roundTrips.size() / 2], 3 * period + 1) << "median round trip";
    EXPECT_GE(roundTrips.front(), period) << "no echo leaves before its block was processed";
}

// 128 frames, not the benchmark's 64: at 1.3 ms a period a loaded build machine drops cycles.
INSTANTIATE_TEST_SUITE_P(Periods, MidiOutputTiming, ::testing::Values(128, 256),
                         [](const ::testing::TestParamInfo<int>& info) { return "Period" + std::to_string(info.param); });

} // namespace
