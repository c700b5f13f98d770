/*
 * Serves as the frame a plug-in's editor talks to: it passes resize requests on to the AAX view
 * container and lends the editor a run loop for its file descriptors and timers. The constructor
 * picks the event loop, and the register and unregister calls are forwarded to mRunLoop, or answer
 * kResultFalse without one. Detach cuts the ties to the container and the loop, while the object
 * itself lives until its last reference is released.
 */
#include "aaxbridge/src/vst3/CPlugFrame.h"

#include "aaxbridge/src/vst3/CAAXEventLoop.h"

#include "aaxkit/AAX_IViewContainer.h"

#include "basictools/Log.h"

using namespace Steinberg;

CPlugFrame::CPlugFrame(AAX_IViewContainer* container) : mContainer(container)
{
    Vst::EventLoop* loop = Vst::EventLoop::current();
    // A loop already current on this thread is preferred. Otherwise mAAXLoop holds on to the one
    // obtained here, because mRunLoop is built on a reference to it.
    if (loop == nullptr)
    {
        mAAXLoop = CAAXEventLoop::ForCurrentThread();
        loop = mAAXLoop.get();
    }
    if (loop != nullptr)
        mRunLoop = std::make_unique<Vst::PlugRunLoop>(*loop);
}

CPlugFrame::~CPlugFrame()
{
    Detach();
}

// An editor may still hold the frame after this; with the container cleared, its resize requests
// change nothing. A second call, as from the destructor, does no harm.
void CPlugFrame::Detach()
{
    mContainer.store(nullptr);
    if (mRunLoop)
        mRunLoop->unregisterAll();
}

int CPlugFrame::GetRegisteredHandlerCount() const
{
    return mRunLoop ? mRunLoop->getEventHandlerCount() + mRunLoop->getTimerCount() : 0;
}

tresult PLUGIN_API CPlugFrame::resizeView(IPlugView*, ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    const int32 width = newSize->right - newSize->left;
    const int32 height = newSize->bottom - newSize->top;
    // Exceptions end here, since the caller is plug-in code behind a binary interface.
    try
    {
        VLOG("gui", kLogInfo, "Plugin ask to resize width=" << width << " height=" << height);
        AAX_IViewContainer* container = mContainer.load();
        if (container != nullptr)
        {
            AAX_Point size;
            size.vert = static_cast<float>(height);
            size.horz = static_cast<float>(width);
            container->SetViewSize(size);
        }
    }
    catch (...)
    {
    }
    return kResultOk;
}

tresult PLUGIN_API CPlugFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    return mRunLoop ? mRunLoop->registerEventHandler(handler, fd) : kResultFalse;
}

tresult PLUGIN_API CPlugFrame::unregisterEventHandler(Linux::IEventHandler* handler)
{
    return mRunLoop ? mRunLoop->unregisterEventHandler(handler) : kResultFalse;
}

tresult PLUGIN_API CPlugFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    return mRunLoop ? mRunLoop->registerTimer(handler, milliseconds) : kResultFalse;
}

tresult PLUGIN_API CPlugFrame::unregisterTimer(Linux::ITimerHandler* handler)
{
    return mRunLoop ? mRunLoop->unregisterTimer(handler) : kResultFalse;
}

tresult PLUGIN_API CPlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    // FUnknown is answered through IPlugFrame, so that a query for it yields the same pointer each
    // time.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid))
    {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // The run loop is offered only if one exists; otherwise the editor gets kNoInterface.
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) && mRunLoop)
    {
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPlugFrame::addRef()
{
    return static_cast<uint32>(mRefCount.fetch_add(1) + 1);
}

uint32 PLUGIN_API CPlugFrame::release()
{
    // The count is kept in a local because the member is gone after the delete.
    const int32 count = mRefCount.fetch_sub(1) - 1;
    if (count == 0)
        delete this;
    return static_cast<uint32>(count);
}
