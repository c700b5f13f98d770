#include "basictools/Log.h"

#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"
#include "basictools/platform/FileChecks.h"
#include "basictools/platform/Platform.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// The calling thread's id, asked of the system once per thread.
long ThisThreadId()
{
    thread_local long id = 0;
    if (id == 0)
        id = Veltrix::Platform::CurrentThreadId();
    return id;
}

// Appends text, then spaces up to width characters (longer text is kept whole).
void AppendPadded(std::string& out, std::string_view text, std::size_t width)
{
    out.append(text.data(), text.size());
    if (text.size() < width)
        out.append(width - text.size(), ' ');
}

// Appends a decimal number left-aligned in width characters.
void AppendPadded(std::string& out, long long value, std::size_t width)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* begin = end;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do
    {
        *--begin = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--begin = '-';
    AppendPadded(out, std::string_view(begin, static_cast<std::size_t>(end - begin)), width);
}

// Whether a configuration file opens for reading. A folder opens as a stream here (and then reads
// nothing), which would replace the configuration in force by the defaults: it does not count.
// A FIFO must not block the open either: only a regular file counts.
bool ConfigurationOpens(const std::string& path)
{
    return Veltrix::Platform::IsReadableFile(path.c_str());
}

// A thread's message stream and line buffer, reused from statement to statement.
struct ThreadBuffers
{
    std::ostringstream stream;
    bool streamInUse = false;
    std::string line;
};

ThreadBuffers& GetThreadBuffers()
{
    thread_local ThreadBuffers buffers;
    return buffers;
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
    s_generation.fetch_add(1, std::memory_order_acq_rel);
}

CLog::~CLog()
{
    std::unique_lock<std::shared_mutex> lock(m_configMutex);
    if (m_consoleFlag != 0)
        Veltrix::Platform::ReleaseConsole();
    {
        std::lock_guard<std::mutex> writeLock(m_writeMutex);
        CloseOutputFile();
        m_output = Output{};
    }
    s_generation.fetch_add(1, std::memory_order_acq_rel);
}

CLogMessage::CLogMessage()
{
    ThreadBuffers& buffers = GetThreadBuffers();
    if (buffers.streamInUse)
    {
        m_own.emplace();
        m_stream = &*m_own;
        return;
    }
    buffers.streamInUse = true;
    m_stream = &buffers.stream;
    // As a new stream: empty, no error, default format (a message may have changed it).
    m_stream->str(std::string());
    m_stream->clear();
    m_stream->flags(std::ios_base::dec | std::ios_base::skipws);
    m_stream->precision(6);
    m_stream->width(0);
    m_stream->fill(' ');
}

CLogMessage::~CLogMessage()
{
    if (!m_own)
        GetThreadBuffers().streamInUse = false;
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
    if (!m_config.fileOutput && m_file.IsOpen())
    {
        std::lock_guard<std::mutex> writeLock(m_writeMutex);
        CloseOutputFile();
    }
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
    if (m_file.IsOpen() && name == m_fileName)
    {
        m_config.fileOutput = true;
        return;
    }

    // Refused when something else than a regular file or a device (/dev/null) is there: a FIFO
    // would block the open.
    const int file = CLogFileBuffer::OpenForWriting(name);
    if (file < 0)
        return;

    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    CloseOutputFile();
    m_file.Adopt(file);
    m_fileName = name;
    m_config.fileOutput = true;
    std::cout << "#### Redirect stdout to file " << name << std::endl;
    if (kRedirectStdout)
    {
        m_savedCoutBuffer = std::cout.rdbuf(&m_file);
        std::cout << "#### Stdout redirected to file " << name << std::endl;
    }
    else
    {
        const std::string note = "#### Stdout redirected to file " + name + "\n";
        m_file.WriteWhole(note.data(), note.size());
    }
}

