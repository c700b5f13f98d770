// The host window of the real program under a private Xvfb: its title, the instrument's editor
// embedded and resized, Ctrl+, reaching the settings step, and the close button running the full
// shut-down.

#include "ProgramFixture.h"

#include "testplugins/vst3instrument/InstrumentParameters.h"
#include "testplugins/vst3instrument/TestReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <thread>

// After the test framework: Xlib's macros (None, Bool) would rename its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

using namespace StandaloneE2E;
using namespace Veltrix::TestInstrument;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ServersEnvironment);

// The window protocol atoms exist only once some client interned them (a window manager would
// have): the program looks them up at start, so a connection that holds them is opened first and
// kept, or the server would forget them with its last client.
struct ProtocolAtoms
{
    ProtocolAtoms() : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr)
            return;
        protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSync(display, False);
    }
    ~ProtocolAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Display* display;
    Atom protocols = 0;
    Atom deleteWindow = 0;
};

// What a window manager sends when the user clicks the close button.
bool SendDeleteWindow(const ProtocolAtoms& atoms, unsigned long window)
{
    Display* display = atoms.display;
    if (display == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms.protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atoms.deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return sent != 0;
}

// The pixels of the editor's two colours inside a window, its child windows included, as the X
// server shows them (no window manager: nothing covers it).
struct EditorPixels
{
    long background = 0;
    long bars = 0;
    long total = 0;
};
EditorPixels CountEditorPixels(Display* display, unsigned long window)
{
    EditorPixels pixels;
    XWindowAttributes attributes{};
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0)
        return pixels;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const unsigned long rgb = XGetPixel(image, x, y) & 0xFFFFFF;
            pixels.background += rgb == kEditorBackgroundRgb ? 1 : 0;
            pixels.bars += rgb == kEditorBarRgb ? 1 : 0;
        }
    pixels.total = static_cast<long>(attributes.width) * attributes.height;
    XDestroyImage(image);
    return pixels;
}

bool HasRecord(const InstallTree& tree, const std::string& tag, const std::function<bool(const ReportRecord&)>& test)
{
    for (const auto& record : FilterReport(ReadReportFile(tree.reportPath()), tag))
        if (test(record))
            return true;
    return false;
}

TEST(HostWindow, TitleEditorResizeShortcutAndCloseButton)
{
    ProtocolAtoms atoms;
    ASSERT_NE(atoms.display, nullptr);
    InstallTree tree;
    WriteFile(tree.root + "/script.txt", "attached: resize 420 260\n");
    Program program(tree, {"-r", "48000"}, {{"VELTRIX_TEST_INSTRUMENT_SCRIPT", tree.root + "/script.txt"}});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());

    std::string window;
    ASSERT_TRUE(Eventually(10, [&] {
        window = Shell("xdotool search --onlyvisible --name '^Sylvandor ZEPHORINS$' 2>/dev/null | head -1");
        return !window.empty();
    }));
    EXPECT_TRUE(HasWindowTitled("Sylvandor ZEPHORINS"));

    // The editor is attached to the window and the window follows its resize request.
    ASSERT_TRUE(Eventually(10, [&] {
        return HasRecord(tree, "view-attached", [](const ReportRecord& r) { return r.raw("result") == "ok"; });
    })) << ReadFile(tree.reportPath());
    ASSERT_TRUE(Eventually(10, [&] {
        return HasRecord(tree, "view-onsize", [](const ReportRecord& r) {
            return r.integer("width") == 420 && r.integer("height") == 260;
        });
    })) << ReadFile(tree.reportPath());
    ASSERT_TRUE(Eventually(5, [&] {
        return Shell("xdotool getwindowgeometry " + window + " | grep Geometry").find("420x260") != std::string::npos;
    })) << Shell("xdotool getwindowgeometry " + window);

    // What the window shows is the editor's drawing: mostly its background, and its bars (Gain
    // alone, at 0.8 of the height less 60, covers more than a tenth of a 420x260 editor).
    EditorPixels pixels;
    const unsigned long windowId = std::stoul(window);
    EXPECT_TRUE(Eventually(10, [&] {
        pixels = CountEditorPixels(atoms.display, windowId);
        return pixels.background > pixels.total / 2 && pixels.bars > pixels.total / 10;
    })) << pixels.background << " background and " << pixels.bars << " bar pixels of " << pixels.total;
    if (std::getenv("VELTRIX_KEEP_E2E") != nullptr)
    {
        const std::string shot = tree.root + "/window.png";
        Shell("import -window root '" + shot + "' 2>/dev/null");
        std::printf("screenshot: %s\n", shot.c_str());
    }

    // Ctrl+, reaches the settings step.
    // Pressed through XTEST, not "key --window": the dialog takes the focus between the key's
    // press and its release, and a release sent to the window by XSendEvent leaves the keys held
    // down in the server.
    Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key ctrl+comma");
    EXPECT_TRUE(program.WaitForLog("HostWindow: Preferences", 5)) << ReadFile(tree.logPath());
    EXPECT_TRUE(program.WaitForLog("settings dialog requested", 2));
    // The settings dialog is modal: it is closed (Escape) before the main window can be.
    std::string dialog;
    ASSERT_TRUE(Eventually(10, [&] {
        dialog = Shell("xdotool search --onlyvisible --name '^  Audio MIDI Settings$' 2>/dev/null | head -1");
        return !dialog.empty();
    }));
    // A key that reaches the dialog before it takes the focus is lost: Escape until it closes.
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt)
    {
        Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key Escape");
        closed = Eventually(3, [] { return !HasWindowTitled("  Audio MIDI Settings"); });
    }
    ASSERT_TRUE(closed);

    // The close button: the whole shut-down, with the controller state saved.
    ASSERT_TRUE(SendDeleteWindow(atoms, std::stoul(window)));
    const RunResult result = program.Wait(30);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.log.find("Vst3Host::quit done"), std::string::npos);
    EXPECT_NE(result.log.find("In : HostWindow.cpp"), std::string::npos);
    struct stat info{};
    EXPECT_EQ(::stat((tree.prefsFolder() + "lastpresetc.pref").c_str(), &info), 0) << result.log;
}

} // namespace
