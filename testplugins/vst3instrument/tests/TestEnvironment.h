#pragma once
// Shared set-up of the instrument's tests: the report file (one per test process, named before
// the module writes its first line) and the script file.

#include <string>

namespace InstrumentTest
{

// The report file of this process (truncate it with ClearReport between scenarios).
const std::string& ReportPath();
void ClearReport();

// Writes the script and points the instrument at it (read when a controller is initialized).
void UseScript(const std::string& content);
void NoScript();

// The instance number of the newest object of this class in the report ("processor",
// "controller", "single"), -1 when none.
long long NewestInstance(const std::string& className);

} // namespace InstrumentTest
