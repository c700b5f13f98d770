// The test host's run loop as an AAX host's: descriptor handlers and timers fire on the loop's
// own thread, only while registered, and only the loop's thread may change them.

#include "AAXTestRunLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// A pipe whose ends close with it (an end closed early is -1).
struct Pipe
{
    Pipe()
    {
        int fds[2] = {-1, -1};
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    void Put() const { ASSERT_EQ(::write(write, "x", 1), 1); }
    void CloseRead()
    {
        if (read >= 0)
            close(read);
        read = -1;
    }
    void CloseWrite()
    {
        if (write >= 0)
            close(write);
        write = -1;
    }
    int read = -1;
    int write = -1;
};

// Counts its calls and the thread they come from; what else it does is up to the test.
class FdTarget : public AAX_IFdTarget
{
public:
    explicit FdTarget(std::function<void(int)> action = {}) : mAction(std::move(action)) {}
    void OnFdReadable(int fd) override
    {
        mThread = std::this_thread::get_id();  // loop thread; read after the loop stopped or drained
        mLastFd = fd;
        ++mCalls;
        if (mAction)
            mAction(fd);
    }
    std::atomic<int> mCalls{0};         // loop thread
    std::atomic<int> mLastFd{-1};       // loop thread
    std::thread::id mThread;            // loop thread

private:
    std::function<void(int)> mAction;
};

void DrainFd(int fd)
{
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0)
    {
    }
}

// Waits up to timeout for condition.
template <class F>
bool WaitFor(F condition, std::chrono::milliseconds timeout = 5s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(AAXTestRunLoopFd, HandlerFiresOnTheLoopThreadOnlyWhileTheDescriptorIsReadable)
{
    AAXTestRunLoop loop("fd");
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    FdTarget target([](int fd) { DrainFd(fd); });
    ASSERT_EQ(loop.Call([&] { return loop.AddFd(&target, pipe.read); }), AAX_SUCCESS);

    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(target.mCalls.load(), 0) << "nothing to read, no call";

    pipe.Put();
    ASSERT_TRUE(WaitFor([&] { return target.mCalls.load() >= 1; })) << "the readable descriptor's handler runs";
    loop.Drain();
    EXPECT_EQ(target.mThread, loop.ThreadId());
    EXPECT_EQ(target.mLastFd.load(), pipe.read);
    const int afterFirst = target.mCalls.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(target.mCalls.load(), afterFirst) << "drained: not called again";

    pipe.Put();
    ASSERT_TRUE(WaitFor([&] { return target.mCalls.load() > afterFirst; })) << "each new readiness is served";
    EXPECT_EQ(loop.Call([&] { return loop.RemoveFd(&target); }), AAX_SUCCESS);
}

TEST(AAXTestRunLoopFd, HangUpCallsTheHandler)
{
    AAXTestRunLoop loop("fd");
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    // The handler sees end of file and removes itself, as a client of a closed connection does.
    FdTarget* self = nullptr;
    FdTarget oneShot([&loop, &self](int) { EXPECT_EQ(loop.RemoveFd(self), AAX_SUCCESS); });
    self = &oneShot;
    ASSERT_EQ(loop.Call([&] { return loop.AddFd(&oneShot, pipe.read); }), AAX_SUCCESS);
    pipe.CloseWrite();
    ASSERT_TRUE(WaitFor([&] { return oneShot.mCalls.load() >= 1; }));
    std::this_thread::sleep_for(50ms);
    loop.Drain();
    EXPECT_EQ(oneShot.mCalls.load(), 1) << "removed from inside its own callback: never called again";
    EXPECT_EQ(oneShot.mThread, loop.ThreadId());
}

TEST(AAXTestRunLoopFd, NeverCalledAfterRemoval)
{
    AAXTestRunLoop loop("fd");
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    pipe.Put();
    // Never drains: level-triggered, it is called on every pass while registered.
    FdTarget target;
    ASSERT_EQ(loop.Call([&] { return loop.AddFd(&target, pipe.read); }), AAX_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return target.mCalls.load() >= 3; })) << "called again while still readable";
    const int atRemoval = loop.Call([&] {
        EXPECT_EQ(loop.RemoveFd(&target), AAX_SUCCESS);
        return target.mCalls.load();
    });
    std::this_thread::sleep_for(100ms);
    loop.Drain();
    EXPECT_EQ(target.mCalls.load(), atRemoval);
}

