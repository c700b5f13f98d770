// The editor on a private X server: attached as a child window, drawn from the run loop's
// file-descriptor handler, resized on request from the run loop's timer, detached cleanly.

#include "MiniHost.h"
#include "TestEnvironment.h"

#include "testplugins/vst3instrument/InstrumentParameters.h"
#include "testplugins/vst3instrument/TestReport.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateXServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace Steinberg;
using namespace Veltrix::TestInstrument;

namespace InstrumentTest
{
namespace
{
using Clock = std::chrono::steady_clock;

// The frame a Linux host gives an editor: resize requests are answered with onSize, and the
// run loop is pumped by the test on its own thread.
class RunLoopFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
        QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
        QUERY_INTERFACE(iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
        *obj = nullptr;
        return kNoInterface;
    }
    MINIHOST_NO_REFCOUNT

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        requests.push_back(*newSize);
        return view->onSize(newSize);
    }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        for (auto it = handlers.begin(); it != handlers.end(); ++it)
            if (it->first == handler)
            {
                handlers.erase(it);
                return kResultOk;
            }
        return kResultFalse;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        timers.push_back({handler, std::chrono::milliseconds(ms), Clock::now() + std::chrono::milliseconds(ms)});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->handler == handler)
            {
                timers.erase(it);
                return kResultOk;
            }
        return kResultFalse;
    }

    void pump(std::chrono::milliseconds duration)
    {
        pumpUntil([] { return false; }, duration);
    }

    // Runs the loop until `done` holds (checked between rounds of 5 ms at most) or `bound` has
    // passed; true when `done` held. While `tickLimit` is set, the timers stop after that many
    // ticks in all: the loop goes on serving the descriptors, the timer's later lines wait.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
    {
        const auto end = Clock::now() + bound;
        while (!done())
        {
            if (Clock::now() >= end)
                return false;
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back({h.second, POLLIN, 0});
            poll(fds.data(), fds.size(), 5);
            const auto ready = handlers; // a handler may unregister while called
            for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
                if (fds[i].revents & POLLIN)
                    ready[i].first->onFDIsSet(ready[i].second);
            for (size_t i = 0; i < timers.size(); ++i)
                if (Clock::now() >= timers[i].due && (tickLimit < 0 || ticks < tickLimit))
                {
                    timers[i].due += timers[i].period;
                    ++ticks;
                    timers[i].handler->onTimer();
                }
        }
        return true;
    }

    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds period;
        Clock::time_point due;
    };
    std::vector<std::pair<Linux::IEventHandler*, int>> handlers;
    std::vector<Timer> timers;
    std::vector<ViewRect> requests;
    int ticks = 0;      // timer calls so far
    int tickLimit = -1; // no more timer calls than this while >= 0
};

// Under load the X server and the view's handler may lag behind the test: every look at the
// window waits for what it expects, within this bound.
constexpr std::chrono::milliseconds kDrawBound{std::chrono::seconds(10)};

