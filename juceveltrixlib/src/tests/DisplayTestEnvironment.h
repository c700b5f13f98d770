#pragma once
// A private Xvfb and a running JUCE for the UI test programs that put windows on a screen, plus
// the injection of mouse and key events through a window's peer (the path the X event loop takes)
// and bounded waits that keep the message loop running. Header-only: each test folder is its own
// program. The program must link dl (for the X error handler).

#include "testsupport/PrivateXServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace UiTest
{
// A bare Xvfb has no window manager, so JUCE's windows meet X errors (window-manager atoms
// missing); Xlib's default handler would end the test process.
inline int IgnoreXError(void*, void*) { return 0; }

inline void InstallXErrorHandler()
{
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    using Handler = int (*)(void*, void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(x11, "XSetErrorHandler")))
        set(&IgnoreXError);
}

class DisplayEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Veltrix::TestSupport::PrivateXServer::Options options;
        options.exportDisplay = true;
        m_x = std::make_unique<Veltrix::TestSupport::PrivateXServer>(options);
        std::string error;
        ASSERT_TRUE(m_x->Start(&error)) << error;
        m_juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        InstallXErrorHandler();
    }

    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        m_juce.reset();
        m_x.reset();
    }

    const std::string& Display() const { return m_x->Display(); }

private:
    std::unique_ptr<Veltrix::TestSupport::PrivateXServer> m_x;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> m_juce;
};

// Runs the message loop until done() answers true or timeout passes; answers done().
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// Mouse events as the window's peer receives them from X: position in component's coordinates.
class MouseInjector
{
public:
    explicit MouseInjector(juce::Component& top) : m_top(top) {}

    void Move(juce::Component& c, juce::Point<int> p) { Send(c, p, juce::ModifierKeys()); }
    void Down(juce::Component& c, juce::Point<int> p) { Send(c, p, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)); }
    void Drag(juce::Component& c, juce::Point<int> p) { Down(c, p); }
    void Up(juce::Component& c, juce::Point<int> p) { Send(c, p, juce::ModifierKeys()); }
    void Click(juce::Component& c, juce::Point<int> p)
    {
        Down(c, p);
        Up(c, p);
    }
    // Lets the double-click interval pass, so the next press counts as a first click.
    void Pause() { m_time += 5000; }
    // Far outside every component of the window.
    void Leave() { SendAt({-1000.0f, -1000.0f}, juce::ModifierKeys()); }

private:
    void Send(juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods)
    {
        SendAt(m_top.getLocalPoint(&c, p).toFloat(), mods);
    }
    void SendAt(juce::Point<float> position, juce::ModifierKeys mods)
    {
        juce::ComponentPeer* peer = m_top.getPeer();
        ASSERT_NE(peer, nullptr);
        juce::ModifierKeys::currentModifiers = mods;
        m_time += 10;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, m_time);
    }

    juce::Component& m_top;
    juce::int64 m_time = juce::Time::currentTimeMillis();
};

// A key press as the window's peer receives it: to the focused component, then up its parents.
inline bool PressKey(juce::Component& top, const juce::KeyPress& key)
{
    juce::ComponentPeer* peer = top.getPeer();
    return peer != nullptr && peer->handleKeyPress(key);
}
} // namespace UiTest
