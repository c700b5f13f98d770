#include "basictools/LogConfig.h"

#include "basictools/platform/FileChecks.h"
#include "basictools/platform/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

namespace
{

// The leading integer as the C library's text-to-int conversion reads it (leading blanks, an
// optional sign, digits), clamped to the range of int; 0 when there is none.
int LeadingInteger(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// A decimal integer; 0 when the text does not start with one or it is out of range.
int DecimalOrZero(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

std::vector<std::string> SplitOnBlanks(const std::string& line)
{
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    while (pos < line.size())
    {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos)
            break;
        const std::size_t end = line.find_first_of(" \t", pos);
        tokens.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end;
    }
    return tokens;
}

// Reads one line into buffer (at most size - 1 characters before the line end). A carriage return
// and line feed together are one line end, as text-mode reading on Windows sees them, so a line
// of size - 1 characters written with Windows line ends still fits. False at the end of the file
// or at a line that does not fit.
bool ReadConfLine(std::istream& file, char* buffer, std::streamsize size)
{
    if (file.getline(buffer, size))
        return true;
    if (file.eof() || file.gcount() != size - 1)
        return false;
    file.clear();
    if (file.peek() != '\r')
        return false;
    file.get();
    const int next = file.peek();
    if (next == std::char_traits<char>::eof())
    {
        file.clear(); // the line ends the file; the next read reports the end
        return true;
    }
    if (next != '\n')
        return false;
    file.get();
    return true;
}

int LevelOfName(const std::string& name)
{
    for (int level = 0; level < kLogLevelCount; ++level)
        if (name == kLogLevelNames[level])
            return level;
    return -1;
}

} // namespace

LogConfig ParseLogConf(const std::string& path)
{
    LogConfig config;
    // Only a regular file is read: a FIFO would block the open.
    std::ifstream file;
    if (Veltrix::Platform::IsReadableFile(path.c_str()))
        file.open(path);
    if (!file.is_open())
        return config;

    int debugAll = 0;
    constexpr std::streamsize kBufferSize = 256;
    char buffer[kBufferSize];
    // A line of 256 characters or more before its end sets the fail bit: it and all later lines
    // are ignored.
    while (ReadConfLine(file, buffer, kBufferSize))
    {
        std::string line;
        for (const char* c = buffer; *c != '\0'; ++c)
            if (*c != '\n' && *c != '\r')
                line += *c;

        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (line.compare(0, 2, "//") == 0 || line[0] == '#')
            continue;

        const std::vector<std::string> tokens = SplitOnBlanks(line);
        if (tokens[0].compare(0, 5, "PERF_") == 0)
            continue;
        if (tokens.size() != 2)
        {
            std::cout << "## WARNING : this line is ignored as not well-formed " << line << std::endl;
            continue;
        }

        const std::string& key = tokens[0];
        const std::string& value = tokens[1];
        if (key == "OutputFile")
        {
            std::cout << "## OutputFile : " << value << std::endl;
            config.OutputFile = value;
        }
        else if (key == "ExtendedFilename")
        {
            std::cout << "## ExtendedFilename : " << value << std::endl;
            if (config.LogRotate == 0)
                config.ExtendedFilename = LeadingInteger(value) > 0;
        }
        else if (key == "LogRotate")
        {
            std::cout << "## LogRotate : " << value << std::endl;
            config.LogRotate = LeadingInteger(value);
            if (config.LogRotate > 0)
                config.ExtendedFilename = false;
        }
        else if (key == "LogInRelease")
        {
            std::cout << "## LogInRelease : " << value << std::endl;
            config.LogInRelease = LeadingInteger(value) > 0;
        }
        else if (key == "LogOutputColors")
        {
            std::cout << "## LogOutputColors : " << value << std::endl;
            config.LogOutputColors = LeadingInteger(value) > 0;
        }
        else if (key == "DebugAllFlag")
        {
            std::cout << "## DebugAllFlag : " << value << std::endl;
            debugAll = DecimalOrZero(value);
        }
        else
        {
            int level = 0;
            if (debugAll <= 0)
            {
                level = LevelOfName(value);
                if (level < 0)
                {
                    std::cout << "Log level " << value << " not existing." << '\n';
                    level = 4; // "error"
                }
            }
            config.categories.try_emplace(key, level);
        }
    }
    return config;
}

std::string LogFileStamp(std::time_t seconds)
{
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64] = {};
    asctime_r(&local, text); // "Www Mmm dd hh:mm:ss yyyy\n"
    std::string stamp(text);
    std::string cleaned;
    for (char c : stamp)
    {
        if (c == '\n')
            continue;
        cleaned += c == ' ' ? '_' : (c == ':' ? '-' : c);
    }
    // cleaned: Www_Mmm_dd_hh-mm-ss_yyyy. The year goes first; the weekday is dropped.
    const std::size_t yearSep = cleaned.rfind('_');
    const std::size_t daySep = cleaned.find('_');
    if (yearSep == std::string::npos || daySep == std::string::npos || yearSep <= daySep)
        return cleaned;
    return cleaned.substr(yearSep + 1) + cleaned.substr(daySep, yearSep - daySep);
}

std::size_t LogNameInsertionPoint(const std::string& name)
{
    const Veltrix::Platform::PathRules& rules = Veltrix::Platform::NativePathRules();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name.size();
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        if (name[i] == '/' || name[i] == '\\' || rules.IsSeparator(name[i]))
            return name.size();
    return dot;
}

int NextLogRotation(const std::string& counterText, int rotate)
{
    if (rotate <= 0)
        return 0;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(counterText.c_str(), &end, 10);
    if (end == counterText.c_str() || errno == ERANGE || value < 0)
        return 0;
    return static_cast<int>((value % rotate + 1) % rotate);
}
