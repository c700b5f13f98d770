// The "  Audio MIDI Settings" dialog of the real program under a private Xvfb against a private
// JACK server, for what reaches the sound: a JACK MIDI source of the test switched on in the
// dialog's MIDI list by a real click is heard through the instrument (and reopened by the next
// start from the preferences), a source that was on is on again when its JACK server comes back,
// and a JACK server that comes back with another period while the dialog is open shows in the
// dialog's buffer-size box while the program plays on.

#include "JackRecorder.h"
#include "ProgramFixture.h"

#include "midiports/tests/JackTestClient.h"
#include "standalonevst3/src/SelectorList.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// After the test framework and JUCE (it includes Xlib).
#include "DialogDriving.h"

namespace
{

using namespace StandaloneE2E;
using Veltrix::MidiPorts::Testing::JackTestClient;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ServersEnvironment);

void WriteEmptyPreferences(const InstallTree& tree)
{
    std::filesystem::create_directories(tree.prefsFolder());
    WriteFile(tree.prefsFolder() + "standalone.pref", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n");
}

// The MIDI sources as the program lists them: every JACK MIDI output port in the server's order,
// except the program's own.
std::vector<std::string> ProgramMidiSources(const JackTestClient& client, const std::string& programClient)
{
    std::vector<std::string> sources;
    const char** ports = jack_get_ports(client.GetClient(), nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    if (ports == nullptr)
        return sources;
    for (const char** port = ports; *port != nullptr; ++port)
        if (std::string(*port).rfind(programClient + ":", 0) != 0)
            sources.emplace_back(*port);
    jack_free(ports);
    return sources;
}

bool Connected(const JackTestClient& client, const std::string& port)
{
    jack_port_t* p = jack_port_by_name(client.GetClient(), port.c_str());
    return p != nullptr && jack_port_connected(p) > 0;
}

// A rectangle of the screen as 0xRRGGBB values, row by row (ImageMagick's import; empty when it
// failed).
std::vector<std::uint32_t> ScreenPixels(int x, int y, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    const std::string command = "import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+"
                                + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:- 2>/dev/null";
    std::string bytes;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            bytes.append(buffer, n);
        ::pclose(pipe);
    }
    if (bytes.size() != static_cast<std::size_t>(width * height * 3))
        return pixels;
    for (std::size_t i = 0; i < bytes.size(); i += 3)
        pixels.push_back((static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16)
                         | (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8)
                         | static_cast<unsigned char>(bytes[i + 2]));
    return pixels;
}

// The check box of a MIDI row (its 12 x 12 box and a pixel around it), as the program's own row
// paints it: rendered here from the same class, for each row parity and state.
constexpr int kBoxLeft = 7, kBoxTop = 4, kBoxSize = 14;

class ReferenceRows : public Veltrix::Standalone::SelectorList
{
public:
    ReferenceRows() : SelectorList("reference rows", nullptr, nullptr) {}
    void onItemClicked(Veltrix::Standalone::SelectorListItem&) override {}
    int getRowCount() override { return 4; }
    void savePreference() override {}
    juce::String getRowText(int) override { return {}; }
    bool isRowSelected(int row) override { return row >= 2; } // 0, 1 off; 2, 3 on
};

// (JUCE must be initialised in this process.)
std::vector<std::uint32_t> ReferenceBox(int rowIndex, bool on)
{
    ReferenceRows rows;
    rows.setSize(Veltrix::Standalone::SelectorList::kWidth + 2, 4 * Veltrix::Standalone::SelectorListItem::kHeight + 2);
    rows.refreshItems();
    rows.placeWithRows(0, 0, 0);
    auto* row = rows.GetRow((on ? 2 : 0) + rowIndex % 2);
    const juce::Image image = row->createComponentSnapshot(row->getLocalBounds(), true, 1.f);
    std::vector<std::uint32_t> pixels;
    for (int y = kBoxTop; y < kBoxTop + kBoxSize; ++y)
        for (int x = kBoxLeft; x < kBoxLeft + kBoxSize; ++x)
            pixels.push_back(image.getPixelAt(x, y).getARGB() & 0xffffffu);
    return pixels;
}

int Mismatches(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.size() != b.size())
        return static_cast<int>(std::max(a.size(), b.size()));
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a[i] >> shift) & 0xff) - static_cast<int>((b[i] >> shift) & 0xff)) > 2)
            {
                ++count;
                break;
            }
    return count;
}

