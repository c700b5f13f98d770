#pragma once
// The thread that dispatches a host's non-audio callbacks: file-descriptor handlers and timers.
//
// The program runs them on JUCE's message thread (JuceEventLoop, in vst3hosting_juce); the bridge
// on the thread that created the instance, through a ThreadEventLoop that the thread drives.
// Timers and plug-in run-loop handlers are registered with EventLoop::current(): the loop set for
// the calling thread, else the process default.

#include <cstdint>
#include <functional>

namespace Steinberg {
namespace Vst {

class EventLoop
{
public:
    using Callback = std::function<void ()>;
    // 0 is never a valid handle.
    using Handle = uint64_t;

    virtual ~EventLoop ();

    // Calls `callback` on the loop's thread whenever `fd` is readable. Answers 0 on failure.
    virtual Handle addFd (int fd, Callback callback) = 0;
    // Calls `callback` on the loop's thread every `milliseconds`. Answers 0 on failure.
    virtual Handle addTimer (uint32_t milliseconds, Callback callback) = 0;
    // Both may be called from any thread; when they return, the callback is not running and
    // will not run again (except when called from inside that very callback).
    virtual void removeFd (Handle handle) = 0;
    virtual void removeTimer (Handle handle) = 0;

    // The loop of the calling thread, else the process default; nullptr when neither is set.
    static EventLoop* current ();
    static void setDefault (EventLoop* loop);
    static EventLoop* getDefault ();
    static void setForCurrentThread (EventLoop* loop);
};

} // namespace Vst
} // namespace Steinberg
