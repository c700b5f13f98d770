#include "basictools/Log.h"

#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"
#include "basictools/platform/FileChecks.h"
#include "basictools/platform/Platform.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <stdexcept>

namespace
{

#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE
// The bridge writes its log file itself: the AAX host's standard output is not the bridge's.
constexpr bool kRedirectStdout = false;
#else
// While the standalone program's log file is open, its standard output writes into the file.
constexpr bool kRedirectStdout = true;
#endif

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>; // 100 ns

std::int64_t NowTicks()
{
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

const char* LevelName(int level)
{
    return level >= 0 && level < kLogLevelCount ? kLogLevelNames[level] : "?";
}

// Whether a configuration file opens for reading. A folder opens as a stream here (and then reads
// nothing), which would replace the configuration in force by the defaults: it does not count.
// A FIFO must not block the open either: only a regular file counts.
bool ConfigurationOpens(const std::string& path)
{
    return Veltrix::Platform::IsReadableFile(path.c_str());
}

// The process-wide use count of logging and its mutex (any thread).
std::mutex g_useCountMutex;
int g_useCount = 0;

// One more user of the log: the first one configures it with `configure`.
template <class Configure>
void AddLogUser(Configure&& configure)
{
    std::lock_guard<std::mutex> lock(g_useCountMutex);
    if (g_useCount == 0)
        configure();
    ++g_useCount;
}

// One user fewer: the last one releases the log. An unbalanced release leaves the count at 0, so
// that the next user configures again.
void RemoveLogUser()
{
    std::lock_guard<std::mutex> lock(g_useCountMutex);
    if (g_useCount <= 1)
    {
        g_useCount = 0;
        CLog::ReleaseInstance();
    }
    else
    {
        --g_useCount;
    }
}

} // namespace

CLog::CLog()
    : m_startTime(NowTicks())
{
    std::cout.clear();
}

CLog::~CLog()
{
    std::unique_lock<std::shared_mutex> lock(m_configMutex);
    if (m_consoleFlag != 0)
        Veltrix::Platform::ReleaseConsole();
    CloseOutputFile();
}

void CLog::Init(const std::string& confPath)
{
    std::lock_guard<std::mutex> lock(m_initMutex);
    InitLog(confPath, std::string());
}

void CLog::InitLog(const std::string& confPath, const std::string& outputOverride)
{
    // Held alone for the whole configuration: no line is written meanwhile.
    std::unique_lock<std::shared_mutex> lock(m_configMutex);
    if (!confPath.empty())
    {
        std::cout << std::left;
        if (ConfigurationOpens(confPath))
        {
            // The new configuration holds no open file yet: the one held is kept only when the
            // new configuration names it again (see OpenOutputFileLocked).
            m_config = ParseLogConf(confPath);
            if (m_config.LogInRelease && m_consoleFlag == 0)
            {
                Veltrix::Platform::DebuggerOutput("InitLog");
                m_consoleFlag = (Veltrix::Platform::AttachParentConsole() || Veltrix::Platform::AllocateConsole()) ? 1 : 0;
                Veltrix::Platform::EnableConsoleEscapes();
                if (m_consoleFlag != 0)
                    Veltrix::Platform::ReopenStandardStreamsOnConsole();
            }
        }
        else
        {
            std::cout << "Conf file " << confPath << " not found." << std::endl;
        }
    }
    else
    {
        std::cout << "#### Log conf file empty." << std::endl;
    }

    if (!outputOverride.empty())
        m_config.OutputFile = outputOverride;

    std::string name = m_config.OutputFile;
    OpenOutputFileLocked(name, m_config.ExtendedFilename, m_config.LogRotate);
    if (!m_config.fileOutput && m_file.is_open())
        CloseOutputFile();
    UpdateActive();
}

void CLog::OpenOutputFile(std::string& name, bool extended, int rotate)
{
    std::unique_lock<std::shared_mutex> lock(m_configMutex);
    OpenOutputFileLocked(name, extended, rotate);
    UpdateActive();
}

void CLog::OpenOutputFileLocked(std::string& name, bool extended, int rotate)
{
    if (name.empty())
        return;

    if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos)
    {
        std::string desktop;
        Veltrix::GetKnownFolderPath(Veltrix::KnownFolder::Desktop, desktop);
        name = desktop + "/" + name;
    }

