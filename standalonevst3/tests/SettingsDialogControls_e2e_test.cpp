// The controls of the "  Audio MIDI Settings" dialog of the real program, clicked for real
// (xdotool) under a private Xvfb against a private JACK server with 4 capture and 3 playback
// channels: the output and input channel rows switch the program's JACK ports (as a JACK client
// of the test sees their connections) and write their preference keys; "Play" plays the device
// manager's test sound through the device; the driver's control-panel button, which neither
// JACK nor ALSA devices have, takes no room. Screenshots with VELTRIX_KEEP_E2E=<folder>.

#include "JackRecorder.h"
#include "ProgramFixture.h"

#include "standalonevst3/src/SelectorList.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

// After the test framework and JUCE: Xlib's macros (None, Bool) would rename their names.
#include "DialogDriving.h"

#include <X11/Xutil.h>

namespace
{

using namespace StandaloneE2E;
using Veltrix::Standalone::SelectorListItem;

constexpr int kCaptureChannels = 4;
constexpr int kPlaybackChannels = 3;

testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ServersEnvironment(kCaptureChannels, kPlaybackChannels));

// The panel's layout with the output list (3 playback channels: 2 rows), the input list (an
// instrument with inputs) and no control-panel button (the JACK device has none): the lists at
// (120, 145) and (120, 220), three rows high; the test row moved up by 25; the panel o + 85 high
// with o the "Test Audio" caption's y.
constexpr int kPanelLeftInDialog = 10;
constexpr int kListX = 120;
constexpr int kOutputListY = 145;
constexpr int kInputListY = 220;
constexpr int kListViewHeight = 62;
constexpr int kControlPanelY = 355; // where the button would stand, 25 high
constexpr int kPlayY = 360;         // 30 high; 385 with a control-panel button
constexpr int kPlayX = 160;         // 120 wide
constexpr int kPanelHeight = 365 + 85;

struct Point
{
    int x, y;
};

// The panel's top left corner on the screen (the panel fills the dialog's bottom), taken when
// the dialog has opened.
Point gPanel{0, 0};

void FindPanel(const std::string& dialog, int panelHeight = kPanelHeight)
{
    const Geometry g = WindowGeometry(dialog);
    gPanel = {g.x + kPanelLeftInDialog, g.y + g.height - panelHeight};
}

Point OnScreen(const std::string&, int x, int y) { return {gPanel.x + x, gPanel.y + y}; }

juce::uint32 ScreenPixel(Point p)
{
    return ScreenPixelAt(p.x, p.y);
}

// Like Eventually, for conditions that take long themselves (reading rows scrolls the lists):
// bounded by the time passed, not by the number of tries.
bool Within(double seconds, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
        if (condition())
            return true;
    return condition();
}

// Equal but for the rounding of anti-aliased edges (a text's pixels differ far more).
bool Near(juce::uint32 a, juce::uint32 b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > 8)
            return false;
    return true;
}

// A list's rows as the panel shows them: row i at list y + 1 + 20 i, scrolled by the offset.
class ListRows
{
public:
    ListRows(int listY, int rows) : mListY(listY), mRows(rows) {}

