// The editor on a private X server: attached as a child window, drawn from the run loop's
// file-descriptor handler, resized on request from the run loop's timer, detached cleanly.

#include "MiniHost.h"
#include "TestEnvironment.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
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
        const auto end = Clock::now() + duration;
        while (Clock::now() < end)
        {
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back({h.second, POLLIN, 0});
            poll(fds.data(), fds.size(), 5);
            const auto ready = handlers; // a handler may unregister while called
            for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
                if (fds[i].revents & POLLIN)
                    ready[i].first->onFDIsSet(ready[i].second);
            for (size_t i = 0; i < timers.size(); ++i)
                if (Clock::now() >= timers[i].due)
                {
                    timers[i].due += timers[i].period;
                    timers[i].handler->onTimer();
                }
        }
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
};

class PrivateXServer
{
public:
    PrivateXServer()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        mName = ":" + std::to_string(200 + getpid() % 500);
        mPid = fork();
        if (mPid == 0)
        {
            execl("/usr/bin/Xvfb", "Xvfb", mName.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && mDisplay == nullptr; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            mDisplay = XOpenDisplay(mName.c_str());
        }
    }
    ~PrivateXServer()
    {
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    Display* display() const { return mDisplay; }
    const std::string& name() const { return mName; }

private:
    std::string mName;
    pid_t mPid = -1;
    Display* mDisplay = nullptr;
};

unsigned long pixelAt(Display* display, Window window, int x, int y)
{
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0xFFFFFFFF;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

TEST(InstrumentEditor, DrawsFromTheRunLoopAndAsksTheFrameToResize)
{
    PrivateXServer server;
    if (server.display() == nullptr)
        GTEST_SKIP() << "no Xvfb";
    setenv("DISPLAY", server.name().c_str(), 1);
    UseScript("timer:4: resize 500 350\n");
    ClearReport();

    Bundle bundle(BundlePath(false));
    Instance instance(bundle);
    ASSERT_TRUE(instance.ok());
    Display* dpy = server.display();
    const Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 800, 600, 0, 0, 0xFFFFFF);
    XMapWindow(dpy, parent);
    XSync(dpy, False);

    IPlugView* view = instance.controller()->createView("editor");
    ASSERT_NE(view, nullptr);
    RunLoopFrame frame;
    EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), kResultFalse);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 400);
    EXPECT_EQ(size.getHeight(), 300);
    ASSERT_EQ(view->setFrame(&frame), kResultOk);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(frame.handlers.size(), 1u);
    EXPECT_EQ(frame.timers.size(), 1u);

    frame.pump(std::chrono::milliseconds(120)); // two ticks: no resize yet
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
    EXPECT_EQ(frame.requests.size(), 0u);
    // The "Gain" bar (0.8 of the height) is drawn in the first column: proof that the X events
    // came through the registered handler and the view painted.
    EXPECT_EQ(pixelAt(dpy, child, 13, 300 - 12), 0x40A0E0u);
    EXPECT_EQ(pixelAt(dpy, child, 395, 295), 0x203040u);

    frame.pump(std::chrono::milliseconds(300));
    ASSERT_EQ(frame.requests.size(), 1u);
    EXPECT_EQ(frame.requests[0].getWidth(), 500);
    EXPECT_EQ(frame.requests[0].getHeight(), 350);
    XSync(dpy, False);
    XGetWindowAttributes(dpy, child, &attributes);
    EXPECT_EQ(attributes.width, 500);
    EXPECT_EQ(attributes.height, 350);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(frame.handlers.empty());
    EXPECT_TRUE(frame.timers.empty());
    view->setFrame(nullptr);
    view->release();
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
    XDestroyWindow(dpy, parent);
    XSync(dpy, False);
}

} // namespace
} // namespace InstrumentTest
