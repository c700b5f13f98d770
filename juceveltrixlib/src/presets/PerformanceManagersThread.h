#pragma once
// The UI library's background thread that polls the registered performance managers about once
// a millisecond. One instance exists for the whole process (GetPerformanceManagersThread), built
// before main; the standalone program neither starts it nor registers a manager.
//
// Threads: the run loop runs on the thread itself. The manager list is changed only under the
// managers mutex (AddManager / RemoveManager, from any thread); the loop only try-locks it and
// skips a pass when it is held, so a long registration delays at most one pass.

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

namespace Veltrix::JuceVeltrixLib::Performance
{
// Implemented outside this library. Both calls come from the performance thread.
class IPerformanceManager
{
public:
    virtual ~IPerformanceManager() = default;
    // Every pass.
    virtual void OnPass() = 0;
    // When the thread's shared deadline has passed (with the interval 0: every pass).
    virtual void OnPeriod() = 0;
};

class PerformanceManagersThread : public juce::Thread
{
public:
    PerformanceManagersThread();
    // Stops the thread before the members it uses go (the base would stop it only after).
    ~PerformanceManagersThread() override;

    void run() override;

    // Not owned; must be removed before it is destroyed. Blocks while a pass is running.
    void AddManager(IPerformanceManager* manager);
    void RemoveManager(IPerformanceManager* manager);
    // The period of OnPeriod, shared by all managers: the first manager of a pass that finds the
    // deadline passed moves it on.
    void SetIntervalMs(std::int64_t intervalMs);
    // 1 while the run loop executes.
    bool IsRunning() const { return mRunning.load() == 1; }
    // Held by a caller, it makes the loop skip its passes (tests use this).
    std::mutex& GetManagersMutex() { return mManagersMutex; }

private:
    std::atomic<int> mRunning{0};           // written by the performance thread
    juce::CriticalSection mUnusedLock;      // kept for layout; the loop does not use it
    std::mutex mManagersMutex;
    std::list<IPerformanceManager*> mManagers; // guarded by mManagersMutex
    std::atomic<std::int64_t> mIntervalMs{0}; // written by any thread, read by the loop
    std::int64_t mNextDeadlineNs = 0;         // performance thread only, steady clock
};

// The process's instance.
PerformanceManagersThread& GetPerformanceManagersThread();
} // namespace Veltrix::JuceVeltrixLib::Performance