    // Scrolls so that the row shows: the view shows three rows, the wheel moves it to its ends,
    // and the scroll bar's thumb tells when it has got there.
    void Show(const std::string& dialog, int row)
    {
        if (mRows <= 3)
            return;
        const int end = row < 3 ? 0 : 1;
        mOffset = end == 0 ? 0 : mRows * SelectorListItem::kHeight - kListViewHeight;
        if (ViewEnd(dialog) == end)
            return;
        const std::vector<juce::uint32> before = Content(dialog);
        const Point p = OnScreen(dialog, kListX + 60, mListY + kListViewHeight / 2);
        MoveTo(p.x, p.y);
        Shell(std::string("xdotool click --repeat 12 --delay 30 ") + (end == 1 ? "5" : "4"));
        // The bar and the rows are repainted apart: both have to show the move.
        Within(5, [&] { return ViewEnd(dialog) == end && Content(dialog) != before; });
    }
    // A column of the rows' pixels through their check boxes and captions.
    std::vector<juce::uint32> Content(const std::string& dialog) const
    {
        std::vector<juce::uint32> column;
        for (int y = 1; y < kListViewHeight - 1; ++y)
            for (const int x : {15, 35, 45})
                column.push_back(ScreenPixel(OnScreen(dialog, kListX + x, mListY + y)));
        return column;
    }
    // The end the view stands at, read from its scroll bar: the thumb (half the bar) covers the
    // bar's top or bottom end; the column between the rows and the bar shows the list's ground.
    // 0 at the top, 1 at the bottom, -1 between.
    int ViewEnd(const std::string& dialog) const
    {
        const auto thumbAt = [&](int y) {
            return !Near(ScreenPixel(OnScreen(dialog, kListX + 203, mListY + y)),
                         ScreenPixel(OnScreen(dialog, kListX + 199, mListY + y)));
        };
        const bool top = thumbAt(6), bottom = thumbAt(kListViewHeight - 6);
        return top && !bottom ? 0 : bottom && !top ? 1 : -1;
    }
    Point Centre(const std::string& dialog, int row) const
    {
        return OnScreen(dialog, kListX + 100, mListY + 1 + SelectorListItem::kHeight * row + 10 - mOffset);
    }
    // The centre of the row's check box: filled when the row is on.
    bool ShownOn(const std::string& dialog, int row)
    {
        Show(dialog, row);
        const Point box = OnScreen(dialog, kListX + 1 + 14, mListY + 1 + SelectorListItem::kHeight * row + 11 - mOffset);
        return ScreenPixel(box) == SelectorListItem::kCheckOnColour;
    }
    void Click(const std::string& dialog, int row)
    {
        Show(dialog, row);
        const Point p = Centre(dialog, row);
        ClickAt(p.x, p.y);
    }
    // The rows shown on, as a bit mask (rows scrolled into view as needed).
    int ShownMask(const std::string& dialog)
    {
        int mask = 0;
        for (int row = 0; row < mRows; ++row)
            mask |= ShownOn(dialog, row) ? 1 << row : 0;
        return mask;
    }

private:
    int mListY, mRows, mOffset = 0;
};

// A JACK client of the test that reads how the program's ports are connected to the system's.
class JackWatcher
{
public:
    JackWatcher() : mClient(jack_client_open("e2e-watcher", JackNoStartServer, nullptr)) {}
    ~JackWatcher()
    {
        if (mClient != nullptr)
            jack_client_close(mClient);
    }
    JackWatcher(const JackWatcher&) = delete;
    JackWatcher& operator=(const JackWatcher&) = delete;
    bool Open() const { return mClient != nullptr; }

    // Bit k set when the program's port <kind>_<k+1> ("out" or "in") is connected to the system
    // port of the same number (playback_<k+1> or capture_<k+1>), and to nothing else of the system.
    int ConnectedMask(const std::string& kind, int ports) const
    {
        int mask = 0;
        const std::string program = ProgramClient();
        if (program.empty())
            return -1;
        for (int k = 0; k < ports; ++k)
        {
            jack_port_t* port = jack_port_by_name(mClient, (program + ":" + kind + "_" + std::to_string(k + 1)).c_str());
            if (port == nullptr)
                return -1;
            const char** connections = jack_port_get_all_connections(mClient, port);
            if (connections == nullptr)
                continue;
            const std::string expected =
                std::string("system:") + (kind == "out" ? "playback_" : "capture_") + std::to_string(k + 1);
            bool own = false, other = false;
            for (const char** c = connections; *c != nullptr; ++c)
            {
                const std::string name = *c;
                own = own || name == expected;
                other = other || (name != expected && name.rfind("system:", 0) == 0);
            }
            jack_free(connections);
            if (other)
                return -1;
            mask |= own ? 1 << k : 0;
        }
        return mask;
    }

private:
    std::string ProgramClient() const
    {
        const char** ports = jack_get_ports(mClient, "^JUCEJack", JACK_DEFAULT_AUDIO_TYPE, 0);
        if (ports == nullptr)
            return {};
        std::string name = ports[0];
        jack_free(ports);
        return name.substr(0, name.find(':'));
    }
    jack_client_t* mClient;
};

