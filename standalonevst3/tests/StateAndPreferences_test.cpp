// The controller state file (exact bytes, regular files only, atomic replacement) and the choice
// of the preferences folder.

#include "standalonevst3/src/PreferencesFolder.h"
#include "standalonevst3/src/StateFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace Veltrix::Standalone;

using TestFiles::ReadAll;
using TestFiles::TempFolder;
using TestFiles::WriteAll;

// Leaves the cursor behind the last byte written, not at the start, so a reader of the returned
// stream has to rewind it or go by its size.
Steinberg::MemoryStream StreamOf(const std::string& bytes)
{
    Steinberg::MemoryStream stream;
    Steinberg::int32 written = 0;
    // The cast is there because write takes a non-const pointer.
    stream.write(const_cast<char*>(bytes.data()), static_cast<Steinberg::int32>(bytes.size()), &written);
    return stream;
}

TEST(StateFile, RoundTripKeepsExactlyTheBytes)
{
    TempFolder dir;
    const std::string path = dir.path + "/lastpresetc.pref";
    // The explicit length 10 takes in the leading zero byte, the eight characters after it and the
    // literal's own terminating zero; without it the string would end at the first zero and be
    // empty.
    const std::string cases[] = {std::string("\0\x01\xff state", 10), std::string(), std::string(70000, 'x')};
    for (const auto& bytes : cases)
    {
        auto stream = StreamOf(bytes);
        ASSERT_TRUE(WriteStateFile(stream, path));
        EXPECT_EQ(ReadAll(path), bytes);
        Steinberg::MemoryStream back;
        ASSERT_TRUE(ReadStateFile(path, back));
        // Starts at -1 so that a tell that sets nothing cannot pass for the expected position 0,
        // from which the next consumer reads.
        Steinberg::int64 pos = -1;
        back.tell(&pos);
        EXPECT_EQ(pos, 0);
        // The null check covers the empty case, where the stream may hold no buffer at all.
        EXPECT_EQ(std::string(back.getData() ? back.getData() : "", static_cast<std::size_t>(back.getSize())), bytes);
    }
}

TEST(StateFile, ReaderRefusesMissingFilesAndFolders)
{
    TempFolder dir;
    Steinberg::MemoryStream stream;
    EXPECT_FALSE(ReadStateFile(dir.path + "/none", stream));
    EXPECT_FALSE(ReadStateFile(dir.path, stream));
    ::mkfifo((dir.path + "/fifo").c_str(), 0600);
    // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test here
    // rather than fail.
    EXPECT_FALSE(ReadStateFile(dir.path + "/fifo", stream));
}

TEST(StateFile, FailingWriteLeavesThePreviousFile)
{
    TempFolder dir;
    const std::string path = dir.path + "/lastpresetc.pref";
    WriteAll(path, "good old state");
    // A child with a small file-size limit: the write fails (EFBIG) instead of truncating.
    const pid_t child = ::fork();
    if (child == 0)
    {
        // By default SIGXFSZ kills the process; ignored, it lets the write return an error that
        // the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 100000 bytes against a limit of 4096, so the write cannot complete. The child's exit
        // code is 0 when the failure was reported and 1 when success was claimed.
        auto stream = StreamOf(std::string(100000, 'n'));
        ::_exit(WriteStateFile(stream, path) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code to judge.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was reported as a success";
    EXPECT_EQ(ReadAll(path), "good old state");
    // No temporary file is left behind: the folder holds the state file and nothing else.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"lastpresetc.pref"});
}

TEST(PreferencesFolder, TheInstallationsFolderWhenUsable)
{
    TempFolder dir;
    ::mkdir((dir.path + "/data").c_str(), 0755);
    ::mkdir((dir.path + "/data/resources").c_str(), 0755);
    const auto choice = ChoosePreferencesFolder(dir.path + "/data/resources", "/nonexistent", "/nonexistent");
    EXPECT_FALSE(choice.perUser);
    // The folder is the sibling of resources: data/resources gives data/tmp/, with a closing
    // slash.
    EXPECT_EQ(choice.folder, dir.path + "/data/tmp/");
    struct stat info {};
    // The test made only data and data/resources, so tmp exists because the call created it.
    EXPECT_EQ(::stat((dir.path + "/data/tmp").c_str(), &info), 0);
}

TEST(PreferencesFolder, PerUserFolderOtherwise)
{
    TempFolder dir;
    const std::string xdg = dir.path + "/xdg";
    const std::string home = dir.path + "/home";
    ::mkdir(home.c_str(), 0755);
    // No resources folder: never the shared "/tmp/".
    auto choice = ChoosePreferencesFolder("", xdg.c_str(), home.c_str());
    EXPECT_TRUE(choice.perUser);
    EXPECT_EQ(choice.folder, xdg + "/Sylvandor ZEPHORINS/");
    struct stat info {};
    // Not even xdg existed before, so the missing parent was created too.
    EXPECT_EQ(::stat(choice.folder.c_str(), &info), 0);

    // The installation's tmp cannot be a folder (a file stands there): per user, $HOME/.config.
    ::mkdir((dir.path + "/inst").c_str(), 0755);
    // A plain file in the way stops root as well, which permission bits would not.
    WriteAll(dir.path + "/inst/tmp", "x");
    choice = ChoosePreferencesFolder(dir.path + "/inst/resources", nullptr, home.c_str());
    EXPECT_TRUE(choice.perUser);
    EXPECT_EQ(choice.folder, home + "/.config/Sylvandor ZEPHORINS/");
    EXPECT_EQ(::stat(choice.folder.c_str(), &info), 0);

    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
    choice = ChoosePreferencesFolder("", "relative", home.c_str());
    EXPECT_EQ(choice.folder, home + "/.config/Sylvandor ZEPHORINS/");
}

} // namespace
