// The standalone program's MIDI road through JACK, beside a bare JACK MIDI client (the floor).
//
// The real program runs in a temporary copy of its installation tree, under a private Xvfb,
// against a private JACK server (dummy back end) with the period under test, with the test
// instrument, which echoes every note it receives as a MIDI output event. A source client plays
// note-ons at exact frames (1 kHz) into the program's MIDI input port; a sink client records the
// frame at which each echo arrives from the program's MIDI output port. The floor is a bare JACK
// client that copies every event from its input port to its output port in its process callback,
// between the same two clients.
//
// Figures, in samples at 48 kHz:
//   - the instrument's event timing: the frame an event has in the instrument (its block times
//     the period plus its offset in the block) minus the frame it was played at. Where block 0
//     lies on JACK's frame counter is not observable, so the latency is given relative to the
//     lowest one seen and only its spread (the input jitter) is absolute;
//   - the round trip input port -> instrument -> output port: arrival frame minus played frame,
//     mean and spread (the output jitter), and the messages lost.

#include "midiports/tests/JackTestClient.h"
#include "standalonevst3/tests/ProgramFixture.h"
#include "testplugins/vst3instrument/TestReport.h"
#include "testsupport/PrivateJackServer.h"
#include "testsupport/PrivateXServer.h"

#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Veltrix::MidiPorts::Testing::JackTestClient;

namespace {

constexpr int kRate = 48000;
constexpr int kMessages = 600;          // 0.6 s at 1 kHz
constexpr jack_nframes_t kSpacing = 48; // frames between two messages

// Message i as a note-on whose pitch and velocity (never 0) tell its number.
std::vector<std::uint8_t> Message(int i)
{
    return {0x90, static_cast<std::uint8_t>(i / 127), static_cast<std::uint8_t>(1 + i % 127)};
}
int Sequence(std::int64_t pitch, std::int64_t velocity) { return static_cast<int>(pitch * 127 + velocity - 1); }

struct Spread
{
    double mean = 0;
    double stddev = 0;
    double p1p99 = 0; // 99th minus 1st percentile
    int count = 0;
};

Spread Measure(std::vector<double> values)
{
    Spread s;
    s.count = static_cast<int>(values.size());
    if (values.empty())
        return s;
    double sum = 0;
    for (double v : values)
        sum += v;
    s.mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - s.mean) * (v - s.mean);
    s.stddev = std::sqrt(squares / static_cast<double>(values.size()));
    std::sort(values.begin(), values.end());
    s.p1p99 = values[values.size() * 99 / 100] - values[values.size() / 100];
    return s;
}

struct Result
{
    Spread roundTrip;  // samples
    Spread instrument; // samples, relative to the lowest
    int lost = 0;
};

std::map<std::pair<std::string, int>, Result> gResults;

// The floor: input port to output port in the process callback, each event at its own offset.
class BareForwarder
{
public:
    bool Open()
    {
        mClient = jack_client_open("bench_bare", JackNoStartServer, nullptr);
        if (!mClient)
            return false;
        mIn = jack_port_register(mClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        mOut = jack_port_register(mClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(mClient, &Process, this);
        return mIn && mOut && jack_activate(mClient) == 0;
    }
    ~BareForwarder()
    {
        if (mClient)
        {
            jack_deactivate(mClient);
            jack_client_close(mClient);
        }
    }
    jack_client_t* Client() const { return mClient; }
    std::string InName() const { return jack_port_name(mIn); }
    std::string OutName() const { return jack_port_name(mOut); }

private:
    static int Process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<BareForwarder*>(arg);
        void* in = jack_port_get_buffer(self->mIn, frames);
        void* out = jack_port_get_buffer(self->mOut, frames);
        jack_midi_clear_buffer(out);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, in, i) == 0)
                jack_midi_event_write(out, event.time, event.buffer, event.size);
        }
        return 0;
    }
    jack_client_t* mClient = nullptr;
    jack_port_t* mIn = nullptr;
    jack_port_t* mOut = nullptr;
};

