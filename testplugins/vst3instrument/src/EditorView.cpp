/*
 * Runs an editor window on its own X connection inside a parent window that the host supplies.
 * attached opens the connection and creates the window, then connectRunLoop hooks the connection's
 * file descriptor and a timer to the run loop obtained from the frame. From then on onFDIsSet
 * drains X events and redraws, while onTimer passes a running tick count to the controller.
 * closeWindow undoes this in reverse order and serves both removal and destruction. The frame may
 * arrive before or after attaching, because connectRunLoop does nothing until both the frame and
 * the connection exist.
 */
#include "EditorView.h"

#include "Controller.h"
#include "RefCount.h"
#include "ReportFile.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

using namespace Steinberg;

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
constexpr const char* kPlatformType = "X11EmbedWindowID";
constexpr int kReportedTicks = 10;

Display* display(void* handle) { return static_cast<Display*>(handle); }
} // namespace

EditorView::EditorView(Controller& owner) : mInstance(NextInstanceNumber()), mOwner(owner)
{
    // This reference keeps the controller alive for as long as the view can call it; the
    // destructor gives it back as its last step.
    static_cast<Vst::IEditController&>(mOwner).addRef();
}

EditorView::~EditorView()
{
    // The window goes first, because closing it unregisters this object from the run loop; a later
    // timer or fd callback would otherwise reach a destroyed view.
    closeWindow();
    if (mFrame != nullptr)
        mFrame->release();
    // The controller must hear of the destruction before the release below, which may drop the
    // last reference to it.
    mOwner.viewDestroyed(*this);
    static_cast<Vst::IEditController&>(mOwner).release();
}

tresult PLUGIN_API EditorView::queryInterface(const TUID iid, void** obj)
{
    // FUnknown is reached through IPlugView because the class inherits it along several paths and
    // a direct cast would be ambiguous. Using the same path for each request also gives callers
    // one stable identity pointer.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugView)
    QUERY_INTERFACE(iid, obj, IPlugView::iid, IPlugView)
    QUERY_INTERFACE(iid, obj, Linux::IEventHandler::iid, Linux::IEventHandler)
    QUERY_INTERFACE(iid, obj, Linux::ITimerHandler::iid, Linux::ITimerHandler)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API EditorView::release() { return ReleaseReference(mRefCount, this); }

tresult PLUGIN_API EditorView::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type)
{
    // A null type needs no test here, since isPlatformTypeSupported answers kResultFalse for it.
    bool ok = parent != nullptr && isPlatformTypeSupported(type) == kResultTrue && mWindow == 0;
    if (ok)
    {
        // The view opens a private connection to the default display, so the descriptor registered
        // later carries traffic for this window alone.
        mDisplay = XOpenDisplay(nullptr);
        ok = mDisplay != nullptr;
    }
    if (ok)
    {
        Display* dpy = display(mDisplay);
        const int screen = DefaultScreen(dpy);
        // The parent pointer is not an address: for this platform type it carries an X window id,
        // so it is converted by value and must not be dereferenced.
        mWindow = XCreateSimpleWindow(dpy, reinterpret_cast<Window>(parent), 0, 0, static_cast<unsigned>(mSize.getWidth()),
                                      static_cast<unsigned>(mSize.getHeight()), 0, BlackPixel(dpy, screen), kBackground);
        // The event mask is set before mapping, so that the first Expose, which triggers the first
        // draw, is not missed.
        XSelectInput(dpy, mWindow, ExposureMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
        mGc = XCreateGC(dpy, mWindow, 0, nullptr);
        XMapWindow(dpy, mWindow);
        // Xlib buffers requests; without a flush the window could stay unseen when no run loop is
        // there to pump the connection.
        XFlush(dpy);
    }
    // A missing run loop does not fail the attach. The window then exists without events or ticks,
    // and the report line records which registrations worked.
    if (ok)
        connectRunLoop();
    ReportFile::write(ReportLine("view-attached", mInstance)
                          .add("parent", static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(parent)))
                          .text("type", type != nullptr ? type : "")
                          .result(ok)
                          .add("runloop", mRunLoop != nullptr ? 1 : 0)
                          .word("fd", mFdRegistered ? "ok" : "false")
                          .word("timer", mTimerRegistered ? "ok" : "false"));
    if (!ok)
    {
        closeWindow();
        return kResultFalse;
    }
    mOwner.viewAttached(*this);
    return kResultOk;
}

