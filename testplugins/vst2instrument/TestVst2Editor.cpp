/*
 * Puts a plain X11 child window into the host's window and drains its events whenever the host
 * calls Idle. A null display marks the editor as closed: Open closes any earlier window first, and
 * the destructor ends in the same Close, which may be repeated.
 */
#include "TestVst2Editor.h"

#include <X11/Xlib.h>

TestVst2Editor::~TestVst2Editor()
{
    Close();
}

bool TestVst2Editor::Open(std::uintptr_t parent)
{
    Close();
    if (parent == 0)
        return false;
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr)
        return false;
    const int screen = DefaultScreen(m_display);
    const ::Window window = XCreateSimpleWindow(m_display, static_cast<::Window>(parent), 0, 0, kWidth, kHeight, 0,
                                                BlackPixel(m_display, screen), WhitePixel(m_display, screen));
    XSelectInput(m_display, window, ExposureMask | StructureNotifyMask);
    XMapWindow(m_display, window);
    // Waits until the server has processed the creation and mapping, before the id is published
    // through Window().
    XSync(m_display, False);
    m_window = window;
    return true;
}

int TestVst2Editor::Idle()
{
    if (m_display == nullptr)
        return 0;
    int handled = 0;
    while (XPending(m_display) > 0)
    {
        XEvent event;
        XNextEvent(m_display, &event);
        ++handled;
    }
    return handled;
}

void TestVst2Editor::Close()
{
    if (m_display == nullptr)
        return;
    if (m_window != 0)
        XDestroyWindow(m_display, static_cast<::Window>(m_window));
    XSync(m_display, False);
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_window = 0;
}
