#pragma once
// The host side of a plug-in editor: creates the controller's "editor" view, is its IPlugFrame,
// attaches it to a native parent window and removes it again.
//
// On Linux the view attaches as "X11EmbedWindowID" and the frame answers
// Steinberg::Linux::IRunLoop: the view's event handlers and timers run on the EventLoop the
// editor wrapper was built with (the thread that owns the window), and all of them are removed
// when the view goes. Message thread only.

#include "vst3hosting/EventLoop.h"
#include "vst3hosting/PlugRunLoop.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace Steinberg {
namespace Vst {

class BaseEditorWrapper : public IPlugFrame, public FObject
{
public:
    // The platform type used to attach views here.
    static const char* getPlatformType ();

    // loop: where the view's run-loop handlers run; nullptr takes EventLoop::current(). Without a
    // loop the frame does not offer IRunLoop.
    explicit BaseEditorWrapper (IEditController* controller, EventLoop* loop = nullptr);
    ~BaseEditorWrapper () override;

    static bool hasEditor (IEditController* controller);

    // Creates the view, attaches it to the native window `parent` (an X11 Window id passed as a
    // pointer-sized value) and reads its size. Answers whether a view is attached.
    virtual bool _open (void* parent);
    // Removes the view (removed, then setFrame(nullptr)), drops its run-loop handlers, releases it.
    virtual void _close ();
    // The view's current size as last read or resized.
    bool getRect (ViewRect& rect) const;

    // IPlugFrame. Base: remembers the size and calls the view's onSize with it.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override;

    // FUnknown: IPlugFrame and, with a loop, Linux::IRunLoop.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef () override { return FObject::addRef (); }
    uint32 PLUGIN_API release () override { return FObject::release (); }

    IPlugView* getView () const { return mView; }
    IEditController* getController () const { return mController; }
    PlugRunLoop* getRunLoop () const { return mRunLoop; }

    OBJ_METHODS (BaseEditorWrapper, FObject)

protected:
    // createView("editor") with this wrapper as the frame (set before attaching: a Linux view
    // takes its run loop from the frame while it attaches). Answers whether there is a view.
    virtual bool createView ();
    // isPlatformTypeSupported, attached, getSize into mViewRect.
    virtual bool attachView (void* parent);

    IPtr<IEditController> mController;
    IPtr<IPlugView> mView;
    ViewRect mViewRect;
    IPtr<PlugRunLoop> mRunLoop;
    bool mAttached = false;
};

} // namespace Vst
} // namespace Steinberg
