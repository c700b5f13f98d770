/*
 * Puts descriptors and timers on JUCE's message thread, where their callbacks run. Registration is
 * refused with handle 0 on other threads, whereas removal is carried over to the message thread
 * and waited for; thus the two maps and the handle counter need no lock. Descriptor callbacks
 * reach their source through a weak pointer, and timers are juce::Timer objects that stop when
 * their map entry is erased.
 */
#include "vst3hosting/juce/JuceEventLoop.h"

#include <juce_events/juce_events.h>

namespace Steinberg {
namespace Vst {

class JuceEventLoop::TimerSource : public juce::Timer
{
public:
    explicit TimerSource (Callback callback) : mCallback (std::move (callback)) {}
    // Stops the ticks while mCallback still exists.
    ~TimerSource () override { stopTimer (); }
    void timerCallback () override { mCallback (); }

private:
    Callback mCallback;
};

namespace {
// Runs `function` on the message thread and waits for it.
void runOnMessageThread (const std::function<void ()>& function)
{
    auto* mm = juce::MessageManager::getInstance ();
    if (mm->isThisTheMessageThread ())
    {
        function ();
        return;
    }
    // Blocks until the message thread has run the function, which is why passing the address of
    // the caller's object works. The caller must not hold a lock the message thread is waiting
    // for.
    mm->callFunctionOnMessageThread (
        [] (void* data) -> void* {
            (*static_cast<const std::function<void ()>*> (data)) ();
            return nullptr;
        },
        const_cast<std::function<void ()>*> (&function));
}
} // namespace

JuceEventLoop::JuceEventLoop (bool makeDefault)
{
    if (makeDefault)
        EventLoop::setDefault (this);
}

JuceEventLoop::~JuceEventLoop ()
{
    for (auto& entry : mFds)
        juce::LinuxEventLoop::unregisterFdCallback (entry.second->fd);
    mFds.clear ();
    mTimers.clear ();
}

EventLoop::Handle JuceEventLoop::addFd (int fd, Callback callback)
{
    if (fd < 0 || !callback || !juce::MessageManager::getInstance ()->isThisTheMessageThread ())
        return 0;
    // JUCE keeps one callback per descriptor.
    for (const auto& entry : mFds)
        if (entry.second->fd == fd)
            return 0;
    auto source = std::make_shared<FdSource> (FdSource {fd, std::move (callback)});
    const Handle handle = mNextHandle++;
    mFds[handle] = source;
    // After removal the lock fails and nothing runs; while a callback runs, the locked pointer
    // keeps it alive even if it removes itself.
    std::weak_ptr<FdSource> weak = source;
    juce::LinuxEventLoop::registerFdCallback (fd, [weak] (int) {
        if (auto s = weak.lock ())
            s->callback ();
    });
    return handle;
}

EventLoop::Handle JuceEventLoop::addTimer (uint32_t milliseconds, Callback callback)
{
    if (!callback || !juce::MessageManager::getInstance ()->isThisTheMessageThread ())
        return 0;
    auto source = std::make_unique<TimerSource> (std::move (callback));
    source->startTimer (static_cast<int> (milliseconds > 0 ? milliseconds : 1));
    const Handle handle = mNextHandle++;
    mTimers[handle] = std::move (source);
    return handle;
}

void JuceEventLoop::removeFd (Handle handle)
{
    auto remove = [this, handle] {
        auto it = mFds.find (handle);
        if (it == mFds.end ())
            return;
        // The descriptor is read from the entry, so unregister before erasing.
        juce::LinuxEventLoop::unregisterFdCallback (it->second->fd);
        mFds.erase (it);
    };
    runOnMessageThread (remove);
}

void JuceEventLoop::removeTimerOnMessageThread (Handle handle)
{
    mTimers.erase (handle);
}

void JuceEventLoop::removeTimer (Handle handle)
{
    runOnMessageThread ([this, handle] { removeTimerOnMessageThread (handle); });
}

} // namespace Vst
} // namespace Steinberg
