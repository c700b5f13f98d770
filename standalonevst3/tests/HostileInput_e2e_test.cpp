// The real program against what a damaged disk or a careless user hands it: modules cut short,
// FIFOs in the place of its files, closed standard streams, huge or deeply nested preferences, a
// read-only installation, rejected states. Each run must end (or serve its signal) in time.

#include "ProgramFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace StandaloneE2E;

// The path starts with a slash because it is appended straight to the tree's root. It holds
// spaces, which do no harm as long as it goes to file calls and argument vectors and not unquoted
// to a shell.
const char* const kBundleBinary = "/data/x64/Sylvandor ZEPHORINS.vst3/Contents/x86_64-linux/Sylvandor ZEPHORINS.so";

// Puts a FIFO at the path in place of what was there. The removal comes first because mkfifo fails
// with EEXIST on an existing name; removing a missing file is no error. A failed ASSERT_EQ leaves
// this helper only, and the calling test goes on.
void MakeFifo(const std::string& path)
{
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Keeps the leading part of the file and drops the rest, in place: with 0.4, a file of 1,000,000
// bytes keeps its first 400,000. A missing file throws from file_size.
void Cut(const std::string& path, double fraction)
{
    const auto size = std::filesystem::file_size(path);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(static_cast<double>(size) * fraction));
}

