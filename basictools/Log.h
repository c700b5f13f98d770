#pragma once

#include "basictools/LogConfig.h"
#include "basictools/LogFileBuffer.h"
#include "basictools/Singleton.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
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

// What one logging statement remembers of its category: the minimum level, and the configuration
// it was read from (a statement's category is the same text every time). Any thread reads and
// writes it; a stale value only costs one lookup.
struct CLogSite
{
    // Configuration generation in the high 32 bits, the category's minimum level in the low ones;
    // 0 until the first lookup.
    std::atomic<std::uint64_t> state{0};
};

// The stream a statement builds its message in: its thread's own, reused, because building a
// stream costs more than the formatting; a fresh one while the thread's is in use (a message whose
// parts log). Lives on one thread, within one statement.
class CLogMessage
{
public:
    CLogMessage();
    ~CLogMessage();
    CLogMessage(const CLogMessage&) = delete;
    CLogMessage& operator=(const CLogMessage&) = delete;

    std::ostringstream& Stream() { return *m_stream; }

private:
    std::ostringstream* m_stream;
    std::optional<std::ostringstream> m_own; // only while the thread's stream is in use
};

// The logger: filters messages by category and level, formats each as one line and writes it to
// the log file or the console. Configured from a log.conf file.
//
// Threads: Init/InitLog run on the thread that starts logging; IsEnabled, FormatLine and Write
// run on any thread (message, audio, MIDI, worker, host threads). The configuration and the
// category map are guarded by m_configMutex (readers share it; a category met for the first time
// and a new configuration take it alone). Every change of what a category lets through makes a
// new configuration generation, so that statements holding a CLogSite test their level with a load
// and a compare. The output (m_output, m_file) is guarded by m_writeMutex, under which each line
// is written whole, with one write to the file.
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
    // IsEnabled for a statement whose category is a string literal, remembered in its site.
    template <std::size_t N>
    bool IsEnabledAt(CLogSite& site, const char (&category)[N], int level)
    {
        const std::uint64_t cached = site.state.load(std::memory_order_relaxed);
        if ((cached >> 32) == s_generation.load(std::memory_order_acquire))
            return level >= static_cast<std::int32_t>(static_cast<std::uint32_t>(cached));
        return IsEnabledRemembered(site, std::string_view(category), level);
    }
    // Any other category (a variable's text may change between calls): the full lookup.
    bool IsEnabledAt(CLogSite&, std::string_view category, int level) { return IsEnabled(category, level); }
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
    // Where lines go, copied from m_config whenever it changes.
    struct Output
    {
        bool toFile = false;
        bool toConsole = false;
        bool colours = false;
    };

    // Minimum level of a category (added at "warning" when met for the first time); INT32_MAX when
    // nothing is written at all. Takes m_configMutex.
    std::int32_t LookUpMinimumLevel(std::string_view category);
    bool IsEnabledRemembered(CLogSite& site, std::string_view category, int level);
    void OpenOutputFileLocked(std::string& name, bool extended, int rotate);
    void CloseOutputFile();
    void UpdateActive();
    // Appends the line's prefix (elapsed ms, thread, category, level) to out.
    void AppendPrefix(std::string& out, std::string_view category, int level) const;

    int m_consoleFlag = 0;                      // InitLog's thread
    const std::uint8_t m_categoryWidth = 11;
    LogConfig m_config;                         // guarded by m_configMutex
    const std::int64_t m_startTime;             // 100 ns ticks since 1970, set on construction
    std::mutex m_initMutex;                     // held around InitLog

    // Bumped under m_configMutex held alone, after the change, by every change of the
    // configuration and by each logger's construction and destruction (the next logger has a
    // configuration of its own). Shared by all loggers of a module.
    static inline std::atomic<std::uint64_t> s_generation{1};

    mutable std::shared_mutex m_configMutex;    // m_config, m_fileName; taken before m_writeMutex
    std::mutex m_writeMutex;                    // m_output, m_file: one whole line at a time
    std::atomic<bool> m_active{false};          // LogInRelease or a log file open; InitLog's thread writes
    Output m_output;                            // written by InitLog's thread under both mutexes
    CLogFileBuffer m_file;                      // the open log file (InitLog's thread opens/closes)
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
        static CLogSite vlogSite_;                                                                  \
        CLog* vlogLogger_ = CLog::GetInstance();                                                    \
        if (vlogLogger_->IsEnabledAt(vlogSite_, (category), (level)))                               \
        {                                                                                           \
            CLogMessage vlogMessage_;                                                               \
            vlogMessage_.Stream() << msg;                                                           \
            vlogLogger_->Write((category), (level), vlogMessage_.Stream());                         \
        }                                                                                           \
    } while (0)

#define VLOG_SITE(category, level, msg)                                                             \
    VLOG(category, level, VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " [" << __func__ << "] " << msg)

#define VLOG_IN(category) VLOG(category, kLogDebug, "In : " << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " [" << __func__ << "] ")
#define VLOG_OUT(category) VLOG(category, kLogDebug, "Out : " << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " [" << __func__ << "] ")

#define VCHECK(cond, category) CLog::GetInstance()->Check(static_cast<bool>(cond), #cond, __LINE__, VELTRIX_LOG_BASEFILE, (category))
#define VASSERT(cond, category) CLog::GetInstance()->Assert(static_cast<bool>(cond), #cond, __LINE__, VELTRIX_LOG_BASEFILE, (category))
