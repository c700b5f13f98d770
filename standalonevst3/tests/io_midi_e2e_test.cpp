// The real program in a temporary installation tree, under a private Xvfb, against a private JACK
// server, with the test instrument and JACK MIDI clients of the test: MIDI input through the
// program's JACK MIDI ports, the instrument's MIDI output and MIDI through, the MIDI clock in each
// sync mode, and the side-channel commands.

#include "ProgramFixture.h"

#include "midiports/tests/JackTestClient.h"
#include "testplugins/vst3instrument/TestReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

namespace
{

using namespace StandaloneE2E;
using Veltrix::MidiPorts::Testing::JackTestClient;
using namespace Veltrix::TestInstrument;
using Bytes = std::vector<std::uint8_t>;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ServersEnvironment);

std::vector<ReportRecord> Report(const InstallTree& tree) { return ReadReportFile(tree.reportPath()); }

// The program with a side-channel script, up to the point where its MIDI ports are open.
struct ScriptedProgram
{
    ScriptedProgram(const InstallTree& tree, const std::string& script, std::vector<std::string> args = {"-r", "48000"})
    {
        WriteFile(tree.root + "/script.txt", script);
        program = std::make_unique<Program>(tree, args,
                                            std::map<std::string, std::string>{{"VELTRIX_TEST_INSTRUMENT_SCRIPT", tree.root + "/script.txt"}});
    }
    std::unique_ptr<Program> program;
};

class MidiPorts : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(source.Open("e2e-src"));
        ASSERT_TRUE(sink.Open("e2e-sink"));
        ASSERT_TRUE(thru.Open("e2e-thru"));
    }
    InstallTree tree;
    JackTestClient source, sink, thru;
};

// True once the port (full JACK name) has at least one connection.
bool WaitConnected(const JackTestClient& client, const std::string& port, double seconds)
{
    return Eventually(seconds, [&] {
        jack_port_t* p = jack_port_by_name(client.GetClient(), port.c_str());
        return p != nullptr && jack_port_connected(p) > 0;
    });
}

// Waits until the program's blocks have run past `frame` by `margin` frames of the JACK clock.
bool WaitFramesPast(const JackTestClient& client, jack_nframes_t frame, jack_nframes_t margin, double seconds)
{
    return Eventually(seconds, [&] { return static_cast<std::int32_t>(client.Now() - frame) > static_cast<std::int32_t>(margin); });
}

// What the JACK server itself may have done to the run: overrun cycles replay or drop port buffers.
std::string XrunNote(const JackTestClient& a, const JackTestClient& b, const JackTestClient& c)
{
    return " (JACK overruns seen by the test clients: " + std::to_string(a.XrunCount()) + ", "
           + std::to_string(b.XrunCount()) + ", " + std::to_string(c.XrunCount()) + ")";
}

// The program is ready for messages from the source: the source is connected to its input and
// the instrument processes blocks.
bool WaitInputReady(const JackTestClient& source, const InstallTree& tree)
{
    return WaitConnected(source, source.GetOutName(), 10)
           && Eventually(10, [&] { return !CollectReportBlocks(ReadReportFile(tree.reportPath())).empty(); });
}

// Everything played up to `frame` has been processed and reported: the JACK clock has run a few
// periods past it (the synchronous server lets no cycle end before the program's callbacks), and
// then the instrument's report has grown by a few blocks more (it is written after the blocks).
bool WaitReportPast(const JackTestClient& clock, const InstallTree& tree, jack_nframes_t frame)
{
    if (!WaitFramesPast(clock, frame, 4 * clock.GetPeriod(), 10))
        return false;
    const std::size_t blocks = CollectReportBlocks(ReadReportFile(tree.reportPath())).size();
    return Eventually(10, [&] { return CollectReportBlocks(ReadReportFile(tree.reportPath())).size() >= blocks + 4; });
}

