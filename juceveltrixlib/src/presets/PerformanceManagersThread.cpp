#include "presets/PerformanceManagersThread.h"

#include <algorithm>
#include <chrono>

namespace Veltrix::JuceVeltrixLib::Performance
{
namespace
{
// Built before main, as the library's users expect; a juce::Thread that is never started needs
// nothing from JUCE's initialisation.
PerformanceManagersThread gPerformanceManagersThread;
} // namespace

PerformanceManagersThread& GetPerformanceManagersThread()
{
    return gPerformanceManagersThread;
}

PerformanceManagersThread::PerformanceManagersThread() : juce::Thread("PerformanceManagers") {}

PerformanceManagersThread::~PerformanceManagersThread()
{
    // run() reads the list, the mutex and the deadline: it must end before they are destroyed.
    stopThread(-1);
}

void PerformanceManagersThread::AddManager(IPerformanceManager* manager)
{
    const std::lock_guard<std::mutex> lock(mManagersMutex);
    mManagers.push_back(manager);
}

void PerformanceManagersThread::RemoveManager(IPerformanceManager* manager)
{
    const std::lock_guard<std::mutex> lock(mManagersMutex);
    mManagers.remove(manager);
}

void PerformanceManagersThread::SetIntervalMs(std::int64_t intervalMs)
{
    mIntervalMs.store(intervalMs);
}

void PerformanceManagersThread::run()
{
    mRunning.store(1);
    while (!threadShouldExit())
    {
        std::unique_lock<std::mutex> lock(mManagersMutex, std::try_to_lock);
        if (lock.owns_lock())
        {
            for (IPerformanceManager* manager : mManagers)
            {
                manager->OnPass();
                const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count();
                if (now >= mNextDeadlineNs)
                {
                    mNextDeadlineNs = now + mIntervalMs.load() * 1000000;
                    manager->OnPeriod();
                }
            }
            lock.unlock();
        }
        juce::Thread::sleep(1);
    }
    mRunning.store(0);
}
} // namespace Veltrix::JuceVeltrixLib::Performance