    if (rotate > 0)
    {
        const std::size_t insertAt = LogNameInsertionPoint(name);
        std::string counterName = name;
        counterName.insert(insertAt, "_N");
        std::string counterText;
        // The counter file is read and written only as a regular file: a FIFO would block.
        if (Veltrix::Platform::IsReadableFile(counterName.c_str()))
            if (std::ifstream counterIn(counterName); counterIn.is_open())
                std::getline(counterIn, counterText, '\0');
        const int counter = NextLogRotation(counterText, rotate);
        if (Veltrix::Platform::IsWritableFileTarget(counterName.c_str()))
            if (std::ofstream counterOut(counterName, std::ios::trunc); counterOut.is_open())
                counterOut << counter;
        name.insert(insertAt, "_" + std::to_string(counter));
    }
    else if (extended)
    {
        name += "_" + LogFileStamp(static_cast<std::time_t>(m_startTime / 10000000));
    }

    // A file the logger already writes is never reopened: reopening would truncate it.
    if (m_file.is_open() && name == m_fileName)
    {
        m_config.fileOutput = true;
        return;
    }

    // Never opened when something else than a regular file or a device (/dev/null) is there: a
    // FIFO would block the open.
    std::ofstream file;
    if (Veltrix::Platform::IsWritableFileTarget(name.c_str(), Veltrix::Platform::FileTypes::RegularOrCharacterDevice))
        file.open(name, std::ios::out | std::ios::trunc);
    if (!file.is_open())
        return;

    CloseOutputFile();
    m_file = std::move(file);
    m_fileName = name;
    m_config.fileOutput = true;
    std::cout << "#### Redirect stdout to file " << name << std::endl;
    if (kRedirectStdout)
    {
        m_savedCoutBuffer = std::cout.rdbuf(m_file.rdbuf());
        std::cout << "#### Stdout redirected to file " << name << std::endl;
    }
    else
    {
        m_file << "#### Stdout redirected to file " << name << std::endl;
    }
}

void CLog::CloseOutputFile()
{
    // std::cout gets its own buffer back before the file's buffer goes. When someone else has
    // swapped the buffer since, theirs stays: only the file's buffer must not outlive the file.
    if (m_savedCoutBuffer != nullptr)
    {
        if (std::cout.rdbuf() == m_file.rdbuf())
        {
            std::cout.flush();
            std::cout.rdbuf(m_savedCoutBuffer);
        }
        m_savedCoutBuffer = nullptr;
    }
    if (m_file.is_open())
        m_file.close();
    m_fileName.clear();
    m_config.fileOutput = false;
}

void CLog::UpdateActive()
{
    m_active.store(m_config.LogInRelease || m_config.fileOutput, std::memory_order_release);
}

bool CLog::IsEnabled(std::string_view category, int level)
{
    // Unconfigured, or writing nowhere: no lookup at all.
    if (!m_active.load(std::memory_order_acquire))
        return false;
    {
        std::shared_lock<std::shared_mutex> lock(m_configMutex);
        if (!m_config.LogInRelease && !m_config.fileOutput)
            return false;
        const auto found = m_config.categories.find(category);
        if (found != m_config.categories.end())
            return level >= found->second;
    }
    std::unique_lock<std::shared_mutex> lock(m_configMutex);
    const auto entry = m_config.categories.try_emplace(std::string(category), int(kLogWarning)).first;
    return level >= entry->second;
}

