#include "ProgramFixture.h"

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
std::string Servers::jackServer;
pid_t Servers::xvfbPid = -1;
pid_t Servers::jackPid = -1;

namespace
{

// The servers behind Servers' fields; DISPLAY and JACK_DEFAULT_SERVER point at them while they run.
std::unique_ptr<Veltrix::TestSupport::PrivateXServer>& XServer()
{
    static std::unique_ptr<Veltrix::TestSupport::PrivateXServer> server;
    return server;
}
std::unique_ptr<Veltrix::TestSupport::PrivateJackServer>& JackServer()
{
    static std::unique_ptr<Veltrix::TestSupport::PrivateJackServer> server;
    return server;
}

pid_t Spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const std::string& outPath, const std::string& errPath)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        for (const auto& [key, value] : env)
            ::setenv(key.c_str(), value.c_str(), 1);
        const int out = ::open(outPath.empty() ? "/dev/null" : outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.empty() ? "/dev/null" : errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

bool WaitUntil(double seconds, const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

} // namespace

bool Eventually(double seconds, const std::function<bool()>& condition)
{
    for (int i = 0; i < seconds * 20; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Servers::Start()
{
    std::string error;
    Veltrix::TestSupport::PrivateXServer::Options x;
    x.exportDisplay = true;
    XServer() = std::make_unique<Veltrix::TestSupport::PrivateXServer>(x);
    if (!XServer()->Start(&error))
        std::fprintf(stderr, "private Xvfb: %s\n", error.c_str());
    display = XServer()->Display();
    xvfbPid = XServer()->Pid();

    Veltrix::TestSupport::PrivateJackServer::Options jack;
    jack.namePrefix = "veltrix-e2e";
    jack.sampleRate = 48000;
    jack.periodFrames = 256;
    jack.exportAsDefault = true;
    // The tests count and time every MIDI message: on a loaded machine a late client stretches
    // the cycle instead of overrunning it.
    jack.synchronous = true;
    jack.clientTimeout = std::chrono::seconds(5);
    JackServer() = std::make_unique<Veltrix::TestSupport::PrivateJackServer>(jack);
    if (!JackServer()->Start(&error))
        std::fprintf(stderr, "private jackd: %s\n", error.c_str());
    jackServer = JackServer()->Name();
    jackPid = JackServer()->Pid();
}

void Servers::Stop()
{
    JackServer().reset();
    XServer().reset();
    jackPid = -1;
    xvfbPid = -1;
}

InstallTree::InstallTree()
{
    char pattern[] = "/tmp/standalone-e2e-XXXXXX";
    root = ::mkdtemp(pattern);
    std::system(("cp -r '" VELTRIX_INSTALL_TREE "/.' '" + root + "/'").c_str());
    // Preferences left in the build's tree by a manual run must not leak into a test.
    std::system(("rm -rf '" + root + "/data/tmp'").c_str());
    ::mkdir(home().c_str(), 0755);
    WriteFile(root + "/data/resources/log.conf",
              "OutputFile " + logPath() + "\nExtendedFilename 0\nLogOutputColors 0\nDebugAllFlag 1\n"
              "init debug\nexit debug\ndescription debug\nstate debug\nmidi debug\ngui debug\n");
}

InstallTree::~InstallTree()
{
    if (!std::getenv("VELTRIX_KEEP_E2E"))
        std::system(("rm -rf '" + root + "'").c_str());
}

Program::Program(const InstallTree& tree, std::vector<std::string> args, std::map<std::string, std::string> env)
    : mTree(tree)
{
    args.insert(args.begin(), tree.program());
    env.emplace("HOME", tree.home());
    env.emplace("XDG_CONFIG_HOME", tree.home() + "/.config");
    env.emplace("VELTRIX_TEST_INSTRUMENT_REPORT", tree.reportPath());
    // Under ThreadSanitizer: the libraries' own known races are not the program's.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    env.emplace("TSAN_OPTIONS", std::string(tsan != nullptr ? tsan : "") + " suppressions=" VELTRIX_TSAN_SUPPRESSIONS);
    mOutPath = tree.root + "/stdout.txt";
    mErrPath = tree.root + "/stderr.txt";
    mPid = Spawn(args, env, mOutPath, mErrPath);
}

Program::~Program()
{
    if (mPid > 0)
    {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
    }
}

RunResult Program::Wait(double timeoutSeconds)
{
    RunResult result;
    int status = 0;
    const bool exited = WaitUntil(timeoutSeconds, [&] { return ::waitpid(mPid, &status, WNOHANG) == mPid; });
    if (!exited)
    {
        result.timedOut = true;
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, &status, 0);
    }
    mPid = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    if (mPid > 0)
        ::kill(mPid, signalNumber);
    return Wait(timeoutSeconds);
}

bool Program::WaitForLog(const std::string& text, double timeoutSeconds) const
{
    return WaitUntil(timeoutSeconds, [&] { return ReadFile(mTree.logPath()).find(text) != std::string::npos; });
}

bool HasWindowTitled(const std::string& title)
{
    return std::system(("xwininfo -root -tree 2>/dev/null | grep -q '\"" + title + "\"'").c_str()) == 0;
}

} // namespace StandaloneE2E
