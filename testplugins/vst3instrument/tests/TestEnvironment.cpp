#include "TestEnvironment.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace InstrumentTest
{
namespace
{
std::string makeFolder()
{
    char pattern[] = "/tmp/veltrix-instrument-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return folder != nullptr ? folder : "/tmp";
}

const std::string& folder()
{
    static const std::string path = makeFolder();
    return path;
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