// Where the settings panel lies in the dialog window, to a few pixels (the dialog's frame and
// title bar): 10 pixels from its left, filling it to its bottom; with up to five MIDI rows the
// panel is 300 pixels high.
struct PanelOrigin
{
    int x = 0, y = 0;
};
PanelOrigin PanelOf(const std::string& dialog)
{
    const Geometry g = WindowGeometry(dialog);
    return {g.x + 10, g.y + g.height - 300};
}

// A MIDI row's check box on the screen, compared with the rendered boxes; the list sits at
// (470, 70) in the panel, its rows 20 pixels high from y 1. Both are searched up to 8 pixels
// around the expected place (less than half a row): the closest match of each.
struct RowLook
{
    int mismatchesOn = 0;
    int mismatchesOff = 0;
    bool ShowsOn() const { return mismatchesOn <= 2 && mismatchesOff > 20; }
    bool ShowsOff() const { return mismatchesOff <= 2 && mismatchesOn > 20; }
};
RowLook LookOfRow(const std::string& dialog, int row)
{
    const PanelOrigin panel = PanelOf(dialog);
    const int x = panel.x + 470 + 1 + kBoxLeft;
    const int y = panel.y + 70 + 1 + 20 * row + kBoxTop;
    constexpr int kSlack = 8;
    const auto area = ScreenPixels(x - kSlack, y - kSlack, kBoxSize + 2 * kSlack, kBoxSize + 2 * kSlack);
    const auto on = ReferenceBox(row, true);
    const auto off = ReferenceBox(row, false);
    RowLook look{kBoxSize * kBoxSize, kBoxSize * kBoxSize};
    if (area.empty())
        return look;
    const int width = kBoxSize + 2 * kSlack;
    for (int dy = 0; dy <= 2 * kSlack; ++dy)
        for (int dx = 0; dx <= 2 * kSlack; ++dx)
        {
            std::vector<std::uint32_t> crop;
            for (int j = 0; j < kBoxSize; ++j)
                for (int i = 0; i < kBoxSize; ++i)
                    crop.push_back(area[static_cast<std::size_t>((dy + j) * width + dx + i)]);
            look.mismatchesOn = std::min(look.mismatchesOn, Mismatches(crop, on));
            look.mismatchesOff = std::min(look.mismatchesOff, Mismatches(crop, off));
        }
    return look;
}

// A real click on a MIDI row's caption.
void ClickMidiRow(const std::string& dialog, int row)
{
    const PanelOrigin panel = PanelOf(dialog);
    ClickAt(panel.x + 470 + 100, panel.y + 70 + 1 + 20 * row + 10);
}

