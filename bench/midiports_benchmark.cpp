// MIDI output jitter through the program's JACK MIDI output port, beside a bare JACK client that
// forwards the same messages from the same thread (the floor). A sender thread sends one message
// a millisecond; a capture client records the frame at which each arrives; the jitter is the
// spread of (arrival time - send time). Runs its own jackd (dummy driver).

#include "midiports/MidiPortBackend.h"
#include "midiports/SpscByteRing.h"
#include "testsupport/PrivateJackServer.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace Veltrix::MidiPorts;

namespace {

// Measures how evenly MIDI messages sent from a thread arrive over JACK, once through the
// backend's output and once through a minimal JACK client. Each benchmark starts a server, opens
// the capture client, then the sender under test, and hands Measure a send function; the capture
// callback records arrivals in a ring that Measure drains afterwards. Messages carry their own
// sequence number, which pairs each arrival with its send time. Results gather in a global map
// keyed by sender and period, and main prints the two senders side by side once the benchmarks
// have run.
constexpr int kMessages = 3000;

struct Record
{
    std::uint32_t sequence;
    std::uint32_t frame;
};

// Records the arrival frame of each message on its "in" port.
class CaptureClient
{
public:
    bool Open()
    {
        // With no server name libjack takes the default server, which is the private one the
        // benchmark has just started; the option makes the call fail instead of launching a
        // server.
        mClient = jack_client_open("bench_capture", JackNoStartServer, nullptr);
        if (!mClient)
            return false;
        mIn = jack_port_register(mClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(mClient, &Process, this);
        return mIn && jack_activate(mClient) == 0;
    }
    // Deactivating stops Process before the ring, a member destroyed after this body, goes away. A
    // client left by an Open that failed halfway is closed here too.
    ~CaptureClient()
    {
        if (mClient)
        {
            jack_deactivate(mClient);
            jack_client_close(mClient);
        }
    }
    std::string InName() const { return jack_port_name(mIn); }
    jack_client_t* Client() const { return mClient; }
    std::vector<Record> Take()
    {
        std::vector<Record> out;
        Record r{};
        while (mRing.Peek(&r, sizeof r))
        {
            mRing.Consume(sizeof r);
            out.push_back(r);
        }
        return out;
    }

private:
    static int Process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<CaptureClient*>(arg);
        const jack_nframes_t start = jack_last_frame_time(self->mClient);
        void* buffer = jack_port_get_buffer(self->mIn, frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) == 0 && event.size == 3)
            {
                const Record r{static_cast<std::uint32_t>((event.buffer[1] << 7) | event.buffer[2]), start + event.time};
                self->mRing.Write(&r, sizeof r, nullptr, 0);
            }
        }
        return 0;
    }
    jack_client_t* mClient = nullptr;
    jack_port_t* mIn = nullptr;
    SpscByteRing mRing{1 << 20};
};