std::string CLog::FormatLine(std::string_view category, int level, const std::ostringstream& message) const
{
    const std::int32_t milliseconds = static_cast<std::int32_t>((NowTicks() - m_startTime) / 10000);
    std::ostringstream line;
    line << std::left << "| " << std::setw(9) << milliseconds << " | T" << std::setw(5)
         << Veltrix::Platform::CurrentThreadId() << " | " << std::setw(m_categoryWidth) << category << " | "
         << std::setw(7) << LevelName(level) << " | " << message.str() << '\n';
    return line.str();
}

void CLog::Write(std::string_view category, int level, const std::ostringstream& message)
{
    const std::string line = FormatLine(category, level, message);
    std::shared_lock<std::shared_mutex> configLock(m_configMutex);
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (m_config.fileOutput)
    {
        std::ostream& out = kRedirectStdout ? std::cout : static_cast<std::ostream&>(m_file);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
    }
    else if (m_config.LogInRelease)
    {
        std::string text;
        if (m_config.LogOutputColors && level == kLogWarning)
            text = "\033[1;33m";
        else if (m_config.LogOutputColors && level == kLogError)
            text = "\033[1;31m";
        text += line;
        if (m_config.LogOutputColors)
            text += "\033[0m";
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        std::cout.flush();
    }
}

void CLog::Log(std::string_view category, int level, const char* text)
{
    if (!IsEnabled(category, level))
        return;
    std::ostringstream message;
    message << (text != nullptr ? text : "");
    Write(category, level, message);
}

void CLog::LogStringMessage(std::string_view category, int level, const std::string& message)
{
    if (!IsEnabled(category, level))
        return;
    std::ostringstream stream;
    stream << message;
    Write(category, level, stream);
}

void CLog::LogTextAndString(std::string_view category, int level, const char* text, const std::string& message)
{
    if (!IsEnabled(category, level))
        return;
    std::ostringstream stream;
    stream << (text != nullptr ? text : "") << message;
    Write(category, level, stream);
}

void CLog::LogError(std::string_view category, const std::string& message)
{
    LogStringMessage(category, kLogError, message);
}

void CLog::Check(bool condition, std::string_view expression, int line, const char* file, const char* category)
{
    if (condition)
        return;
    const std::string_view cat = category != nullptr ? category : "";
    if (IsEnabled(cat, kLogError))
    {
        std::ostringstream message;
        message << "Condition failed  => " << expression << '\n'
                << "in file : " << (file != nullptr ? file : "") << ":" << line << '\n';
        Write(cat, kLogError, message);
    }
}

void CLog::Assert(bool condition, std::string_view expression, int line, const char* file, const char* category)
{
    if (condition)
        return;
    const std::string_view cat = category != nullptr ? category : "";
    if (IsEnabled(cat, kLogError))
    {
        std::ostringstream message;
        message << "assert fail  => " << expression << '\n'
                << "at file : " << (file != nullptr ? file : "") << ":" << line << '\n';
        Write(cat, kLogError, message);
    }
    if (IsEnabled(cat, kLogExcept))
        throw std::logic_error(std::string(expression));
}

LogConfig CLog::GetConfig() const
{
    std::shared_lock<std::shared_mutex> lock(m_configMutex);
    return m_config;
}

std::string CLog::GetOutputFileName() const
{
    std::shared_lock<std::shared_mutex> lock(m_configMutex);
    return m_fileName;
}

#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE

void InitBridgeLogging(const std::string& logConfPath)
{
    AddLogUser([&] { CLog::GetInstance()->Init(logConfPath); });
}

void ReleaseBridgeLogging()
{
    RemoveLogUser();
}

#else

void StartLogging()
{
    AddLogUser([] {
        std::string path;
        if (Veltrix::Resources::GetInstance()->GetFilePath("log.conf", path))
            CLog::GetInstance()->Init(path);
    });
}

void StopLogging()
{
    RemoveLogUser();
}

#endif

const char* GetBaseFileName(const char* path, std::string_view separators)
{
    if (path == nullptr)
        return "";
    const char* base = path;
    for (const char* c = path; *c != '\0'; ++c)
        if (separators.find(*c) != std::string_view::npos)
            base = c + 1;
    return base;
}
