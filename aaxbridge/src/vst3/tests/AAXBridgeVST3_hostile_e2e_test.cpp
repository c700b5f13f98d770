// The release bridge, run by the test AAX host program, against what a damaged disk or a careless
// host hands it: a module cut short, FIFOs in the place of log.conf and of the module, parameter
// values that are no number, a controls chunk it cannot load, and command lines the test host
// cannot use. Every run is a separate process with a time limit: a crash or a hang is a result.

#include "aaxbridge/tests/ControlsChunk.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/ModuleFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A file that is missing or cannot be opened gives an empty string instead of an error, so a later
// search for an expected line fails with npos and the test reports it.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Binary mode and the length kept in the string let this write a chunk with zero bytes in it
// unchanged. The temporary stream closes at the end of the statement, so the data is in the file
// before the next host process starts.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// How one host process ended. A normal end gives its exit code and signal 0, a crash gives -1 and
// the signal number, and a run killed at the time limit has timedOut set and keeps exitCode at -1.
struct HostRun
{
    int exitCode = -1;  // -1: killed by a signal or by the time limit
    int signal = 0;
    bool timedOut = false;
    std::string err;
};

// root/lib/aaxbridge.so with log.conf beside it (every category at debug into root/bridge.log),
// and root/lib/x64/<product>.vst3, a bundle holding a copy of the test instrument.
class HostileTree
{
public:
    // The test name and process id keep test processes running side by side apart, and remove_all
    // clears what an earlier process with the same id left. Two trees alive at once in one test
    // would share this path, so a test that needs two must destroy the first before it makes the
    // second. The folders have to exist before the copies, and a failed copy throws.
    HostileTree()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mRoot = fs::temp_directory_path() / ("vst3bridge-hostile-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(BinaryFolder());
        fs::copy_file(AAXBRIDGE_LIBRARY, Library());
        fs::copy_file(VST3_TEST_INSTRUMENT_SO, Module());
        WriteText(mRoot / "lib" / "log.conf", "OutputFile " + LogPath().string() +
                                                  "\nExtendedFilename 0\nfakehost debug\nparameters debug\n"
                                                  "description debug\nbundle debug\nprocess debug\n");
    }
    ~HostileTree() { fs::remove_all(mRoot); }

    fs::path Root() const { return mRoot; }
    std::string Library() const { return (mRoot / "lib" / "aaxbridge.so").string(); }
    fs::path Bundle() const { return mRoot / "lib" / "x64" / "Sylvandor ZEPHORINS.vst3"; }
    fs::path BinaryFolder() const { return Bundle() / "Contents" / "x86_64-linux"; }
    fs::path Module() const { return BinaryFolder() / "Sylvandor ZEPHORINS.so"; }
    fs::path LogPath() const { return mRoot / "bridge.log"; }
    std::string Log() const { return ReadText(LogPath()); }

