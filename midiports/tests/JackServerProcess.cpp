/*
 * Runs a jackd child on the dummy driver and polls it until a JACK client can connect. Start
 * spawns the child, then alternates between checking that it still lives and probing it by name.
 * mPid links the methods: positive means a child not yet reaped, -1 means none, and Stop, which
 * the destructor also calls, acts only on a positive one.
 */
#include "midiports/tests/JackServerProcess.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Veltrix::MidiPorts::Testing {

namespace {

bool ServerAnswers(const std::string& name)
{
    jack_status_t status{};
    // JackNoStartServer keeps libjack from launching a server of its own, which would answer the
    // probe without being the child that mPid tracks.
    jack_client_t* probe = jack_client_open("readiness_probe",
                                            static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                            name.c_str());
    if (probe == nullptr)
        return false;
    jack_client_close(probe);
    return true;
}

void SilenceJack(const char*) {}

} // namespace

// The process id separates test processes, the clock's last six digits separate instances within
// one: id 4242 and count 987654321 give "midiports_4242_654321".
JackServerProcess::JackServerProcess(int periodFrames, int sampleRate)
    : mName("midiports_" + std::to_string(getpid()) + "_"
            + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000)),
      mPeriod(periodFrames), mSampleRate(sampleRate)
{
}

JackServerProcess::~JackServerProcess()
{
    Stop();
}

bool JackServerProcess::Start(std::string* error)
{
    // The readiness probe fails until the server is up; libjack would print each failure.
    jack_set_error_function(&SilenceJack);
    jack_set_info_function(&SilenceJack);
    const std::string rate = std::to_string(mSampleRate);
    const std::string period = std::to_string(mPeriod);
    std::vector<std::string> args{"jackd", "-n", mName, "--no-realtime", "-d", "dummy", "-r", rate, "-p", period};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn has
    // returned.
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&mPid, "jackd", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        mPid = -1;
        if (error)
            *error = "cannot start jackd";
        return false;
    }
    setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        // With WNOHANG the result is 0 while the child runs. Its id means it has exited and is now
        // reaped, so mPid is reset before Stop could signal a reused id.
        if (waitpid(mPid, &status, WNOHANG) == mPid)
        {
            mPid = -1;
            if (error)
                *error = "jackd exited at start";
            return false;
        }
        if (ServerAnswers(mName))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    if (error)
        *error = "jackd did not answer within 15 s";
    return false;
}

void JackServerProcess::Stop()
{
    // This guard matters: kill with -1 would signal every process the user may signal, and 0 the
    // caller's own process group.
    if (mPid <= 0)
        return;
    kill(mPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(mPid, &status, WNOHANG) != mPid)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            // SIGKILL cannot be caught or ignored, so the wait that follows may block.
            kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    mPid = -1;
}

} // namespace Veltrix::MidiPorts::Testing
