#include "testsupport/MissingPrerequisite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace Veltrix::TestSupport {

namespace {

std::mutex& Mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Full names of the tests that skipped: "Suite.Test", "Suite" for a whole suite's set-up, "" for
// the global environment's.
std::set<std::string>& Skipped()
{
    static std::set<std::string> skipped;
    return skipped;
}

std::string SkipMessage(const testing::TestResult& result)
{
    for (int i = 0; i < result.total_part_count(); ++i)
        if (result.GetTestPartResult(i).skipped())
            return result.GetTestPartResult(i).message();
    return {};
}

// At the end of the run (the environments are torn down, every result is in): lists what was
// skipped for a missing prerequisite and, when nothing failed, ends the program with
// kMissingExitCode. std::exit runs the destructors of static objects as a return from main would.
class MissingPrerequisiteListener : public testing::EmptyTestEventListener
{
public:
    void OnTestProgramEnd(const testing::UnitTest& unit) override
    {
        std::set<std::string> names;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            names = Skipped();
        }
        if (names.empty() || FailOnSkip())
            return;
        std::fprintf(stderr, "\nSkipped because something they need is missing here (VELTRIX_FAIL_ON_SKIP=1 fails them):\n");
        for (int s = 0; s < unit.total_test_suite_count(); ++s)
        {
            const testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t)
            {
                const testing::TestInfo& info = *suite.GetTestInfo(t);
                const std::string name = std::string(suite.name()) + "." + info.name();
                // "" is the global environment's set-up: every test skipped with it.
                if (info.result()->Skipped()
                    && (names.count(name) != 0 || names.count(suite.name()) != 0 || names.count("") != 0))
                    std::fprintf(stderr, "  %s: %s\n", name.c_str(), SkipMessage(*info.result()).c_str());
            }
        }
        std::fflush(nullptr);
        if (!unit.Failed())
            std::exit(kMissingExitCode);
    }
};

// Appended before main: gtest owns the listener from here.
const bool kRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new MissingPrerequisiteListener);
    return true;
}();

} // namespace

bool FailOnSkip()
{
    const char* value = std::getenv("VELTRIX_FAIL_ON_SKIP");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

testing::TestPartResult::Type NoteMissingPrerequisite()
{
    (void)kRegistered;
    if (FailOnSkip())
        return testing::TestPartResult::kFatalFailure;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    std::string name;
    if (const testing::TestInfo* info = unit.current_test_info())
        name = std::string(info->test_suite_name()) + "." + info->name();
    else if (const testing::TestSuite* suite = unit.current_test_suite())
        name = suite->name();
    std::lock_guard<std::mutex> lock(Mutex());
    Skipped().insert(name);
    return testing::TestPartResult::kSkip;
}

} // namespace Veltrix::TestSupport