tresult PLUGIN_API EditorView::removed()
{
    // Read before closeWindow, which resets mWindow to 0.
    const bool wasAttached = mWindow != 0;
    closeWindow();
    ReportFile::write(ReportLine("view-removed", mInstance));
    return wasAttached ? kResultOk : kResultFalse;
}

void EditorView::connectRunLoop()
{
    // Hosts give the frame before attaching (then this runs from attached) or after it (then
    // from setFrame); either way the handlers are registered once.
    if (mRunLoop != nullptr || mFrame == nullptr || mDisplay == nullptr)
        return;
    if (mFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&mRunLoop)) != kResultOk)
        mRunLoop = nullptr;
    if (mRunLoop == nullptr)
        return;
    const int fd = ConnectionNumber(display(mDisplay));
    mFdRegistered = mRunLoop->registerEventHandler(this, fd) == kResultOk;
    // Xlib may already have read events into its own queue (while the window was made and
    // mapped); the fd would then never turn readable for them.
    if (mFdRegistered && XPending(display(mDisplay)) > 0)
        onFDIsSet(fd);
    mTimerRegistered = mRunLoop->registerTimer(this, kTimerMilliseconds) == kResultOk;
}

void EditorView::releaseRunLoop()
{
    if (mRunLoop == nullptr)
        return;
    // Only handlers whose registration succeeded are taken back, and this happens while the run
    // loop reference is still held.
    if (mTimerRegistered)
        mRunLoop->unregisterTimer(this);
    if (mFdRegistered)
        mRunLoop->unregisterEventHandler(this);
    mRunLoop->release();
    // Clearing the pointer lets connectRunLoop register again with a later frame.
    mRunLoop = nullptr;
    mTimerRegistered = false;
    mFdRegistered = false;
}

void EditorView::closeWindow()
{
    releaseRunLoop();
    mTimerRegistered = false;
    mFdRegistered = false;
    if (mDisplay != nullptr)
    {
        // The GC and window are freed through the connection, so it is closed last. The resets
        // below make a second call find nothing to free.
        Display* dpy = display(mDisplay);
        if (mGc != nullptr)
            XFreeGC(dpy, static_cast<GC>(mGc));
        if (mWindow != 0)
            XDestroyWindow(dpy, mWindow);
        XCloseDisplay(dpy);
    }
    mGc = nullptr;
    mWindow = 0;
    mDisplay = nullptr;
    mTicks = 0;
}

tresult PLUGIN_API EditorView::getSize(ViewRect* size)
{
    if (size == nullptr)
        return kInvalidArgument;
    *size = mSize;
    return kResultOk;
}

tresult PLUGIN_API EditorView::onSize(ViewRect* newSize)
{
    if (newSize == nullptr)
        return kInvalidArgument;
    // The size is kept even without a window, so a later attached creates the window at this size.
    mSize = *newSize;
    ReportFile::write(ReportLine("view-onsize", mInstance).add("width", mSize.getWidth()).add("height", mSize.getHeight()));
    if (mDisplay != nullptr && mWindow != 0 && mSize.getWidth() > 0 && mSize.getHeight() > 0)
    {
        XResizeWindow(display(mDisplay), mWindow, static_cast<unsigned>(mSize.getWidth()),
                      static_cast<unsigned>(mSize.getHeight()));
        XFlush(display(mDisplay));
    }
    return kResultOk;
}

tresult PLUGIN_API EditorView::setFrame(IPlugFrame* frame)
{
    // The new frame is referenced before the old one is released, so passing the same frame again
    // cannot drop its last reference in between.
    if (frame != nullptr)
        frame->addRef();
    if (mFrame != nullptr)
        mFrame->release();
    mFrame = frame;
    ReportFile::write(ReportLine("view-frame", mInstance).add("present", frame != nullptr ? 1 : 0));
    if (frame == nullptr)
        releaseRunLoop(); // the run loop belongs to the frame: stop using it when the frame goes
    else if (mWindow != 0)
        connectRunLoop();
    return kResultOk;
}

tresult PLUGIN_API EditorView::checkSizeConstraint(ViewRect* rect)
{
    if (rect == nullptr)
        return kInvalidArgument;
    // The origin is kept and the extent is forced to the current size: at 400 x 300, a rect
    // starting at (10, 20) ends at (410, 320). The answer is kResultTrue even when the rect was
    // changed.
    rect->right = rect->left + mSize.getWidth();
    rect->bottom = rect->top + mSize.getHeight();
    return kResultTrue;
}