TEST_F(MidiPorts, NotesInstrumentOutputAndThroughArriveInOrderWithNothingLost)
{
    // Channel filter 3: channel 1 (low nibble 0) passes always, channel 2 never reaches the
    // instrument; MIDI through forwards both to e2e-thru.
    ScriptedProgram run(tree, "host: cmd 14 3\n"
                              "host: cmd 4 1\n"
                              "host: cmd 6 e2e-src:in\n"
                              "host: cmd 13 e2e-src:out>e2e-thru:in\n"
                              "host: cmd 8 1 1\n");
    Program& program = *run.program;
    ASSERT_TRUE(program.WaitForLog("[standalone] Opening MIDI output 'e2e-thru:in'", 20)) << ReadFile(tree.logPath());
    ASSERT_TRUE(program.WaitForLog("[standalone] Opening MIDI output 'e2e-sink:in'", 5));
    ASSERT_TRUE(program.WaitForLog("[standalone] Opening MIDI input 'e2e-src:out'", 5));
    EXPECT_FALSE(program.WaitForLog("Opening MIDI output 'e2e-src:in'", 0.1)); // excluded
    EXPECT_NE(OwnMidiClient(tree), "");
    // Every route is connected and the instrument processes blocks before anything is played.
    ASSERT_TRUE(WaitConnected(source, source.GetOutName(), 10));
    ASSERT_TRUE(WaitConnected(sink, sink.GetInName(), 10));
    ASSERT_TRUE(WaitConnected(thru, thru.GetInName(), 10));
    ASSERT_TRUE(Eventually(10, [&] { return !CollectReportBlocks(Report(tree)).empty(); }));
    WriteFile(tree.reportPath(), "");

    // Two probes inside one JACK period, 100 frames apart: same block, offsets 100 apart.
    const jack_nframes_t period = source.GetPeriod();
    jack_nframes_t start = (source.Now() / period + 20) * period;
    source.Schedule(start + 10, {0x90, 20, 100});
    source.Schedule(start + 110, {0x90, 21, 100});
    source.Schedule(start + 200, {0x80, 20, 0});
    source.Schedule(start + 210, {0x80, 21, 0});

    // 1,000 messages per second for 2 s: channel 1 notes for the instrument, channel 2 only through.
    std::vector<Bytes> played;
    start += 48000 / 4;
    for (int i = 0; i < 2000; ++i)
    {
        const std::uint8_t pitch = static_cast<std::uint8_t>(30 + (i / 4) % 60);
        const Bytes bytes = i % 4 == 0   ? Bytes{0x90, pitch, 100}
                            : i % 4 == 1 ? Bytes{0x80, pitch, 0}
                            : i % 4 == 2 ? Bytes{0x91, pitch, 90}
                                         : Bytes{0x81, pitch, 0};
        played.push_back(bytes);
        ASSERT_TRUE(source.Schedule(start + static_cast<jack_nframes_t>(i) * 48, bytes));
    }
    const jack_nframes_t lastFrame = start + 1999 * 48;
    std::vector<Bytes> channel1, channel2;
    for (const auto& b : played)
        ((b[0] & 0x0F) == 0 ? channel1 : channel2).push_back(b);

    ASSERT_EQ(source.WaitPlayed(played.size() + 4, 15000).size(), played.size() + 4);
    auto atSink = sink.WaitReceived(channel1.size() + 4, 15000);
    auto atThru = thru.WaitReceived(played.size() + channel1.size() + 8, 15000);
    // Anything more would come within a few periods; a quarter second of JACK frames is ample.
    ASSERT_TRUE(WaitFramesPast(source, lastFrame, 48000 / 4, 10));
    for (auto& e : sink.TakeReceived())
        atSink.push_back(std::move(e));
    for (auto& e : thru.TakeReceived())
        atThru.push_back(std::move(e));
    const std::string xruns = XrunNote(source, sink, thru);

    // The instrument's output (its echo of each note) in order, nothing lost or doubled.
    ASSERT_EQ(atSink.size(), channel1.size() + 4) << xruns;
    for (std::size_t i = 0; i < channel1.size(); ++i)
        ASSERT_EQ(atSink[i + 4].bytes, channel1[i]) << "message " << i << xruns;

    // Through: channel 2 in order; channel 1 twice (through and the instrument's echo).
    std::vector<Bytes> thru1, thru2;
    for (const auto& e : atThru)
        ((e.bytes[0] & 0x0F) == 0 ? thru1 : thru2).push_back(e.bytes);
    EXPECT_EQ(thru2, channel2) << xruns;
    EXPECT_EQ(thru1.size(), 2 * channel1.size() + 8) << xruns;

    // The instrument: channel 1 only, the probes in one block 100 samples apart.
    const auto report = Report(tree);
    const auto blocks = CollectReportBlocks(report);
    int probeBlock[2] = {-1, -1};
    int probeOffset[2] = {0, 0};
    std::size_t notes = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (const auto& e : blocks[b].events)
        {
            EXPECT_EQ(e.integer("channel"), 0);
            const auto pitch = e.integer("pitch");
            if (e.integer("type") == 0 && (pitch == 20 || pitch == 21))
            {
                probeBlock[pitch - 20] = static_cast<int>(b);
                probeOffset[pitch - 20] = static_cast<int>(e.integer("offset"));
            }
            else
                ++notes;
        }
    EXPECT_EQ(notes, channel1.size() + 2); // + the probes' note-offs
    ASSERT_GE(probeBlock[0], 0);
    // Blocks start at their JACK cycle's first frame, so the probes keep their exact spacing.
    EXPECT_EQ(probeBlock[0], probeBlock[1]) << xruns;
    // (Within a frame: the stamps and the block starts are two readings of JACK's clock.)
    EXPECT_NEAR(probeOffset[1] - probeOffset[0], 100, 1) << xruns;
    EXPECT_NEAR(probeOffset[0], 10, 1) << xruns;

    const RunResult result = program.Interrupt(30);
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.log.find("Vst3Host::quit done"), std::string::npos);
}

