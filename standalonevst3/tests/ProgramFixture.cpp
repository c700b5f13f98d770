/*
 * Runs the installed program as a child process in a throwaway copy of its tree and gathers what
 * it leaves behind: exit code, output and log. The private display and JACK server come up first
 * and are reached through environment variables; their process-wide state lives in two
 * function-local pointers, mirrored in the static fields of Servers. A test then builds an
 * InstallTree, starts a Program in it, polls the log or report file until the program is far
 * enough, and ends it through Wait or a signal. The tree must outlive the Program, which keeps a
 * reference to it.
 */
#include "ProgramFixture.h"

#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateJackServer.h"
#include "testsupport/PrivateXServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace StandaloneE2E
{

std::string Servers::display;
std::string Servers::failure;
std::string Servers::jackServer;
// -1 stands for no running process, before Start as well as after KillJack and Stop.
pid_t Servers::xvfbPid = -1;
pid_t Servers::jackPid = -1;

namespace
{

// The servers behind Servers' fields; DISPLAY and JACK_DEFAULT_SERVER point at them while they run.
std::unique_ptr<Veltrix::TestSupport::PrivateXServer>& XServer()
{
    // Built on first use, so access from another file's static initialiser does not depend on
    // initialisation order. It stays null until Servers::Start fills it.
    static std::unique_ptr<Veltrix::TestSupport::PrivateXServer> server;
    return server;
}
std::unique_ptr<Veltrix::TestSupport::PrivateJackServer>& JackServer()
{
    static std::unique_ptr<Veltrix::TestSupport::PrivateJackServer> server;
    return server;
}

// Sanitizer builds run the program several times slower: every bound stretches with them (a
// condition that already holds still ends the wait at once).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kBoundScale = 4.0;
#else
constexpr double kBoundScale = 1.0;
#endif

// Measures real time, so a slow condition uses up the bound as well. With a bound of 0 the loop
// may not run at all, but the last line still checks once.
bool WaitUntil(double seconds, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * kBoundScale);
    while (std::chrono::steady_clock::now() < until)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The condition may have come true during the last sleep.
    return condition();
}

} // namespace

