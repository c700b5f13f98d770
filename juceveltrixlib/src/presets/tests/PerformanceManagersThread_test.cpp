/*
 * Starts a PerformanceManagersThread over managers that write each call into a shared log, and
 * checks which calls arrive and in what order. The thread appends while the test polls the log's
 * size through WaitFor; the entries are compared once stopThread has returned. Tests that start a
 * thread declare the log first, then the managers, then the thread, because destruction runs
 * backwards and the thread must end before the objects it calls.
 */
#include "presets/PerformanceManagersThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Veltrix::JuceVeltrixLib::Performance;

namespace
{
// The calls of the managers of one test, in call order; written by the managers' thread, read by
// the test's thread, both under the one mutex.
class CallLog
{
public:
    void Append(std::string entry)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mEntries.push_back(std::move(entry));
    }
    std::size_t Size() const
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mEntries.size();
    }
    // Returns a copy made under the lock, so the caller can walk the entries without holding the
    // mutex.
    std::vector<std::string> Entries() const
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mEntries;
};

class RecordingManager : public IPerformanceManager
{
public:
    RecordingManager(char name, CallLog& log) : mName(name), mLog(log) {}
    void OnPass() override { mLog.Append(std::string(1, mName) + ":pass"); }
    void OnPeriod() override { mLog.Append(std::string(1, mName) + ":period"); }

private:
    char mName;
    CallLog& mLog;
};

// Polls about once a millisecond and returns false once the limit has passed. The condition is
// tested before the clock, so it runs at least once even with a limit of zero.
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
    CallLog calls;
    RecordingManager a('a', calls);
    RecordingManager b('b', calls);
    PerformanceManagersThread thread;
    thread.AddManager(&a);
    thread.AddManager(&b);
    thread.startThread();
    // Forty entries are ten full passes of two managers with two calls each.
    ASSERT_TRUE(WaitFor([&] { return calls.Size() >= 40; }));
    EXPECT_TRUE(thread.IsRunning());
    ASSERT_TRUE(thread.stopThread(5000));
    EXPECT_FALSE(thread.IsRunning());
    const std::vector<std::string> log = calls.Entries();
    const std::vector<std::string> pass = {"a:pass", "a:period", "b:pass", "b:period"};
    // A remainder here would mean that stopping had cut a pass short between two managers or two
    // calls.
    ASSERT_EQ(log.size() % 4, 0u);
    for (std::size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i], pass[i % 4]) << i;
}

TEST(PerformanceManagersThread, ALongIntervalGivesOnlyTheFirstManagerThePeriodicCall)
{
    CallLog calls;
    RecordingManager a('a', calls);
    RecordingManager b('b', calls);
    PerformanceManagersThread thread;
    // A minute is far longer than the test runs, so the moved deadline is not reached again.
    thread.SetIntervalMs(60000);
    thread.AddManager(&a);
    thread.AddManager(&b);
    thread.startThread();
    ASSERT_TRUE(WaitFor([&] { return calls.Size() >= 20; }));
    ASSERT_TRUE(thread.stopThread(5000));
    const std::vector<std::string> log = calls.Entries();
    // The first pass finds the deadline (0) passed at manager a and moves it a minute on.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "a:pass");
    EXPECT_EQ(log[1], "a:period");
    EXPECT_EQ(log[2], "b:pass");
    // Starts at the third entry, after the one periodic call; a second one from either manager
    // would lack the text "pass".
    for (std::size_t i = 2; i < log.size(); ++i)
        EXPECT_NE(log[i].find("pass"), std::string::npos) << log[i];
}

TEST(PerformanceManagersThread, HoldingTheMutexSkipsPassesWithoutBlockingTheLoop)
{
    CallLog calls;
    RecordingManager a('a', calls);
    PerformanceManagersThread thread;
    thread.AddManager(&a);
    std::size_t seen = 0;
    {
        // Taken before the thread starts, so no pass can slip in ahead of the lock.
        const std::lock_guard<std::mutex> held(thread.GetManagersMutex());
        thread.startThread();
        ASSERT_TRUE(WaitFor([&] { return thread.IsRunning(); }));
        // Gives the running loop time for several attempts; the count is then read while the mutex
        // is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        seen = calls.Size();
    }
    EXPECT_EQ(seen, 0u);
    EXPECT_TRUE(WaitFor([&] { return calls.Size() > 0; }));
    thread.RemoveManager(&a);
    ASSERT_TRUE(thread.stopThread(5000));
}

TEST(PerformanceManagersThread, DestroyingARunningThreadStopsItFirst)
{
    CallLog calls;
    RecordingManager a('a', calls);
    {
        // The inner scope ends the thread while the manager and the log are still alive.
        PerformanceManagersThread thread;
        thread.AddManager(&a);
        thread.startThread();
        ASSERT_TRUE(WaitFor([&] { return calls.Size() >= 4; }));
    }
    // The loop ended inside the destructor: no call comes after it.
    const std::size_t after = calls.Size();
    // A loop that had outlived the destructor would add entries during this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(calls.Size(), after);
}
