#pragma once

#include <string>
#include <sys/types.h>

namespace Veltrix::MidiPorts::Testing {

// A private JACK server on the dummy driver: `jackd -n <unique name> --no-realtime -d dummy`,
// started by Start (which waits until a client can connect) and stopped by process id.
class JackServerProcess
{
public:
    explicit JackServerProcess(int periodFrames = 256, int sampleRate = 48000);
    ~JackServerProcess();

    JackServerProcess(const JackServerProcess&) = delete;
    JackServerProcess& operator=(const JackServerProcess&) = delete;

    // Also points JACK_DEFAULT_SERVER at the server, so that every client of the process uses it.
    bool Start(std::string* error);
    // SIGTERM, then SIGKILL after 5 s; waits for the process.
    void Stop();

    const std::string& GetName() const { return mName; }
    int GetPeriod() const { return mPeriod; }
    int GetSampleRate() const { return mSampleRate; }
    bool IsRunning() const { return mPid > 0; }

private:
    std::string mName;
    int mPeriod;
    int mSampleRate;
    pid_t mPid = -1;
};

} // namespace Veltrix::MidiPorts::Testing
