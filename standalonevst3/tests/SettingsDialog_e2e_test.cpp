// The "  Audio MIDI Settings" dialog of the real program under a private Xvfb against a private
// JACK server: opened by the first start, by Ctrl+, and by the instrument's side-channel command,
// changed and closed by real clicks and keys (xdotool), the instrument told once per dialog shown.

#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// After the test framework: Xlib's macros (None, Bool) would rename its names.
#include "DialogDriving.h"

namespace
{

using namespace StandaloneE2E;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ServersEnvironment);

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

using SettingsDialog = ProgramWindowTest;

TEST_F(SettingsDialog, FirstStartOpensItOnceAndASecondRequestSendsNoFalseClose)
{
    WriteFile(tree.root + "/script.txt", "");
    Program program(tree, {}, {{"VELTRIX_TEST_INSTRUMENT_SCRIPT", tree.root + "/script.txt"}});
    // The start-up finishes first: the dialog is not opened from inside it.
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    std::string dialog;
    ASSERT_TRUE(Eventually(15, [&] { return !(dialog = FindWindow(kDialogTitle)).empty(); })) << ReadFile(tree.logPath());
    EXPECT_FALSE(FindWindow("Sylvandor ZEPHORINS").empty());
    KeepScreenshot("settings-first-start");

    // The panel's first write: the device in force, the host's tempo.
    ASSERT_TRUE(Eventually(5, [&] { return Prefs(tree).find("AudioDeviceOutputName") != std::string::npos; }))
        << Prefs(tree);
    EXPECT_NE(Prefs(tree).find("name=\"AudioDeviceOutputType\" val=\"JACK\""), std::string::npos) << Prefs(tree);

    // The instrument's command 0 while the dialog is open: nothing shown, nothing told.
    {
        std::ofstream script(tree.root + "/script.txt", std::ios::app);
        script << "poll: cmd 0\n";
    }
    ASSERT_TRUE(Eventually(10, [&] { return Count(ReadFile(tree.logPath()), "settings dialog requested") == 2; }))
        << ReadFile(tree.logPath());
    EXPECT_EQ(Count(ReadFile(tree.reportPath()), "notify inst=2 kind=4"), 0) << ReadFile(tree.reportPath());
    EXPECT_EQ(FindWindow(kDialogTitle), dialog);

    // The panel's OK button closes it; the instrument hears of it once.
    ClickOk(dialog);
    ASSERT_TRUE(Eventually(10, [&] { return FindWindow(kDialogTitle).empty(); }));
    ASSERT_TRUE(Eventually(5, [&] { return Count(ReadFile(tree.reportPath()), "notify inst=2 kind=4") == 1; }))
        << ReadFile(tree.reportPath());

    // Command 0 with no dialog open shows it; Escape closes it.
    {
        std::ofstream script(tree.root + "/script.txt", std::ios::app);
        script << "poll: cmd 0\n";
    }
    ASSERT_TRUE(Eventually(10, [&] { return !(dialog = FindWindow(kDialogTitle)).empty(); })) << ReadFile(tree.logPath());
    ASSERT_TRUE(CloseByEscape(dialog));
    ASSERT_TRUE(Eventually(5, [&] { return Count(ReadFile(tree.reportPath()), "notify inst=2 kind=4") == 2; }))
        << ReadFile(tree.reportPath());

    const RunResult run = program.Interrupt(20);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
}

