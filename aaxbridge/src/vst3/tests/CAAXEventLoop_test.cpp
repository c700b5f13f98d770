// The kit's EventLoop on the test AAX host's run loop: descriptor handlers and timers pass through
// to the host's loop, fire on its thread, stop on removal, and go with the adapter.

#include "aaxbridge/src/vst3/CAAXEventLoop.h"

#include "AAXTestRunLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using namespace std::chrono_literals;

template <class F>
bool WaitFor(F condition)
{
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Pipe
{
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void Put() const { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    int fds[2] = {-1, -1};
};

TEST(CAAXEventLoop, DescriptorHandlersPassThroughToTheHostsRunLoop)
{
    AAXTestRunLoop host("gui");
    Pipe readable, kept;
    readable.Put();
    kept.Put();
    std::atomic<int> calls{0}, keptCalls{0};
    std::atomic<bool> onLoopThread{true};
    std::unique_ptr<CAAXEventLoop> loop;
    Steinberg::Vst::EventLoop::Handle handle = 0;
    host.Call([&] {
        loop = std::make_unique<CAAXEventLoop>(host);
        // Never drained: called on every pass while registered.
        handle = loop->addFd(readable.fds[0], [&] {
            onLoopThread = onLoopThread && host.IsCurrent();
            ++calls;
        });
        EXPECT_NE(loop->addFd(kept.fds[0], [&] { ++keptCalls; }), 0u);
        EXPECT_EQ(loop->addFd(-1, [] {}), 0u) << "the host's refusal is the adapter's failure";
    });
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 2; }));
    EXPECT_TRUE(onLoopThread.load());

    const int atRemoval = host.Call([&] {
        loop->removeFd(handle);
        loop->removeFd(handle);  // a second removal of the same handle does nothing
        return calls.load();
    });
    const int keptAtRemoval = keptCalls.load();
    std::this_thread::sleep_for(50ms);
    host.Drain();
    EXPECT_EQ(calls.load(), atRemoval) << "not called after removeFd";
    EXPECT_GT(keptCalls.load(), keptAtRemoval) << "the other handler stays";

    // The adapter removes what is left when it goes.
    host.Call([&] { loop.reset(); });
    const int keptAtReset = keptCalls.load();
    std::this_thread::sleep_for(50ms);
    host.Drain();
    EXPECT_EQ(keptCalls.load(), keptAtReset);
}

TEST(CAAXEventLoop, TimersPassThroughToTheHostsRunLoop)
{
    AAXTestRunLoop host("instance");
    std::atomic<int> ticks{0};
    std::unique_ptr<CAAXEventLoop> loop;
    Steinberg::Vst::EventLoop::Handle handle = 0;
    host.Call([&] {
        loop = std::make_unique<CAAXEventLoop>(host);
        handle = loop->addTimer(5, [&] { ++ticks; });
    });
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(WaitFor([&] { return ticks.load() >= 3; }));
    const int atRemoval = host.Call([&] {
        loop->removeTimer(handle);
        return ticks.load();
    });
    std::this_thread::sleep_for(30ms);
    host.Drain();
    EXPECT_EQ(ticks.load(), atRemoval);
    host.Call([&] { loop.reset(); });
}

} // namespace
