#pragma once
// HOME pointed at a fresh folder for a test suite: plug-ins that write into the home folder
// (ZynAddSubFX's bank cache) write into one of ours, and the processes the tests start inherit it.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TemporaryHome
{
public:
    // `pattern` ends in XXXXXX (mkdtemp); HOME stays as it is when the folder cannot be made.
    void Enter(std::string pattern)
    {
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        m_home = pattern;
        const char* previous = std::getenv("HOME");
        m_previousHome = previous != nullptr ? previous : "";
        setenv("HOME", m_home.c_str(), 1);
    }

    // Removes the folder and gives HOME its value from before Enter.
    void Leave()
    {
        if (m_home.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_home, ignored);
        setenv("HOME", m_previousHome.c_str(), 1);
        m_home.clear();
    }

private:
    std::string m_home;
    std::string m_previousHome;
};
