#pragma once
// The frame the bridge gives the plug-in's editor: resize requests go to the AAX view container,
// and on Linux the frame is also the editor's run loop (Steinberg::Linux::IRunLoop), whose event
// handlers and timers run on the GUI thread that created the frame. Reference counted (1 at
// creation); the bridge drops its reference when the editor closes.

#include "vst3hosting/PlugRunLoop.h"

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <memory>

class AAX_IViewContainer;
class CAAXEventLoop;

class CPlugFrame : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    explicit CPlugFrame(AAX_IViewContainer* container);

    // GUI thread, when the editor closes: no call reaches the container afterwards, and every
    // handler the editor left registered is removed.
    void Detach();

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    // Linux::IRunLoop (GUI thread)
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;
    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    int GetRegisteredHandlerCount() const;

private:
    virtual ~CPlugFrame();

    std::atomic<Steinberg::int32> mRefCount{1};       // any thread
    std::atomic<AAX_IViewContainer*> mContainer;      // GUI thread writes (creation, Detach)
    std::unique_ptr<CAAXEventLoop> mAAXLoop;          // GUI thread; used when no kit loop is set
    std::unique_ptr<Steinberg::Vst::PlugRunLoop> mRunLoop; // GUI thread; null without any loop
};
