// The thread-driven event loop, the platform timer on it, and the plug-in run loop over it.

#include "vst3hosting/PlugRunLoop.h"
#include "vst3hosting/ThreadEventLoop.h"
#include "vst3hosting/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The descriptors start at -1 and are filled by pipe(), which makes blocking ones. fds[0] is the
// read end given to the run loop and fds[1] is the end that poke() writes to.
struct Pipe
{
    int fds[2] = {-1, -1};
    Pipe () { EXPECT_EQ (pipe (fds), 0); }
    ~Pipe ()
    {
        close (fds[0]);
        close (fds[1]);
    }
    void poke ()
    {
        const char c = 'x';
        EXPECT_EQ (write (fds[1], &c, 1), 1);
    }
    // One read takes up to 64 bytes, so several pokes can go in one call. On an empty pipe the
    // read blocks, so call it only when a byte is waiting, as onFDIsSet does.
    void drain ()
    {
        char buf[64];
        [[maybe_unused]] ssize_t n = read (fds[0], buf, sizeof buf);
    }
};

struct CountingCallback : ITimerCallback
{
    // Kept from the last tick, so a test can compare it with the thread that ran the loop.
    std::thread::id thread;
    int ticks = 0;
    void onTimer (Timer*) override
    {
        thread = std::this_thread::get_id ();
        ++ticks;
    }
};

// A plug-in side handler, reference counted like the real ones.
class Handler : public Linux::IEventHandler, public Linux::ITimerHandler
{
public:
    Handler (Pipe& pipe) : mPipe (pipe) {}
    void PLUGIN_API onFDIsSet (Linux::FileDescriptor) override
    {
        mPipe.drain ();
        ++fdCalls;
    }
    void PLUGIN_API onTimer () override { ++timerCalls; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The count is only kept, never acted on: release() does not delete, so a Handler can live on
    // the stack. It starts at 1 for the test itself, and whatever is above 1 is held by the run
    // loop.
    uint32 PLUGIN_API addRef () override { return ++refs; }
    uint32 PLUGIN_API release () override { return --refs; }
    int fdCalls = 0;
    int timerCalls = 0;
    uint32 refs = 1;

private:
    Pipe& mPipe;
};

} // namespace

TEST (ThreadEventLoop, TimerTicksOnTheLoopThreadAndStops)
{
    ThreadEventLoop loop;
    CountingCallback callback;
    // Timer::create is not handed the loop, so it relies on the one made above for this thread.
    // owned() takes over the reference that create returns without adding another.
    IPtr<Timer> timer = owned (Timer::create (&callback, 10));
    ASSERT_TRUE (timer);
    loop.runFor (120);
    // 120 ms at a 10 ms interval is about 12 ticks. The lower bound leaves room for a busy
    // machine, the upper one for a single extra tick.
    EXPECT_GE (callback.ticks, 5);
    EXPECT_LE (callback.ticks, 13);
    EXPECT_EQ (callback.thread, std::this_thread::get_id ());
    timer->stop ();
    const int ticks = callback.ticks;
    loop.runFor (50);
    EXPECT_EQ (callback.ticks, ticks);
}

TEST (ThreadEventLoop, NoLoopNoTimer)
{
    // A thread of its own keeps the cleared loop setting away from the test thread. The null check
    // applies only if getDefault() finds no other loop to fall back on.
    std::thread other ([] {
        EventLoop::setForCurrentThread (nullptr);
        if (EventLoop::getDefault () == nullptr)
        {
            CountingCallback callback;
            EXPECT_EQ (Timer::create (&callback, 50), nullptr);
        }
    });
    other.join ();
}

