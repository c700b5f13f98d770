#pragma once
// Driving the real program's windows on the private display from a test: the window-manager
// atoms a bare Xvfb lacks, finding windows by title, their geometry, real clicks (xdotool) and
// screenshots. Include it after the test framework and JUCE: Xlib's macros (None, Bool) would
// rename their names.

#include "ProgramFixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace StandaloneE2E
{

// The window-manager atoms that JUCE only looks up (a window manager would have made them): without
// them the framework's property changes name atom 0 and the display refuses them. The connection
// that made them stays open for the test, or the server would forget them with its last client.
struct WindowManagerAtoms
{
    WindowManagerAtoms() : display(XOpenDisplay(Servers::display.c_str()))
    {
        if (display == nullptr)
            return;
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
              "_NET_WM_PID", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_ICON", "_NET_ACTIVE_WINDOW",
              "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE",
              "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
              "_NET_WORKAREA", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE",
              "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
              "_NET_WM_ACTION_FULLSCREEN"})
            XInternAtom(display, name, False);
        XSync(display, False);
    }
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    WindowManagerAtoms(const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator=(const WindowManagerAtoms&) = delete;
    Display* display;
};

inline const char* const kDialogTitle = "  Audio MIDI Settings";

// A test of the real program's windows: skipped without the servers, with the window-manager
// atoms made and an installation tree of its own.
class ProgramWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!Servers::failure.empty())
            GTEST_SKIP() << Servers::failure;
        ASSERT_NE(atoms.display, nullptr);
        // Each test on a JACK server started for it (stopped in order, same name and period): the
        // server waits for every client in each cycle, so a client an earlier test left behind
        // could hold this test's cycles up.
        std::string error;
        ASSERT_TRUE(Servers::StartJack(&error, Servers::JackPeriod())) << error;
    }
    // A key the test left held down in the X server would reach every later test's program with
    // each click and wheel turn (held Ctrl: the lists no longer scroll).
    void TearDown() override
    {
        if (atoms.display == nullptr)
            return;
        char keys[32] = {};
        XQueryKeymap(atoms.display, keys);
        std::string held;
        for (int code = 0; code < 256; ++code)
            if ((keys[code / 8] & (1 << (code % 8))) != 0)
                held += " " + std::to_string(code);
        EXPECT_TRUE(held.empty()) << "keys held down in the X server:" << held;
    }
    WindowManagerAtoms atoms;
    InstallTree tree;
};

// The visible window whose name is exactly the title ("" when there is none).
inline std::string FindWindow(const std::string& title)
{
    return Shell("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
}

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

inline Geometry WindowGeometry(const std::string& window)
{
    Geometry g;
    const std::string text = Shell("xdotool getwindowgeometry --shell " + window);
    std::smatch m;
    if (std::regex_search(text, m, std::regex("X=(-?\\d+)")))
        g.x = std::stoi(m[1]);
    if (std::regex_search(text, m, std::regex("Y=(-?\\d+)")))
        g.y = std::stoi(m[1]);
    if (std::regex_search(text, m, std::regex("WIDTH=(\\d+)")))
        g.width = std::stoi(m[1]);
    if (std::regex_search(text, m, std::regex("HEIGHT=(\\d+)")))
        g.height = std::stoi(m[1]);
    return g;
}

// The pointer moved to a point of the screen. xdotool's --sync waits for a motion (here for
// seconds when there is none), so a pointer already there is first moved next to it.
inline void MoveTo(int x, int y)
{
    const std::string at = Shell("xdotool getmouselocation --shell 2>/dev/null");
    if (at.find("X=" + std::to_string(x) + "\n") != std::string::npos &&
        at.find("Y=" + std::to_string(y) + "\n") != std::string::npos)
        Shell("xdotool mousemove --sync " + std::to_string(x + 1) + " " + std::to_string(y));
    Shell("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

// A real press and release of the left button at a point of the screen.
inline void ClickAt(int x, int y)
{
    MoveTo(x, y);
    Shell("xdotool click 1");
}

// One pixel of the screen as opaque ARGB, read from the display (24-bit true colour); 0 when it
// cannot be read.
inline std::uint32_t ScreenPixelAt(int x, int y)
{
    static Display* const display = XOpenDisplay(Servers::display.c_str());
    if (display == nullptr)
        return 0;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return 0xff000000u | static_cast<std::uint32_t>(pixel & 0xffffffu);
}

// An item of a combo box's menu chosen by real clicks: a click on the box opens the menu (seen
// at the item's place), a click on the item chooses it, until the program logs `chosen`. A click
// can be lost while the program is busy (a loaded machine, a slow build): it is given again while
// the menu stays open, and the menu is opened again once it has gone (at most three times each).
inline bool ChooseFromMenu(const Program& program, int boxX, int boxY, int itemX, int itemY, const std::string& chosen)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const std::uint32_t closed = ScreenPixelAt(itemX, itemY);
        ClickAt(boxX, boxY);
        if (!Eventually(5, [&] { return ScreenPixelAt(itemX, itemY) != closed; }))
            continue;
        const std::uint32_t open = ScreenPixelAt(itemX, itemY);
        int clicks = 0;
        do
        {
            // The menu takes a click only a moment after it opened (JUCE ignores a quick one).
            Shell("xdotool mousemove --sync " + std::to_string(itemX) + " " + std::to_string(itemY) +
                  " sleep 0.5 click 1");
            if (program.WaitForLog(chosen, 10))
                return true;
        } while (++clicks < 3 && ScreenPixelAt(itemX, itemY) == open);
    }
    return false;
}

// With VELTRIX_KEEP_E2E=<folder>, the whole screen as <folder>/<name>.png.
inline void KeepScreenshot(const std::string& name)
{
    if (const char* folder = std::getenv("VELTRIX_KEEP_E2E"))
    {
        const std::string shot = std::string(folder) + "/" + name + ".png";
        Shell("import -window root '" + shot + "' 2>/dev/null");
        std::printf("screenshot: %s\n", shot.c_str());
    }
}

// The OK button sits 45 pixels above the panel's bottom, 620 from the dialog's left; the panel
// fills the dialog below its title bar.
inline void ClickOk(const std::string& dialog)
{
    const Geometry g = WindowGeometry(dialog);
    ClickAt(g.x + 620, g.y + g.height - 45);
}

// Keys pressed and released for real (XTEST) after the window has taken the focus. Not
// "key --window": xdotool sends to a window that does not have the focus by XSendEvent, which
// leaves the server's own key state alone, so a key that opens or closes a window (the focus
// moving on between its press and its release) stayed held down in the server, Ctrl with it; every
// later wheel turn then came with Ctrl held, which a viewport leaves to its parent.
inline void PressKeysIn(const std::string& window, const std::string& keys)
{
    Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key " + keys);
}

// Ctrl+, on the main window until the dialog shows (a key sent before the window takes the focus
// is lost; one sent while the dialog is open is refused by the modal state).
inline bool OpenByCtrlComma(const std::string& window, std::string& dialog)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        PressKeysIn(window, "ctrl+comma");
        if (Eventually(3, [&] { return !(dialog = FindWindow(kDialogTitle)).empty(); }))
            return true;
    }
    return false;
}

// Escape on the dialog until it closes (a key that reaches the window before it takes the
// focus is lost, as for Ctrl+, above).
inline bool CloseByEscape(const std::string& dialog)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        PressKeysIn(dialog, "Escape");
        if (Eventually(3, [&] { return FindWindow(kDialogTitle).empty(); }))
            return true;
    }
    return false;
}

} // namespace StandaloneE2E
