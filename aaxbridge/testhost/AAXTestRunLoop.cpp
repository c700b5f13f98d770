#include "AAXTestRunLoop.h"

#include <algorithm>

namespace
{
thread_local AAXTestRunLoop* tCurrentLoop = nullptr;
}

AAXTestRunLoop::AAXTestRunLoop(std::string name) : mName(std::move(name))
{
    mThread = std::thread([this] { Run(); });
}

AAXTestRunLoop::~AAXTestRunLoop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
}

AAXTestRunLoop* AAXTestRunLoop::Current()
{
    return tCurrentLoop;
}

void AAXTestRunLoop::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTasks.push_back(std::move(task));
    }
    mWake.notify_all();
}

void AAXTestRunLoop::Drain()
{
    // A task that posts more tasks is followed by those: drain until one pass finds none.
    for (;;)
    {
        Call([] {});
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTasks.empty() && !mBusy)
            return;
    }
}

AAX_Result AAXTestRunLoop::AddTimer(AAX_ITimerTarget* target, std::uint32_t periodMs)
{
    if (!IsCurrent() || target == nullptr || periodMs == 0)
        return AAX_ERROR_INVALID_ARGUMENT;
    const auto period = std::chrono::milliseconds(periodMs);
    mTimers.push_back(Timer{target, period, std::chrono::steady_clock::now() + period});
    return AAX_SUCCESS;
}

AAX_Result AAXTestRunLoop::RemoveTimer(AAX_ITimerTarget* target)
{
    if (!IsCurrent())
        return AAX_ERROR_INVALID_ARGUMENT;
    mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(), [target](const Timer& t) { return t.target == target; }),
                  mTimers.end());
    return AAX_SUCCESS;
}

void AAXTestRunLoop::Run()
{
    tCurrentLoop = this;
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;)
    {
        auto wakeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        for (const Timer& t : mTimers)
            wakeAt = std::min(wakeAt, t.next);
        mWake.wait_until(lock, wakeAt, [this] { return mStop || !mTasks.empty(); });
        if (mStop && mTasks.empty())
            break;
        if (!mTasks.empty())
        {
            auto task = std::move(mTasks.front());
            mTasks.pop_front();
            mBusy = true;
            lock.unlock();
            task();
            lock.lock();
            mBusy = false;
        }
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < mTimers.size(); ++i)
        {
            if (mTimers[i].next > now)
                continue;
            mTimers[i].next = now + mTimers[i].period;
            AAX_ITimerTarget* target = mTimers[i].target;
            lock.unlock();
            target->OnTimer();  // may remove timers
            lock.lock();
        }
    }
    tCurrentLoop = nullptr;
}
