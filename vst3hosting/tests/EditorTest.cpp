// Editor hosting under Xvfb: a view embeds into a JUCE window as an X11 child, its resize request
// reaches the window, the fd handler and timer it registers through the frame's IRunLoop run on
// the message thread, and nothing of it fires once the view is removed.

#include "vst3hosting/BaseEditorWrapper.h"
#include "vst3hosting/juce/JuceEventLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include "testsupport/PrivateXServer.h"

#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// A private X server for this test program (DISPLAY points at it), stopped by its pid.
class XvfbEnvironment : public ::testing::Environment
{
public:
    void SetUp () override
    {
        std::string error;
        // A failed start is just printed; the test's own check of DISPLAY comes later.
        if (! mServer.Start (&error))
            std::fprintf (stderr, "Xvfb did not start: %s\n", error.c_str ());
    }
    void TearDown () override { mServer.Stop (); }

private:
    static Veltrix::TestSupport::PrivateXServer::Options Screen ()
    {
        Veltrix::TestSupport::PrivateXServer::Options options;
        options.screen = "1280x1024x24";
        options.exportDisplay = true;
        return options;
    }

    Veltrix::TestSupport::PrivateXServer mServer { Screen () };
};

// What the view saw, and on which thread.
struct ViewLog
{
    int fdCalls = 0;
    int timerCalls = 0;
    // Once set it stays set, so one call on a wrong thread is enough to fail the test.
    bool offMessageThread = false;
    bool attachedAsX11 = false;
    bool gotRunLoop = false;
    unsigned long child = 0;
    // Starts at 1 for the test's own hold on the view. The count lives in the log so that it can
    // be checked after the view is gone.
    uint32 handlerRefs = 1;
};

// A plug-in view made of one X11 child window, like a Linux plug-in editor.
class FakeView : public IPlugView, public Linux::IEventHandler, public Linux::ITimerHandler
{
public:
    // Borrows both: the log must outlive the view, and the test closes the descriptor.
    FakeView (ViewLog& log, int readFd) : mLog (log), mReadFd (readFd) {}
    ~FakeView ()
    {
        if (mDisplay)
            XCloseDisplay (mDisplay);
    }

    tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override
    {
        return std::string (type) == kPlatformTypeX11EmbedWindowID ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached (void* parent, FIDString type) override
    {
        mLog.attachedAsX11 = std::string (type) == kPlatformTypeX11EmbedWindowID;
        mDisplay = XOpenDisplay (nullptr);
        if (!mDisplay)
            return kResultFalse;
        // The parent is an X window id carried in a pointer, not an address to follow. The size
        // matches the initial mSize.
        mWindow = XCreateSimpleWindow (mDisplay, reinterpret_cast<Window> (parent), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow (mDisplay, mWindow);
        // Waits until the server has handled the requests; parentOf asks over another connection
        // and could otherwise miss the new window.
        XSync (mDisplay, False);
        mLog.child = mWindow;
        // Asks the frame for its run loop, so setFrame must have been called before; without a
        // frame the view registers nothing and gotRunLoop stays false.
        FUnknownPtr<Linux::IRunLoop> runLoop (mFrame);
        mLog.gotRunLoop = runLoop.get () != nullptr;
        if (runLoop)
        {
            runLoop->registerEventHandler (this, mReadFd);
            runLoop->registerTimer (this, 20);
        }
        // Deliberately no unregistering in removed(): the host must drop what is left.
        return kResultOk;
    }
    tresult PLUGIN_API removed () override
    {
        if (mDisplay && mWindow)
        {
            XDestroyWindow (mDisplay, mWindow);
            XSync (mDisplay, False);
        }
        // Makes a later onSize or a second removed() skip the X calls. The connection stays open
        // until the destructor.
        mWindow = 0;
        return kResultOk;
    }
    tresult PLUGIN_API onWheel (float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown (char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp (char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize (ViewRect* size) override
    {
        *size = mSize;
        return kResultOk;
    }
    tresult PLUGIN_API onSize (ViewRect* size) override
    {
        mSize = *size;
        ++onSizeCalls;
        if (mDisplay && mWindow)
        {
            XResizeWindow (mDisplay, mWindow, static_cast<unsigned> (size->getWidth ()),
                           static_cast<unsigned> (size->getHeight ()));
            XSync (mDisplay, False);
        }
        return kResultOk;
    }
    tresult PLUGIN_API onFocus (TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame (IPlugFrame* frame) override
    {
        // Borrowed, without a reference of its own; a null frame keeps onTimer from asking for a
        // resize.
        mFrame = frame;
        return kResultOk;
    }
    tresult PLUGIN_API canResize () override { return kResultTrue; }
    tresult PLUGIN_API checkSizeConstraint (ViewRect*) override { return kResultOk; }

    void PLUGIN_API onFDIsSet (Linux::FileDescriptor fd) override
    {
        char buf[16];
        // Empties the pipe. Left unread, the byte would keep the descriptor readable and the
        // handler would be called again and again.
        [[maybe_unused]] ssize_t n = read (fd, buf, sizeof buf);
        note ();
        ++mLog.fdCalls;
    }
    void PLUGIN_API onTimer () override
    {
        note ();
        // The third tick asks the host for a smaller editor.
        if (++mLog.timerCalls == 3 && mFrame)
        {
            // Equality with 3 makes this one request, which the test relies on when it expects a
            // single onSize.
            ViewRect wanted (0, 0, 640, 480);
            mFrame->resizeView (this, &wanted);
        }
    }

    // The class inherits FUnknown three times, so the IPlugView base answers for FUnknown; the
    // other casts pick the base whose virtual table the caller expects.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugView::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *obj = static_cast<IPlugView*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IEventHandler::iid))
            *obj = static_cast<Linux::IEventHandler*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::ITimerHandler::iid))
            *obj = static_cast<Linux::ITimerHandler*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef ();
        return kResultOk;
    }
    // Counts in the log and deletes nothing, since the view lives on the test's stack.
    uint32 PLUGIN_API addRef () override { return ++mLog.handlerRefs; }
    uint32 PLUGIN_API release () override { return --mLog.handlerRefs; }

    int onSizeCalls = 0;

private:
    void note ()
    {
        if (!juce::MessageManager::getInstance ()->isThisTheMessageThread ())
            mLog.offMessageThread = true;
    }
    ViewLog& mLog;
    int mReadFd;
    Display* mDisplay = nullptr;
    Window mWindow = 0;
    IPlugFrame* mFrame = nullptr;
    ViewRect mSize {0, 0, 800, 600};
};

// A controller whose only job is to make the view.
class ViewController : public IEditController
{
public:
    explicit ViewController (FakeView& view) : mView (view) {}
    tresult PLUGIN_API initialize (FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate () override { return kResultOk; }
    tresult PLUGIN_API setComponentState (IBStream*) override { return kResultOk; }
    tresult PLUGIN_API setState (IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState (IBStream*) override { return kResultOk; }
    int32 PLUGIN_API getParameterCount () override { return 0; }
    tresult PLUGIN_API getParameterInfo (int32, ParameterInfo&) override { return kResultFalse; }
    tresult PLUGIN_API getParamStringByValue (ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult PLUGIN_API getParamValueByString (ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    ParamValue PLUGIN_API normalizedParamToPlain (ParamID, ParamValue v) override { return v; }
    ParamValue PLUGIN_API plainParamToNormalized (ParamID, ParamValue v) override { return v; }
    ParamValue PLUGIN_API getParamNormalized (ParamID) override { return 0; }
    tresult PLUGIN_API setParamNormalized (ParamID, ParamValue) override { return kResultOk; }
    tresult PLUGIN_API setComponentHandler (IComponentHandler*) override { return kResultOk; }
    IPlugView* PLUGIN_API createView (FIDString name) override
    {
        if (std::string (name) != ViewType::kEditor)
            return nullptr;
        // The caller gets a reference of its own and has to release it; the final count of
        // handlerRefs depends on that.
        mView.addRef ();
        return &mView;
    }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        // No further interface is offered, not even FUnknown, so the host has to work with the
        // plain IEditController.
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef () override { return 2; }
    uint32 PLUGIN_API release () override { return 1; }

private:
    FakeView& mView;
};

// The host's editor wrapper: a resize request resizes the JUCE window, then the view.
class WindowEditor : public BaseEditorWrapper
{
public:
    WindowEditor (IEditController* controller, juce::Component& window)
        : BaseEditorWrapper (controller), mWindow (window)
    {
    }
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (newSize == nullptr)
            return kInvalidArgument;
        mWindow.setSize (newSize->getWidth (), newSize->getHeight ());
        return BaseEditorWrapper::resizeView (view, newSize);
    }

private:
    juce::Component& mWindow;
};

unsigned long parentOf (unsigned long window)
{
    Display* display = XOpenDisplay (nullptr);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Reads the parent from the server itself, over a fresh connection. If the query fails, parent
    // keeps its 0 and the comparison fails.
    XQueryTree (display, window, &root, &parent, &children, &count);
    if (children)
        XFree (children);
    XCloseDisplay (display);
    return parent;
}

void pump (int milliseconds)
{
    // Handlers and timers run inside this call, on the calling thread, so their results can be
    // checked as soon as it returns.
    juce::MessageManager::getInstance ()->runDispatchLoopUntil (milliseconds);
}

} // namespace

TEST (Editor, ViewEmbedsResizesRunsHandlersAndStopsWhenRemoved)
{
    ASSERT_NE (getenv ("DISPLAY"), nullptr);
    // JUCE has to be up before the loop, which works on its message thread; the reverse order of
    // destruction lets the loop still unregister its descriptors.
    juce::ScopedJuceInitialiser_GUI juceInit;
    JuceEventLoop loop;

    int fds[2];
    ASSERT_EQ (pipe (fds), 0);
    ViewLog log;
    {
        // Everything that may hold a reference to the view lives in this inner scope, so the count
        // can be checked after it.
        FakeView view (log, fds[0]);
        ViewController controller (view);
        juce::Component window;
        window.setSize (300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_NE (window.getPeer (), nullptr);
        auto* parent = window.getPeer ()->getNativeHandle ();
        // Gives JUCE time to process the new window's events before a child is put into it.
        pump (100);

        IPtr<WindowEditor> editor = owned (new WindowEditor (&controller, window));
        ASSERT_TRUE (editor->_open (parent));
        EXPECT_TRUE (log.attachedAsX11);
        EXPECT_TRUE (log.gotRunLoop);
        EXPECT_EQ (parentOf (log.child), reinterpret_cast<unsigned long> (parent));
        ViewRect rect;
        ASSERT_TRUE (editor->getRect (rect));
        EXPECT_EQ (rect.getWidth (), 800);

        const char poke = 'x';
        ASSERT_EQ (write (fds[1], &poke, 1), 1);
        pump (300);
        EXPECT_EQ (log.fdCalls, 1);
        // About 15 ticks of 20 ms fit into 300 ms; asking for 5 leaves room for a slow machine and
        // covers the third tick, which triggers the resize.
        EXPECT_GE (log.timerCalls, 5);
        EXPECT_FALSE (log.offMessageThread);
        // The view's resize request reached the window and came back to the view.
        EXPECT_EQ (window.getWidth (), 640);
        EXPECT_EQ (window.getHeight (), 480);
        // One call means that the resize came back once and that opening made no onSize call
        // itself.
        EXPECT_EQ (view.onSizeCalls, 1);
        ASSERT_TRUE (editor->getRect (rect));
        EXPECT_EQ (rect.getHeight (), 480);

        editor->_close ();
        // Taken after closing, so ticks up to that point do not matter.
        const int timerCalls = log.timerCalls;
        // Nothing reads this byte, so a handler still registered would fire during the next 200
        // ms, in which a live timer would tick about ten times.
        ASSERT_EQ (write (fds[1], &poke, 1), 1);
        pump (200);
        EXPECT_EQ (log.fdCalls, 1) << "fd handler fired after the view was removed";
        EXPECT_EQ (log.timerCalls, timerCalls) << "timer fired after the view was removed";
        // The view unregistered nothing itself, so these zeros show the host's own clean-up.
        EXPECT_EQ (editor->getRunLoop ()->getEventHandlerCount (), 0);
        EXPECT_EQ (editor->getRunLoop ()->getTimerCount (), 0);
        // Drops the wrapper while the controller, view and window it refers to still exist.
        editor = nullptr;
        window.removeFromDesktop ();
    }
    // Every reference the host took on the view and its handlers is back.
    EXPECT_EQ (log.handlerRefs, 1u);
    close (fds[0]);
    close (fds[1]);
}

int main (int argc, char** argv)
{
    // JUCE installs its X error handlers only inside a JUCEApplication; without a window manager
    // some of its property reads fail harmlessly, which Xlib's default handler would turn into exit.
    XInitThreads ();
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new XvfbEnvironment);
    // The environment's SetUp runs in here, before the first test, so the private server is in
    // place by the time the test starts JUCE.
    return RUN_ALL_TESTS ();
}
