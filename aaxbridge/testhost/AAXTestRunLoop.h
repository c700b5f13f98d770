#pragma once
// One host thread with a run loop: tasks posted from other threads run on it in order, and its
// timers (AAX_IRunLoop) fire on it. The test host runs its instance, data-model, real-time and
// (without JUCE) GUI threads on it.

#include "aaxkit/AAX_IHostServices.h"

#include <chrono>
#include <condition_variable>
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

    AAX_Result AddTimer(AAX_ITimerTarget* target, std::uint32_t periodMs) override;
    AAX_Result RemoveTimer(AAX_ITimerTarget* target) override;

private:
    struct Timer
    {
        AAX_ITimerTarget* target;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point next;
    };
    void Run();

    std::string mName;
    std::mutex mMutex;                 // guards mTasks, mStop, mBusy
    std::condition_variable mWake;
    std::deque<std::function<void()>> mTasks;
    bool mStop = false;
    bool mBusy = false;
    std::vector<Timer> mTimers;        // loop thread only
    std::thread mThread;
};
