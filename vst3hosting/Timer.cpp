/*
 * Ties a reference-counted timer to an event loop: create registers a callback that captures the
 * bare timer pointer, and stop, which the destructor also calls, takes it out before that pointer
 * dies.
 */
#include "vst3hosting/Timer.h"

namespace Steinberg {

Timer* Timer::create (ITimerCallback* callback, uint32 milliseconds)
{
    Vst::EventLoop* loop = Vst::EventLoop::current ();
    if (loop == nullptr)
        return nullptr;
    return create (callback, milliseconds, *loop);
}

Timer* Timer::create (ITimerCallback* callback, uint32 milliseconds, Vst::EventLoop& loop)
{
    if (callback == nullptr)
        return nullptr;
    Timer* timer = new Timer (callback, milliseconds, loop);
    if (!timer->start ())
    {
        // A handle of 0 means the loop refused; this drops the sole reference, and stop() then
        // finds nothing to remove.
        timer->release ();
        return nullptr;
    }
    return timer;
}

Timer::Timer (ITimerCallback* callback, uint32 milliseconds, Vst::EventLoop& loop)
    : mCallback (callback), mInterval (milliseconds), mLoop (loop)
{
}

Timer::~Timer ()
{
    stop ();
}

bool Timer::start ()
{
    const Vst::EventLoop::Handle handle = mLoop.addTimer (mInterval, [this] { mCallback->onTimer (this); });
    mHandle.store (handle);
    return handle != 0;
}

void Timer::stop ()
{
    // Swapping in 0 lets one caller get the handle, so a second stop() removes nothing.
    const Vst::EventLoop::Handle handle = mHandle.exchange (0);
    if (handle != 0)
        mLoop.removeTimer (handle);
}

} // namespace Steinberg
