#include "testsupport/PrivateXServer.h"

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <string>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Veltrix::TestSupport {

namespace {

// Reads Xvfb's "<number>\n" from the -displayfd pipe; empty on timeout or when Xvfb ended.
std::string ReadDisplayNumber(int fd, std::chrono::steady_clock::time_point deadline)
{
    std::string text;
    while (text.find('\n') == std::string::npos)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return {};
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[32];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {}; // every writer closed: Xvfb is gone
        text.append(buffer, static_cast<std::size_t>(n));
    }
    text.resize(text.find('\n'));
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return text;
}

// A display number spread over a wide range: tests running at the same time (ctest -j) never
// take a number another test freed a moment ago, whose old server may still be tearing down
// the socket of that number.
int CandidateDisplayNumber()
{
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    const unsigned mix = static_cast<unsigned>(getpid()) * 2654435761u ^ (counter.fetch_add(1) * 40503u) ^ now;
    return 1000 + static_cast<int>(mix % 30000u);
}

bool Connects(const std::string& display)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    XCloseDisplay(connection);
    return true;
}

} // namespace

PrivateXServer::~PrivateXServer()
{
    Stop();
}

bool PrivateXServer::Start(std::string* error)
{
    Stop();
    // A taken number makes Xvfb exit at once; the next try takes another one.
    std::string why;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        if (StartOnce(&why))
        {
            if (mOptions.exportDisplay)
            {
                if (const char* previous = std::getenv("DISPLAY"))
                    mSavedDisplay = previous;
                else
                    mSavedDisplay.reset();
                setenv("DISPLAY", mDisplay.c_str(), 1);
                mExported = true;
            }
            return true;
        }
    }
    if (error)
        *error = why;
    return false;
}

bool PrivateXServer::StartOnce(std::string* error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    ChildProcess::Launch launch;
    const std::string requested = ":" + std::to_string(CandidateDisplayNumber());
    // -noreset: a server that resets when its last client leaves refuses connections meanwhile.
    launch.arguments = {"Xvfb", requested, "-displayfd", "3", "-screen", "0", mOptions.screen, "-nolisten", "tcp", "-noreset"};
    launch.passFd = fds[1];
    const bool started = mProcess.Start(launch, error);
    close(fds[1]);
    if (!started)
    {
        close(fds[0]);
        return false;
    }
    const std::string number = ReadDisplayNumber(fds[0], std::chrono::steady_clock::now() + mOptions.startTimeout);
    close(fds[0]);
    if (number.empty())
    {
        *error = mProcess.Alive() ? "Xvfb gave no display number in time" : "Xvfb exited at start";
        mProcess.Stop();
        return false;
    }
    const std::string display = ":" + number;
    if (!Connects(display))
    {
        *error = "Xvfb announced " + display + " but refuses connections";
        mProcess.Stop();
        return false;
    }
    mDisplay = display;
    return true;
}

void PrivateXServer::Stop()
{
    mProcess.Stop();
    mDisplay.clear();
    if (!mExported)
        return;
    if (mSavedDisplay)
        setenv("DISPLAY", mSavedDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
    mExported = false;
}

namespace
{
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void IgnoreXErrors()
{
    XSetErrorHandler(&IgnoreXError);
}

} // namespace Veltrix::TestSupport
