/*
 * Checks that racing threads get one singleton object and that exception text carries message,
 * location and line. Constructor and destructor counters, shared through globals, show how many
 * objects were built and deleted. The singleton test runs as one sequence: clear, race, release
 * twice, build again.
 */
#include "basictools/Exception.h"
#include "basictools/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace
{

std::atomic<int> g_constructed{0};
std::atomic<int> g_destroyed{0};

// Slow to build, so that racing first uses overlap inside the constructor.
class SlowSingleton : public CSingleton<SlowSingleton>
{
public:
    SlowSingleton()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The pre-increment gives the first object serial 1 and the next one 2, so a serial
        // identifies an object even if its address is reused.
        serial = ++g_constructed;
    }
    ~SlowSingleton() override { ++g_destroyed; }
    int serial = 0;
};

TEST(CoreSingleton, RacingFirstUseBuildsOneObjectAndReleaseBuildsAFreshOne)
{
    // Release comes before the counter resets, because deleting a leftover instance would itself
    // raise g_destroyed.
    SlowSingleton::ReleaseInstance();
    g_constructed = 0;
    g_destroyed = 0;
    constexpr int kThreads = 8;
    std::vector<SlowSingleton*> seen(kThreads, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            // Each thread writes its own element of a vector that is never resized meanwhile, so
            // no lock is needed.
            seen[i] = SlowSingleton::GetInstance();
        });
    go = true;
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(g_constructed.load(), 1);
    EXPECT_EQ(std::set<SlowSingleton*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0]->serial, 1);

    SlowSingleton::ReleaseInstance();
    EXPECT_EQ(g_destroyed.load(), 1);
    SlowSingleton::ReleaseInstance(); // nothing left: no second delete
    EXPECT_EQ(g_destroyed.load(), 1);

    SlowSingleton* fresh = SlowSingleton::GetInstance();
    EXPECT_EQ(fresh->serial, 2);
    EXPECT_EQ(SlowSingleton::GetInstance(), fresh);
    SlowSingleton::ReleaseInstance();
    EXPECT_EQ(g_destroyed.load(), 2);
}

TEST(CoreException, TextIsMessageThenLocationAndLine)
{
    const Veltrix::CException error("bad", "x.cpp", 7);
    EXPECT_STREQ(error.what(), "bad(x.cpp:7)");

    const Veltrix::CException qualified("Cannot parse", "Veltrix::Reader::Load", -3);
    EXPECT_STREQ(qualified.what(), "Cannot parse(Veltrix::Reader::Load:-3)");

    const Veltrix::CException copy = error;
    EXPECT_STREQ(copy.what(), "bad(x.cpp:7)");
}

TEST(CoreException, ThrowMacroCarriesThisFileAndLine)
{
    int line = 0;
    try
    {
        // Records the line of the throw just below; the two statements must stay on adjacent
        // lines.
        line = __LINE__ + 1;
        VELTRIX_THROW(std::string("boom"));
    }
    catch (const std::exception& error)
    {
        EXPECT_EQ(std::string(error.what()), "boom(" + std::string(__FILE__) + ":" + std::to_string(line) + ")");
        return;
    }
    FAIL() << "nothing thrown";
}

} // namespace
