/*
 * Runs jackd as a child process under a name fixed at construction, and clears what it leaves in
 * shared memory. Start launches it and polls with a short-lived client until it answers.
 * StopProcess and Kill record in mEntryLeft that a server ended out of order; Stop then runs one
 * more server of that name to reclaim the registry entry. If jackd exits during a start, entries
 * of dead processes are released the same way and Start calls itself once more, with tSweeping
 * preventing a further sweep.
 */
#include "testsupport/PrivateJackServer.h"

#include <sys/wait.h>

#include <jack/jack.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Veltrix::TestSupport {

namespace {

bool ServerAnswers(const std::string& name)
{
    jack_status_t status{};
    // JackNoStartServer keeps libjack from launching a server of its own, which would make the
    // probe succeed without ours.
    jack_client_t* probe = jack_client_open("readiness_probe",
                                            static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                                            name.c_str());
    if (probe == nullptr)
        return false;
    jack_client_close(probe);
    return true;
}

void Silence(const char*) {}

// jackd 1.9 names its semaphores jack_sem.<uid>_<server>_<client> in /dev/shm.
void RemoveSemaphores(const std::string& serverName)
{
    // The closing underscore keeps similar names apart: cleaning up veltrix_41_1 must not match
    // the semaphores of veltrix_41_10.
    const std::string prefix = "jack_sem." + std::to_string(getuid()) + "_" + serverName + "_";
    std::error_code error;
    // With the error_code overloads, an unreadable directory gives an empty loop and a failed
    // removal is passed over instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            std::filesystem::remove(entry.path(), error);
}

std::string UniqueName(const std::string& prefix)
{
    // Unique within the process by the counter, across processes by the pid.
    static std::atomic<unsigned> counter{0};
    return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// The names of the servers in jackd's registry whose process is gone. Each entry is the server's
// pid (4 bytes) followed by "jack-<uid>:<name>:"; reading it that way needs no layout of the
// header around it.
std::vector<std::string> ServersLeftByDeadProcesses()
{
    std::ifstream file("/dev/shm/jack-shm-registry", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    static const std::regex entry("jack-[0-9]+:([^:\\x00]+):");
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), entry), end; it != end; ++it)
    {
        const auto at = static_cast<size_t>(it->position(0));
        // A match this close to the start has no room for a pid before it, and the copy would read
        // ahead of the buffer.
        if (at < sizeof(std::int32_t))
            continue;
        std::int32_t pid = 0;
        std::memcpy(&pid, bytes.data() + at - sizeof(pid), sizeof(pid));
        // Signal 0 only tests for existence. ESRCH means the process is gone, while EPERM means it
        // lives under another user and its entry must stay. Zero and negative values would address
        // process groups.
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            names.push_back((*it)[1].str());
    }
    return names;
}

// Set while stale entries are given back, so that a failing start there does not sweep again.
thread_local bool tSweeping = false;

} // namespace

// mName is initialised from mOptions, not from the moved-from parameter, so mOptions must stay
// declared before it.
PrivateJackServer::PrivateJackServer(Options options)
    : mOptions(std::move(options)), mName(mOptions.name.empty() ? UniqueName(mOptions.namePrefix) : mOptions.name)
{
}

PrivateJackServer::~PrivateJackServer()
{
    Stop();
}