TEST_F(SettingsDialog, CtrlCommaKeepsAnOutOfRangeTempoAndTakesOneTypedIn)
{
    // Not a first start: a file of an earlier run with a tempo above the control's range.
    std::filesystem::create_directories(tree.prefsFolder());
    WriteFile(tree.prefsFolder() + "standalone.pref",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"Tempo\" val=\"250\"/>\n</PROPERTIES>\n");
    Program program(tree, {"-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    std::string window;
    ASSERT_TRUE(Eventually(10, [&] { return !(window = FindWindow("Sylvandor ZEPHORINS")).empty(); }));
    EXPECT_TRUE(FindWindow(kDialogTitle).empty());

    std::string dialog;
    ASSERT_TRUE(OpenByCtrlComma(window, dialog)) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(5, [&] { return Prefs(tree).find("AudioDeviceOutputName") != std::string::npos; }))
        << Prefs(tree);
    KeepScreenshot("settings-ctrl-comma");
    // Showing the host's tempo is no change of it: the control shows 240 at most, the file keeps 250.
    EXPECT_NE(Prefs(tree).find("name=\"Tempo\" val=\"250\""), std::string::npos) << Prefs(tree);

    // The tempo typed into the control's text box (its left part; the row is the panel's
    // "Tempo" row at y 100, below a 5 pixel top margin, 300 pixels above the panel's bottom).
    const Geometry g = WindowGeometry(dialog);
    const int panelTop = g.y + g.height - 300;
    // Keys typed before the click has given the box the focus are lost on a busy program: the
    // typing is tried again (it replaces the box's whole text).
    const auto typed = [&] { return Prefs(tree).find("name=\"Tempo\" val=\"97.5\"") != std::string::npos; };
    for (int attempt = 0; attempt < 3 && !typed(); ++attempt)
    {
        ClickAt(g.x + 10 + 520, panelTop + 110);
        Shell("xdotool key --window " + dialog + " ctrl+a BackSpace; xdotool type --window " + dialog +
              " 97.5; xdotool key --window " + dialog + " Return");
        Eventually(5, typed);
    }
    KeepScreenshot("settings-tempo-typed");
    EXPECT_TRUE(typed()) << Prefs(tree);

    ClickOk(dialog);
    ASSERT_TRUE(Eventually(10, [&] { return FindWindow(kDialogTitle).empty(); }));
    const RunResult run = program.Interrupt(20);
    EXPECT_EQ(run.exitCode, 0);
}

// Pure red pixels in the panel's description row, where a failure text replaces the description.
int RedPixelsInDescriptionRow(const Geometry& g)
{
    const int panelTop = g.y + g.height - 300;
    const std::string crop = "310x30+" + std::to_string(g.x + 20) + "+" + std::to_string(panelTop + 30);
    const std::string count = Shell("import -window root -crop " + crop + " -depth 8 txt:- 2>/dev/null | grep -ci '#FF0000'");
    return count.empty() ? 0 : std::stoi(count);
}

TEST_F(SettingsDialog, DriverLeavingNoDeviceShowsTheFailureTextUntilJackIsChosenAgain)
{
    std::filesystem::create_directories(tree.prefsFolder());
    WriteFile(tree.prefsFolder() + "standalone.pref", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES/>\n");
    Program program(tree, {"-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    std::string window;
    ASSERT_TRUE(Eventually(10, [&] { return !(window = FindWindow("Sylvandor ZEPHORINS")).empty(); }));
    std::string dialog;
    if (!OpenByCtrlComma(window, dialog))
    {
        const bool running = program.Running();
        const RunResult run = program.Interrupt(10);
        FAIL() << "running " << running << " exit " << run.exitCode << "\n" << run.err;
    }
    const Geometry g = WindowGeometry(dialog);
    ASSERT_TRUE(Eventually(5, [&] { return Prefs(tree).find("val=\"JACK\"") != std::string::npos; })) << Prefs(tree);
    EXPECT_EQ(RedPixelsInDescriptionRow(g), 0);

    // A click on the driver box opens its menu below it, ALSA then JACK, one row each; a click
    // on a row chooses it.
    const int panelTop = g.y + g.height - 300;
    const int boxX = g.x + 10 + 220;
    const auto choose = [&](int rowBelowBox, const std::string& chosen) {
        return ChooseFromMenu(program, boxX, panelTop + 80, boxX, panelTop + 80 + 19 * rowBelowBox + 1, chosen);
    };
    const auto typeIs = [&](const std::string& type) {
        return Prefs(tree).find("name=\"AudioDeviceOutputType\" val=\"" + type + "\"") != std::string::npos;
    };
    // No ALSA device here: the failure text in red in place of the description. The panel then
    // waits for a device, and writes the preferences once one is open.
    ASSERT_TRUE(choose(1, "setNewDeviceType = ALSA")) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(20, [&] { return RedPixelsInDescriptionRow(g) > 20; })) << ReadFile(tree.logPath());
    KeepScreenshot("settings-driver-failed");

    // The panel waits with the interface responsive: JACK chosen again opens its device.
    EXPECT_TRUE(choose(2, "setNewDeviceType = JACK")) << ReadFile(tree.logPath());
    EXPECT_TRUE(Eventually(8, [&] { return typeIs("JACK") && Prefs(tree).find("AudioDeviceOutputName") != std::string::npos; }))
        << Prefs(tree);
    EXPECT_TRUE(Eventually(5, [&] { return RedPixelsInDescriptionRow(WindowGeometry(dialog)) == 0; }));

    ClickOk(dialog);
    ASSERT_TRUE(Eventually(10, [&] { return FindWindow(kDialogTitle).empty(); }));
    const RunResult run = program.Interrupt(20);
    EXPECT_EQ(run.exitCode, 0);
}

} // namespace
