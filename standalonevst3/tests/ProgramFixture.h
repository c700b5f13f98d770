#pragma once
// End-to-end scaffolding: a private Xvfb display and a private JACK server with the dummy back
// end (the test support's servers, started once per test program from its main thread, stopped by
// their process ids), a temporary copy of the installation tree, and runs of the real program in it.

#include "testsupport/ChildProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace StandaloneE2E
{

struct Servers
{
    // Starts both servers; when one does not start, the variable that would point at it
    // (DISPLAY, JACK_DEFAULT_SERVER) is removed, so that nothing reaches a server of the machine.
    // The JACK server's dummy back end gets this many capture and playback channels (0 keeps
    // jackd's default of two each).
    static void Start(int captureChannels = 0, int playbackChannels = 0);
    static void Stop();
    // The JACK server dies at once (SIGKILL), as in a crash; StartJack brings it back under the
    // same name, with another period when periodFrames is above 0 (it then keeps that one).
    static void KillJack();
    static bool StartJack(std::string* error, int periodFrames = 0);
    static int JackPeriod();
    static std::string failure;     // why a server did not start (empty when both run)
    static std::string display;     // ":<n>"
    static std::string jackServer;  // the -n name
    static pid_t xvfbPid;
    static pid_t jackPid;
};

// Servers as the test program's global environment: started before the first test, stopped
// after the last.
class ServersEnvironment : public testing::Environment
{
public:
    explicit ServersEnvironment(int captureChannels = 0, int playbackChannels = 0)
        : mCaptureChannels(captureChannels), mPlaybackChannels(playbackChannels)
    {
    }
    void SetUp() override;
    void TearDown() override { Servers::Stop(); }

private:
    int mCaptureChannels, mPlaybackChannels;
};

// A copy of the build's installation tree in a temporary folder, with a log.conf that writes
// every category at debug level into <root>/program.log.
class InstallTree
{
public:
    InstallTree();
    ~InstallTree();
    std::string root;
    std::string program() const { return root + "/bin/linux-x64/Sylvandor ZEPHORINS"; }
    std::string logPath() const { return root + "/program.log"; }
    std::string prefsFolder() const { return root + "/data/tmp/"; }
    std::string reportPath() const { return root + "/report.txt"; }
    std::string home() const { return root + "/home"; }
};

struct RunResult
{
    int exitCode = -1;
    bool timedOut = false;
    std::string out;
    std::string err;
    std::string log;
};

class Program
{
public:
    Program(const InstallTree& tree, std::vector<std::string> args, std::map<std::string, std::string> env = {});
    ~Program();
    // Waits for the exit (SIGKILL after timeoutSeconds).
    RunResult Wait(double timeoutSeconds);
    // SIGINT (the full shut-down), then Wait.
    RunResult Interrupt(double timeoutSeconds);
    // Sends the signal, then Wait.
    RunResult Signal(int signalNumber, double timeoutSeconds);
    // Polls the log for a text.
    bool WaitForLog(const std::string& text, double timeoutSeconds) const;
    // Reaps the program if it has ended; true while it runs.
    bool Running() { return mProcess.Alive(); }
    pid_t pid() const { return mProcess.Pid(); }

private:
    const InstallTree& mTree;
    // Started through the test support's helper: dies with the test's thread, gets no
    // descriptor of the test; stopped by pid (SIGKILL when a test leaves it running).
    Veltrix::TestSupport::ChildProcess mProcess;
    std::string mOutPath, mErrPath;
};

// Polls the condition every 50 ms for up to the given seconds; answers its last value.
bool Eventually(double seconds, const std::function<bool()>& condition);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool HasWindowTitled(const std::string& title);

// The standard output of a shell command (the tests' xdotool and xwininfo calls), without its
// trailing newlines and spaces.
std::string Shell(const std::string& command);

// The text of the tree's preferences file ("standalone.pref"; empty when there is none).
std::string Prefs(const InstallTree& tree);

// The running program's JACK MIDI client, from its own log ("MIDI ports on JACK, client '…'");
// empty before it logged it.
std::string OwnMidiClient(const InstallTree& tree);

} // namespace StandaloneE2E