struct SyncCase
{
    const char* name;
    const char* script;
    bool follows; // the instrument's tempo follows the clock
};

TEST_F(MidiPorts, ClockDrivesTempoAndTransportInEachSyncMode)
{
    const SyncCase cases[] = {
        {"mode 4", "host: cmd 8 1 0\n", true},
        {"mode 1", "host: cmd 10 1\nhost: cmd 8 1 0\n", true},
        {"mode 2 with the clock input", "host: cmd 10 2\nhost: cmd 11 e2e-src:out\nhost: cmd 8 1 0\n", true},
        {"mode 2 without clock input", "host: cmd 10 2\nhost: cmd 8 1 0\n", false},
        {"mode 0", "host: cmd 10 0\nhost: cmd 8 1 0\n", false},
    };
    for (const SyncCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(tree.logPath(), "");
        WriteFile(tree.reportPath(), "");
        ScriptedProgram run(tree, c.script);
        Program& program = *run.program;
        ASSERT_TRUE(program.WaitForLog("[standalone] Opening MIDI input 'e2e-src:out'", 20)) << ReadFile(tree.logPath());
        ASSERT_TRUE(WaitInputReady(source, tree));

        // Start, 2 s at 120 BPM (1000 frames per tick at 48 kHz), 2 s at 140 BPM, stop.
        const jack_nframes_t period = source.GetPeriod();
        jack_nframes_t t = (source.Now() / period + 20) * period;
        source.Schedule(t, {0xFA});
        for (int i = 0; i < 96; ++i)
            source.Schedule(t += 1000, {0xF8});
        const jack_nframes_t switchFrame = t;
        for (int i = 0; i < 112; ++i)
            source.Schedule(t += 857, {0xF8});
        source.Schedule(t += 100, {0xFC});
        ASSERT_EQ(source.WaitPlayed(1 + 96 + 112 + 1, 10000).size(), 1u + 96 + 112 + 1);
        ASSERT_TRUE(WaitReportPast(source, tree, t));
        (void)switchFrame;

        const auto blocks = CollectReportBlocks(Report(tree));
        std::vector<double> tempos;
        bool played = false;
        for (const auto& b : blocks)
        {
            if (b.context.integer("present") != 1)
                continue;
            tempos.push_back(b.context.real("tempo"));
            played = played || (b.context.integer("state") & 2) != 0;
        }
        ASSERT_GT(tempos.size(), 100u);
        const bool saw120 = std::any_of(tempos.begin(), tempos.end(), [](double v) { return std::fabs(v - 120) < 1.5; });
        const bool saw140 = std::any_of(tempos.begin(), tempos.end(), [](double v) { return std::fabs(v - 140) < 1.5; });
        if (c.follows)
        {
            EXPECT_TRUE(played);
            EXPECT_TRUE(saw140);
            EXPECT_NEAR(tempos.back(), 140, 2.0);
            // The notification of the tempo: 8 bytes, tempo and synced.
            const auto notes = FilterReport(Report(tree), "notify");
            EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const ReportRecord& r) {
                return r.integer("kind") == 3 && std::fabs(r.real("tempo") - 140) < 2;
            }));
        }
        else
        {
            EXPECT_FALSE(played);
            EXPECT_FALSE(saw140);
            EXPECT_TRUE(saw120); // the host's own tempo
        }
        const RunResult result = program.Interrupt(30);
        EXPECT_FALSE(result.timedOut);
    }
}