TEST(AAXTestRunLoopFd, RemovalFromAnotherHandlerOfTheSamePassHoldsAtOnce)
{
    AAXTestRunLoop loop("fd");
    Pipe first, second;
    ASSERT_GE(first.read, 0);
    ASSERT_GE(second.read, 0);
    first.Put();
    second.Put();
    FdTarget removed;
    FdTarget remover([&](int) {
        EXPECT_EQ(loop.RemoveFd(&removed), AAX_SUCCESS);
        EXPECT_EQ(loop.RemoveFd(nullptr), AAX_SUCCESS);  // nothing registered under null: no change
    });
    // Both are readable before the pass that first polls them, and the remover comes first in it.
    loop.Call([&] {
        EXPECT_EQ(loop.AddFd(&remover, first.read), AAX_SUCCESS);
        EXPECT_EQ(loop.AddFd(&removed, second.read), AAX_SUCCESS);
    });
    ASSERT_TRUE(WaitFor([&] { return remover.mCalls.load() >= 2; }));
    loop.Drain();
    EXPECT_EQ(removed.mCalls.load(), 0) << "a target removed earlier in the pass is not called";
    loop.Call([&] { loop.RemoveFd(&remover); });
}

TEST(AAXTestRunLoopFd, OneTargetOnTwoDescriptorsIsCalledWithEachAndRemovedFromBoth)
{
    AAXTestRunLoop loop("fd");
    Pipe first, second;
    std::atomic<int> firstCalls{0}, secondCalls{0};
    FdTarget target([&](int fd) {
        DrainFd(fd);
        ++(fd == first.read ? firstCalls : secondCalls);
    });
    loop.Call([&] {
        EXPECT_EQ(loop.AddFd(&target, first.read), AAX_SUCCESS);
        EXPECT_EQ(loop.AddFd(&target, second.read), AAX_SUCCESS);
    });
    second.Put();
    ASSERT_TRUE(WaitFor([&] { return secondCalls.load() == 1; }));
    EXPECT_EQ(firstCalls.load(), 0);
    loop.Call([&] { EXPECT_EQ(loop.RemoveFd(&target), AAX_SUCCESS); });
    first.Put();
    second.Put();
    std::this_thread::sleep_for(50ms);
    loop.Drain();
    EXPECT_EQ(firstCalls.load(), 0);
    EXPECT_EQ(secondCalls.load(), 1);
}

