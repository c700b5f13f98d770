#pragma once
// Driving the program's "  Audio MIDI Settings" dialog on the private display with xdotool:
// finding its window, its geometry, opening it with Ctrl+, and closing it with OK or Escape, and
// screenshots kept for a look (VELTRIX_KEEP_E2E=<folder>).
//
// Include it after the test framework: Xlib's macros (None, Bool) would rename its names.

#include "ProgramFixture.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <X11/Xlib.h>

namespace StandaloneE2E
{

inline const char* const kDialogTitle = "  Audio MIDI Settings";

// Window-manager atoms exist only once a client interned them; the program's windows name them.
struct WindowManagerAtoms
{
    WindowManagerAtoms() : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr)
            return;
        for (const char* name : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
                                 "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                 "_NET_WM_PID", "_NET_WM_PING", "_NET_WM_NAME", "UTF8_STRING", "_MOTIF_WM_HINTS",
                                 "_NET_WM_ICON", "_NET_FRAME_EXTENTS", "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_HIDDEN", "_NET_ACTIVE_WINDOW"})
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

// The whole screen as <folder>/<name>.png (the tree is the run's, for callers that keep theirs).
inline void KeepScreenshot(const InstallTree& tree, const std::string& name)
{
    if (const char* folder = std::getenv("VELTRIX_KEEP_E2E"))
    {
        const std::string shot = std::string(folder) + "/" + name + ".png";
        Shell("import -window root '" + shot + "' 2>/dev/null");
        std::printf("screenshot: %s\n", shot.c_str());
    }
    (void)tree;
}

// A real click at a point of the screen. xdotool's --sync waits until the pointer has moved: for
// a pointer already at the point (the last click of an earlier test) it would wait for its own
// time-out of several seconds, so it is used only for a real move.
inline void ClickAt(int x, int y)
{
    const std::string here = Shell("xdotool getmouselocation --shell");
    std::smatch m;
    const bool there = std::regex_search(here, m, std::regex("X=(-?\\d+)\\s+Y=(-?\\d+)")) && std::stoi(m[1]) == x
                       && std::stoi(m[2]) == y;
    Shell("xdotool mousemove " + std::string(there ? "" : "--sync ") + std::to_string(x) + " " + std::to_string(y) +
          " click 1");
}

// The OK button sits 45 pixels above the panel's bottom, 620 from the dialog's left; the panel
// fills the dialog below its title bar.
inline void ClickOk(const std::string& dialog)
{
    const Geometry g = WindowGeometry(dialog);
    ClickAt(g.x + 620, g.y + g.height - 45);
}

// Ctrl+, on the main window until the dialog shows (a key sent before the window takes the focus
// is lost; one sent while the dialog is open is refused by the modal state).
inline bool OpenByCtrlComma(const std::string& window, std::string& dialog)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        Shell("xdotool windowfocus --sync " + window + " 2>/dev/null; xdotool key --window " + window + " ctrl+comma");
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
        Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key --window " + dialog + " Escape");
        if (Eventually(3, [&] { return FindWindow(kDialogTitle).empty(); }))
            return true;
    }
    return false;
}

} // namespace StandaloneE2E