TEST_F(MidiPorts, SyncModeThreeDropsTheClockAfterItsTimeout)
{
    ScriptedProgram run(tree, "host: cmd 10 3\nhost: cmd 8 1 0\n");
    Program& program = *run.program;
    ASSERT_TRUE(program.WaitForLog("[standalone] Opening MIDI input 'e2e-src:out'", 20));
    ASSERT_TRUE(WaitInputReady(source, tree));
    const jack_nframes_t period = source.GetPeriod();
    jack_nframes_t t = (source.Now() / period + 20) * period;
    for (int i = 0; i < 72; ++i)
        source.Schedule(t += 1000, {0xF8});
    ASSERT_EQ(source.WaitPlayed(72, 10000).size(), 72u);
    // More than 250 ms without a tick: the clock is dropped, and the instrument told so.
    const auto droppedNotified = [&] {
        const auto all = FilterReport(Report(tree), "notify");
        for (auto r = all.rbegin(); r != all.rend(); ++r)
            if (r->integer("kind") == 3)
                return r->integer("synced") == 0;
        return false;
    };
    EXPECT_TRUE(Eventually(10, droppedNotified));
    const auto notes = FilterReport(Report(tree), "notify");
    std::vector<int> synced;
    for (const auto& r : notes)
        if (r.integer("kind") == 3)
            synced.push_back(static_cast<int>(r.integer("synced")));
    ASSERT_FALSE(synced.empty());
    EXPECT_NE(std::find(synced.begin(), synced.end(), 1), synced.end());
    EXPECT_EQ(synced.back(), 0);
    program.Interrupt(30);
}