    // The test host with these arguments (the library first), within the time limit.
    HostRun Run(std::vector<std::string> arguments, bool withLibrary = true, double seconds = 60) const
    {
        // The program path comes first because it serves both as the file to execute and as
        // argv[0].
        std::vector<std::string> all{AAX_TESTHOST_PROGRAM};
        if (withLibrary)
        {
            all.push_back("--library");
            all.push_back(Library());
        }
        all.insert(all.end(), arguments.begin(), arguments.end());
        const std::string errPath = (mRoot / "stderr.txt").string();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // Only the child's stderr is redirected. O_TRUNC empties the file at each run, so the
            // text read back belongs to that run alone.
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            // These pointers refer to the strings in the vector above, which must not change
            // before execv. The list has to end with a null pointer. If execv fails, the child
            // leaves with 127 and never returns into the test code.
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        HostRun run;
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // With WNOHANG, waitpid returns 0 while the child is running and its pid once it has
        // ended, so the parent polls every 20 ms and can watch the clock.
        while (::waitpid(pid, &status, WNOHANG) != pid)
        {
            if (std::chrono::steady_clock::now() > until)
            {
                // After SIGKILL the blocking waitpid collects the child, which leaves no zombie
                // and fills in status for the signal check below.
                run.timedOut = true;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The child may end by itself just before the kill. Such a run still counts as timed out,
        // so its exit code is not taken.
        if (!run.timedOut && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            run.signal = WTERMSIG(status);
        run.err = ReadText(errPath);
        return run;
    }

private:
    fs::path mRoot;
};

// The old entry goes first because mkfifo fails on an existing path; remove_all also takes a whole
// bundle folder. Opening a FIFO for reading normally waits for a writer, and none ever comes here,
// so a plain open would hang until the time limit.
void MakeFifo(const fs::path& path)
{
    fs::remove_all(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

using bridgetest::ControlsEntry;
using bridgetest::ReadControls;

class BridgeHostileInput : public ::testing::Test
{
protected:
    // Skips the tests in a build where the bridge expects another vendor than the one the test
    // instrument has.
    void SetUp() override
    {
        if (!AAXBRIDGE_VENDOR_MATCHES)
            VELTRIX_SKIP_MISSING() << "the bridge's expected vendor differs from the test instrument's vendor in this build";
    }
};

TEST_F(BridgeHostileInput, AModuleCutShortGivesAnInstanceWithoutPlugin)
{
    HostileTree tree;
    // The file is cut after the copy, so only this tree's module is damaged. Touching a mapped
    // page that lies past the end of a file raises SIGBUS, which would show up below as a signal.
    Veltrix::TestSupport::CutInsideLoadedSegments(fs::path(tree.Module()).string(), 0.4);
    const HostRun run = tree.Run({"--blocks", "2"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0) << "killed inside the loader";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string log = tree.Log();
    EXPECT_NE(log.find("| process     | notice  | Library not found - Path = " + tree.Bundle().string()), std::string::npos)
        << log;
    EXPECT_NE(log.find("Invalid Module " + tree.Bundle().string()), std::string::npos);
    EXPECT_NE(log.find("WARNING !!! Plugins not enabled, coming from "), std::string::npos) << log;
}

TEST_F(BridgeHostileInput, FifosInThePlaceOfItsFilesNeverBlock)
{
    {
        SCOPED_TRACE("log.conf");
        HostileTree tree;
        // This replaces the log settings the tree wrote, so this case judges the run by its end
        // and not by a log.
        MakeFifo(tree.Root() / "lib" / "log.conf");
        const HostRun run = tree.Run({"--blocks", "2"});
        ASSERT_FALSE(run.timedOut) << "the registration blocked on the FIFO";
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    {
        SCOPED_TRACE("the module");
        HostileTree tree;
        // The FIFO takes the place of the whole bundle folder, not of the binary inside it.
        // log.conf stays intact, so the log can be checked.
        MakeFifo(tree.Bundle());
        const HostRun run = tree.Run({"--blocks", "2"});
        ASSERT_FALSE(run.timedOut) << "the plug-in search blocked on the FIFO";
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(tree.Log().find("VST file not found on " + tree.Bundle().string()), std::string::npos) << tree.Log();
    }
}

TEST_F(BridgeHostileInput, ValuesThatAreNoNumberAreRefusedAndTheChunkStillLoads)
{
    HostileTree tree;
    const fs::path saved = tree.Root() / "saved";
    const fs::path again = tree.Root() / "again";
    fs::create_directories(saved);
    fs::create_directories(again);
    // Parameter 0 first gets a valid 0.3125 and then nan, so the saved chunk can show which of the
    // two was kept.
    HostRun run = tree.Run({"--set", "0=0.3125", "--set", "0=nan", "--set", "1=inf", "--set", "MasterBypassID=nan",
                            "--blocks", "2", "--save", saved.string()});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << "the refused updates are failures for the host";
    EXPECT_NE(run.err.find("setting 0 to nan failed (-20012)"), std::string::npos) << run.err;
    // The refused values must not stop the save that follows them in the same run.
    EXPECT_EQ(run.err.find("saving"), std::string::npos) << run.err;
    const std::string log = tree.Log();
    EXPECT_NE(log.find("AAXBridge_Parameters::UpdateParameterNormalizedValue refused value nan for parameter 0: kept the current one"),
              std::string::npos) << log;
    EXPECT_NE(log.find("refused value inf for parameter 1"), std::string::npos);
    EXPECT_NE(log.find("refused value nan for parameter MasterBypassID"), std::string::npos);

    const std::string chunk = ReadText(saved / "elck.chunk");
    const std::vector<ControlsEntry> entries = ReadControls(chunk);
    // This has to stop the test, because entries.front() is used further down.
    ASSERT_FALSE(entries.empty()) << chunk.size();
    for (const ControlsEntry& entry : entries)
    {
        SCOPED_TRACE(entry.id);
        // Every comparison with NaN is false, so this range check also fails for a value that is
        // no number.
        EXPECT_TRUE(entry.value >= 0.0 && entry.value <= 1.0) << entry.value;
        if (entry.id == "0")
        {
            EXPECT_DOUBLE_EQ(entry.value, 0.3125) << "the value before the refused one is kept";
        }
    }

    // The next session restores both chunks.
    fs::remove(tree.LogPath());
    run = tree.Run({"--restore", saved.string(), "--blocks", "2", "--save", again.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(tree.Log().find("refused chunk"), std::string::npos) << tree.Log();

    // A controls chunk that holds a value that is no number is refused whole, and said so.
    std::string damaged = chunk;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Eight bytes, the size of the double, are overwritten in place. The chunk keeps its length
    // and its other content, so the value alone is the reason for the refusal.
    std::memcpy(damaged.data() + entries.front().valueOffset, &nan, 8);
    WriteText(saved / "elck.chunk", damaged);
    fs::remove(tree.LogPath());
    run = tree.Run({"--restore", saved.string(), "--blocks", "2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("restoring elck.chunk failed (-20008)"), std::string::npos) << run.err;
    EXPECT_NE(tree.Log().find("| parameters  | error   | AAXBridge_Parameters::SetChunk refused chunk 1701602155 size = " +
                              std::to_string(damaged.size())),
              std::string::npos) << tree.Log();
}

TEST_F(BridgeHostileInput, TheTestHostExplainsACommandLineItCannotUse)
{
    HostileTree tree;
    const fs::path folderChunk = tree.Root() / "folder-chunk";
    // A folder with the name of the chunk file: the path exists but cannot be read as a file.
    fs::create_directories(folderChunk / "elck.chunk");
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit code 2 stands for arguments refused by their form, 1 for a well-formed command whose
    // restore fails. "0=0.5x" starts with a valid number, so the host has to check that the whole
    // text was used. 99999999999 is above the limit and also does not fit in a 32-bit integer.
    const Case cases[] = {
        {"--set without a number", {"--set", "0=abc"}, 2, "--set wants <id>=<number>, not \"0=abc\""},
        {"--set without =", {"--set", "0"}, 2, "--set wants <id>=<number>, not \"0\""},
        {"--set without an id", {"--set", "=0.5"}, 2, "--set wants <id>=<number>, not \"=0.5\""},
        {"--set with trailing text", {"--set", "0=0.5x"}, 2, "--set wants <id>=<number>, not \"0=0.5x\""},
        {"--blocks not a number", {"--blocks", "many"}, 2, "--blocks wants a count from 0 to 1000000, not \"many\""},
        {"--blocks negative", {"--blocks", "-1"}, 2, "--blocks wants a count from 0 to 1000000, not \"-1\""},
        {"--blocks too large", {"--blocks", "99999999999"}, 2,
         "--blocks wants a count from 0 to 1000000, not \"99999999999\""},
        {"an option without its value", {"--blocks"}, 2, "option --blocks wants a value"},
        {"a folder as a chunk file", {"--restore", folderChunk.string(), "--blocks", "1"}, 1,
         "restoring elck.chunk failed: " + (folderChunk / "elck.chunk").string() + " is not a readable file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HostRun run = tree.Run(c.args);
        ASSERT_FALSE(run.timedOut);
        // An exception nobody catches, for example from a number conversion, would end the host
        // with SIGABRT and be seen here.
        EXPECT_EQ(run.signal, 0) << "aborted";
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
