#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>

// Level names in level order: the names used in log.conf and in log lines.
inline constexpr const char* kLogLevelNames[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
inline constexpr int kLogLevelCount = 7;

// The logger's configuration record, as read from a log.conf file.
struct LogConfig
{
    std::map<std::string, int, std::less<>> categories; // category -> minimum level
    std::string OutputFile;                               // log file name; empty: no file
    int LogRotate = 0;                                    // number of rotating log files
    bool ExtendedFilename = true;                         // append a date-time stamp to the name
    bool LogInRelease = false;                            // log to the console
    bool LogOutputColors = true;                          // colour warning and error console lines
    bool fileOutput = false;                              // true once a log file is open
};

// Parses a log.conf file. Reports malformed lines, unknown level names and the recognised keys on
// standard output and never stops for them; a file that does not open gives the defaults.
LogConfig ParseLogConf(const std::string& path);

// The log file's date-time stamp for a time: year_Mon_dd_hh-mm-ss in local time, the day padded
// with "_" to two places (2026_Dec__5_06-04-37).
std::string LogFileStamp(std::time_t seconds);

// Where a rotation counter goes in a log file name: at its last "." when no separator follows it,
// otherwise at the end.
std::size_t LogNameInsertionPoint(const std::string& name);

// The next rotation counter after the text read from the counter file: (n + 1) modulo rotate;
// 0 when the text holds no number, a negative one, or rotate is not positive.
int NextLogRotation(const std::string& counterText, int rotate);