bool Eventually(double seconds, const std::function<bool()>& condition)
{
    // Counts polls instead of time: 10 seconds are 200 sleeps of 50 ms, or 800 in a sanitizer
    // build. Time spent inside the condition comes on top.
    for (int i = 0; i < seconds * kBoundScale * 20; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// A file that cannot be opened reads as an empty string, so callers can poll for one not yet
// written.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of this statement, so a program started next finds
    // the bytes in place. Empty bytes truncate the file, which is how tests clear a log between
    // runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Servers::Start(int captureChannels, int playbackChannels)
{
    failure.clear();
    std::string error;
    Veltrix::TestSupport::PrivateXServer::Options x;
    x.exportDisplay = true;
    XServer() = std::make_unique<Veltrix::TestSupport::PrivateXServer>(x);
    // A failure here does not end the start: JACK is still tried, and failure collects both
    // reasons, parted by "; ".
    if (!XServer()->Start(&error))
    {
        failure += "private Xvfb: " + error + "; ";
        ::unsetenv("DISPLAY");
    }
    display = XServer()->Display();
    xvfbPid = XServer()->Pid();

    Veltrix::TestSupport::PrivateJackServer::Options jack;
    jack.namePrefix = "veltrix-e2e";
    jack.sampleRate = 48000;
    jack.periodFrames = 256;
    jack.exportAsDefault = true;
    jack.captureChannels = captureChannels;
    jack.playbackChannels = playbackChannels;
    // The tests count and time every MIDI message: on a loaded machine a late client stretches
    // the cycle instead of overrunning it.
    jack.synchronous = true;
    jack.clientTimeout = std::chrono::seconds(5);
    // Must be in place before StartJack, which answers false while there is no server object.
    JackServer() = std::make_unique<Veltrix::TestSupport::PrivateJackServer>(jack);
    if (!StartJack(&error))
    {
        failure += "private jackd: " + error;
        ::unsetenv("JACK_DEFAULT_SERVER");
    }
}

void Servers::KillJack()
{
    // The object is kept, since StartJack needs it to bring the server back.
    if (JackServer())
        JackServer()->Kill();
    jackPid = -1;
}

bool Servers::StartJack(std::string* error, int periodFrames)
{
    if (!JackServer())
        return false;
    const bool started = periodFrames > 0 ? JackServer()->Restart(periodFrames, JackServer()->SampleRate(), error)
                                          : JackServer()->Start(error);
    // Each start makes a new process, so the mirrored fields are refreshed here, whether or not it
    // succeeded.
    jackServer = JackServer()->Name();
    jackPid = JackServer()->Pid();
    return started;
}

int Servers::JackPeriod()
{
    return JackServer() ? JackServer()->Period() : 0;
}

void Servers::Stop()
{
    // Clears the pointers too: afterwards JackPeriod answers 0 and StartJack false until the next
    // Start.
    JackServer().reset();
    XServer().reset();
    jackPid = -1;
    xvfbPid = -1;
}

void ServersEnvironment::SetUp()
{
    Servers::Start(mCaptureChannels, mPlaybackChannels);
    if (!Servers::failure.empty())
        VELTRIX_SKIP_MISSING() << Servers::failure;
}

InstallTree::InstallTree()
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/standalone-e2e-XXXXXX";
    root = ::mkdtemp(pattern);
    // The "/." copies the contents of the tree, hidden files included, straight into root instead
    // of nesting a folder there.
    std::system(("cp -r '" VELTRIX_INSTALL_TREE "/.' '" + root + "/'").c_str());
    // Preferences left in the build's tree by a manual run must not leak into a test.
    std::system(("rm -rf '" + root + "/data/tmp'").c_str());
    ::mkdir(home().c_str(), 0755);
    // Has to follow the copy, as it replaces the log.conf that came with it.
    WriteFile(root + "/data/resources/log.conf",
              "OutputFile " + logPath() + "\nExtendedFilename 0\nLogOutputColors 0\nDebugAllFlag 1\n"
              "init debug\nexit debug\ndescription debug\nstate debug\nmidi debug\ngui debug\n");
}

InstallTree::~InstallTree()
{
    // The variable's presence alone keeps the folder, even with an empty value.
    if (!std::getenv("VELTRIX_KEEP_E2E"))
        std::system(("rm -rf '" + root + "'").c_str());
}

Program::Program(const InstallTree& tree, std::vector<std::string> args, std::map<std::string, std::string> env)
    : mTree(tree)
{
    args.insert(args.begin(), tree.program());
    // emplace leaves an existing key alone, so a value the test passed in env wins over these
    // defaults.
    env.emplace("HOME", tree.home());
    env.emplace("XDG_CONFIG_HOME", tree.home() + "/.config");
    env.emplace("VELTRIX_TEST_INSTRUMENT_REPORT", tree.reportPath());
    // Under ThreadSanitizer: the libraries' own known races are not the program's.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    env.emplace("TSAN_OPTIONS", std::string(tsan != nullptr ? tsan : "") + " suppressions=" VELTRIX_TSAN_SUPPRESSIONS);
    mOutPath = tree.root + "/stdout.txt";
    mErrPath = tree.root + "/stderr.txt";
    Veltrix::TestSupport::ChildProcess::Launch launch;
    launch.arguments = std::move(args);
    for (const auto& [key, value] : env)
        launch.environment.push_back(key + "=" + value);
    launch.stdoutPath = mOutPath;
    launch.stderrPath = mErrPath;
    std::string error;
    // A constructor cannot use the fatal ASSERT macros, which return a value-less statement; the
    // failure is recorded and the test goes on.
    if (!mProcess.Start(launch, &error))
        ADD_FAILURE() << "the program did not start: " << error;
}

Program::~Program()
{
    mProcess.Kill();
}

RunResult Program::Wait(double timeoutSeconds)
{
    RunResult result;
    const bool exited = WaitUntil(timeoutSeconds, [&] { return !mProcess.Alive(); });
    if (!exited)
    {
        result.timedOut = true;
        mProcess.Kill();
    }
    const int status = mProcess.LastStatus();
    // Follows the shell's convention for signals: an exit with 3 gives 3, a death by SIGKILL (9)
    // gives 137. A negative status gives -1.
    result.exitCode = status < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(mOutPath);
    result.err = ReadFile(mErrPath);
    result.log = ReadFile(mTree.logPath());
    return result;
}

RunResult Program::Interrupt(double timeoutSeconds)
{
    return Signal(SIGINT, timeoutSeconds);
}

RunResult Program::Signal(int signalNumber, double timeoutSeconds)
{
    mProcess.Signal(signalNumber);
    return Wait(timeoutSeconds);
}

bool Program::WaitForLog(const std::string& text, double timeoutSeconds) const
{
    // Searches the whole log at each poll, so text written before the call counts. A second run in
    // the same tree needs the log cleared first, or the earlier run's lines match.
    return WaitUntil(timeoutSeconds, [&] { return ReadFile(mTree.logPath()).find(text) != std::string::npos; });
}

bool HasWindowTitled(const std::string& title)
{
    // The quotes around the title make grep match it whole, not as part of a longer one. The title
    // is read as a grep pattern inside single quotes, so it must not contain a single quote.
    return std::system(("xwininfo -root -tree 2>/dev/null | grep -q '\"" + title + "\"'").c_str()) == 0;
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::string Prefs(const InstallTree& tree)
{
    return ReadFile(tree.prefsFolder() + "standalone.pref");
}

std::string OwnMidiClient(const InstallTree& tree)
{
    const std::string log = ReadFile(tree.logPath());
    const std::string marker = "MIDI ports on JACK, client '";
    const auto at = log.find(marker);
    if (at == std::string::npos)
        return {};
    const auto start = at + marker.size();
    // The name runs from behind the marker to the next quote: for "client 'abc'" that is abc. If
    // the closing quote is not written yet, the rest of the log is returned.
    return log.substr(start, log.find('\'', start) - start);
}

} // namespace StandaloneE2E