// The floor: the least a JACK client needs to forward messages from a thread, with the same
// placement (one period after the send, to the frame) and libjack's own lock-free ring.
class BareForwarder
{
public:
    // The destination port must already exist, so the capture client is opened first. The ring is
    // created before activation because Process reads it from the first cycle, and the connection
    // comes last because JACK connects only ports of active clients.
    bool Open(const std::string& destination)
    {
        mClient = jack_client_open("bench_bare", JackNoStartServer, nullptr);
        if (!mClient)
            return false;
        mRing = jack_ringbuffer_create(1 << 16);
        mOut = jack_port_register(mClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(mClient, &Process, this);
        return mOut && jack_activate(mClient) == 0
               && jack_connect(mClient, jack_port_name(mOut), destination.c_str()) == 0;
    }
    ~BareForwarder()
    {
        if (mClient)
        {
            jack_deactivate(mClient);
            jack_client_close(mClient);
        }
        if (mRing)
            jack_ringbuffer_free(mRing);
    }
    bool Send(const std::uint8_t* data)
    {
        Message m{jack_frame_time(mClient), {data[0], data[1], data[2]}};
        // jack_ringbuffer_write stores as much as fits, so a partial message is ruled out
        // beforehand; otherwise Process would read the later messages from the wrong offset.
        if (jack_ringbuffer_write_space(mRing) < sizeof m)
            return false;
        jack_ringbuffer_write(mRing, reinterpret_cast<const char*>(&m), sizeof m);
        return true;
    }

private:
    struct Message
    {
        jack_nframes_t frame;
        std::uint8_t bytes[3];
    };
    static int Process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<BareForwarder*>(arg);
        const jack_nframes_t start = jack_last_frame_time(self->mClient);
        void* buffer = jack_port_get_buffer(self->mOut, frames);
        jack_midi_clear_buffer(buffer);
        jack_nframes_t last = 0;
        Message m{};
        while (jack_ringbuffer_peek(self->mRing, reinterpret_cast<char*>(&m), sizeof m) == sizeof m)
        {
            // One period after the send, relative to this cycle. With 256 frames and start 1000, a
            // message stamped 900 gets -100 + 256 = 156. Subtracting unsigned and then casting to
            // signed keeps the difference right when the frame counter wraps.
            const std::int64_t due = static_cast<std::int32_t>(m.frame - start) + static_cast<std::int64_t>(frames);
            // Stamped within this cycle, so it belongs to the next one: in the same example a
            // stamp of 1010 gives 266. It was only peeked and stays queued. A due time of two
            // periods or more is not held back, so an odd stamp cannot block the queue.
            if (due >= static_cast<std::int64_t>(frames) && due < 2 * static_cast<std::int64_t>(frames))
                break;
            // JACK requires events in non-decreasing time order, so a message that is overdue, too
            // far ahead or due before the one just written goes at that one's offset, or at 0 if
            // it is the first.
            const jack_nframes_t at = due > static_cast<std::int64_t>(last) && due < static_cast<std::int64_t>(frames)
                                          ? static_cast<jack_nframes_t>(due)
                                          : last;
            // When the port buffer has no room, the message has not yet been removed from the
            // ring, so the next cycle tries it again.
            if (jack_midi_event_write(buffer, at, m.bytes, 3) != 0)
                break;
            jack_ringbuffer_read_advance(self->mRing, sizeof m);
            last = at;
        }
        return 0;
    }
    jack_client_t* mClient = nullptr;
    jack_port_t* mOut = nullptr;
    jack_ringbuffer_t* mRing = nullptr;
};

struct Jitter
{
    double stddevUs = 0;
    double spreadUs = 0; // 99th minus 1st percentile
    double meanLatencyUs = 0;
    int lost = 0;
};

// Sends kMessages at 1 kHz through `send`, returns the spread of arrival - send.
Jitter Measure(CaptureClient& capture, const std::function<bool(const std::uint8_t*)>& send)
{
    std::vector<jack_time_t> sentAt(kMessages);
    capture.Take();
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < kMessages; ++i)
    {
        // Sleeping to absolute deadlines holds the average at 1 kHz: a late wake-up does not shift
        // the deadlines after it.
        std::this_thread::sleep_until(next);
        next += std::chrono::milliseconds(1);
        // The message number travels in the two data bytes, 7 bits each: 300 becomes 2 and 44, and
        // Process rebuilds (2 << 7) | 44 = 300. Numbers up to 16383 fit, so kMessages must not
        // exceed 16384.
        const std::uint8_t bytes[3] = {0xA0, static_cast<std::uint8_t>((i >> 7) & 0x7F),
                                       static_cast<std::uint8_t>(i & 0x7F)};
        // Taken just before the send, so the time spent in send counts as latency. It is in
        // microseconds, on the same clock that jack_frames_to_time converts to.
        sentAt[static_cast<std::size_t>(i)] = jack_get_time();
        send(bytes);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<double> latencies;
    for (const Record& r : capture.Take())
        if (r.sequence < static_cast<std::uint32_t>(kMessages))
            latencies.push_back(static_cast<double>(jack_frames_to_time(capture.Client(), r.frame))
                                - static_cast<double>(sentAt[r.sequence]));
    Jitter result;
    result.lost = kMessages - static_cast<int>(latencies.size());
    if (latencies.empty())
        return result;
    double sum = 0;
    for (double l : latencies)
        sum += l;
    result.meanLatencyUs = sum / static_cast<double>(latencies.size());
    double squares = 0;
    for (double l : latencies)
        squares += (l - result.meanLatencyUs) * (l - result.meanLatencyUs);
    result.stddevUs = std::sqrt(squares / static_cast<double>(latencies.size()));
    std::sort(latencies.begin(), latencies.end());
    // For 3000 arrivals these are the sorted entries 2970 and 30; a single arrival gives entry 0
    // twice and a spread of 0.
    result.spreadUs = latencies[latencies.size() * 99 / 100] - latencies[latencies.size() / 100];
    return result;
}