// Command 10: modes 1 and 2 are synced at once (a tempo command before any clock is ignored); a
// change of mode drops the running clock source, stops playing and resets the clock, so a
// continue afterwards plays from the start rather than from where the old source had got to.
TEST_F(MidiPorts, SyncModeCommandDropsTheSourceAndResetsTheClock)
{
    ScriptedProgram run(tree, "host: cmd 10 1\nhost: cmd 9 90\nhost: cmd 8 1 0\n");
    Program& program = *run.program;
    ASSERT_TRUE(program.WaitForLog("[standalone] Opening MIDI input 'e2e-src:out'", 20)) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(5, [&] {
        const auto notes = FilterReport(Report(tree), "notify");
        return std::any_of(notes.begin(), notes.end(), [](const ReportRecord& r) { return r.integer("kind") == 3; });
    }));
    for (const auto& r : FilterReport(Report(tree), "notify"))
        if (r.integer("kind") == 3)
        {
            EXPECT_EQ(r.integer("synced"), 1) << "synced before any clock arrived";
            EXPECT_NE(r.real("tempo"), 90.0) << "the tempo command is ignored while synced";
        }

    // Start and one second of clock at 120 BPM: the instrument plays up to about 2 quarter notes.
    const jack_nframes_t period = source.GetPeriod();
    jack_nframes_t t = (source.Now() / period + 20) * period;
    source.Schedule(t, {0xFA});
    for (int i = 0; i < 48; ++i)
        source.Schedule(t += 1000, {0xF8});
    ASSERT_TRUE(source.WaitPlayed(49, 10000).size() >= 49u);
    ASSERT_TRUE(WaitReportPast(source, tree, t));
    double reached = 0.0;
    for (const auto& b : CollectReportBlocks(Report(tree)))
        if ((b.context.integer("state") & 2) != 0)
            reached = std::max(reached, b.context.real("music"));
    ASSERT_GT(reached, 1.5);

    WriteFile(tree.reportPath(), "");
    std::ofstream(tree.root + "/script.txt", std::ios::app) << "poll: cmd 10 4\n";
    ASSERT_TRUE(Eventually(5, [&] {
        const auto commands = FilterReport(Report(tree), "command");
        return std::any_of(commands.begin(), commands.end(), [](const ReportRecord& r) { return r.integer("code") == 10; });
    })) << ReadFile(tree.reportPath());
    ASSERT_TRUE(Eventually(5, [&] {
        const auto notes = FilterReport(Report(tree), "notify");
        return std::any_of(notes.begin(), notes.end(),
                           [](const ReportRecord& r) { return r.integer("kind") == 3 && r.integer("synced") == 0; });
    })) << "mode 4 is not synced";
    ASSERT_TRUE(WaitReportPast(source, tree, source.Now()));
    const auto afterChange = CollectReportBlocks(Report(tree));
    ASSERT_FALSE(afterChange.empty());
    EXPECT_EQ(afterChange.back().context.integer("state") & 2, 0) << "the mode change stops playing";

    // Continue (accepted in mode 4) plays on from the musical position, which the reset made 0.
    WriteFile(tree.reportPath(), "");
    const jack_nframes_t continueAt = (source.Now() / period + 10) * period;
    source.Schedule(continueAt, {0xFB});
    ASSERT_TRUE(source.WaitPlayed(1, 5000).size() >= 1u);
    ASSERT_TRUE(WaitReportPast(source, tree, continueAt));
    double first = -1.0;
    for (const auto& b : CollectReportBlocks(Report(tree)))
        if ((b.context.integer("state") & 2) != 0)
        {
            first = b.context.real("music");
            break;
        }
    EXPECT_GE(first, 0.0) << "continue plays";
    EXPECT_LT(first, 0.1) << "played on from the old source's position";

    const RunResult result = program.Interrupt(30);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
}