// A run of the program outside the fixture's own launcher: with the standard descriptors closed,
// or behind a command that prepares its mount namespace (`wrapper` ends with "--").
class RawRun
{
public:
    // The tree is held by reference, so it must be declared before the run and outlive it. The
    // constructor returns right after the fork; whether the program came up is known only through
    // WaitForLog.
    RawRun(const InstallTree& tree, const std::vector<std::string>& wrapper, std::vector<std::string> args,
           bool closeStandardDescriptors)
        : mTree(tree)
    {
        // One command line: the wrapper's words, then the program, then its arguments. With an
        // empty wrapper the program itself is argv[0].
        std::vector<std::string> all = wrapper;
        all.push_back(tree.program());
        all.insert(all.end(), args.begin(), args.end());
        mPid = ::fork();
        if (mPid == 0)
        {
            ::setenv("HOME", tree.home().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (tree.home() + "/.config").c_str(), 1);
            ::setenv("VELTRIX_TEST_INSTRUMENT_REPORT", tree.reportPath().c_str(), 1);
            // Descriptors closed here stay closed across the exec. The next files the program
            // opens would then get the numbers 0, 1 and 2, the lowest free ones, and anything
            // printed would land in them.
            if (closeStandardDescriptors)
            {
                ::close(0);
                ::close(1);
                ::close(2);
            }
            else
            {
                // Both streams are duplicates of one open file and share its offset, so errors and
                // normal output follow each other instead of overwriting.
                const int out = ::open((tree.root + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            // The pointers refer to the strings in `all`, which stay alive until the exec replaces
            // the process. execvp needs the closing null pointer and comes back only on failure;
            // _exit then ends the child without running the exit handlers and stream flushes it
            // inherited from the test.
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~RawRun()
    {
        // After Signal, or after a failed fork, mPid is -1. The check matters because kill with -1
        // addresses every process the user may signal.
        if (mPid > 0)
        {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    pid_t pid() const { return mPid; }
    bool WaitForLog(const std::string& text, double seconds) const
    {
        // Reads the whole log again at each poll, so the text may have been written before the
        // call.
        return Eventually(seconds, [&] { return ReadFile(mTree.logPath()).find(text) != std::string::npos; });
    }
    // The signal, then the exit status (-1 when it did not end in time and was killed).
    int Signal(int signalNumber, double seconds)
    {
        ::kill(mPid, signalNumber);
        int status = 0;
        // With WNOHANG, waitpid answers 0 while the child runs and its pid once it has ended,
        // which also reaps it.
        const bool ended = Eventually(seconds, [&] { return ::waitpid(mPid, &status, WNOHANG) == mPid; });
        if (!ended)
        {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &status, 0);
        }
        // The child is reaped and its pid may be reused, so the destructor must not touch it.
        // Signal can therefore be called once per run.
        mPid = -1;
        // Death by the signal itself also gives -1, since WIFEXITED is then false. A result of 0
        // means that the program caught the signal and left by itself.
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    const InstallTree& mTree;
    pid_t mPid = -1;
};

// Two bad modules fail at different points: the cut one is found but does not load, the FIFO
// already counts as not found. Both must still lead to an orderly quit with exit code 0.
TEST(HostileInput, ModulesCutShortTakeTheModuleFailureRoad)
{
    InstallTree tree;
    const std::string cut = tree.root + "/cut.so";
    // Cutting a copy leaves the installed module whole for the loop; that one is cut in the last
    // part of the test.
    std::filesystem::copy_file(tree.root + kBundleBinary, cut);
    Cut(cut, 0.4);
    const std::string fifo = tree.root + "/fifo.so";
    MakeFifo(fifo);
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        std::string text;
    };
    const Case cases[] = {
        {"given by --plugin-path", {"--plugin-path", cut, "-r", "48000"}, "Library not loaded - Path = " + cut + " ERROR "},
        {"a FIFO by --plugin-path", {"--plugin-path", fifo, "-r", "48000"}, "File not found - Path = " + fifo},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The runs share one tree and so one log. Emptying it first makes sure that a line found
        // below comes from this run.
        WriteFile(tree.logPath(), "");
        Program program(tree, c.args);
        const RunResult run = program.Wait(30);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << "not killed by a signal";
        EXPECT_NE(run.log.find(c.text), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("| init        | error   | HOST returning -1..."), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
    }

    // The module installed in the bundle, cut short by an interrupted copy.
    Cut(tree.root + kBundleBinary, 0.4);
    WriteFile(tree.logPath(), "");
    Program program(tree, {"-r", "48000"});
    const RunResult run = program.Wait(30);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    // The expected text stops after "segment ", so the details that follow in the log line are
    // left open.
    EXPECT_NE(run.log.find("ERROR " + tree.root + kBundleBinary + ": truncated file: segment "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("HOST returning -1..."), std::string::npos);
}

// Opening a FIFO blocks until the other end is opened, and here nobody does that. A program that
// opens one without checking the file type first hangs, which shows as a timeout. Each part has
// its own tree, so the FIFOs do not mix.
TEST(HostileInput, FifosInThePlaceOfTheProgramsFilesAreNotFound)
{
    {
        SCOPED_TRACE("log.conf");
        InstallTree tree;
        const std::string conf = tree.root + "/data/resources/log.conf";
        MakeFifo(conf);
        Program program(tree, {"--help"});
        const RunResult run = program.Wait(20);
        ASSERT_FALSE(run.timedOut) << "blocked opening the FIFO";
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.out.find("Conf file " + conf + " not found."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("usage: "), std::string::npos);
    }
    {
        SCOPED_TRACE("the log file");
        InstallTree tree;
        const std::string fifo = tree.root + "/fifo.log";
        MakeFifo(fifo);
        // The FIFO is now the log's output file, so the blocking open would be the one for
        // writing, which waits for a reader.
        WriteFile(tree.root + "/data/resources/log.conf", "OutputFile " + fifo + "\nExtendedFilename 0\ninit debug\n");
        Program program(tree, {"--help"});
        const RunResult run = program.Wait(20);
        ASSERT_FALSE(run.timedOut) << "blocked opening the FIFO";
        EXPECT_NE(run.out.find("usage: "), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("#### Redirect stdout to file"), std::string::npos);
    }
    {
        SCOPED_TRACE("standalone.pref");
        InstallTree tree;
        ::mkdir((tree.root + "/data/tmp").c_str(), 0755);
        // prefsFolder() is joined without a separator and must end with a slash. The folder has to
        // exist before the FIFO can be made in it.
        const std::string prefs = tree.prefsFolder() + "standalone.pref";
        MakeFifo(prefs);
        Program program(tree, {"-r", "48000"});
        ASSERT_TRUE(program.WaitForLog("successfully initialised", 30)) << ReadFile(tree.logPath());
        // Ending the program matters here as well: the refusal to save over the FIFO is looked for
        // in the log of the complete run.
        const RunResult run = program.Signal(SIGTERM, 20);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.log.find("FIRST START - Cannot find Standalone pref file - " + prefs), std::string::npos);
        EXPECT_NE(run.log.find("Not a regular file, the preferences are not saved: " + prefs), std::string::npos);
        EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
        struct stat info {};
        // lstat does not follow links, so this proves that the name itself is still the FIFO,
        // neither replaced by a regular file nor by a link.
        ASSERT_EQ(::lstat(prefs.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "left as it was";
    }
}

// Looks at the running program from outside, through its descriptor links in /proc. The wait for
// the start-up line comes first, because the descriptors are closed when the program begins.
TEST(HostileInput, ClosedStandardStreamsBecomeDevNull)
{
    InstallTree tree;
    RawRun run(tree, {}, {"-r", "48000"}, true);
    ASSERT_TRUE(run.WaitForLog("successfully initialised", 30)) << ReadFile(tree.logPath());
    for (int fd = 0; fd <= 2; ++fd)
    {
        SCOPED_TRACE(fd);
        std::error_code error;
        // With the error code a descriptor that is still closed yields an empty path and a failed
        // comparison, not an exception.
        const auto target = std::filesystem::read_symlink(
            "/proc/" + std::to_string(run.pid()) + "/fd/" + std::to_string(fd), error);
        EXPECT_EQ(target.string(), "/dev/null");
    }
    EXPECT_EQ(run.Signal(SIGTERM, 20), 0) << "the termination was not served";
    EXPECT_NE(ReadFile(tree.logPath()).find("Vst3Host::quit done"), std::string::npos);
}

// Each file breaks a different limit, and the log must name that one. The file counts as
// unreadable, not as missing, so the program starts with defaults and moves the content aside
// unchanged.
TEST(HostileInput, UnreadablePreferencesStartWithDefaultsAndAreKept)
{
    InstallTree tree;
    ::mkdir((tree.root + "/data/tmp").c_str(), 0755);
    const std::string prefs = tree.prefsFolder() + "standalone.pref";
    struct Case
    {
        const char* name;
        std::string content;
        const char* reason;
    };
    std::string nested;
    for (int i = 0; i < 30000; ++i)
        nested += "<a>";
    std::string huge = "<PROPERTIES>\n";
    for (int k = 1; k <= 300000; ++k)
        huge += "  <VALUE name=\"MidiDevice_" + std::to_string(k) + "\" val=\"\"/>\n";
    huge += "</PROPERTIES>\n";
    std::string many = "<PROPERTIES>\n";
    for (int k = 1; k <= 20000; ++k)
        many += "  <VALUE name=\"MidiDevice_" + std::to_string(k) + "\" val=\"\"/>\n";
    many += "</PROPERTIES>\n";
    // The sizes pick the limit. 20,000 keys make about 829,000 bytes, below 4194304, so the
    // element count stops them; 300,000 keys make about 12.8 million and fail on size. The nested
    // file has only about 90,000 bytes, and its depth is reported although it also has more than
    // 2000 elements.
    const Case cases[] = {
        {"30,000 nested elements", "<PROPERTIES>" + nested, "elements nested deeper than 64 levels"},
        {"20,000 MidiDevice keys", many, "more than 2000 elements"},
        {"300,000 MidiDevice keys", huge, "larger than 4194304 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Also removes the previous case's ".rejected" file, so that this case finds that name
        // free.
        std::filesystem::remove_all(tree.prefsFolder());
        ::mkdir((tree.root + "/data/tmp").c_str(), 0755);
        WriteFile(prefs, c.content);
        WriteFile(tree.logPath(), "");
        Program program(tree, {"-r", "48000"});
        ASSERT_TRUE(program.WaitForLog("successfully initialised", 30)) << ReadFile(tree.logPath());
        const RunResult run = program.Interrupt(20);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.log.find(std::string("Standalone pref file unreadable (") + c.reason +
                               "), starting with defaults - " + prefs + " - kept as " + prefs + ".rejected"),
                  std::string::npos) << run.log.substr(0, 4000);
        EXPECT_EQ(run.log.find("FIRST START"), std::string::npos) << "the file was there";
        EXPECT_EQ(ReadFile(prefs + ".rejected"), c.content) << "the user's file is kept whole";
        EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
    }
}

// Copies are named ".rejected", then ".rejected.2", ".rejected.3" and so on. The folder blocks the
// first name, so the two rejected states must end up in 2 and 3, neither overwriting the other.
TEST(HostileInput, EveryRejectedStateIsKeptAndALostCopyIsLogged)
{
    InstallTree tree;
    ::mkdir((tree.root + "/data/tmp").c_str(), 0755);
    const std::string state = tree.prefsFolder() + "lastpresetc.pref";
    // An existing preferences file, even one without values, keeps these runs from counting as a
    // first start.
    WriteFile(tree.prefsFolder() + "standalone.pref", "<PROPERTIES/>");
    // A folder where the first copy would go is passed over.
    ::mkdir((state + ".rejected").c_str(), 0755);
    for (const char* rejected : {"first garbage", "second garbage"})
    {
        SCOPED_TRACE(rejected);
        WriteFile(state, rejected);
        WriteFile(tree.logPath(), "");
        Program program(tree, {"-r", "48000"});
        ASSERT_TRUE(program.WaitForLog("successfully initialised", 30)) << ReadFile(tree.logPath());
        const RunResult run = program.Interrupt(20);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.log.find("Rejected state kept as " + state + ".rejected."), std::string::npos) << run.log;
    }
    EXPECT_EQ(ReadFile(state + ".rejected.2"), "first garbage");
    EXPECT_EQ(ReadFile(state + ".rejected.3"), "second garbage");
    EXPECT_FALSE(ReadFile(state).empty());

    // No name left for a copy: the loss is logged.
    for (int n = 4; n <= 100; ++n)
        WriteFile(state + ".rejected." + std::to_string(n), "x");
    WriteFile(state, "third garbage");
    WriteFile(tree.logPath(), "");
    Program program(tree, {"-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 30));
    const RunResult run = program.Interrupt(20);
    EXPECT_NE(run.log.find("| exit        | error   | Vst3Plugin.cpp:"), std::string::npos) << run.log;
    // "File exists" is the system's text for EEXIST: the copy failed because of a taken name, not
    // for lack of rights.
    EXPECT_NE(run.log.find("The rejected state " + state + " cannot be kept: File exists"), std::string::npos) << run.log;
}

// The program must fall back to a folder in the user's home, take both installed files along and
// use them from there. The log shows the copying, the instrument's report shows that the state was
// used.
TEST(HostileInput, AReadOnlyInstallationsPreferencesAreNotAFirstStart)
{
    InstallTree tree;
    const std::string installed = tree.root + "/data/tmp";
    ::mkdir(installed.c_str(), 0755);
    WriteFile(installed + "/standalone.pref",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
              "  <VALUE name=\"AudioDeviceOutputType\" val=\"JACK\"/>\n"
              "  <VALUE name=\"Tempo\" val=\"98.5\"/>\n</PROPERTIES>\n");
    // Not a state the instrument accepts. Its refusal in the report, result=false, is the proof
    // that the copied file was handed over.
    WriteFile(installed + "/lastpresetc.pref", "installed state");
    // The installation's folder read-only, as on a system-wide install: a private mount namespace.
    const std::string prepare = "mount --bind '" + installed + "' '" + installed + "' && mount -o remount,ro,bind '" +
                                installed + "' && exec \"$0\" \"$@\"";
    // Tries a mount in a throwaway namespace first, since both steps need rights that many
    // machines and containers do not give.
    if (std::system(("unshare -m sh -c 'mount -t tmpfs none /mnt' 2>/dev/null")) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    // After "sh -c" and its script, the next word becomes $0 and the rest "$@". RawRun appends the
    // program's path there, so the script's exec starts it.
    RawRun run(tree, {"unshare", "-m", "sh", "-c", prepare}, {}, false);
    ASSERT_TRUE(run.WaitForLog("successfully initialised", 30)) << ReadFile(tree.logPath()) << ReadFile(tree.root + "/stdout.txt");
    const std::string perUser = tree.home() + "/.config/Sylvandor ZEPHORINS/";
    EXPECT_EQ(run.Signal(SIGINT, 20), 0);
    const std::string log = ReadFile(tree.logPath());
    EXPECT_NE(log.find("Preferences folder (per user, the installation's is not writable): " + perUser), std::string::npos) << log;
    EXPECT_NE(log.find("Copied from the installation's preferences folder: " + perUser + "standalone.pref"), std::string::npos);
    EXPECT_NE(log.find("Copied from the installation's preferences folder: " + perUser + "lastpresetc.pref"), std::string::npos);
    EXPECT_EQ(log.find("FIRST START"), std::string::npos) << log;
    EXPECT_EQ(log.find("settings dialog requested"), std::string::npos);
    EXPECT_NE(ReadFile(tree.reportPath()).find("state-set inst=2 who=controller result=false bytes="), std::string::npos)
        << "the installation's state reached the controller";
    EXPECT_EQ(ReadFile(installed + "/lastpresetc.pref"), "installed state") << "the installation is left alone";
}

} // namespace