bool PrivateJackServer::Start(std::string* error)
{
    const auto fail = [&](const std::string& why) {
        StopProcess();
        if (error)
            *error = why;
        return false;
    };
    StopProcess();
    jack_set_error_function(&Silence);
    jack_set_info_function(&Silence);

    ChildProcess::Launch launch;
    launch.arguments = {"jackd", "-n", mName, "--no-realtime"};
    if (mOptions.synchronous)
        launch.arguments.push_back("-S");
    if (mOptions.clientTimeout.count() > 0)
        launch.arguments.insert(launch.arguments.end(), {"-t", std::to_string(mOptions.clientTimeout.count())});
    // Arguments after "-d dummy" go to the driver, so the server's own -S and -t have to come
    // before this and -C and -P after it.
    launch.arguments.insert(launch.arguments.end(), {"-d", "dummy", "-r", std::to_string(mOptions.sampleRate), "-p",
                                                     std::to_string(mOptions.periodFrames)});
    if (mOptions.captureChannels > 0)
        launch.arguments.insert(launch.arguments.end(), {"-C", std::to_string(mOptions.captureChannels)});
    if (mOptions.playbackChannels > 0)
        launch.arguments.insert(launch.arguments.end(), {"-P", std::to_string(mOptions.playbackChannels)});
    launch.environment = {"JACK_NO_AUDIO_RESERVATION=1"};
    std::string why;
    if (!mProcess.Start(launch, &why))
        return fail("cannot start jackd: " + why);

    const auto deadline = std::chrono::steady_clock::now() + mOptions.startTimeout;
    for (;;)
    {
        // Checked before probing, so that a jackd that has exited is handled at once instead of at
        // the deadline.
        if (!mProcess.Alive())
        {
            // A test process that was killed could not give its servers' registry places back;
            // when they fill the table, they are freed once and the start is tried again.
            const std::vector<std::string> stale = tSweeping ? std::vector<std::string>{} : ServersLeftByDeadProcesses();
            if (stale.empty())
                return fail("jackd exited at start");
            // Stays set through the second Start as well, so another early exit is reported as a
            // failure instead of recursing again.
            tSweeping = true;
            for (const std::string& name : stale)
                ReleaseRegistryEntry(name);
            const bool started = Start(error);
            tSweeping = false;
            return started;
        }
        if (ServerAnswers(mName))
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return fail("jackd did not answer within " + std::to_string(mOptions.startTimeout.count()) + " ms");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    mEntryLeft = false; // this server reclaimed the name's entry
    // The earlier value is saved only on the first export; after a Restart the variable already
    // holds mName, and saving that would lose the caller's value.
    if (mOptions.exportAsDefault && !mExported)
    {
        if (const char* previous = std::getenv("JACK_DEFAULT_SERVER"))
            mSavedDefault = previous;
        else
            mSavedDefault.reset();
        mExported = true;
    }
    if (mExported)
        setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
    return true;
}

bool PrivateJackServer::Restart(int periodFrames, int sampleRate, std::string* error)
{
    // StopProcess instead of Stop keeps the exported variable and skips the reclaiming run, since
    // the Start below reclaims the entry itself. The new period and rate are kept even if that
    // Start fails.
    StopProcess();
    mOptions.periodFrames = periodFrames;
    mOptions.sampleRate = sampleRate;
    return Start(error);
}

void PrivateJackServer::Kill()
{
    if (mProcess.Running())
        mEntryLeft = true;
    mProcess.Kill();
}

void PrivateJackServer::StopProcess()
{
    if (!mProcess.Running())
        return;
    mProcess.Stop();
    // jackd answers SIGTERM by leaving in order (exit status 0); anything else left its entry.
    const int status = mProcess.LastStatus();
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        mEntryLeft = true;
}

void PrivateJackServer::ReleaseRegistryEntry(const std::string& name)
{
    // An object that never ran, marked as having left an entry, makes Stop do the start and
    // orderly stop. The name must not be empty, or a generated one would be used.
    Options options;
    options.name = name;
    PrivateJackServer server(options);
    server.mEntryLeft = true;
    server.Stop();
}

void PrivateJackServer::Stop()
{
    StopProcess();
    if (mEntryLeft)
    {
        // Cleared first, so that StopProcess can set it again if the replacement also ends out of
        // order, and a later Stop retries.
        mEntryLeft = false;
        if (Start())
            StopProcess();
    }
    RemoveSemaphores(mName);
    // Restoring comes after the reclaiming run, because that Start may export the variable again.
    if (!mExported)
        return;
    if (mSavedDefault)
        setenv("JACK_DEFAULT_SERVER", mSavedDefault->c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
    mExported = false;
}

} // namespace Veltrix::TestSupport
