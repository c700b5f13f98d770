// A test process that dies abnormally takes its servers with it and leaves its output pipe
// closed: a child of this test starts both servers, reports their pids and aborts. While they
// run, neither server may hold the child's output pipe (ctest would wait for it); after the
// abort the pipe must reach end of file and both servers must end. This test process becomes the child subreaper, so the orphaned servers become its
// children and their end can be observed exactly.

#include "testsupport/PrivateJackServer.h"
#include "testsupport/PrivateXServer.h"
#include "testsupport/tests/ProcessProbe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace Veltrix::TestSupport;
using Veltrix::TestSupport::Testing::ProcessExists;

namespace {

// Reads the pipe until end of file; false if it stays open past the deadline.
bool ReadToEnd(int fd, std::string* text, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n > 0)
            text->append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            return false;
    }
}

// Reads up to the first newline (the line stays in *text).
bool ReadLine(int fd, std::string* text, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (text->find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            return false;
        text->push_back(c);
    }
    return text->find('\n') != std::string::npos;
}

// Whether the process has a descriptor open on the pipe with this inode.
bool HoldsPipe(pid_t pid, ino_t inode)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    const std::string wanted = "pipe:[" + std::to_string(inode) + "]";
    DIR* fds = opendir(dir.c_str());
    if (fds == nullptr)
        return false;
    bool holds = false;
    while (dirent* entry = readdir(fds))
    {
        char target[64] = {};
        const std::string link = dir + "/" + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && wanted == target)
            holds = true;
    }
    closedir(fds);
    return holds;
}

// Waits for an orphan reparented to us; true once it has ended (and was reaped).
bool Ends(pid_t pid, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline)
    {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD && !ProcessExists(pid)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The test is the subreaper of the servers its child starts; however the test ends, the servers
// it learned of are killed and reaped and the test stops being a subreaper.
struct ReaperScope
{
    ReaperScope() { ok = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    ~ReaperScope()
    {
        for (pid_t pid : pids)
            if (pid > 0 && ProcessExists(pid))
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    ReaperScope(const ReaperScope&) = delete;
    ReaperScope& operator=(const ReaperScope&) = delete;
    bool ok = false;
    std::vector<pid_t> pids;
};

} // namespace

TEST(ParentDeath, ServersEndAndReleaseTheOutputWhenTheTestAborts)
{
    ReaperScope reaper;
    ASSERT_TRUE(reaper.ok);
    int out[2], report[2], go[2]; // the child's output; its pids; its cue to abort
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child's stdout and stderr are the pipe, as a test's are ctest's.
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        close(report[0]);
        close(go[1]);
        PrivateXServer x;
        PrivateJackServer jack;
        if (!x.Start() || !jack.Start())
            _exit(3);
        const std::string pids = std::to_string(x.Pid()) + " " + std::to_string(jack.Pid()) + " " + jack.Name() + "\n";
        (void)!write(report[1], pids.data(), pids.size());
        char c = 0;
        (void)!read(go[0], &c, 1);
        std::abort(); // no destructor runs
    }
    close(out[1]);
    close(report[1]);
    close(go[0]);
    std::string text;
    const bool reported = ReadLine(report[0], &text, std::chrono::seconds(30));
    close(report[0]);
    int xPid = -1, jackPid = -1;
    char jackName[128] = {};
    const bool parsed = reported && std::sscanf(text.c_str(), "%d %d %127s", &xPid, &jackPid, jackName) == 3;
    if (parsed)
        reaper.pids = {static_cast<pid_t>(xPid), static_cast<pid_t>(jackPid)};
    struct stat pipeStat{};
    fstat(out[0], &pipeStat);
    if (parsed)
    {
        EXPECT_FALSE(HoldsPipe(xPid, pipeStat.st_ino)) << "Xvfb holds the test's output";
        EXPECT_FALSE(HoldsPipe(jackPid, pipeStat.st_ino)) << "jackd holds the test's output";
    }
    close(go[1]); // the child aborts now
    std::string output;
    const bool closed = ReadToEnd(out[0], &output, std::chrono::seconds(30));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not start the servers: " << output;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(closed) << "a server kept the test's output open";
    ASSERT_TRUE(parsed) << text;
    const bool xEnded = Ends(xPid, std::chrono::seconds(10));
    const bool jackEnded = Ends(jackPid, std::chrono::seconds(10));
    EXPECT_TRUE(xEnded) << "Xvfb outlived its test";
    EXPECT_TRUE(jackEnded) << "jackd outlived its test";
    if (jackEnded)
        PrivateJackServer::ReleaseRegistryEntry(jackName); // the killed server's place in jackd's registry
}
