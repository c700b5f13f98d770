#pragma once
// The UI benchmarks load resources before timing, and the loads log their info lines; this starts
// the logger with release logging off so the report is only the table and the ratios. Header
// only: each benchmark is one source.

#include "basictools/Log.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace benchsupport {

// Writes a configuration into `dir` (which must exist) and starts the logger from it; the
// logger's own notes on the configuration are kept off standard output. The caller releases the
// logger (CLog::ReleaseInstance) at the end.
inline void InitQuietLog (const std::filesystem::path& dir)
{
    const std::string conf = (dir / "log.conf").string();
    std::ofstream (conf) << "LogInRelease 0\n";
    std::ostringstream quiet;
    std::streambuf* console = std::cout.rdbuf (quiet.rdbuf());
    CLog::GetInstance()->Init (conf);
    std::cout.rdbuf (console);
}

} // namespace benchsupport
