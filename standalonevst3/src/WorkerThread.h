#pragma once

#include "basictools/ThreadName.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include <semaphore.h>

namespace Veltrix
{

// A worker thread as a base of its owner: the owner provides
//   bool WorkerHasWork();   // anything queued (checked between passes)
//   void WorkerPass();      // one pass of work; may read IsStopping()
// and someone calls Notify() when there is work. The thread sleeps on a semaphore until it is
// notified, then runs passes while there is work and no stop was asked.
//
// Threads: Start and Stop on the owner's control thread (one at a time); Notify from any thread,
// the real-time one included: an atomic exchange and, for the first notification since the
// worker last woke, a sem_post, which neither locks nor allocates (a condition variable's signal
// takes the condition's internal lock). The worker clears the flag with an exchange before it
// looks for work, so a notification is either seen by that look or posts again: none is lost.
// The wait is bounded all the same (kRecheck).
template <class Owner>
class WorkerThread
{
public:
    virtual ~WorkerThread()
    {
        Stop();
        if (mThread.joinable())
            std::terminate();
        sem_destroy(&mWake);
    }

    // Starts the thread under that name; raises std::system_error when it cannot be started.
    void Start(const std::string& name)
    {
        Stop();
        mStop.store(false);
        mNotified.store(false);
        while (sem_trywait(&mWake) == 0)
        {
        }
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
        sem_post(&mWake);
        mThread.join();
    }

    void Notify()
    {
        if (!mNotified.exchange(true))
            sem_post(&mWake);
    }

    bool IsStopping() const { return mStop.load(std::memory_order_relaxed); }
    const std::atomic<bool>& StopFlag() const { return mStop; }
    bool IsRunning() const { return mThread.joinable(); }
    std::thread::id GetThreadId() const { return mThread.get_id(); }

protected:
    WorkerThread()
    {
        if (sem_init(&mWake, 0, 0) != 0)
            throw std::system_error(errno, std::generic_category(), "sem_init");
    }

private:
    static constexpr std::chrono::milliseconds kRecheck{50};

    // True when posted, false after kRecheck.
    bool Wait()
    {
        timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += static_cast<long>(std::chrono::nanoseconds(kRecheck).count());
        until.tv_sec += until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;
        while (sem_clockwait(&mWake, CLOCK_MONOTONIC, &until) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }

    void Run()
    {
        Owner& owner = static_cast<Owner&>(*this);
        for (;;)
        {
            if (mStop.load())
                return;
            if (!Wait())
                continue;
            mNotified.exchange(false);
            while (!mStop.load())
            {
                if (!owner.WorkerHasWork())
                    break;
                owner.WorkerPass();
            }
        }
    }

    std::thread mThread;                  // Start and Stop (control thread)
    std::atomic<bool> mStop{false};       // control thread writes, worker reads
    sem_t mWake{};                        // posted by Notify (any thread) and Stop; worker waits
    std::atomic<bool> mNotified{false};   // producers set, worker clears
};

} // namespace Veltrix
