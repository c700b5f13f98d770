#pragma once
// Shared by the bridge's tests: a private install tree per test (a copy of a bridge library,
// log.conf, plug-in files, search roots), and file helpers.

#include "AAXTestInstance.h"
#include "AAXTestLibrary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

inline int CountOf(const std::string& text, const std::string& what)
{
    int count = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
        ++count;
    return count;
}

// A copy of a bridge library in <root>/bin/ with log.conf beside it (every bridge category at
// debug), the system search roots under <root>/roots and <root>/home, and the test fake host's
// journal at <root>/journal.txt.
class InstallTree
{
public:
    explicit InstallTree(const std::string& libraryPath, const std::string& tag = "")
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               ("aaxbridge_" + std::string(info->test_suite_name()) + "_" + info->name() + tag + "_" +
                std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        library = root / "bin" / fs::path(libraryPath).filename();
        fs::copy_file(libraryPath, library);
        log = root / "bridge.log";
        journal = root / "journal.txt";
        WriteText(root / "bin" / "log.conf", "OutputFile " + log.string() +
                                                 "\nExtendedFilename 0\nfakehost debug\nparameters debug\n"
                                                 "description debug\ngui debug\nprocess debug\nbundle debug\n");
    }
    ~InstallTree() { fs::remove_all(root); }

    // The plug-in file text the test fake host plays.
    std::string Plugin(const std::string& extra, const std::string& vendor = "Veltrix", const std::string& uid = "0")
    {
        return "vendor=" + vendor + "\nversion=1.0.0\nuid=" + uid + "\njournal=" + journal.string() + "\n" + extra;
    }
    // Puts the plug-in file into the bridge's resource folder.
    void InstallInResources(const std::string& text, const std::string& ext = "vst3")
    {
        WriteText(root / "bin" / "x64" / ("Sylvandor ZEPHORINS." + ext), text);
    }

    // Loads and registers the library with the search roots of this tree.
    std::unique_ptr<AAXTestLibrary> Load(std::vector<std::string> roots = {}, std::string home = "")
    {
        auto host = std::make_unique<AAXTestLibrary>();
        EXPECT_TRUE(host->Load(library.string())) << host->Error();
        using SetRoots = void (*)(const char* const*, int, const char*);
        auto setRoots = reinterpret_cast<SetRoots>(host->Symbol("AAXBridgeTest_SetSearchRoots"));
        EXPECT_NE(setRoots, nullptr);
        std::vector<const char*> list;
        for (const std::string& r : roots)
            list.push_back(r.c_str());
        if (setRoots != nullptr)
            setRoots(list.data(), static_cast<int>(list.size()), home.c_str());
        EXPECT_EQ(host->Register(), AAX_SUCCESS);
        return host;
    }

    std::string Journal() const { return ReadText(journal); }
    std::string Log() const { return ReadText(log); }

    fs::path root, library, log, journal;
};

inline std::vector<float> Constant(std::size_t n, float value)
{
    return std::vector<float>(n, value);
}
