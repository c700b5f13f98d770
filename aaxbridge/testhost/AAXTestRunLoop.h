#pragma once
// One host thread with a run loop: tasks posted from other threads run on it in order, and its
// timers and file-descriptor handlers (AAX_IRunLoop) fire on it. The test host runs its instance,
// data-model, real-time and (without JUCE) GUI threads on it.
//
// Each pass of the loop waits in poll() on a wake-up eventfd (written by Post and the destructor)
// and the registered descriptors, for at most the time to the next timer; then it runs one task,
// the timers that are due and the handlers of the descriptors poll found readable.

#include "aaxkit/AAX_IHostServices.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AAXTestRunLoop : public AAX_IRunLoop
{
public:
    explicit AAXTestRunLoop(std::string name);
    ~AAXTestRunLoop() override;

    AAXTestRunLoop(const AAXTestRunLoop&) = delete;
    AAXTestRunLoop& operator=(const AAXTestRunLoop&) = delete;

    void Post(std::function<void()> task);
    // Runs the task on the loop's thread and waits for its result.
    template <class F>
    auto Call(F&& f) -> decltype(f())
    {
        if (IsCurrent())
            return f();
        std::packaged_task<decltype(f())()> task(std::forward<F>(f));
        auto future = task.get_future();
        Post([&task] { task(); });
        return future.get();
    }
    // Waits until every task posted before (and the tasks those post) has run.
    void Drain();
    bool IsCurrent() const { return std::this_thread::get_id() == mThread.get_id(); }
    std::thread::id ThreadId() const { return mThread.get_id(); }

    // The loop of the calling thread, or null.
    static AAXTestRunLoop* Current();

    // AAX_IRunLoop: on the loop's thread only (AAX_ERROR_INVALID_ARGUMENT elsewhere).
    AAX_Result AddTimer(AAX_ITimerTarget* target, std::uint32_t periodMs) override;
    AAX_Result RemoveTimer(AAX_ITimerTarget* target) override;
    AAX_Result AddFd(AAX_IFdTarget* target, int fd) override;
    AAX_Result RemoveFd(AAX_IFdTarget* target) override;

private:
    struct Timer
    {
        AAX_ITimerTarget* target;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point next;
    };
    struct FdHandler
    {
        AAX_IFdTarget* target;
        int fd;
        std::uint64_t serial;  // identifies the registration across one pass
        bool closed;           // poll found fd not open: no longer polled
    };
    void Run();
    void Wake();
    // Waits in poll() until a task is posted, a polled descriptor is readable or the next timer
    // is due; answers the serials of the readable registrations.
    std::vector<std::uint64_t> Wait(bool tasksPending);
    void RunTimers();
    void RunFdHandlers(const std::vector<std::uint64_t>& ready);

    std::string mName;
    int mWakeFd = -1;                  // eventfd; written by any thread, read by the loop thread
    std::mutex mMutex;                 // guards mTasks, mStop, mBusy
    std::deque<std::function<void()>> mTasks;
    bool mStop = false;
    bool mBusy = false;
    std::vector<Timer> mTimers;        // loop thread only
    std::vector<FdHandler> mFds;       // loop thread only
    std::uint64_t mNextFdSerial = 1;   // loop thread only
    std::thread mThread;
};
