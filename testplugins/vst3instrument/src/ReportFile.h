#pragma once
// Writes the report file (format in TestReport.h) for every object of the module.
//
// The file named by VELTRIX_TEST_INSTRUMENT_REPORT is opened once, in append mode, at the first
// line; each line is written and flushed whole under a mutex, so lines from several objects and
// threads never interleave. Never called on the audio thread (the processor's records go through
// its RealtimeReport queue first).

#include <cstdint>
#include <string>

namespace Veltrix
{
namespace TestInstrument
{

// Builds one "<tag> key=value ..." line.
class ReportLine
{
public:
    ReportLine(const char* tag, std::int64_t inst);

    ReportLine& add(const char* key, long long value);
    ReportLine& add(const char* key, long value) { return add(key, static_cast<long long>(value)); }
    ReportLine& add(const char* key, int value) { return add(key, static_cast<long long>(value)); }
    ReportLine& add(const char* key, unsigned value) { return add(key, static_cast<long long>(value)); }
    ReportLine& real(const char* key, double value);
    ReportLine& text(const char* key, const std::string& value);
    ReportLine& result(bool ok) { return word("result", ok ? "ok" : "false"); }
    ReportLine& word(const char* key, const char* value);

    const std::string& str() const { return mLine; }

private:
    std::string mLine;
};

class ReportFile
{
public:
    // Whether the environment names a report file (read once).
    static bool enabled();

    static void write(const ReportLine& line);
    static void write(const std::string& line);
};

// A new object number (from 1, process-wide).
std::int64_t NextInstanceNumber();

} // namespace TestInstrument
} // namespace Veltrix
