#pragma once
// An EventLoop driven by the thread that owns it: that thread calls runOnce or runFor, which wait
// in poll() for registered file descriptors and due timers and run their callbacks.

#include "vst3hosting/EventLoop.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Steinberg {
namespace Vst {

class ThreadEventLoop : public EventLoop
{
public:
    // The creating thread owns the loop; with makeCurrent it becomes that thread's loop.
    explicit ThreadEventLoop (bool makeCurrent = true);
    ~ThreadEventLoop () override;

    Handle addFd (int fd, Callback callback) override;
    Handle addTimer (uint32_t milliseconds, Callback callback) override;
    void removeFd (Handle handle) override;
    void removeTimer (Handle handle) override;

    // Owner thread: waits at most maxWaitMs for work, runs what is due; answers the number of
    // callbacks run.
    int runOnce (int maxWaitMs);
    // Owner thread: dispatches for `milliseconds` (or until wake is asked to stop it).
    void runFor (int milliseconds);
    // Any thread: ends the current wait early.
    void wake ();

private:
    struct Source
    {
        Handle handle;
        int fd;                // -1 for a timer
        uint32_t periodMs;
        int64_t dueNs;         // next expiry of a timer
        Callback callback;
        bool removed = false;
        bool running = false;
    };
    using SourcePtr = std::shared_ptr<Source>;

    Handle add (int fd, uint32_t periodMs, Callback callback);
    void remove (Handle handle);
    void run (const SourcePtr& source);

    std::thread::id mOwner;
    int mWakeFd = -1;
    // Guards the sources; never held while a callback runs.
    std::mutex mMutex;
    std::condition_variable mIdle;
    std::vector<SourcePtr> mSources;
    Handle mNextHandle = 1;
};

} // namespace Vst
} // namespace Steinberg
