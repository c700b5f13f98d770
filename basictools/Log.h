#pragma once

#include "basictools/LogConfig.h"
#include "basictools/Singleton.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <string>
#include <string_view>

enum CLogLevel : int
{
    kLogDebug = 0,
    kLogInfo,
    kLogNotice,
    kLogWarning,
    kLogError,
    kLogExcept,
    kLogAssert
};

// The logger: filters messages by category and level, formats each as one line and writes it to
// the log file or the console. Configured from a log.conf file.
//
// Threads: Init/InitLog run on the thread that starts logging; IsEnabled, FormatLine and Write
// run on any thread (message, audio, MIDI, worker, host threads). The configuration and the
// category map are guarded by m_configMutex (readers share it; a category met for the first time
// and a new configuration take it alone); each line is written whole under m_writeMutex.
class CLog : public CSingleton<CLog>
{
public:
    CLog();
    ~CLog() override;

    // Holds the logger's mutex for the whole of InitLog(confPath, "").
    void Init(const std::string& confPath);
    // Reads the configuration (when confPath opens) and opens the configured output.
    void InitLog(const std::string& confPath, const std::string& outputOverride);
    // Opens the log file; name becomes the name actually used.
    void OpenOutputFile(std::string& name, bool extended, int rotate);

    bool IsEnabled(std::string_view category, int level);
    std::string FormatLine(std::string_view category, int level, const std::ostringstream& message) const;
    void Write(std::string_view category, int level, const std::ostringstream& message);

    void Log(std::string_view category, int level, const char* text);
    void LogStringMessage(std::string_view category, int level, const std::string& message);
    void LogTextAndString(std::string_view category, int level, const char* text, const std::string& message);
    void LogError(std::string_view category, const std::string& message);

    // Logs "Condition failed  => <expression>" when the condition is false.
    void Check(bool condition, std::string_view expression, int line, const char* file, const char* category);
    // Logs "assert fail  => <expression>" when the condition is false, and throws
    // std::logic_error(expression) when the category's minimum level is "except" or lower.
    void Assert(bool condition, std::string_view expression, int line, const char* file, const char* category);

    // Observers (tests, diagnostics).
    LogConfig GetConfig() const;
    std::string GetOutputFileName() const;
    std::int64_t GetStartTime() const { return m_startTime; }

private:
    void OpenOutputFileLocked(std::string& name, bool extended, int rotate);
    void CloseOutputFile();
    void UpdateActive();

    int m_consoleFlag = 0;                      // InitLog's thread
    const std::uint8_t m_categoryWidth = 11;
    LogConfig m_config;                         // guarded by m_configMutex
    const std::int64_t m_startTime;             // 100 ns ticks since 1970, set on construction
    std::mutex m_initMutex;                     // held around InitLog

    mutable std::shared_mutex m_configMutex;    // m_config, m_file, m_fileName
    std::mutex m_writeMutex;                    // one whole line at a time
    std::atomic<bool> m_active{false};          // LogInRelease or a log file open; InitLog's thread writes
    std::ofstream m_file;                       // the open log file (InitLog's thread opens/closes)
    std::string m_fileName;                     // its name, empty when none
    std::streambuf* m_savedCoutBuffer = nullptr; // std::cout's own buffer while it writes into m_file
};

#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE
// Use-counted logging of the bridge: the first call configures the logger from logConfPath, later
// calls only count; the last ReleaseBridgeLogging releases the logger. Any thread.
void InitBridgeLogging(const std::string& logConfPath);
void ReleaseBridgeLogging();
#else
// Use-counted logging of the standalone program: the first start finds "log.conf" through the
// resource folders and configures the logger; the last stop releases it.
void StartLogging();
void StopLogging();
#endif

// The part of path after the last of the separator characters (the whole text when none).
const char* GetBaseFileName(const char* path, std::string_view separators);

#define VELTRIX_LOG_BASEFILE ::GetBaseFileName(__FILE__, "/\\")

// Call-site statements: each asks IsEnabled first and builds its message only then.
#define VLOG(category, level, msg)                                                                  \
    do                                                                                              \
    {                                                                                               \
        CLog* vlogLogger_ = CLog::GetInstance();                                                    \
        if (vlogLogger_->IsEnabled((category), (level)))                                            \
        {                                                                                           \
            std::ostringstream vlogStream_;                                                         \
            vlogStream_ << msg;                                                                     \
            vlogLogger_->Write((category), (level), vlogStream_);                                   \
        }                                                                                           \
    } while (0)

#define VLOG_SITE(category, level, msg)                                                             \
    VLOG(category, level, VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " [" << __func__ << "] " << msg)

#define VLOG_IN(category) VLOG(category, kLogDebug, "In : " << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " [" << __func__ << "] ")
#define VLOG_OUT(category) VLOG(category, kLogDebug, "Out : " << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " [" << __func__ << "] ")

#define VCHECK(cond, category) CLog::GetInstance()->Check(static_cast<bool>(cond), #cond, __LINE__, VELTRIX_LOG_BASEFILE, (category))
#define VASSERT(cond, category) CLog::GetInstance()->Assert(static_cast<bool>(cond), #cond, __LINE__, VELTRIX_LOG_BASEFILE, (category))