bool PrefsHave(const InstallTree& tree, const std::string& key, const std::string& value)
{
    return Prefs(tree).find("name=\"" + key + "\" val=\"" + value + "\"") != std::string::npos;
}

class SettingsDialogControls : public ProgramWindowTest
{
protected:
    // The program with an instrument that has audio inputs, on the JACK device "system" in and
    // out, with the preferences given (not a first start), and its dialog opened by Ctrl+,.
    void Start(const std::string& preferences)
    {
        std::filesystem::create_directories(tree.prefsFolder());
        // A later start in the same tree waits for its own log lines.
        WriteFile(tree.logPath(), "");
        WriteFile(tree.prefsFolder() + "standalone.pref",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + preferences + "</PROPERTIES>\n");
        program = std::make_unique<Program>(tree, std::vector<std::string>{"-r", "48000", "--device", "JACK", "system", "system"},
                                            std::map<std::string, std::string>{{"VELTRIX_TEST_INSTRUMENT_MODE", "audio-input"}});
        ASSERT_TRUE(program->WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
        std::string window;
        ASSERT_TRUE(Eventually(10, [&] { return !(window = FindWindow("Sylvandor ZEPHORINS")).empty(); }));
        ASSERT_TRUE(OpenByCtrlComma(window, dialog)) << ReadFile(tree.logPath());
        ASSERT_TRUE(Eventually(5, [&] { return PrefsHave(tree, "AudioDeviceOutputType", "JACK"); })) << Prefs(tree);
        // The panel lays itself out once shown; its height tells the layout the positions assume.
        ASSERT_TRUE(Eventually(5, [&] { return WindowGeometry(dialog).height >= kPanelHeight; }));
        FindPanel(dialog);
    }

    void Close()
    {
        ClickOk(dialog);
        ASSERT_TRUE(Eventually(10, [&] { return FindWindow(kDialogTitle).empty(); }));
        const RunResult run = program->Interrupt(20);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }

    // One click on a channel row and what it must leave: the channels in force as connected in
    // JACK, the rows shown on, the preference written.
    struct RowStep
    {
        const char* what;
        int row;
        int channels;
        int rowsOn;
        const char* saved;
        const char* screenshot = nullptr; // kept after the step when given
    };
    // kind "out" or "in" (the program's ports), ports the system's of that kind, key the
    // preference ("OutputChannels" or "InputChannels").
    void ClickRows(ListRows& rows, const JackWatcher& jack, const std::string& kind, int ports, const char* key,
                   const std::vector<RowStep>& steps)
    {
        for (const RowStep& step : steps)
        {
            SCOPED_TRACE(step.what);
            rows.Click(dialog, step.row);
            EXPECT_TRUE(Eventually(8, [&] { return jack.ConnectedMask(kind, ports) == step.channels; }))
                << jack.ConnectedMask(kind, ports);
            EXPECT_TRUE(Eventually(5, [&] { return PrefsHave(tree, key, step.saved); })) << Prefs(tree);
            EXPECT_TRUE(Within(10, [&] { return rows.ShownMask(dialog) == step.rowsOn; })) << rows.ShownMask(dialog);
            if (step.screenshot != nullptr)
                KeepScreenshot(step.screenshot);
        }
    }

    WindowManagerAtoms atoms;
    InstallTree tree;
    std::unique_ptr<Program> program;
    std::string dialog;
};

// Output rows are pairs: "playback_1 + playback_2" and "playback_3". A row is on when either of
// its channels is; the last row on stays on; a click on a row that is off leaves only its
// channels in force; a click on a row that is on (with another on) switches its channels off.
TEST_F(SettingsDialogControls, OutputRowsSwitchTheProgramsJackOutputs)
{
    ASSERT_NO_FATAL_FAILURE(Start("  <VALUE name=\"OutputChannels\" val=\"7\"/>\n"));
    JackWatcher jack;
    ASSERT_TRUE(jack.Open());
    ListRows rows(kOutputListY, 2);
    ASSERT_TRUE(Eventually(5, [&] { return jack.ConnectedMask("out", kPlaybackChannels) == 0b111; }))
        << jack.ConnectedMask("out", kPlaybackChannels);
    EXPECT_TRUE(Within(10, [&] { return rows.ShownMask(dialog) == 0b11; }));
    KeepScreenshot("controls-outputs-all");

    ClickRows(rows, jack, "out", kPlaybackChannels, "OutputChannels",
              {
                  {"the pair switched off, the single row stays", 0, 0b100, 0b10, "4"},
                  {"the only row on stays on", 1, 0b100, 0b10, "4"},
                  {"the pair switched on alone", 0, 0b011, 0b01, "3"},
                  {"the single row switched on alone", 1, 0b100, 0b10, "4"},
              });
    KeepScreenshot("controls-outputs-single");
    Close();
}

// Input rows: capture_1 .. capture_4, then the pairs "capture_1 + capture_2" and
// "capture_3 + capture_4". A pair row is on only when exactly its two channels are in force;
// any other set shows on its single rows.
TEST_F(SettingsDialogControls, InputRowsSwitchTheProgramsJackInputsAndPairRowsNeedExactlyTheirPair)
{
    // Channels 2 and 3 (bits 1 and 2): two channels that are not a pair.
    ASSERT_NO_FATAL_FAILURE(Start("  <VALUE name=\"InputChannels\" val=\"6\"/>\n"));
    JackWatcher jack;
    ASSERT_TRUE(jack.Open());
    ListRows rows(kInputListY, kCaptureChannels + kCaptureChannels / 2);
    ASSERT_TRUE(Eventually(5, [&] { return jack.ConnectedMask("in", kCaptureChannels) == 0b0110; }))
        << jack.ConnectedMask("in", kCaptureChannels);
    EXPECT_TRUE(Within(10, [&] { return rows.ShownMask(dialog) == 0b000110; })) << rows.ShownMask(dialog);
    KeepScreenshot("controls-inputs-not-a-pair");

    ClickRows(rows, jack, "in", kCaptureChannels, "InputChannels",
              {
                  {"a single row switched off, the other stays", 1, 0b0100, 0b000100, "4"},
                  {"the pair capture_3 + capture_4 switched on alone", 5, 0b1100, 0b100000, "12"},
                  {"the only row on stays on", 5, 0b1100, 0b100000, "12"},
                  {"the pair capture_1 + capture_2 switched on alone", 4, 0b0011, 0b010000, "3",
                   "controls-inputs-pair"},
                  {"a single row switched on alone", 0, 0b0001, 0b000001, "1"},
              });
    // The outputs are left alone by input changes.
    EXPECT_EQ(jack.ConnectedMask("out", kPlaybackChannels), 0b011);
    Close();
}

// What the recorder heard: the first and last sample above the threshold, the peak, and the
// sine's frequency from its rising zero crossings in the steady middle.
struct Sound
{
    long first = -1, last = -1;
    float peak = 0.f;
    double frequency = 0.0;
    float PeakBetween(const std::vector<float>& s, long from, long to) const
    {
        float p = 0.f;
        for (long i = std::max(0L, from); i < std::min<long>(to, static_cast<long>(s.size())); ++i)
            p = std::max(p, std::fabs(s[static_cast<std::size_t>(i)]));
        return p;
    }
};

Sound Analyse(const std::vector<float>& s, double rate)
{
    Sound sound;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > 1e-3f)
        {
            if (sound.first < 0)
                sound.first = static_cast<long>(i);
            sound.last = static_cast<long>(i);
            sound.peak = std::max(sound.peak, std::fabs(s[i]));
        }
    if (sound.first < 0)
        return sound;
    const long length = sound.last - sound.first;
    const long from = sound.first + length / 5, to = sound.first + length * 7 / 10;
    int crossings = 0;
    long firstCrossing = -1, lastCrossing = -1;
    for (long i = from + 1; i < to; ++i)
        if (s[static_cast<std::size_t>(i - 1)] < 0.f && s[static_cast<std::size_t>(i)] >= 0.f)
        {
            if (firstCrossing < 0)
                firstCrossing = i;
            lastCrossing = i;
            ++crossings;
        }
    if (crossings > 1)
        sound.frequency = (crossings - 1) * rate / static_cast<double>(lastCrossing - firstCrossing);
    return sound;
}