TEST_F(MidiPorts, EveryCommandWithNullDataUnknownCodesAndBadRecordsLeavesTheProgramRunning)
{
    std::string script;
    for (int code = 0; code <= 16; ++code)
        if (code != 0)
            script += "host: cmd " + std::to_string(code) + " null\n";
    script += "host: cmd 15\nhost: cmd 99 7\nhost: cmd -1\n"
              "host: cmd 3\n"                        // a message of 0 bytes: refused
              "host: cmd 9 nan\nhost: cmd 9 -5\nhost: cmd 9 5000\n" // tempi outside (0, 1000]: ignored
              "host: cmd 10 7\n"                     // no such sync mode
              "host: cmd 13\n"                       // no routes
              "host: cmd 2 nothing-here\n"           // outputs off: nothing opened
              "host: cmd 1 \n"
              "host: cmd 1 e2e-src:out\n"            // reopened, no notification
              "host: cmd 1 e2e-src:out\n"
              "host: cmd 9 90\n"
              "host: cmd 3 90 3C 64\n";
    ScriptedProgram run(tree, script);
    Program& program = *run.program;
    ASSERT_TRUE(program.WaitForLog("HOST MIDI device ENABLE:  e2e-src:out", 20)) << ReadFile(tree.logPath());
    // The script has run to its end once its last command's note reached the instrument.
    const auto notePlayed = [&](std::int64_t pitch) {
        for (const auto& b : CollectReportBlocks(Report(tree)))
            for (const auto& e : b.events)
                if (e.integer("type") == 0 && e.integer("pitch") == pitch)
                    return true;
        return false;
    };
    ASSERT_TRUE(Eventually(10, [&] { return notePlayed(60); })) << ReadFile(tree.reportPath());
    ASSERT_TRUE(WaitInputReady(source, tree));

    // A note from the source after two reopenings arrives once.
    const jack_nframes_t period = source.GetPeriod();
    const jack_nframes_t noteAt = (source.Now() / period + 10) * period;
    source.Schedule(noteAt, {0x90, 70, 64});
    ASSERT_EQ(source.WaitPlayed(1, 5000).size(), 1u);
    ASSERT_TRUE(WaitReportPast(source, tree, noteAt));

    const auto report = Report(tree);
    const auto commands = FilterReport(report, "command");
    EXPECT_GE(commands.size(), 30u);
    std::size_t note60 = 0, note70 = 0;
    for (const auto& b : CollectReportBlocks(report))
        for (const auto& e : b.events)
        {
            note60 += e.integer("type") == 0 && e.integer("pitch") == 60 ? 1 : 0;
            note70 += e.integer("type") == 0 && e.integer("pitch") == 70 ? 1 : 0;
        }
    EXPECT_EQ(note60, 1u); // command 3's 90 3C 64
    EXPECT_EQ(note70, 1u); // never doubled by the reopenings
    const auto notes = FilterReport(report, "notify");
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const ReportRecord& r) {
        return r.integer("kind") == 3 && r.real("tempo") == 90.0 && r.integer("synced") == 0;
    }));
    EXPECT_FALSE(std::any_of(notes.begin(), notes.end(), [](const ReportRecord& r) {
        return r.integer("kind") == 3 && r.real("tempo") != 90.0 && r.real("tempo") != 120.0;
    }));
    for (const auto& r : notes)
        EXPECT_NE(r.integer("kind"), 0) << "command 1 notifies nothing";
    const RunResult result = program.Interrupt(30);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.log.find("Vst3Host::quit done"), std::string::npos);
}

TEST_F(MidiPorts, PreferredInputsAreAnnouncedOnTheMessageThread)
{
    ::mkdir((tree.root + "/data/tmp").c_str(), 0755);
    WriteFile(tree.prefsFolder() + "standalone.pref",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
              "  <VALUE name=\"MidiDevice_1\" val=\"e2e-src:out\"/>\n</PROPERTIES>\n");
    Program program(tree, {"-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("HOST MIDI device ENABLE:  e2e-src:out", 20));
    ASSERT_TRUE(Eventually(10, [&] {
        const auto notes = FilterReport(Report(tree), "notify");
        return std::any_of(notes.begin(), notes.end(),
                           [](const ReportRecord& r) { return r.integer("kind") == 0 && r.text("text") == "e2e-src:out"; });
    }));
    const auto notes = FilterReport(Report(tree), "notify");
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                            [](const ReportRecord& r) { return r.integer("kind") == 1 && r.text("text") == "e2e-sink:out"; }));
    program.Interrupt(30);
}

} // namespace
