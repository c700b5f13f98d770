#include "ProgramFixture.h"

#include <chrono>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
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

void StopPid(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::waitpid(pid, &status, WNOHANG) == 0)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

} // namespace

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
    const int number = 200 + static_cast<int>(::getpid() % 600);
    display = ":" + std::to_string(number);
    xvfbPid = Spawn({"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, "", "");
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    WaitUntil(10, [&] { return ::access(socket.c_str(), F_OK) == 0; });

    jackServer = "veltrix-e2e-" + std::to_string(::getpid());
    jackPid = Spawn({"jackd", "-n", jackServer, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"}, {}, "", "");
    ::setenv("JACK_DEFAULT_SERVER", jackServer.c_str(), 1);
    ::setenv("DISPLAY", display.c_str(), 1);
    WaitUntil(10, [] { return std::system("jack_lsp >/dev/null 2>&1") == 0; });
}

void Servers::Stop()
{
    StopPid(jackPid);
    StopPid(xvfbPid);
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
    if (mPid > 0)
        ::kill(mPid, SIGINT);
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