// "Play": one second of a 440 Hz sine at 0.5, faded in over its first tenth and out over its
// last quarter, added to the output. The JACK device has no control panel: the button takes no
// room (the test row stands 25 higher, where the button would be) and nothing opens there.
TEST_F(SettingsDialogControls, PlayPlaysTheTestSoundAndTheJackDeviceHasNoControlPanel)
{
    ASSERT_NO_FATAL_FAILURE(Start(""));
    constexpr double kRate = 48000.0;
    Recorder recorder(static_cast<std::size_t>(3.5 * kRate));
    ASSERT_TRUE(Eventually(10, [&] { return recorder.ConnectTo("JUCEJack"); })) << "no output port of the program";

    // Where the control-panel button would stand, beside the Play button: nothing drawn, the
    // panel's ground on both sides of Play; a click there opens nothing and plays nothing.
    // (A slow build may still be painting the panel when it is first read.)
    const auto besidePlayIsGround = [&] {
        const juce::uint32 ground = ScreenPixel(OnScreen(dialog, 330, kControlPanelY + 12));
        for (const int x : {kListX + 5, kListX + 30, kPlayX + 125, kListX + 195})
            for (const int y : {kControlPanelY + 3, kControlPanelY + 12, kControlPanelY + 22})
                if (ScreenPixel(OnScreen(dialog, x, y)) != ground)
                    return false;
        return true;
    };
    EXPECT_TRUE(Eventually(10, besidePlayIsGround)) << "something drawn where the control-panel button would stand";
    const std::string windowsBefore = Shell("xdotool search --onlyvisible --name '.*' 2>/dev/null | sort");
    recorder.Start();
    const Point besideButton = OnScreen(dialog, kPlayX + 130, kControlPanelY + 10);
    ClickAt(besideButton.x, besideButton.y);
    ASSERT_TRUE(Eventually(10, [&] { return recorder.Full(); }));
    EXPECT_EQ(Analyse(recorder.Samples(), kRate).first, -1) << "a sound with no Play click";
    EXPECT_EQ(Shell("xdotool search --onlyvisible --name '.*' 2>/dev/null | sort"), windowsBefore);

    // A click in the Play button's upper part, above where it would stand with a control panel.
    Recorder played(static_cast<std::size_t>(3.5 * kRate));
    ASSERT_TRUE(Eventually(10, [&] { return played.ConnectTo("JUCEJack"); }));
    played.Start();
    const Point play = OnScreen(dialog, kPlayX + 60, kPlayY + 8);
    ClickAt(play.x, play.y);
    ASSERT_TRUE(Eventually(10, [&] { return played.Full(); }));
    KeepScreenshot("controls-play");
    const std::vector<float>& s = played.Samples();
    const Sound sound = Analyse(s, kRate);
    ASSERT_GE(sound.first, 0) << "silence after the Play click";
    // One second (the fades start and end at 0: the threshold cuts less than a period off each end).
    EXPECT_NEAR(static_cast<double>(sound.last - sound.first), kRate, 2 * kRate / 440.0);
    EXPECT_NEAR(sound.peak, 0.5f, 0.01f);
    EXPECT_NEAR(sound.frequency, 440.0, 2.0);
    const long start = sound.first;
    // Full level from a tenth in until the last quarter; rising before, falling after.
    EXPECT_NEAR(sound.PeakBetween(s, start + 6000, start + 30000), 0.5f, 0.01f);
    EXPECT_LT(sound.PeakBetween(s, start, start + 1200), 0.5f * 0.3f);
    EXPECT_GT(sound.PeakBetween(s, start + 2400, start + 3600), 0.5f * 0.4f);
    EXPECT_LT(sound.PeakBetween(s, start + 44000, start + 48000), 0.5f * 0.35f);
    // Nothing after it.
    EXPECT_EQ(sound.PeakBetween(s, start + 48000 + 200, static_cast<long>(s.size())), 0.f);
    Close();
}

