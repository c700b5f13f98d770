/*
 * Passes a plug-in view's descriptors and timers on to the event loop and remembers each accepted
 * one with a reference to its handler. The loop's callbacks hold only bare pointers, so that
 * reference is what keeps a handler alive until drop has taken it off the loop. Removal works in
 * two steps: entries leave mRegistrations under the mutex, then drop deals with them without it.
 * The EventLoop is held by reference and must outlive this object, whose destructor may still call
 * into it.
 */
#include "vst3hosting/PlugRunLoop.h"

#include <algorithm>

namespace Steinberg {
namespace Vst {

IMPLEMENT_FUNKNOWN_METHODS (PlugRunLoop, Linux::IRunLoop, Linux::IRunLoop::iid)

PlugRunLoop::PlugRunLoop (EventLoop& loop) : mLoop (loop)
{
    FUNKNOWN_CTOR
}

PlugRunLoop::~PlugRunLoop ()
{
    unregisterAll ();
    FUNKNOWN_DTOR
}

tresult PLUGIN_API PlugRunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    return keep (handler, mLoop.addFd (fd, [handler, fd] { handler->onFDIsSet (fd); }), false);
}

tresult PLUGIN_API PlugRunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const EventLoop::Handle handle =
        mLoop.addTimer (static_cast<uint32_t> (milliseconds), [handler] { handler->onTimer (); });
    return keep (handler, handle, true);
}

tresult PlugRunLoop::keep (FUnknown* handler, EventLoop::Handle handle, bool isTimer)
{
    // 0 means the loop took nothing, so no reference is added and nothing is recorded.
    if (handle == 0)
        return kResultFalse;
    handler->addRef ();
    std::lock_guard<std::mutex> lock (mMutex);
    mRegistrations.push_back ({handler, handle, isTimer});
    return kResultTrue;
}

tresult PLUGIN_API PlugRunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    // Removes every descriptor registered with this handler; timers stay, and an unknown handler
    // also gets kResultTrue.
    removeWhere (handler, false);
    return kResultTrue;
}

tresult PLUGIN_API PlugRunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    if (handler == nullptr)
        return kInvalidArgument;
    removeWhere (handler, true);
    return kResultTrue;
}

void PlugRunLoop::removeWhere (FUnknown* handler, bool isTimer)
{
    std::vector<Registration> removed;
    {
        std::lock_guard<std::mutex> lock (mMutex);
        auto it = std::stable_partition (mRegistrations.begin (), mRegistrations.end (),
                                         [&] (const Registration& r) { return !(r.handler == handler && r.isTimer == isTimer); });
        removed.assign (it, mRegistrations.end ());
        mRegistrations.erase (it, mRegistrations.end ());
    }
    // Outside the lock: release may run plug-in code that calls back into this object, and a
    // std::mutex must not be locked twice by the same thread.
    drop (removed);
}

void PlugRunLoop::unregisterAll ()
{
    std::vector<Registration> removed;
    {
        std::lock_guard<std::mutex> lock (mMutex);
        removed.swap (mRegistrations);
    }
    drop (removed);
}

void PlugRunLoop::drop (const std::vector<Registration>& removed)
{
    for (const Registration& r : removed)
    {
        // Off the loop first, then released: the callback would otherwise point at a handler that
        // may be gone.
        if (r.isTimer)
            mLoop.removeTimer (r.handle);
        else
            mLoop.removeFd (r.handle);
        r.handler->release ();
    }
}

int32 PlugRunLoop::getEventHandlerCount () const
{
    std::lock_guard<std::mutex> lock (mMutex);
    return static_cast<int32> (std::count_if (mRegistrations.begin (), mRegistrations.end (),
                                              [] (const Registration& r) { return !r.isTimer; }));
}

int32 PlugRunLoop::getTimerCount () const
{
    std::lock_guard<std::mutex> lock (mMutex);
    return static_cast<int32> (std::count_if (mRegistrations.begin (), mRegistrations.end (),
                                              [] (const Registration& r) { return r.isTimer; }));
}

} // namespace Vst
} // namespace Steinberg
