#pragma once

// Small fixtures shared by the foundation library's tests.

#include "basictools/Log.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace CoreTest
{

// A fresh folder below the system's temp folder, removed with its contents.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrix_core_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string Str() const { return m_path.string(); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Sends std::cout into a string for the capture's lifetime.
class CoutCapture
{
public:
    CoutCapture() : m_old(std::cout.rdbuf(m_text.rdbuf())) {}
    // A logger configured meanwhile may hold this buffer as std::cout's own: it goes first.
    ~CoutCapture()
    {
        CLog::ReleaseInstance();
        std::cout.rdbuf(m_old);
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string Text() const { return m_text.str(); }
    void Clear() { m_text.str(std::string()); }

private:
    std::ostringstream m_text;
    std::streambuf* m_old;
};

// Configures a fresh logger from the given log.conf text (written in dir) and answers its path.
inline std::string InitLoggerWith(const TempDir& dir, const std::string& confText, const std::string& confName = "log.conf")
{
    const std::string path = dir / confName;
    WriteFile(path, confText);
    CLog::ReleaseInstance();
    CLog::GetInstance()->Init(path);
    return path;
}

} // namespace CoreTest

namespace CoreTest
{

// The end of a log line after its time and thread columns: " | category | level | message\n".
inline std::string LineTail(const std::string& category, const std::string& level, const std::string& message)
{
    std::string cat = category;
    if (cat.size() < 11)
        cat.resize(11, ' ');
    std::string lev = level;
    if (lev.size() < 7)
        lev.resize(7, ' ');
    return " | " + cat + " | " + lev + " | " + message + "\n";
}

// Console logging with no colours, every level of these categories shown.
inline std::string ConsoleConf(const std::string& categoryLines)
{
    return "LogInRelease 1\nLogOutputColors 0\n" + categoryLines;
}

} // namespace CoreTest
