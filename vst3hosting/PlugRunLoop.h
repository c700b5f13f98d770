#pragma once
// Steinberg::Linux::IRunLoop for a plug-in view, on an EventLoop: the event handlers and timers
// that the view registers run on the loop's thread (the thread that owns the window). The editor
// wrapper removes them all when the view goes, before the module can be unloaded.

#include "vst3hosting/EventLoop.h"

#include "pluginterfaces/gui/iplugview.h"

#include <mutex>
#include <vector>

namespace Steinberg {
namespace Vst {

class PlugRunLoop : public Linux::IRunLoop
{
public:
    explicit PlugRunLoop (EventLoop& loop);
    virtual ~PlugRunLoop ();

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override;

    // Removes and releases every handler still registered.
    void unregisterAll ();
    int32 getEventHandlerCount () const;
    int32 getTimerCount () const;

    DECLARE_FUNKNOWN_METHODS

private:
    struct Registration
    {
        FUnknown* handler; // holds a reference
        EventLoop::Handle handle;
        bool isTimer;
    };
    // Keeps a registration the loop accepted (handle != 0), with a reference to its handler.
    tresult keep (FUnknown* handler, EventLoop::Handle handle, bool isTimer);
    void removeWhere (FUnknown* handler, bool isTimer);
    // Takes registrations already out of mRegistrations off the loop and releases their handlers.
    void drop (const std::vector<Registration>& removed);

    EventLoop& mLoop;
    // Guards mRegistrations (registrations come from the loop's thread, removal at teardown).
    mutable std::mutex mMutex;
    std::vector<Registration> mRegistrations;
};

} // namespace Vst
} // namespace Steinberg