void PLUGIN_API EditorView::onFDIsSet(Linux::FileDescriptor)
{
    if (mDisplay == nullptr)
        return;
    Display* dpy = display(mDisplay);
    int events = 0;
    int exposes = 0;
    bool redraw = false;
    // XNextEvent blocks on an empty queue, so XPending guards each read. Draining everything
    // matters because events already moved into Xlib's queue no longer make the descriptor
    // readable.
    while (XPending(dpy) > 0)
    {
        XEvent event;
        XNextEvent(dpy, &event);
        ++events;
        if (event.type == Expose)
        {
            ++exposes;
            // count tells how many Expose events of the same series still follow. A series with
            // counts 2, 1, 0 therefore leads to one redraw, made after the loop.
            redraw = redraw || event.xexpose.count == 0;
        }
        else if (event.type == ButtonPress)
            NotifyParameterMouseEvent(mOwner.exposedId(0), IAAXHost::kMouseDown);
        else if (event.type == ButtonRelease)
            NotifyParameterMouseEvent(mOwner.exposedId(0), IAAXHost::kMouseUp);
    }
    if (redraw)
        draw();
    if (events > 0)
        ReportFile::write(ReportLine("view-fd", mInstance).add("events", events).add("expose", exposes));
}

void PLUGIN_API EditorView::onTimer()
{
    ++mTicks;
    // The first ten ticks are always reported, about half a second at 50 ms; later ones only when
    // the controller says that something ran. closeWindow resets the count, so a new attach starts
    // again at tick 1.
    const bool ran = mOwner.viewTick(*this, mTicks);
    if (mTicks <= kReportedTicks || ran)
        ReportFile::write(ReportLine("view-timer", mInstance).add("tick", mTicks));
}

void EditorView::SetStandaloneHost(JuceVeltrixLib::IStandaloneHost* host)
{
    StandaloneHostNotifier::SetStandaloneHost(host);
    mOwner.viewHostSet(*this, host);
}

bool EditorView::requestResize(int width, int height)
{
    // Acceptance by the frame does not change mSize here; the new size takes effect only through
    // onSize.
    ViewRect rect(0, 0, width, height);
    const bool ok = mFrame != nullptr && mFrame->resizeView(this, &rect) == kResultOk;
    ReportFile::write(ReportLine("view-resize", mInstance).add("width", width).add("height", height).result(ok));
    return ok;
}

void EditorView::draw()
{
    if (mDisplay == nullptr || mWindow == 0 || mGc == nullptr)
        return;
    Display* dpy = display(mDisplay);
    GC gc = static_cast<GC>(mGc);
    const int width = mSize.getWidth();
    const int height = mSize.getHeight();
    XSetForeground(dpy, gc, kBackground);
    XFillRectangle(dpy, mWindow, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSetForeground(dpy, gc, 0xE0E0E0);
    const char* title = "ZEPHORINS test instrument";
    XDrawString(dpy, mWindow, gc, 10, 20, title, static_cast<int>(std::strlen(title)));
    const int bars = kNumParameters;
    // Bars share the width left after a 10 pixel margin on each side; integer division leaves any
    // remainder at the right.
    const int barWidth = (width - 20) / bars;
    for (int i = 0; i < bars; ++i)
    {
        const double value = mOwner.getParamNormalized(mOwner.exposedId(static_cast<std::uint32_t>(i)));
        // The 60 pixels kept free hold the title and the bottom margin. At height 300 a value of
        // 0.5 gives a bar 120 high from y 170 down to 290, and 1.0 gives 240 from y 50.
        const int barHeight = static_cast<int>(value * (height - 60));
        XSetForeground(dpy, gc, kEditorBarRgb);
        XFillRectangle(dpy, mWindow, gc, 10 + i * barWidth + 2, height - 10 - barHeight,
                       static_cast<unsigned>(barWidth > 4 ? barWidth - 4 : 1), static_cast<unsigned>(barHeight > 0 ? barHeight : 1));
    }
    XFlush(dpy);
    ReportFile::write(ReportLine("view-draw", mInstance).add("width", width).add("height", height));
}

} // namespace TestInstrument
} // namespace Veltrix