float Peak(const std::vector<float>& samples)
{
    float peak = 0.f;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// One second of the program's first output port while the source plays a note of a third of a
// second from a few periods after the recording starts; answers the peak (-1 when the recording
// did not happen).
float PeakWhilePlaying(JackTestClient& source, std::uint8_t pitch)
{
    Recorder recorder(48000);
    if (!Eventually(10, [&] { return recorder.ConnectTo("JUCEJack"); }))
        return -1.f;
    recorder.Start();
    const jack_nframes_t period = source.GetPeriod();
    const jack_nframes_t start = (source.Now() / period + 8) * period;
    source.Schedule(start, {0x90, pitch, 100});
    source.Schedule(start + 16000, {0x80, pitch, 0});
    if (source.WaitPlayed(2, 15000).size() != 2 || !Eventually(20, [&] { return recorder.Full(); }))
        return -1.f;
    // The note's release (a fifth of a second) is over before the next recording can start.
    const jack_nframes_t quiet = start + 16000 + 24000;
    if (!Eventually(10, [&] { return static_cast<std::int32_t>(source.Now() - quiet) > 0; }))
        return -1.f;
    return Peak(recorder.Samples());
}

using SettingsDialogMidi = ProgramWindowTest;

TEST_F(SettingsDialogMidi, ASourceSwitchedOnInTheDialogIsHeardAndReopenedByTheNextStart)
{
    juce::ScopedJuceInitialiser_GUI juce; // renders the rows that the screen is compared with
    // Two sources before the program starts: the program lists both and opens neither.
    JackTestClient idle, keys;
    ASSERT_TRUE(idle.Open("e2e-idle"));
    ASSERT_TRUE(keys.Open("e2e-keys"));
    WriteEmptyPreferences(tree);
    std::string dialog;
    {
        Program program(tree, {"-r", "48000"});
        ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
        std::string window;
        ASSERT_TRUE(Eventually(10, [&] { return !(window = FindWindow("Sylvandor ZEPHORINS")).empty(); }));
        ASSERT_TRUE(Eventually(10, [&] { return ReadFile(tree.reportPath()).find("block inst=1") != std::string::npos; }));

        // Notes before the source is switched on go nowhere.
        EXPECT_FALSE(Connected(keys, keys.GetOutName()));
        EXPECT_EQ(PeakWhilePlaying(keys, 60), 0.f) << ReadFile(tree.logPath());

        ASSERT_TRUE(OpenByCtrlComma(window, dialog)) << ReadFile(tree.logPath());
        const std::vector<std::string> sources = ProgramMidiSources(keys, OwnMidiClient(tree));
        ASSERT_LE(sources.size(), 5u) << "the panel is laid out for up to five MIDI rows";
        const auto found = std::find(sources.begin(), sources.end(), keys.GetOutName());
        ASSERT_NE(found, sources.end());
        const int row = static_cast<int>(found - sources.begin());
        const int idleRow = static_cast<int>(std::find(sources.begin(), sources.end(), idle.GetOutName()) - sources.begin());
        // Both rows show off (the panel may still be painting its first frame).
        EXPECT_TRUE(Eventually(5, [&] { return LookOfRow(dialog, row).ShowsOff(); }))
            << LookOfRow(dialog, row).mismatchesOff << " pixels differ from a row that is off";
        KeepScreenshot("settings-midi-off");

        ClickMidiRow(dialog, row);
        ASSERT_TRUE(program.WaitForLog("HOST MIDI device ENABLE:  " + keys.GetOutName(), 10)) << ReadFile(tree.logPath());
        EXPECT_TRUE(Eventually(10, [&] { return Connected(keys, keys.GetOutName()); }));
        EXPECT_FALSE(Connected(idle, idle.GetOutName()));
        EXPECT_TRUE(Eventually(5, [&] { return LookOfRow(dialog, row).ShowsOn(); }))
            << LookOfRow(dialog, row).mismatchesOn << " pixels differ from a row that is on";
        EXPECT_TRUE(LookOfRow(dialog, idleRow).ShowsOff());
        KeepScreenshot("settings-midi-on");
        // The file names the input as the next start reads it, at once.
        EXPECT_NE(Prefs(tree).find("<VALUE name=\"MidiDevice_1\" val=\"" + keys.GetOutName() + "\"/>"), std::string::npos)
            << Prefs(tree);
        EXPECT_EQ(Prefs(tree).find("MidiDevice_2"), std::string::npos) << Prefs(tree);

        ClickOk(dialog);
        ASSERT_TRUE(Eventually(10, [&] { return FindWindow(kDialogTitle).empty(); }));
        EXPECT_GT(PeakWhilePlaying(keys, 60), 0.05f);
        EXPECT_EQ(PeakWhilePlaying(idle, 64), 0.f) << "the source left off stays unheard";

        const RunResult run = program.Interrupt(20);
        EXPECT_EQ(run.exitCode, 0);
    }

    // The next start opens the input from the file, with no dialog.
    WriteFile(tree.logPath(), "");
    Program program(tree, {"-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    EXPECT_TRUE(program.WaitForLog("HOST MIDI device ENABLE:  " + keys.GetOutName(), 5)) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(10, [&] { return Connected(keys, keys.GetOutName()); }));
    EXPECT_FALSE(Connected(idle, idle.GetOutName()));
    ASSERT_TRUE(Eventually(10, [&] { return ReadFile(tree.reportPath()).find("block inst=1") != std::string::npos; }));
    EXPECT_GT(PeakWhilePlaying(keys, 67), 0.05f);
    EXPECT_TRUE(FindWindow(kDialogTitle).empty());
    const RunResult run = program.Interrupt(20);
    EXPECT_EQ(run.exitCode, 0);
}

// The JACK server dies and comes back: the MIDI source that was on is on again, on a new client
// of the program's on the new server, and heard, with no dialog and no restart of the program.
TEST_F(SettingsDialogMidi, AServerBackReopensTheSourceThatWasOnAndItIsHeard)
{
    std::filesystem::create_directories(tree.prefsFolder());
    WriteFile(tree.prefsFolder() + "standalone.pref",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
              "  <VALUE name=\"MidiDevice_1\" val=\"e2e-keys:out\"/>\n</PROPERTIES>\n");
    auto keys = std::make_unique<JackTestClient>();
    ASSERT_TRUE(keys->Open("e2e-keys"));
    ASSERT_EQ(keys->GetOutName(), "e2e-keys:out");
    Program program(tree, {"-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(10, [&] { return Connected(*keys, keys->GetOutName()); })) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(10, [&] { return ReadFile(tree.reportPath()).find("block inst=1") != std::string::npos; }));
    EXPECT_GT(PeakWhilePlaying(*keys, 60), 0.05f);

    keys.reset();
    Servers::KillJack();
    ASSERT_TRUE(program.WaitForLog("stopped by itself", 10)) << ReadFile(tree.logPath());
    std::string error;
    ASSERT_TRUE(Servers::StartJack(&error)) << error;
    // The source is back first here; the program's next attempt finds it.
    keys = std::make_unique<JackTestClient>();
    ASSERT_TRUE(keys->Open("e2e-keys"));
    ASSERT_TRUE(program.WaitForLog("open again: buffer size", 15)) << ReadFile(tree.logPath());
    EXPECT_TRUE(Eventually(10, [&] { return Connected(*keys, keys->GetOutName()); })) << ReadFile(tree.logPath());
    EXPECT_GT(PeakWhilePlaying(*keys, 64), 0.05f) << ReadFile(tree.logPath());

    const RunResult run = program.Interrupt(30);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
}

// The JACK server dies and comes back with another period while the dialog is open: the program
// opens its device on it again, plays on (its test signal) and the dialog's buffer-size box shows
// the new period within the panel's poll.
TEST_F(SettingsDialogMidi, AServerBackWithAnotherPeriodShowsInTheOpenDialogAndPlays)
{
    const int before = Servers::JackPeriod();
    const int after = before * 2;
    // Later tests get the server's own period back, whatever happens here.
    struct PeriodBack
    {
        int period;
        ~PeriodBack()
        {
            std::string error;
            if (Servers::JackPeriod() != period && !Servers::StartJack(&error, period))
                ADD_FAILURE() << "the JACK server did not come back: " << error;
        }
    } periodBack{before};

    WriteEmptyPreferences(tree);
    Program program(tree, {"-t", "100", "-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    std::string window;
    ASSERT_TRUE(Eventually(10, [&] { return !(window = FindWindow("Sylvandor ZEPHORINS")).empty(); }));
    std::string dialog;
    ASSERT_TRUE(OpenByCtrlComma(window, dialog)) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(5, [&] {
        return Prefs(tree).find("name=\"AudioDeviceOutputBufferSize\" val=\"" + std::to_string(before) + "\"") != std::string::npos;
    })) << Prefs(tree);
    // The buffer-size box: the panel's (120, 145, 200, 20) with no channel lists shown.
    const PanelOrigin panel = PanelOf(dialog);
    const auto box = [&] { return ScreenPixels(panel.x + 120, panel.y + 145, 200, 20); };
    const auto boxBefore = box();
    ASSERT_FALSE(boxBefore.empty());
    KeepScreenshot("settings-period-before");

    Servers::KillJack();
    ASSERT_TRUE(program.WaitForLog("stopped by itself", 10)) << ReadFile(tree.logPath());
    std::string error;
    ASSERT_TRUE(Servers::StartJack(&error, after)) << error;

    // The device opens again on the new server, and the panel's next poll shows its period.
    EXPECT_TRUE(program.WaitForLog("open again: buffer size " + std::to_string(after), 15)) << ReadFile(tree.logPath());
    const std::string shown = "Settings panel: device changed, now " + std::to_string(after) + " samples (";
    ASSERT_TRUE(program.WaitForLog(shown, 10)) << ReadFile(tree.logPath());
    EXPECT_TRUE(Eventually(5, [&] { return Mismatches(box(), boxBefore) > 20; })) << "the box was not repainted";
    KeepScreenshot("settings-period-after");
    EXPECT_EQ(FindWindow(kDialogTitle), dialog);

    // It plays on: the test signal on the new server.
    Recorder recorder(48000);
    ASSERT_TRUE(Eventually(10, [&] { return recorder.ConnectTo("JUCEJack"); })) << "no output port of the program";
    recorder.Start();
    ASSERT_TRUE(Eventually(20, [&] { return recorder.Full(); }));
    EXPECT_NEAR(Peak(recorder.Samples()), 0.8f, 0.01f);

    ClickOk(dialog);
    EXPECT_TRUE(Eventually(10, [&] { return FindWindow(kDialogTitle).empty(); }));
    const RunResult run = program.Interrupt(30);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
}

} // namespace