TEST (ThreadEventLoop, RemovalFromAnotherThreadWaitsForARunningCallback)
{
    std::atomic<bool> inCallback {false};
    std::atomic<bool> callbackDone {false};
    std::atomic<EventLoop::Handle> handle {0};
    std::atomic<bool> removed {false};
    ThreadEventLoop* loopPtr = nullptr;
    std::atomic<bool> ready {false};
    std::atomic<bool> stop {false};
    std::thread owner ([&] {
        ThreadEventLoop loop;
        loopPtr = &loop;
        handle = loop.addTimer (5, [&] {
            // The 50 ms sleep holds the callback open long enough for removeTimer to be called in
            // the middle of it. callbackDone is set before inCallback is cleared.
            inCallback = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            callbackDone = true;
            inCallback = false;
        });
        ready = true;
        // The loop lives on this thread's stack, so it must keep running until stop is set;
        // otherwise loopPtr would dangle while the test calls removeTimer.
        while (!stop)
            loop.runOnce (5);
    });
    // ready is set after loopPtr and handle, so once it reads true both can be used from this
    // thread.
    while (!ready)
        std::this_thread::yield ();
    while (!inCallback)
        std::this_thread::yield ();
    loopPtr->removeTimer (handle);
    removed = true;
    // When removeTimer returned, the callback had finished.
    EXPECT_TRUE (callbackDone.load ());
    EXPECT_FALSE (inCallback.load ());
    stop = true;
    owner.join ();
}

TEST (PlugRunLoop, HandlersFireUntilUnregisteredAndAreReleased)
{
    ThreadEventLoop loop;
    // The pipe is declared before the handler, which holds a reference to it, and so is destroyed
    // after it.
    Pipe pipe;
    Handler handler (pipe);
    IPtr<PlugRunLoop> runLoop = owned (new PlugRunLoop (loop));
    ASSERT_EQ (runLoop->registerEventHandler (&handler, pipe.fds[0]), kResultTrue);
    ASSERT_EQ (runLoop->registerTimer (&handler, 10), kResultTrue);
    // One reference is the test's own, plus one for each of the two registrations.
    EXPECT_EQ (handler.refs, 3u);
    pipe.poke ();
    loop.runFor (60);
    // A single byte was poked and onFDIsSet drains it, so exactly one call is due. The 10 ms timer
    // has about 6 ticks in 60 ms, of which 3 are enough.
    EXPECT_EQ (handler.fdCalls, 1);
    EXPECT_GE (handler.timerCalls, 3);

    runLoop->unregisterAll ();
    EXPECT_EQ (handler.refs, 1u);
    EXPECT_EQ (runLoop->getEventHandlerCount (), 0);
    EXPECT_EQ (runLoop->getTimerCount (), 0);
    const int timerCalls = handler.timerCalls;
    // This byte stays unread: the descriptor is readable again, yet the handler must not be called
    // for it.
    pipe.poke ();
    loop.runFor (40);
    EXPECT_EQ (handler.fdCalls, 1);
    EXPECT_EQ (handler.timerCalls, timerCalls);
}

TEST (PlugRunLoop, UnregisterOneKindKeepsTheOther)
{
    ThreadEventLoop loop;
    Pipe pipe;
    Handler handler (pipe);
    IPtr<PlugRunLoop> runLoop = owned (new PlugRunLoop (loop));
    runLoop->registerEventHandler (&handler, pipe.fds[0]);
    runLoop->registerTimer (&handler, 10);
    // The timer goes before the loop has run at all, so timerCalls must still be 0 later, while
    // the same object stays registered for the descriptor.
    runLoop->unregisterTimer (&handler);
    EXPECT_EQ (runLoop->getTimerCount (), 0);
    EXPECT_EQ (runLoop->getEventHandlerCount (), 1);
    pipe.poke ();
    loop.runFor (30);
    EXPECT_EQ (handler.fdCalls, 1);
    EXPECT_EQ (handler.timerCalls, 0);
    // A null handler and a zero interval are both refused with kInvalidArgument.
    EXPECT_EQ (runLoop->registerEventHandler (nullptr, 3), kInvalidArgument);
    EXPECT_EQ (runLoop->registerTimer (&handler, 0), kInvalidArgument);
}
