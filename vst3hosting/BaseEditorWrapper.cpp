/*
 * Holds a plug-in's editor view from creation to removal and acts as the frame that the view talks
 * to. Opening creates the view, hands it this frame and then attaches it to the parent; closing
 * undoes this in reverse and clears the run loop. A view finds the run loop by querying the frame,
 * so the frame has to be set before the view attaches.
 */
#include "vst3hosting/BaseEditorWrapper.h"

namespace Steinberg {
namespace Vst {

const char* BaseEditorWrapper::getPlatformType ()
{
    return kPlatformTypeX11EmbedWindowID;
}

BaseEditorWrapper::BaseEditorWrapper (IEditController* controller, EventLoop* loop)
{
    mController = controller;
    if (loop == nullptr)
        loop = EventLoop::current ();
    if (loop != nullptr)
        mRunLoop = owned (new PlugRunLoop (*loop));
}

BaseEditorWrapper::~BaseEditorWrapper ()
{
    _close ();
}

bool BaseEditorWrapper::hasEditor (IEditController* controller)
{
    if (controller == nullptr)
        return false;
    // The answer comes from creating a real view, which is released again on return.
    IPtr<IPlugView> view = owned (controller->createView (ViewType::kEditor));
    return view != nullptr;
}

bool BaseEditorWrapper::createView ()
{
    if (!mView && mController)
    {
        mView = owned (mController->createView (ViewType::kEditor));
        if (mView)
            mView->setFrame (this);
    }
    return mView != nullptr;
}

bool BaseEditorWrapper::attachView (void* parent)
{
    // A second call while attached answers true and keeps the first parent; without a view the
    // answer is false.
    if (!mView || mAttached)
        return mAttached;
    if (mView->isPlatformTypeSupported (getPlatformType ()) != kResultTrue)
        return false;
    if (mView->attached (parent, getPlatformType ()) != kResultOk)
        return false;
    mAttached = true;
    ViewRect size;
    // If the view gives no size, mViewRect keeps its former value and the attach still counts as
    // done.
    if (mView->getSize (&size) == kResultOk)
        mViewRect = size;
    return true;
}

bool BaseEditorWrapper::_open (void* parent)
{
    if (!createView ())
        return false;
    return attachView (parent);
}

void BaseEditorWrapper::_close ()
{
    if (mView)
    {
        // removed() pairs with a successful attached(), so a view that was created but refused the
        // parent skips it.
        if (mAttached)
            mView->removed ();
        mAttached = false;
        mView->setFrame (nullptr);
        mView = nullptr;
    }
    // Whatever the view left registered must not fire any more.
    if (mRunLoop)
        mRunLoop->unregisterAll ();
}

bool BaseEditorWrapper::getRect (ViewRect& rect) const
{
    if (!mView)
        return false;
    rect = mViewRect;
    return true;
}

tresult PLUGIN_API BaseEditorWrapper::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    // Stored before onSize, so a getRect call made from within onSize already sees the new size.
    mViewRect = *newSize;
    if (view != nullptr)
        view->onSize (newSize);
    return kResultTrue;
}

tresult PLUGIN_API BaseEditorWrapper::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, IPlugFrame::iid, IPlugFrame)
    if (mRunLoop && FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
    {
        // The reference is counted on the run loop, a separate object from this frame, because
        // that is the pointer handed out.
        mRunLoop->addRef ();
        *obj = static_cast<Linux::IRunLoop*> (mRunLoop.get ());
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        addRef ();
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    return FObject::queryInterface (iid, obj);
}

} // namespace Vst
} // namespace Steinberg