void CLog::CloseOutputFile()
{
    // std::cout gets its own buffer back before the file's buffer goes. When someone else has
    // swapped the buffer since, theirs stays: only the file's buffer must not outlive the file.
    if (m_savedCoutBuffer != nullptr)
    {
        if (std::cout.rdbuf() == &m_file)
        {
            std::cout.flush();
            std::cout.rdbuf(m_savedCoutBuffer);
        }
        m_savedCoutBuffer = nullptr;
    }
    m_file.Close();
    m_fileName.clear();
    m_config.fileOutput = false;
}

void CLog::UpdateActive()
{
    {
        std::lock_guard<std::mutex> writeLock(m_writeMutex);
        m_output.toFile = m_config.fileOutput;
        m_output.toConsole = m_config.LogInRelease;
        m_output.colours = m_config.LogOutputColors;
    }
    m_active.store(m_config.LogInRelease || m_config.fileOutput, std::memory_order_release);
    // Last: a statement that sees the new generation finds the new configuration.
    s_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::int32_t CLog::LookUpMinimumLevel(std::string_view category)
{
    constexpr std::int32_t kNothing = INT32_MAX;
    {
        std::shared_lock<std::shared_mutex> lock(m_configMutex);
        if (!m_config.LogInRelease && !m_config.fileOutput)
            return kNothing;
        const auto found = m_config.categories.find(category);
        if (found != m_config.categories.end())
            return found->second;
    }
    std::unique_lock<std::shared_mutex> lock(m_configMutex);
    if (!m_config.LogInRelease && !m_config.fileOutput)
        return kNothing;
    return m_config.categories.try_emplace(std::string(category), int(kLogWarning)).first->second;
}

bool CLog::IsEnabled(std::string_view category, int level)
{
    // Unconfigured, or writing nowhere: no lookup at all.
    if (!m_active.load(std::memory_order_acquire))
        return false;
    return level >= LookUpMinimumLevel(category);
}

bool CLog::IsEnabledRemembered(CLogSite& site, std::string_view category, int level)
{
    // The generation read before the lookup: a change in between leaves the site stale, never
    // wrong for the newer configuration.
    const std::uint64_t generation = s_generation.load(std::memory_order_acquire);
    const std::int32_t minimum = m_active.load(std::memory_order_acquire) ? LookUpMinimumLevel(category) : INT32_MAX;
    site.state.store((generation << 32) | static_cast<std::uint32_t>(minimum), std::memory_order_relaxed);
    return level >= minimum;
}

void CLog::AppendPrefix(std::string& out, std::string_view category, int level) const
{
    const std::int32_t milliseconds = static_cast<std::int32_t>((NowTicks() - m_startTime) / 10000);
    out.append("| ");
    AppendPadded(out, milliseconds, 9);
    out.append(" | T");
    AppendPadded(out, ThisThreadId(), 5);
    out.append(" | ");
    AppendPadded(out, category, m_categoryWidth);
    out.append(" | ");
    AppendPadded(out, std::string_view(LevelName(level)), 7);
    out.append(" | ");
}

std::string CLog::FormatLine(std::string_view category, int level, const std::ostringstream& message) const
{
    std::string line;
    line.reserve(64 + category.size());
    AppendPrefix(line, category, level);
    line += message.str();
    line += '\n';
    return line;
}

void CLog::Write(std::string_view category, int level, const std::ostringstream& message)
{
    // The thread's line buffer keeps its capacity: no allocation once lines have been written.
    std::string& line = GetThreadBuffers().line;
    line.clear();
    AppendPrefix(line, category, level);
    line += message.str();
    line += '\n';
    std::lock_guard<std::mutex> writeLock(m_writeMutex);
    if (m_output.toFile)
    {
        // Through the file itself even while std::cout writes into it: what std::cout holds goes
        // first, then the line in one write.
        m_file.WriteWhole(line.data(), line.size());
    }
    else if (m_output.toConsole)
    {
        std::string text;
        if (m_output.colours && level == kLogWarning)
            text = "\033[1;33m";
        else if (m_output.colours && level == kLogError)
            text = "\033[1;31m";
        text += line;
        if (m_output.colours)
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
