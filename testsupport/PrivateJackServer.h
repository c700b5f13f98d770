#pragma once
// A private JACK server for a test: `jackd -n <unique name> --no-realtime [-S] [-t <ms>] -d dummy
// -r <rate> -p <period> [-C <ins>] [-P <outs>]` with JACK_NO_AUDIO_RESERVATION=1 (no D-Bus device reservation). Start waits until
// a client can connect to that name (polled every 50 ms, bounded). The server runs as a
// ChildProcess (no pipes of the test, dies with the starting thread) and is stopped by pid.
//
// The readiness probe's failures would be printed by libjack, so Start silences libjack's error
// and info output for the whole process.

#include "testsupport/ChildProcess.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace Veltrix::TestSupport {

class PrivateJackServer
{
public:
    struct Options
    {
        int periodFrames = 256;
        int sampleRate = 48000;
        std::string namePrefix = "veltrix";  // the name is <prefix>_<pid>_<counter>
        std::string name;                    // this exact name instead (a server that died elsewhere)
        bool exportAsDefault = false;        // point JACK_DEFAULT_SERVER at it until Stop
        // -S: each cycle waits for every client to finish (up to clientTimeout) instead of
        // running on without a late one. A loaded machine then stretches cycles rather than
        // overrunning them (an overrun replays or drops port buffers, whatever the clients did):
        // for tests that count or time every message.
        bool synchronous = false;
        std::chrono::milliseconds clientTimeout{0}; // -t; 0 leaves jackd's default
        std::chrono::milliseconds startTimeout{std::chrono::seconds(15)};
        // The dummy driver's system:capture_N and system:playback_N ports; 0 leaves its default (2).
        int captureChannels = 0;  // -C
        int playbackChannels = 0; // -P
    };

    PrivateJackServer() : PrivateJackServer(Options{}) {}
    explicit PrivateJackServer(Options options);
    ~PrivateJackServer();
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    // Starts the server and waits until a client can connect; false with the reason otherwise.
    bool Start(std::string* error = nullptr);
    // Stops it and starts it again under the same name with another period and rate.
    bool Restart(int periodFrames, int sampleRate, std::string* error = nullptr);
    // Stops the server by pid and gives JACK_DEFAULT_SERVER back its earlier value (or none).
    // The semaphores that its clients left in /dev/shm (a client that lost its server never
    // closes) are removed with it, and so is the registry entry of a server that was killed.
    void Stop();
    // The server dies at once (SIGKILL), as in a crash; the name stays, so that Start brings a
    // server back under it for the clients that are left.
    void Kill();
    // jackd keeps a table of at most eight servers in /dev/shm/jack-shm-registry. A server that
    // stops in order takes its entry out; a killed one leaves it, and only a later server of the
    // same name reclaims it. Private names are never reused, so each kill would take one of the
    // eight places for good and, after eight, no server could start ("Too many servers already
    // active"): a server under the name is started and stopped in order to give the place back.
    static void ReleaseRegistryEntry(const std::string& name);

    const std::string& Name() const { return mName; }
    int Period() const { return mOptions.periodFrames; }
    int SampleRate() const { return mOptions.sampleRate; }
    bool Running() const { return mProcess.Running(); }
    pid_t Pid() const { return mProcess.Pid(); }

private:
    Options mOptions;
    std::string mName;
    ChildProcess mProcess;
    void StopProcess();

    std::optional<std::string> mSavedDefault; // JACK_DEFAULT_SERVER before we set it
    bool mExported = false;
    bool mEntryLeft = false; // a server under mName ended without taking out its registry entry
};

} // namespace Veltrix::TestSupport
