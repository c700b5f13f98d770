#pragma once
// The platform timer of the hosting wrappers: a periodic callback on an EventLoop's thread.

#include "vst3hosting/EventLoop.h"

#include "base/source/fobject.h"

#include <atomic>

namespace Steinberg {

class Timer;

// Receives the ticks of a Timer, on the thread of the timer's loop.
class ITimerCallback
{
public:
    virtual ~ITimerCallback () = default;
    virtual void onTimer (Timer* timer) = 0;
};

class Timer : public FObject
{
public:
    // A started timer on EventLoop::current() (refcount 1; release it when done), or nullptr when
    // the calling thread has no loop or the loop refuses the timer.
    static Timer* create (ITimerCallback* callback, uint32 milliseconds);
    static Timer* create (ITimerCallback* callback, uint32 milliseconds, Vst::EventLoop& loop);

    // Stops the ticks; callable from any thread. After it returns no tick runs any more (except
    // when called from inside a tick).
    virtual void stop ();
    uint32 getInterval () const { return mInterval; }

    OBJ_METHODS (Timer, FObject)

protected:
    Timer (ITimerCallback* callback, uint32 milliseconds, Vst::EventLoop& loop);
    ~Timer () override;

private:
    bool start ();

    ITimerCallback* mCallback;
    uint32 mInterval;
    Vst::EventLoop& mLoop;
    // Written by start (creating thread) and stop (any thread, exchanged once).
    std::atomic<Vst::EventLoop::Handle> mHandle {0};
};

namespace Vst {
using Steinberg::ITimerCallback;
using Steinberg::Timer;
} // namespace Vst

} // namespace Steinberg
