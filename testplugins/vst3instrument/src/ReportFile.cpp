/*
 * Builds report lines in a string and appends them to one process-wide file. ReportLine's methods
 * return the line itself so calls can be chained, and ReportFile::write opens the file on demand
 * through the shared OpenFile. Without a configured path, or after a failed open, lines are
 * dropped silently.
 */
#include "ReportFile.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
struct OpenFile
{
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool tried = false;

    ~OpenFile()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

OpenFile& openFile()
{
    static OpenFile instance;
    return instance;
}
} // namespace

ReportLine::ReportLine(const char* tag, std::int64_t inst) : mLine(tag) { add("inst", inst); }

ReportLine& ReportLine::add(const char* key, long long value)
{
    mLine += ' ';
    mLine += key;
    mLine += '=';
    mLine += std::to_string(value);
    return *this;
}

ReportLine& ReportLine::real(const char* key, double value)
{
    char buffer[40];
    // Seventeen significant digits let a reader recover the exact double. The longest results,
    // such as -1.7976931348623157e+308, fit the buffer easily.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return word(key, buffer);
}

ReportLine& ReportLine::text(const char* key, const std::string& value)
{
    return word(key, EncodeReportText(value).c_str());
}

ReportLine& ReportLine::word(const char* key, const char* value)
{
    mLine += ' ';
    mLine += key;
    mLine += '=';
    mLine += value;
    return *this;
}

bool ReportFile::enabled()
{
    // Evaluated once, so later changes to the environment have no effect. An empty variable counts
    // as unset.
    static const bool isEnabled = [] {
        const char* path = std::getenv(kReportEnvironmentVariable);
        return path != nullptr && path[0] != '\0';
    }();
    return isEnabled;
}

void ReportFile::write(const ReportLine& line) { write(line.str()); }

void ReportFile::write(const std::string& line)
{
    if (!enabled())
        return;
    OpenFile& out = openFile();
    std::lock_guard<std::mutex> lock(out.mutex);
    if (!out.tried)
    {
        // Set before the result is known, so a failed open is not retried for each line.
        out.tried = true;
        out.file = std::fopen(std::getenv(kReportEnvironmentVariable), "a");
    }
    if (out.file == nullptr)
        return;
    std::fputs(line.c_str(), out.file);
    std::fputc('\n', out.file);
    std::fflush(out.file);
}

std::int64_t NextInstanceNumber()
{
    static std::atomic<std::int64_t> next{1};
    return next.fetch_add(1);
}

} // namespace TestInstrument
} // namespace Veltrix
