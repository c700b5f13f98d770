#pragma once

#include "basictools/ThreadName.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace Veltrix
{

// A worker thread as a base of its owner: the owner provides
//   bool WorkerHasWork();   // anything queued (checked between passes)
//   void WorkerPass();      // one pass of work; may read IsStopping()
// and someone calls Notify() when there is work. The thread sleeps on the condition until it is
// notified, then runs passes while there is work and no stop was asked.
//
// Threads: Start and Stop on the owner's control thread (one at a time); Notify from any thread,
// the real-time one included (an atomic store and a condition signal, no lock). A notification that
// comes between the worker's test and its wait would be lost, so the worker's wait is bounded: it
// looks at the flag again after kRecheck at the latest.
template <class Owner>
class WorkerThread
{
public:
    virtual ~WorkerThread()
    {
        Stop();
        if (mThread.joinable())
            std::terminate();
    }

    // Starts the thread under that name; raises std::system_error when it cannot be started.
    void Start(const std::string& name)
    {
        Stop();
        mStop.store(false);
        mNotified.store(false);
        mThread = std::thread([this, name] {
            SetCurrentThreadName(name);
            Run();
        });
    }

    void Stop()
    {
        if (!mThread.joinable())
            return;
        mStop.store(true);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mNotified.store(true);
            mCondition.notify_one();
        }
        mThread.join();
    }

    void Notify()
    {
        mNotified.store(true);
        mCondition.notify_one();
    }

    bool IsStopping() const { return mStop.load(std::memory_order_relaxed); }
    const std::atomic<bool>& StopFlag() const { return mStop; }
    bool IsRunning() const { return mThread.joinable(); }
    std::thread::id GetThreadId() const { return mThread.get_id(); }

protected:
    WorkerThread() = default;

private:
    static constexpr std::chrono::milliseconds kRecheck{50};

    void Run()
    {
        Owner& owner = static_cast<Owner&>(*this);
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;)
        {
            if (mStop.load())
                return;
            if (!mCondition.wait_for(lock, kRecheck, [this] { return mNotified.load(); }))
                continue;
            mNotified.store(false);
            lock.unlock();
            while (!mStop.load())
            {
                if (!owner.WorkerHasWork())
                    break;
                owner.WorkerPass();
            }
            lock.lock();
        }
    }

    std::thread mThread;                  // Start and Stop (control thread)
    std::atomic<bool> mStop{false};       // control thread writes, worker reads
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<bool> mNotified{false};   // producers set, worker clears
};

} // namespace Veltrix
