#include "presets/PerformanceManagersThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Veltrix::JuceVeltrixLib::Performance;

namespace
{
// Records its calls; the log is shared by the managers of one test, in call order.
class RecordingManager : public IPerformanceManager
{
public:
    RecordingManager(char name, std::vector<std::string>& log, std::mutex& logMutex) : mName(name), mLog(log), mLogMutex(logMutex) {}
    void OnPass() override { Append("pass"); }
    void OnPeriod() override { Append("period"); }

private:
    void Append(const char* what)
    {
        const std::lock_guard<std::mutex> lock(mLogMutex);
        mLog.push_back(std::string(1, mName) + ":" + what);
    }
    char mName;
    std::vector<std::string>& mLog;
    std::mutex& mLogMutex;
};

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(PerformanceManagersThread, TheProcessInstanceExistsAndIsNotRunning)
{
    PerformanceManagersThread& thread = GetPerformanceManagersThread();
    EXPECT_EQ(thread.getThreadName(), "PerformanceManagers");
    EXPECT_FALSE(thread.isThreadRunning());
    EXPECT_FALSE(thread.IsRunning());
}

TEST(PerformanceManagersThread, WithIntervalZeroEveryManagerGetsBothCallsEveryPass)
{
    std::vector<std::string> log;
    std::mutex logMutex;
    RecordingManager a('a', log, logMutex);
    RecordingManager b('b', log, logMutex);
    PerformanceManagersThread thread;
    thread.AddManager(&a);
    thread.AddManager(&b);
    thread.startThread();
    ASSERT_TRUE(WaitFor([&] {
        const std::lock_guard<std::mutex> lock(logMutex);
        return log.size() >= 40;
    }));
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(thread.stopThread(5000));
    EXPECT_FALSE(thread.IsRunning());
    const std::vector<std::string> pass = {"a:pass", "a:period", "b:pass", "b:period"};
    ASSERT_EQ(log.size() % 4, 0u);
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i], pass[i % 4]) << i;
}

TEST(PerformanceManagersThread, ALongIntervalGivesOnlyTheFirstManagerThePeriodicCall)
{
    std::vector<std::string> log;
    std::mutex logMutex;
    RecordingManager a('a', log, logMutex);
    RecordingManager b('b', log, logMutex);
    PerformanceManagersThread thread;
    thread.SetIntervalMs(60000);
    thread.AddManager(&a);
    thread.AddManager(&b);
    thread.startThread();
    ASSERT_TRUE(WaitFor([&] {
        const std::lock_guard<std::mutex> lock(logMutex);
        return log.size() >= 20;
    }));
    ASSERT_TRUE(thread.stopThread(5000));
    // The first pass finds the deadline (0) passed at manager a and moves it a minute on.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "a:pass");
    EXPECT_EQ(log[1], "a:period");
    EXPECT_EQ(log[2], "b:pass");
    for (std::size_t i = 2; i < log.size(); ++i)
        EXPECT_NE(log[i].find("pass"), std::string::npos) << log[i];
}

TEST(PerformanceManagersThread, HoldingTheMutexSkipsPassesWithoutBlockingTheLoop)
{
    std::vector<std::string> log;
    std::mutex logMutex;
    RecordingManager a('a', log, logMutex);
    PerformanceManagersThread thread;
    thread.AddManager(&a);
    std::size_t seen = 0;
    {
        const std::lock_guard<std::mutex> held(thread.GetManagersMutex());
        thread.startThread();
        ASSERT_TRUE(WaitFor([&] { return thread.IsRunning(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const std::lock_guard<std::mutex> lock(logMutex);
        seen = log.size();
    }
    EXPECT_EQ(seen, 0u);
    EXPECT_TRUE(WaitFor([&] {
        const std::lock_guard<std::mutex> lock(logMutex);
        return !log.empty();
    }));
    thread.RemoveManager(&a);
    ASSERT_TRUE(thread.stopThread(5000));
}

TEST(PerformanceManagersThread, DestroyingARunningThreadStopsItFirst)
{
    std::vector<std::string> log;
    std::mutex logMutex;
    RecordingManager a('a', log, logMutex);
    {
        PerformanceManagersThread thread;
        thread.AddManager(&a);
        thread.startThread();
        ASSERT_TRUE(WaitFor([&] {
            const std::lock_guard<std::mutex> lock(logMutex);
            return log.size() >= 4;
        }));
    }
    // The loop ended inside the destructor: no call comes after it.
    std::size_t after = 0;
    {
        const std::lock_guard<std::mutex> lock(logMutex);
        after = log.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::lock_guard<std::mutex> lock(logMutex);
    EXPECT_EQ(log.size(), after);
}
