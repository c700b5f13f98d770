/*
 * Waits in one poll() call for file descriptors, timers and a wake-up eventfd, then runs the due
 * callbacks on the thread that called runOnce. The sources sit in a list guarded by a mutex, and a
 * round works on a copy of it, so callbacks can add and remove sources meanwhile. An addition
 * writes to the eventfd, so a poll already waiting ends and the next round sees the new source.
 * Removal sets a flag that is checked just before a callback starts.
 */
#include "vst3hosting/ThreadEventLoop.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Steinberg {
namespace Vst {

namespace {
int64_t nowNs ()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now ().time_since_epoch ())
        .count ();
}
} // namespace

ThreadEventLoop::ThreadEventLoop (bool makeCurrent)
    : mOwner (std::this_thread::get_id ()), mWakeFd (eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (makeCurrent)
        EventLoop::setForCurrentThread (this);
}

ThreadEventLoop::~ThreadEventLoop ()
{
    if (mWakeFd >= 0)
        close (mWakeFd);
}

EventLoop::Handle ThreadEventLoop::addFd (int fd, Callback callback)
{
    if (fd < 0 || !callback)
        return 0;
    return add (fd, 0, std::move (callback));
}

EventLoop::Handle ThreadEventLoop::addTimer (uint32_t milliseconds, Callback callback)
{
    if (!callback)
        return 0;
    return add (-1, milliseconds > 0 ? milliseconds : 1, std::move (callback));
}

EventLoop::Handle ThreadEventLoop::add (int fd, uint32_t periodMs, Callback callback)
{
    Handle handle = 0;
    {
        std::lock_guard<std::mutex> lock (mMutex);
        handle = mNextHandle++;
        auto source = std::make_shared<Source> ();
        source->handle = handle;
        source->fd = fd;
        source->periodMs = periodMs;
        source->dueNs = nowNs () + static_cast<int64_t> (periodMs) * 1000000;
        source->callback = std::move (callback);
        mSources.push_back (std::move (source));
    }
    wake ();
    return handle;
}

void ThreadEventLoop::removeFd (Handle handle)
{
    remove (handle);
}

void ThreadEventLoop::removeTimer (Handle handle)
{
    remove (handle);
}

void ThreadEventLoop::remove (Handle handle)
{
    std::unique_lock<std::mutex> lock (mMutex);
    auto it = std::find_if (mSources.begin (), mSources.end (),
                            [handle] (const SourcePtr& s) { return s->handle == handle; });
    if (it == mSources.end ())
        return;
    SourcePtr source = *it;
    // The copy a round is working on may still hold this source; run() sees the flag under the
    // same mutex and skips it.
    source->removed = true;
    mSources.erase (it);
    // From another thread, wait until a running callback has returned; from the loop's own
    // thread the callback may be the caller itself.
    if (std::this_thread::get_id () != mOwner)
        mIdle.wait (lock, [&source] { return !source->running; });
}

void ThreadEventLoop::run (const SourcePtr& source)
{
    {
        std::lock_guard<std::mutex> lock (mMutex);
        if (source->removed)
            return;
        source->running = true;
    }
    // The mutex is free here, so the callback may add or remove sources, itself included; the
    // caller's shared pointer keeps it alive meanwhile.
    source->callback ();
    {
        std::lock_guard<std::mutex> lock (mMutex);
        source->running = false;
    }
    mIdle.notify_all ();
}

int ThreadEventLoop::runOnce (int maxWaitMs)
{
    std::vector<SourcePtr> sources;
    {
        std::lock_guard<std::mutex> lock (mMutex);
        sources = mSources;
    }
    std::vector<pollfd> fds;
    // The wake descriptor takes index 0, so registered ones start at 1. If eventfd failed it is
    // -1, which poll() ignores.
    fds.push_back ({mWakeFd, POLLIN, 0});
    const int64_t now = nowNs ();
    int64_t waitNs = static_cast<int64_t> (maxWaitMs < 0 ? 0 : maxWaitMs) * 1000000;
    for (const SourcePtr& s : sources)
    {
        if (s->fd >= 0)
            fds.push_back ({s->fd, POLLIN, 0});
        else
            waitNs = std::min (waitNs, std::max<int64_t> (0, s->dueNs - now));
    }
    // Rounded up to whole milliseconds: 1,200,000 ns becomes 2 ms, since 1 ms would return before
    // the timer is due.
    int ready = poll (fds.data (), fds.size (), static_cast<int> ((waitNs + 999999) / 1000000));
    // After a signal the round goes on: revents are still 0, but timers may be due.
    if (ready < 0 && errno != EINTR)
        return 0;
    if (fds[0].revents & POLLIN)
    {
        uint64_t value = 0;
        [[maybe_unused]] ssize_t n = read (mWakeFd, &value, sizeof value);
    }
    int ran = 0;
    size_t fdIndex = 1;
    const int64_t after = nowNs ();
    for (const SourcePtr& s : sources)
    {
        if (s->fd >= 0)
        {
            // Advance for each descriptor, ready or not, to stay in step with the order in which
            // fds was filled.
            const short revents = fds[fdIndex++].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR))
            {
                run (s);
                ++ran;
            }
        }
        else if (s->dueNs <= after)
        {
            // A timer that fell behind fires once and keeps its rhythm from now.
            s->dueNs += static_cast<int64_t> (s->periodMs) * 1000000;
            // With a 10 ms period, a timer due at 100 and handled at 103 is next due at 110;
            // handled at 135, 110 has passed and the next is 145.
            if (s->dueNs <= after)
                s->dueNs = after + static_cast<int64_t> (s->periodMs) * 1000000;
            run (s);
            ++ran;
        }
    }
    return ran;
}

void ThreadEventLoop::runFor (int milliseconds)
{
    const int64_t end = nowNs () + static_cast<int64_t> (milliseconds) * 1000000;
    // A wake ends one runOnce, not this loop, which goes on until the end time.
    for (int64_t now = nowNs (); now < end; now = nowNs ())
        runOnce (static_cast<int> ((end - now + 999999) / 1000000));
}

void ThreadEventLoop::wake ()
{
    if (mWakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write (mWakeFd, &one, sizeof one);
}

} // namespace Vst
} // namespace Steinberg
