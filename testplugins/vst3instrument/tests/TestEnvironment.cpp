#include "TestEnvironment.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace InstrumentTest
{
namespace
{
// The test program's own folder for the report and the scripts, removed at exit (a module still
// loaded then keeps writing into its open file, which is harmless once the name is gone).
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/veltrix-instrument-XXXXXX";
        const char* made = mkdtemp(pattern);
        mOwned = made != nullptr;
        mPath = mOwned ? made : "/tmp";
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (mOwned)
            std::filesystem::remove_all(mPath, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
    bool mOwned = false;
};

const std::string& folder()
{
    static const TemporaryFolder folder;
    return folder.path();
}

// Before main: the module reads the report switch once, at its first line.
[[maybe_unused]] const bool kReportNamed = [] {
    setenv(Veltrix::TestInstrument::kReportEnvironmentVariable, ReportPath().c_str(), 1);
    return true;
}();
} // namespace

const std::string& ReportPath()
{
    static const std::string path = folder() + "/report.txt";
    return path;
}

void ClearReport() { std::ofstream(ReportPath(), std::ios::trunc); }

void UseScript(const std::string& content)
{
    const std::string path = folder() + "/script.txt";
    std::ofstream(path, std::ios::trunc) << content;
    setenv(Veltrix::TestInstrument::kScriptEnvironmentVariable, path.c_str(), 1);
}

void NoScript() { unsetenv(Veltrix::TestInstrument::kScriptEnvironmentVariable); }

long long NewestInstance(const std::string& className)
{
    long long newest = -1;
    for (const auto& record : Veltrix::TestInstrument::ReadReportFile(ReportPath()))
        if (record.tag == "create" && record.raw("class") == className)
            newest = record.inst();
    return newest;
}

} // namespace InstrumentTest