// Plays the messages from `source` and answers arrival minus played frame for each at `sink`.
std::vector<double> PlayAndReceive(JackTestClient& source, JackTestClient& sink, std::vector<jack_nframes_t>& played,
                                   int& lost)
{
    sink.TakeReceived();
    source.TakePlayed();
    const jack_nframes_t period = source.GetPeriod();
    const jack_nframes_t start = (source.Now() / period + 20) * period + 7;
    played.assign(kMessages, 0);
    for (int i = 0; i < kMessages; ++i)
    {
        played[static_cast<std::size_t>(i)] = start + static_cast<jack_nframes_t>(i) * kSpacing;
        source.Schedule(played[static_cast<std::size_t>(i)], Message(i));
    }
    const auto arrived = sink.WaitReceived(kMessages, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<bool> seen(kMessages, false);
    std::vector<double> latencies;
    for (const auto& e : arrived)
    {
        if (e.bytes.size() != 3 || (e.bytes[0] & 0xF0) != 0x90)
            continue;
        const int i = Sequence(e.bytes[1], e.bytes[2]);
        if (i < 0 || i >= kMessages || seen[static_cast<std::size_t>(i)])
            continue;
        seen[static_cast<std::size_t>(i)] = true;
        latencies.push_back(static_cast<double>(static_cast<std::int32_t>(e.frame - played[static_cast<std::size_t>(i)])));
    }
    lost = kMessages - static_cast<int>(latencies.size());
    return latencies;
}

Veltrix::TestSupport::PrivateJackServer::Options ServerOptions(int period)
{
    Veltrix::TestSupport::PrivateJackServer::Options options;
    options.periodFrames = period;
    options.sampleRate = kRate;
    options.namePrefix = "standalone_midi_bench";
    options.exportAsDefault = true;
    return options;
}

void Publish(benchmark::State& state, const std::string& name, const Result& result)
{
    gResults[{name, static_cast<int>(state.range(0))}] = result;
    state.counters["roundtrip_mean_samples"] = result.roundTrip.mean;
    state.counters["roundtrip_jitter_p1_p99_samples"] = result.roundTrip.p1p99;
    state.counters["instrument_jitter_p1_p99_samples"] = result.instrument.p1p99;
    state.counters["lost"] = result.lost;
}

void BM_BareJackForwarder(benchmark::State& state)
{
    const int period = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        Veltrix::TestSupport::PrivateJackServer server(ServerOptions(period));
        std::string error;
        if (!server.Start(&error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        JackTestClient source, sink;
        BareForwarder bare;
        if (!source.Open("bench-src") || !sink.Open("bench-sink") || !bare.Open()
            || jack_connect(bare.Client(), source.GetOutName().c_str(), bare.InName().c_str()) != 0
            || jack_connect(bare.Client(), bare.OutName().c_str(), sink.GetInName().c_str()) != 0)
        {
            state.SkipWithError("JACK clients");
            return;
        }
        std::vector<jack_nframes_t> played;
        Result result;
        const auto latencies = PlayAndReceive(source, sink, played, result.lost);
        result.roundTrip = Measure(latencies);
        // The forwarder's "instrument" is its process callback: the event is there at its frame.
        result.instrument = Measure(latencies);
        Publish(state, "bare", result);
    }
}

void BM_StandaloneProgram(benchmark::State& state)
{
    const int period = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::string error;
        Veltrix::TestSupport::PrivateXServer::Options x;
        x.exportDisplay = true;
        Veltrix::TestSupport::PrivateXServer display(x);
        Veltrix::TestSupport::PrivateJackServer server(ServerOptions(period));
        if (!display.Start(&error) || !server.Start(&error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        JackTestClient source, sink;
        if (!source.Open("bench-src") || !sink.Open("bench-sink"))
        {
            state.SkipWithError("JACK clients");
            return;
        }
        StandaloneE2E::InstallTree tree;
        StandaloneE2E::WriteFile(tree.root + "/script.txt", "host: cmd 4 1\n"
                                                            "host: cmd 5 bench-sink:out\n"
                                                            "host: cmd 6 bench-src:in\n"
                                                            "host: cmd 8 1 1\n");
        StandaloneE2E::Program program(tree, {"-r", std::to_string(kRate)},
                                       {{"VELTRIX_TEST_INSTRUMENT_SCRIPT", tree.root + "/script.txt"}});
        if (!program.WaitForLog("Opening MIDI output 'bench-sink:in'", 20)
            || !program.WaitForLog("Opening MIDI input 'bench-src:out'", 5))
        {
            state.SkipWithError("the program opened no MIDI ports");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        StandaloneE2E::WriteFile(tree.reportPath(), "");

        std::vector<jack_nframes_t> played;
        Result result;
        const auto latencies = PlayAndReceive(source, sink, played, result.lost);
        result.roundTrip = Measure(latencies);

        // The instrument's position of each note: blocks of one period each, counted from 0.
        std::vector<double> positions;
        for (const auto& block : Veltrix::TestInstrument::CollectReportBlocks(
                 Veltrix::TestInstrument::ReadReportFile(tree.reportPath())))
        {
            if (block.block.integer("samples") != period)
                continue;
            for (const auto& e : block.events)
            {
                if (e.integer("type") != 0)
                    continue;
                const int i = Sequence(e.integer("pitch"), static_cast<std::int64_t>(std::lround(e.real("velocity") * 127.0)));
                if (i < 0 || i >= kMessages)
                    continue;
                const double frame = static_cast<double>(block.block.integer("n")) * period + static_cast<double>(e.integer("offset"));
                positions.push_back(frame - static_cast<double>(played[static_cast<std::size_t>(i)]));
            }
        }
        if (!positions.empty())
        {
            const double lowest = *std::min_element(positions.begin(), positions.end());
            for (double& p : positions)
                p -= lowest;
        }
        result.instrument = Measure(positions);
        program.Interrupt(30);
        Publish(state, "program", result);
    }
}

} // namespace

BENCHMARK(BM_BareJackForwarder)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandaloneProgram)->Arg(64)->Arg(256)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("JACK dummy servers at %d Hz, %d note-ons at 1 kHz; figures in samples\n", kRate, kMessages);
    benchmark::RunSpecifiedBenchmarks();
    for (int period : {64, 256})
    {
        const auto bareIt = gResults.find({"bare", period});
        const auto programIt = gResults.find({"program", period});
        if (bareIt == gResults.end() || programIt == gResults.end())
            continue;
        const Result& bare = bareIt->second;
        const Result& program = programIt->second;
        // The floor forwards in the cycle the message is played (0 samples, no jitter), so the
        // ratios count in cycles from the start of the cycle the message was played in, and the
        // jitter is also given as a share of the period.
        const double p = period;
        std::printf("period %d: round trip mean program %.1f, bare %.1f samples; in cycles program %.2f, bare %.2f,"
                    " ratio %.2f\n",
                    period, program.roundTrip.mean, bare.roundTrip.mean, (program.roundTrip.mean + p) / p,
                    (bare.roundTrip.mean + p) / p, (program.roundTrip.mean + p) / (bare.roundTrip.mean + p));
        std::printf("period %d: output jitter p1-p99 program %.1f, bare %.1f samples (program %.2f periods,"
                    " bare %.2f); stddev program %.2f, bare %.2f\n",
                    period, program.roundTrip.p1p99, bare.roundTrip.p1p99, program.roundTrip.p1p99 / p,
                    bare.roundTrip.p1p99 / p, program.roundTrip.stddev, bare.roundTrip.stddev);
        std::printf("period %d: input jitter at the instrument p1-p99 program %.1f, bare %.1f samples (program %.2f"
                    " periods); stddev program %.2f, bare %.2f; lost program %d, bare %d\n",
                    period, program.instrument.p1p99, bare.instrument.p1p99, program.instrument.p1p99 / p,
                    program.instrument.stddev, bare.instrument.stddev, program.lost, bare.lost);
    }
    benchmark::Shutdown();
    return 0;
}
