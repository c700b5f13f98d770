#include "testsupport/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Veltrix::TestSupport {

namespace {

// The executable's path, resolved before fork (the child only calls async-signal-safe functions).
std::string FindProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size())
    {
        const std::size_t end = std::min(dirs.find(':', begin), dirs.size());
        const std::string dir = end > begin ? dirs.substr(begin, end - begin) : ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return {};
}

// Our environment with the launch's entries replacing those of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const std::string current = *entry;
        const std::string name = current.substr(0, current.find('='));
        bool replaced = false;
        for (const auto& o : overrides)
            replaced = replaced || o.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            result.push_back(current);
    }
    result.insert(result.end(), overrides.begin(), overrides.end());
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// In the forked child: from here on only async-signal-safe calls.
[[noreturn]] void BecomeChild(pid_t parent, int devNull, int out, int err, int passFd, const char* program, char** argv,
                              char** envp)
{
    // Die with the test. If the parent already died before prctl, the signal would never come.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
        _exit(127);
    dup2(devNull, 0);
    dup2(out >= 0 ? out : devNull, 1);
    dup2(err >= 0 ? err : devNull, 2);
    int firstToClose = 3;
    if (passFd >= 0)
    {
        if (passFd != 3)
            dup2(passFd, 3);
        fcntl(3, F_SETFD, 0);
        firstToClose = 4;
    }
    // Nothing else of the test's reaches the child (pipes of the test would stay open otherwise).
    if (syscall(SYS_close_range, firstToClose, ~0U, 0) != 0)
        for (int fd = firstToClose; fd < 4096; ++fd)
            close(fd);
    // Signal dispositions and the mask survive exec: give the program the defaults.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        signal(sig, SIG_DFL);
    execve(program, argv, envp);
    _exit(127);
}

} // namespace

ChildProcess::~ChildProcess()
{
    Stop();
}

bool ChildProcess::Start(const Launch& launch, std::string* error)
{
    Stop();
    const auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (launch.arguments.empty())
        return fail("no program given");
    const std::string program = FindProgram(launch.arguments.front());
    if (program.empty())
        return fail(launch.arguments.front() + " not found in PATH");
    std::vector<std::string> arguments = launch.arguments;
    std::vector<std::string> environment = ChildEnvironment(launch.environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        return fail("cannot open /dev/null");
    const auto openOutput = [](const std::string& path) {
        return path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    };
    const int out = openOutput(launch.stdoutPath);
    const int err = openOutput(launch.stderrPath);
    const auto closeAll = [&] {
        for (int fd : {devNull, out, err})
            if (fd >= 0)
                close(fd);
    };
    if ((!launch.stdoutPath.empty() && out < 0) || (!launch.stderrPath.empty() && err < 0))
    {
        closeAll();
        return fail("cannot create the output files of " + launch.arguments.front());
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0)
        BecomeChild(parent, devNull, out, err, launch.passFd, program.c_str(), argv.data(), envp.data());
    closeAll();
    if (pid < 0)
        return fail(std::string("fork: ") + std::strerror(errno));
    mPid = pid;
    return true;
}

void ChildProcess::Reaped(int status)
{
    mLastStatus = status;
    mPid = -1;
}

bool ChildProcess::Signal(int signalNumber)
{
    return mPid > 0 && kill(mPid, signalNumber) == 0;
}

bool ChildProcess::Alive()
{
    if (mPid <= 0)
        return false;
    int status = 0;
    const pid_t r = waitpid(mPid, &status, WNOHANG);
    if (r == mPid)
        Reaped(status);
    else if (r < 0 && errno == ECHILD)
        Reaped(-1);
    return mPid > 0;
}

void ChildProcess::Kill()
{
    if (mPid <= 0)
        return;
    kill(mPid, SIGKILL);
    int status = -1;
    while (waitpid(mPid, &status, 0) < 0 && errno == EINTR)
    {
    }
    Reaped(status);
}

void ChildProcess::Stop(std::chrono::milliseconds grace)
{
    if (mPid <= 0)
        return;
    kill(mPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (Alive())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            Kill();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    mPid = -1;
}

} // namespace Veltrix::TestSupport
