#pragma once
// One helper process of a test (an X server, a JACK server, the program under test), started so
// that it can never keep the test run waiting: its stdin is /dev/null, its stdout and stderr are
// /dev/null or files (an inherited pipe would hold ctest's output open after the test died), it
// gets no other descriptor of the test, and it is
// sent SIGTERM when the thread that started it ends (prctl PR_SET_PDEATHSIG), also when the test
// crashes. Stopped by process id: SIGTERM, then SIGKILL after a bound, then reaped.
//
// Start and stop it from the test's main thread (a gtest environment or fixture): the kernel
// signals the child when the starting *thread* ends, not only the process.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace Veltrix::TestSupport {

class ChildProcess
{
public:
    struct Launch
    {
        std::vector<std::string> arguments;   // program first; looked up in PATH without a '/'
        std::vector<std::string> environment; // "NAME=value" set for the child on top of ours
        int passFd = -1;                      // when >= 0: handed to the child as descriptor 3
        std::string stdoutPath;               // created or truncated; empty: /dev/null
        std::string stderrPath;
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Forks and executes; false (with the reason) when the program is missing or fork fails.
    bool Start(const Launch& launch, std::string* error);
    // Reaps the child if it has ended on its own; true while it runs.
    bool Alive();
    // Sends a signal to the running child; false when there is none.
    bool Signal(int signalNumber);
    // The wait status (waitpid) of the child last reaped, -1 before any.
    int LastStatus() const { return mLastStatus; }
    // SIGTERM, SIGKILL once `grace` has passed, then waits for it. Safe to call twice.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    // SIGKILL at once (no chance to clean up, as in a crash), then waits for it.
    void Kill();

    pid_t Pid() const { return mPid; }
    bool Running() const { return mPid > 0; }

private:
    void Reaped(int status);

    pid_t mPid = -1;
    int mLastStatus = -1;
};

} // namespace Veltrix::TestSupport