// The device combo box's arrow area (its left 15 pixels, where the label does not reach) shows
// the same pixels as the driver box's, whose label shows the chosen type: the text shown when
// nothing is chosen does not run under the arrows (as it did when drawn at the label's own origin).
int ArrowAreaDifferences(int deviceBoxY, int driverBoxY)
{
    int differences = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 0; x < 15; ++x)
        {
            const juce::uint32 a = ScreenPixel(OnScreen("", kListX + x, deviceBoxY + y));
            const juce::uint32 b = ScreenPixel(OnScreen("", kListX + x, driverBoxY + y));
            differences += Near(a, b) ? 0 : 1;
        }
    return differences;
}

// Pixels that differ from the panel's ground in the strips beside the Play button, where a
// control-panel button would stand above it (x 120..320, 25 high from y).
int DrawnBesidePlay(int y)
{
    const juce::uint32 ground = ScreenPixel(OnScreen("", 330, y + 12));
    int drawn = 0;
    for (int dy = 1; dy < 24; dy += 2)
        for (int x = kListX; x < kListX + 200; x += 2)
            if (x < kPlayX - 2 || x > kPlayX + 122)
                drawn += ScreenPixel(OnScreen("", x, y + dy)) != ground ? 1 : 0;
    return drawn;
}

// ALSA (no device here, nor a control panel on JUCE's ALSA devices): the device-dependent boxes
// show " - Not connected - ", the control-panel button takes no room and Play plays nothing;
// JACK chosen again plays the test sound again.
TEST_F(SettingsDialogControls, UnderAlsaWithoutADeviceNeitherButtonActsAndJackPlaysAgain)
{
    ASSERT_NO_FATAL_FAILURE(Start(""));
    const int jackHeight = WindowGeometry(dialog).height;
    // The driver box's menu opens below it, over the panel: ALSA then JACK, one 19 pixel row each.
    const auto choose = [&](int row, const std::string& chosen) {
        const Point item = OnScreen(dialog, kListX + 100, 80 + 19 * row + 1);
        const Point box = OnScreen(dialog, kListX + 100, 80);
        return ChooseFromMenu(*program, box.x, box.y, item.x, item.y, chosen);
    };
    ASSERT_TRUE(choose(1, "setNewDeviceType = ALSA")) << ReadFile(tree.logPath());
    // Without a device the lists have no rows: the panel is 150 lower (the test row at 215).
    constexpr int kAlsaPanelHeight = kPanelHeight - 150;
    ASSERT_TRUE(Eventually(10, [&] { return WindowGeometry(dialog).height == jackHeight - 150; }))
        << WindowGeometry(dialog).height;
    FindPanel(dialog, kAlsaPanelHeight);
    KeepScreenshot("controls-alsa");
    // (Bounded waits: a slow build may still be painting the panel.)
    EXPECT_TRUE(Eventually(10, [&] { return ArrowAreaDifferences(100, 70) == 0; })) << ArrowAreaDifferences(100, 70);
    EXPECT_TRUE(Eventually(10, [&] { return DrawnBesidePlay(205) == 0; })) << DrawnBesidePlay(205);

    const Point play = OnScreen(dialog, kPlayX + 60, 215);
    ClickAt(play.x, play.y);
    EXPECT_TRUE(program->Running());

    // JACK again: the device, its lists and Play come back.
    ASSERT_TRUE(choose(2, "setNewDeviceType = JACK")) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(10, [&] { return PrefsHave(tree, "AudioDeviceOutputType", "JACK"); }));
    ASSERT_TRUE(Eventually(10, [&] { return WindowGeometry(dialog).height == jackHeight; }));
    FindPanel(dialog);
    Recorder played(static_cast<std::size_t>(3.0 * 48000));
    ASSERT_TRUE(Eventually(10, [&] { return played.ConnectTo("JUCEJack"); }));
    played.Start();
    const Point playAgain = OnScreen(dialog, kPlayX + 60, kPlayY + 8);
    ClickAt(playAgain.x, playAgain.y);
    ASSERT_TRUE(Eventually(10, [&] { return played.Full(); }));
    const Sound sound = Analyse(played.Samples(), 48000.0);
    EXPECT_GE(sound.first, 0);
    EXPECT_NEAR(sound.peak, 0.5f, 0.01f);
    Close();
}

} // namespace
