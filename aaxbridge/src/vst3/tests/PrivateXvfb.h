/*
 * Launches an Xvfb child on a display that looks free and kills and reaps it on destruction. The
 * constructor tries display numbers until a server's socket appears, and leaves no process id if
 * none does. Callers therefore check Running before using Display.
 */
#pragma once
// A private X server for the editor tests (own display number), started and stopped by its
// process id.

#include <chrono>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vst3test
{

// A private X server, started and stopped by its process id.
class PrivateXvfb
{
public:
    PrivateXvfb()
    {
        // The start depends on the process id, so that parallel test processes seldom collide: pid
        // 1234 tries 104, then 111, 118 and so on below 400.
        for (int display = 70 + getpid() % 100; display < 400 && mPid <= 0; display += 7)
        {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            struct stat st{};
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0)
                continue;
            mDisplay = ":" + std::to_string(display);
            mPid = fork();
            if (mPid == 0)
            {
                execlp("Xvfb", "Xvfb", mDisplay.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                // Reached only if exec failed; _exit keeps the child from running the parent's
                // exit handlers.
                _exit(127);
            }
            // Waits up to 200 times 20 ms, about 4 seconds, for the socket.
            for (int i = 0; i < 200; ++i)
            {
                if (stat(socket.c_str(), &st) == 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (stat(socket.c_str(), &st) != 0)
                Stop();
        }
    }
    ~PrivateXvfb() { Stop(); }

    bool Running() const { return mPid > 0; }
    const std::string& Display() const { return mDisplay; }

private:
    void Stop()
    {
        // The guard matters: kill with -1 would signal every process this user may signal.
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }

    pid_t mPid = -1;
    std::string mDisplay;
};

} // namespace vst3test
