#include "AAXTestJuceGUI.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <stdexcept>
#include <thread>

namespace
{
// X errors seen by the process (any thread). JUCE without a JUCEApplication counts itself a
// plug-in and leaves X error handling to its host; Xlib's default handler would end the whole
// process on the first harmless error (JUCE sets window-manager properties that a bare Xvfb
// does not know), so the host records them instead.
std::atomic<int> gXErrors{0};

int RecordXError(Display*, XErrorEvent*)
{
    ++gXErrors;
    return 0;
}

// The host window: a borderless desktop component of one colour. The plug-in's editor becomes
// a child of its native window, which JUCE leaves alone (it paints only its own surface).
class HostWindow : public juce::Component
{
public:
    explicit HostWindow(juce::Colour colour) : mColour(colour) { setOpaque(true); }
    void paint(juce::Graphics& g) override { g.fillAll(mColour); }

private:
    juce::Colour mColour;
};

// The host's GUI timer (message thread).
class TickTimer : public juce::Timer
{
public:
    explicit TickTimer(std::function<void()> tick) : mTick(std::move(tick)) {}
    void timerCallback() override
    {
        ++mTicks;
        mTick();
    }
    std::atomic<int> mTicks{0};  // written by the message thread

private:
    std::function<void()> mTick;
};
} // namespace

struct AAXTestJuceGUI::Impl
{
    std::thread thread;
    bool running = false;                 // set by the constructor before it returns
    std::unique_ptr<HostWindow> window;   // message thread
    std::unique_ptr<TickTimer> timer;     // message thread
    std::atomic<int> lastTicks{0};        // message thread, kept when the timer stops
};

AAXTestJuceGUI::AAXTestJuceGUI() : mImpl(std::make_unique<Impl>())
{
    std::promise<bool> started;
    auto ready = started.get_future();
    mImpl->thread = std::thread([&started] {
        XSetErrorHandler(RecordXError);
        // This thread becomes JUCE's message thread: it makes the message manager.
        juce::initialiseJuce_GUI();
        auto* manager = juce::MessageManager::getInstance();
        manager->setCurrentThreadAsMessageThread();
        started.set_value(true);
        manager->runDispatchLoop();
        juce::shutdownJuce_GUI();
    });
    mImpl->running = ready.get();
}

AAXTestJuceGUI::~AAXTestJuceGUI()
{
    if (mImpl->running)
    {
        // The loop is stopped from its own thread: stopDispatchLoop posts the quit message and then
        // sets a flag in the manager, which the message thread deletes as soon as it has quit.
        Run([this] {
            mImpl->timer.reset();
            mImpl->window.reset();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    }
    if (mImpl->thread.joinable())
        mImpl->thread.join();
}

bool AAXTestJuceGUI::Running() const
{
    return mImpl->running;
}

void AAXTestJuceGUI::Run(const std::function<void()>& f)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        f();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    const bool posted = juce::MessageManager::callAsync([&f, &done] {
        try
        {
            f();
            done.set_value();
        }
        catch (...)
        {
            done.set_exception(std::current_exception());
        }
    });
    if (!posted)
        throw std::runtime_error("the JUCE message thread does not run");
    finished.get();
}

std::function<void(const std::function<void()>&)> AAXTestJuceGUI::Runner()
{
    return [this](const std::function<void()>& f) { Run(f); };
}

std::uintptr_t AAXTestJuceGUI::OpenWindow(int x, int y, int width, int height, std::uint32_t argb)
{
    std::uintptr_t handle = 0;
    Run([&] {
        mImpl->window = std::make_unique<HostWindow>(juce::Colour(argb));
        mImpl->window->setBounds(x, y, width, height);
        mImpl->window->addToDesktop(0);
        mImpl->window->setVisible(true);
        if (auto* peer = mImpl->window->getPeer())
            handle = reinterpret_cast<std::uintptr_t>(peer->getNativeHandle());
    });
    return handle;
}

void AAXTestJuceGUI::CloseWindow()
{
    Run([this] { mImpl->window.reset(); });
}

void AAXTestJuceGUI::Settle(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
    {
        Run([this] {
            if (mImpl->window != nullptr)
                mImpl->window->repaint();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void AAXTestJuceGUI::StartTimer(std::function<void()> tick, int periodMs)
{
    Run([&] {
        mImpl->timer = std::make_unique<TickTimer>(std::move(tick));
        mImpl->timer->startTimer(periodMs);
    });
}

void AAXTestJuceGUI::StopTimer()
{
    Run([this] {
        if (mImpl->timer != nullptr)
        {
            mImpl->timer->stopTimer();
            mImpl->lastTicks = mImpl->timer->mTicks.load();
        }
        mImpl->timer.reset();
    });
}

int AAXTestJuceGUI::TimerTicks()
{
    int ticks = mImpl->lastTicks.load();
    Run([&] {
        if (mImpl->timer != nullptr)
            ticks = mImpl->timer->mTicks.load();
    });
    return ticks;
}

int AAXTestJuceGUI::XErrors()
{
    return gXErrors.load();
}