std::map<std::pair<std::string, int>, Jitter> gResults;

void Report(benchmark::State& state, const std::string& name, const Jitter& jitter)
{
    gResults[{name, static_cast<int>(state.range(0))}] = jitter;
    state.counters["jitter_stddev_us"] = jitter.stddevUs;
    state.counters["jitter_p1_p99_us"] = jitter.spreadUs;
    state.counters["mean_latency_us"] = jitter.meanLatencyUs;
    state.counters["lost"] = jitter.lost;
}

// Each run has its own server with the period under test, the default one of the process.
Veltrix::TestSupport::PrivateJackServer::Options ServerOptions(const benchmark::State& state)
{
    Veltrix::TestSupport::PrivateJackServer::Options options;
    options.periodFrames = static_cast<int>(state.range(0));
    options.sampleRate = 48000;
    options.namePrefix = "midiports_bench";
    options.exportAsDefault = true;
    return options;
}

bool StartServer(benchmark::State& state, Veltrix::TestSupport::PrivateJackServer& server)
{
    std::string error;
    if (server.Start(&error))
        return true;
    state.SkipWithError(error.c_str());
    return false;
}

void BM_LayerOutputJitter(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Declared first and so destroyed last: the output, the backend and the capture client are
        // gone before the server object.
        Veltrix::TestSupport::PrivateJackServer server(ServerOptions(state));
        if (!StartServer(state, server))
            return;
        CaptureClient capture;
        if (!capture.Open())
        {
            state.SkipWithError("capture client");
            return;
        }
        MidiPortBackendOptions options;
        options.jackClientName = "bench_layer";
        auto backend = CreateMidiPortBackend(options);
        std::string error;
        auto output = backend->OpenOutput(capture.InName(), &error);
        if (!output)
        {
            state.SkipWithError(error.c_str());
            return;
        }
        Report(state, "layer", Measure(capture, [&](const std::uint8_t* b) { return output->Send(b, 3); }));
    }
}

void BM_BareJackOutputJitter(benchmark::State& state)
{
    for (auto _ : state)
    {
        Veltrix::TestSupport::PrivateJackServer server(ServerOptions(state));
        if (!StartServer(state, server))
            return;
        CaptureClient capture;
        BareForwarder bare;
        if (!capture.Open() || !bare.Open(capture.InName()))
        {
            state.SkipWithError("bare client");
            return;
        }
        Report(state, "bare", Measure(capture, [&](const std::uint8_t* b) { return bare.Send(b); }));
    }
}

} // namespace

// One iteration is a whole measurement of about three seconds, so the library's own repeating is
// turned off. The argument is the period in frames and must match the list in main.
BENCHMARK(BM_BareJackOutputJitter)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayerOutputJitter)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("JACK dummy servers at 48000 Hz, %d messages at 1 kHz from one thread\n", kMessages);
    benchmark::RunSpecifiedBenchmarks();
    for (int period : {64, 256})
    {
        const auto bareIt = gResults.find({"bare", period});
        const auto layerIt = gResults.find({"layer", period});
        // A benchmark that was filtered out or skipped leaves no entry, and the comparison needs
        // both.
        if (bareIt == gResults.end() || layerIt == gResults.end())
            continue;
        const Jitter& bare = bareIt->second;
        const Jitter& layer = layerIt->second;
        std::printf("period %d: jitter stddev layer %.1f us, bare %.1f us, ratio %.2f; p1-p99 layer %.1f us, bare %.1f us,"
                    " ratio %.2f; mean latency layer %.0f us, bare %.0f us; lost layer %d, bare %d\n",
                    period, layer.stddevUs, bare.stddevUs, bare.stddevUs > 0 ? layer.stddevUs / bare.stddevUs : 0.0,
                    layer.spreadUs, bare.spreadUs, bare.spreadUs > 0 ? layer.spreadUs / bare.spreadUs : 0.0,
                    layer.meanLatencyUs, bare.meanLatencyUs, layer.lost, bare.lost);
    }
    benchmark::Shutdown();
    return 0;
}