// Only the loop's thread may change its registrations, and only with a target and a descriptor.
TEST(AAXTestRunLoopFd, RefusedCallsChangeNothing)
{
    AAXTestRunLoop loop("fd");
    Pipe pipe;
    pipe.Put();
    FdTarget target;
    struct Case
    {
        const char* what;
        bool onLoop;
        AAX_IFdTarget* target;
        int fd;
    };
    const Case cases[] = {
        {"from another thread", false, &target, pipe.read},
        {"null target", true, nullptr, pipe.read},
        {"negative descriptor", true, &target, -1},
    };
    for (const Case& c : cases)
    {
        const AAX_Result result = c.onLoop ? loop.Call([&] { return loop.AddFd(c.target, c.fd); }) : loop.AddFd(c.target, c.fd);
        EXPECT_EQ(result, AAX_ERROR_INVALID_ARGUMENT) << c.what;
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(target.mCalls.load(), 0) << "no refused registration is polled";

    ASSERT_EQ(loop.Call([&] { return loop.AddFd(&target, pipe.read); }), AAX_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return target.mCalls.load() >= 1; }));
    EXPECT_EQ(loop.RemoveFd(&target), AAX_ERROR_INVALID_ARGUMENT) << "removal from another thread";
    const int before = target.mCalls.load();
    ASSERT_TRUE(WaitFor([&] { return target.mCalls.load() > before; })) << "a refused removal leaves the handler in place";
    EXPECT_EQ(loop.Call([&] { return loop.RemoveFd(&target); }), AAX_SUCCESS);
}

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A descriptor closed without its handler being removed: the loop neither calls the handler nor
// spins on the descriptor, and its tasks and timers go on.
TEST(AAXTestRunLoopFd, DescriptorClosedBeforeRemovalIsDropped)
{
    AAXTestRunLoop loop("fd");
    Pipe pipe;
    FdTarget target;
    loop.Call([&] {
        EXPECT_EQ(loop.AddFd(&target, pipe.read), AAX_SUCCESS);
        pipe.CloseRead();  // before the next poll, which finds it closed
    });
    loop.Drain();
    const double cpuBefore = ProcessCpuSeconds();
    std::this_thread::sleep_for(300ms);
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    EXPECT_LT(cpu, 0.1) << "the loop must not spin on a closed descriptor";
    EXPECT_EQ(target.mCalls.load(), 0);
    EXPECT_EQ(loop.Call([] { return 7; }), 7) << "tasks still run";
    EXPECT_EQ(loop.Call([&] { return loop.RemoveFd(&target); }), AAX_SUCCESS);
}

class TimerTarget : public AAX_ITimerTarget
{
public:
    void OnTimer() override
    {
        mThread = std::this_thread::get_id();  // loop thread
        ++mTicks;
    }
    std::atomic<int> mTicks{0};  // loop thread
    std::thread::id mThread;     // loop thread
};

// Timers and descriptors share the loop: a timer keeps its period while a handler is registered,
// and neither fires after removal.
TEST(AAXTestRunLoop, TimersTickBesideDescriptorHandlersAndStopOnRemoval)
{
    AAXTestRunLoop loop("timers");
    Pipe pipe;
    FdTarget handler([](int fd) { DrainFd(fd); });
    TimerTarget timer;
    loop.Call([&] {
        EXPECT_EQ(AAXTestRunLoop::Current(), &loop) << "the loop is the run loop of its thread";
        EXPECT_EQ(loop.AddFd(&handler, pipe.read), AAX_SUCCESS);
        EXPECT_EQ(loop.AddTimer(&timer, 10), AAX_SUCCESS);
    });
    EXPECT_EQ(AAXTestRunLoop::Current(), nullptr);
    EXPECT_EQ(loop.AddTimer(&timer, 10), AAX_ERROR_INVALID_ARGUMENT) << "from another thread";
    ASSERT_TRUE(WaitFor([&] { return timer.mTicks.load() >= 5; }));
    pipe.Put();
    ASSERT_TRUE(WaitFor([&] { return handler.mCalls.load() >= 1; }));
    const int ticksAtRemoval = loop.Call([&] {
        EXPECT_EQ(loop.RemoveTimer(&timer), AAX_SUCCESS);
        EXPECT_EQ(loop.RemoveFd(&handler), AAX_SUCCESS);
        return timer.mTicks.load();
    });
    EXPECT_EQ(timer.mThread, loop.ThreadId());
    pipe.Put();
    std::this_thread::sleep_for(60ms);
    loop.Drain();
    EXPECT_EQ(timer.mTicks.load(), ticksAtRemoval);
    EXPECT_EQ(handler.mCalls.load(), 1);
}

// Posted tasks wake the loop at once, though it waits in poll() for descriptors and timers.
TEST(AAXTestRunLoop, PostedTasksRunPromptlyWhileDescriptorsAreWatched)
{
    AAXTestRunLoop loop("tasks");
    Pipe pipe;
    FdTarget handler;
    loop.Call([&] { loop.AddFd(&handler, pipe.read); });
    std::this_thread::sleep_for(20ms);  // the loop is now in a long poll
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
        loop.Call([] {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "each Call must not wait for the poll to time out";
    loop.Call([&] { loop.RemoveFd(&handler); });
}

} // namespace
