#pragma once
// A JACK client of a test that records the first audio output port of a client (the program),
// for the end-to-end tests that check the program plays. The JACK server is the test's private
// one (exported as the default server by the fixture).

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace StandaloneE2E
{

// A JACK client of the test that records the first output port of the program.
class Recorder
{
public:
    explicit Recorder(std::size_t samples) : mSamples(samples, 0.f)
    {
        mClient = jack_client_open("e2e-recorder", JackNoStartServer, nullptr);
        if (mClient == nullptr)
            return;
        mPort = jack_port_register(mClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(mClient, &Recorder::Process, this);
        jack_activate(mClient);
    }
    ~Recorder()
    {
        if (mClient != nullptr)
            jack_client_close(mClient);
    }
    bool ConnectTo(const std::string& clientPrefix)
    {
        if (mClient == nullptr)
            return false;
        const char** ports = jack_get_ports(mClient, (clientPrefix + ".*").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (ports == nullptr)
            return false;
        const bool ok = ports[0] != nullptr && jack_connect(mClient, ports[0], jack_port_name(mPort)) == 0;
        jack_free(ports);
        return ok;
    }
    void Start() { mRecording.store(true); }
    bool Full() const { return mCount.load() >= mSamples.size(); }
    const std::vector<float>& Samples() const { return mSamples; }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* recorder = static_cast<Recorder*>(self);
        if (!recorder->mRecording.load())
            return 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(recorder->mPort, frames));
        std::size_t count = recorder->mCount.load();
        for (jack_nframes_t i = 0; i < frames && count < recorder->mSamples.size(); ++i)
            recorder->mSamples[count++] = in[i];
        recorder->mCount.store(count);
        return 0;
    }
    jack_client_t* mClient = nullptr;
    jack_port_t* mPort = nullptr;
    std::vector<float> mSamples;
    std::atomic<std::size_t> mCount{0};
    std::atomic<bool> mRecording{false};
};

} // namespace StandaloneE2E
