#pragma once
// The test host's GUI thread on JUCE: a thread of its own that is JUCE's message thread, with
// one host window (a JUCE desktop component) whose native X11 window id is what the instance's
// view container hands the plug-in (AAX_eViewContainer_Type_X11). An instance uses it through
// AAXTestInstanceOptions::guiRunner = gui.Runner(), so the effect-GUI object is created, driven
// and deleted on the message thread, and a JUCE timer calls the host's GUI timer there, as a
// real host's GUI does.
//
// DISPLAY must name the X server before the object is made: JUCE connects to it once.
// Threads: the constructor and destructor run on the owning (test) thread; everything else may
// be called from any thread and runs on the message thread.

#include <cstdint>
#include <functional>
#include <memory>

class AAXTestJuceGUI
{
public:
    AAXTestJuceGUI();
    ~AAXTestJuceGUI();

    AAXTestJuceGUI(const AAXTestJuceGUI&) = delete;
    AAXTestJuceGUI& operator=(const AAXTestJuceGUI&) = delete;

    // False when JUCE could not start its message thread.
    bool Running() const;

    // Runs f on the message thread and waits for it (at once when called there).
    void Run(const std::function<void()>& f);
    // Run as an AAXTestInstanceOptions::guiRunner.
    std::function<void(const std::function<void()>&)> Runner();

    // Shows the host window at x, y (screen pixels) of width x height, filled with argb; answers
    // its X11 window id, 0 when it has no native window.
    std::uintptr_t OpenWindow(int x, int y, int width, int height, std::uint32_t argb);
    void CloseWindow();
    // Lets the message thread handle what is queued (painting, X events) for about ms.
    void Settle(int ms);

    // Calls tick on the message thread every periodMs until StopTimer.
    void StartTimer(std::function<void()> tick, int periodMs);
    void StopTimer();
    // Times the timer called tick.
    int TimerTicks();
    // X protocol errors the process has had since the first GUI was made (they are recorded,
    // not fatal, as in a host application).
    static int XErrors();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