unsigned long pixelAt(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0xFFFFFFFF;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// The server, the instrument, its view and the host window, undone in TearDown in the reverse
// order however the test ended: the view goes before its instance, the window before the display.
class InstrumentEditor : public testing::Test
{
protected:
    void SetUp() override
    {
        Veltrix::TestSupport::PrivateXServer::Options options;
        options.exportDisplay = true;
        server = std::make_unique<Veltrix::TestSupport::PrivateXServer>(options);
        std::string error;
        if (!server->Start(&error))
            VELTRIX_SKIP_MISSING() << "Xvfb did not start: " << error;
        dpy = XOpenDisplay(server->Display().c_str());
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        NoScript();
        instance.reset();
        bundle.reset();
        if (dpy != nullptr)
        {
            if (parent != 0)
                XDestroyWindow(dpy, parent);
            XCloseDisplay(dpy);
        }
        server.reset();
    }

    std::unique_ptr<Veltrix::TestSupport::PrivateXServer> server;
    Display* dpy = nullptr;
    Window parent = 0;
    std::unique_ptr<Bundle> bundle;
    std::unique_ptr<Instance> instance;
    RunLoopFrame frame;          // declared before the view's pointer: outlives the view's use
    IPlugView* view = nullptr;
    bool attached = false;
};

TEST_F(InstrumentEditor, DrawsFromTheRunLoopAndAsksTheFrameToResize)
{
    UseScript("timer:4: resize 500 350\n");
    ClearReport();

    bundle = std::make_unique<Bundle>(BundlePath(false));
    instance = std::make_unique<Instance>(*bundle);
    ASSERT_TRUE(instance->ok());
    parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 800, 600, 0, 0, 0xFFFFFF);
    XMapWindow(dpy, parent);
    XSync(dpy, False);

    view = instance->controller()->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 400);
    EXPECT_EQ(size.getHeight(), 300);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID"), kResultOk);
    attached = true;
    EXPECT_EQ(frame.handlers.size(), 1u);
    EXPECT_EQ(frame.timers.size(), 1u);

    // The resize is the timer's 4th tick: up to three ticks run while the test waits for the
    // drawing, so no request may have come yet however long the drawing takes.
    frame.tickLimit = 3;
    frame.pump(std::chrono::milliseconds(120)); // two ticks when nothing lags
    Window root = 0;
    Window parentOut = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XSync(dpy, False);
    ASSERT_TRUE(XQueryTree(dpy, parent, &root, &parentOut, &children, &count));
    ASSERT_EQ(count, 1u);
    const Window child = children[0];
    XFree(children);
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, child, &attributes);
    EXPECT_EQ(attributes.width, 400);
    EXPECT_EQ(attributes.height, 300);
    // The "Gain" bar (0.8 of the height) is drawn in the first column: proof that the X events
    // came through the registered handler and the view painted.
    const auto drawn = [&] {
        return pixelAt(dpy, child, 13, 300 - 12) == kEditorBarRgb && pixelAt(dpy, child, 395, 295) == kEditorBackgroundRgb;
    };
    // On a loaded machine Xvfb now and then shows nothing of the drawing that answered the
    // window's first Expose (seen with a dozen of these tests at once; a second Expose is drawn
    // at once). Then the window is exposed once more, which also goes through the handler.
    if (!frame.pumpUntil(drawn, std::chrono::seconds(2)))
    {
        XClearArea(dpy, child, 0, 0, 0, 0, True);
        XFlush(dpy);
        frame.pumpUntil(drawn, kDrawBound);
    }
    EXPECT_EQ(pixelAt(dpy, child, 13, 300 - 12), kEditorBarRgb);
    EXPECT_EQ(pixelAt(dpy, child, 395, 295), kEditorBackgroundRgb);
    EXPECT_LE(frame.ticks, 3);
    EXPECT_EQ(frame.requests.size(), 0u);

    // The 4th tick asks for the new size; the following ticks ask for nothing more.
    frame.tickLimit = -1;
    ASSERT_TRUE(frame.pumpUntil([&] { return !frame.requests.empty(); }, kDrawBound)) << "no resize request";
    const int ticksAtRequest = frame.ticks;
    EXPECT_EQ(ticksAtRequest, 4);
    frame.pumpUntil([&] { return frame.ticks >= ticksAtRequest + 3; }, kDrawBound);
    ASSERT_EQ(frame.requests.size(), 1u);
    EXPECT_EQ(frame.requests[0].getWidth(), 500);
    EXPECT_EQ(frame.requests[0].getHeight(), 350);
    const auto resized = [&] {
        XSync(dpy, False);
        XGetWindowAttributes(dpy, child, &attributes);
        return attributes.width == 500 && attributes.height == 350;
    };
    frame.pumpUntil(resized, kDrawBound);
    EXPECT_EQ(attributes.width, 500);
    EXPECT_EQ(attributes.height, 350);

    attached = false;
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_TRUE(frame.timers.empty());
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
    NoScript();

    const auto records = ReadReportFile(ReportPath());
    const auto attached = FilterReport(records, "view-attached");
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0].raw("result"), "ok");
    EXPECT_EQ(attached[0].integer("runloop"), 1);
    EXPECT_EQ(attached[0].raw("fd"), "ok");
    EXPECT_EQ(attached[0].raw("timer"), "ok");
    EXPECT_FALSE(FilterReport(records, "view-fd").empty());
    EXPECT_FALSE(FilterReport(records, "view-draw").empty());
    const auto resize = FilterReport(records, "view-resize");
    ASSERT_EQ(resize.size(), 1u);
    EXPECT_EQ(resize[0].raw("result"), "ok");
    EXPECT_EQ(FilterReport(records, "view-removed").size(), 1u);
}

} // namespace
} // namespace InstrumentTest
