// The standalone program's whole audio callback path per block (the I/O manager's callback ->
// host -> wrapper -> instrument, with MIDI input drained from the triple buffer), beside the kit's
// bare BaseWrapper and JUCE's own VST3 hosting of the same instrument, interleaved block by block
// on identical MIDI. The instrument's own process() time, measured inside the kit's instance, is
// taken off each: what is left is the hosts' own per-block work. Prints p50/p99 and ratios.
//
// Also prints how close the MIDI clock's tempo gets: steady 120 BPM, after a step 120 -> 140, with
// +-0.5 ms jitter on every tick's time stamp.

#include "standalonevst3/src/HostClock.h"
#include "standalonevst3/src/Vst3Plugin.h"
#include "standalonevst3/tests/InProcessHost.h"

#include "bench/support/HostBenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace benchsupport;

namespace
{

constexpr float kRate = 48000.f;
const int kBlockSizes[] = {64, 256};

struct PathResult
{
    Percentiles own, standalone, kit, juce;
};
std::map<int, PathResult> gPaths;

void BM_AudioCallbackPath(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    StandaloneInProcess::InProcessHost standalone(kRate, block);
    kittest::JuceReference& reference = juceReference(JUCE_REFERENCE_MODULE);
    char error[512] = {};
    void* juce = reference.ok() ? reference.open(TEST_INSTRUMENT_BUNDLE, kRate, block, error, sizeof error) : nullptr;
    PluginModule module;
    TimedProcessor* timed = nullptr;
    IPtr<BaseWrapper> kit;
    if (!standalone.ok() || juce == nullptr || !(kit = createTimedWrapper(module, TEST_INSTRUMENT_BUNDLE, timed)))
    {
        state.SkipWithError("cannot open the instrument in every host");
        return;
    }
    if (!kit->init())
    {
        state.SkipWithError("the kit's init failed");
        return;
    }
    kit->setupBuses();
    startWrapper(*kit, kRate, block);

    // Short envelopes keep the voice count, and so the instrument's own time, steady and equal.
    std::vector<float> l(static_cast<std::size_t>(block)), r(l);
    float* outs[2] = {l.data(), r.data()};
    auto* plugin = standalone.host().GetPlugin();
    for (int p : {kAttackIndex, kReleaseIndex})
    {
        kit->performEdit(kit->getParameterIds()[static_cast<std::size_t>(p)], 0.0);
        plugin->performEdit(plugin->getParameterIds()[static_cast<std::size_t>(p)], 0.0);
        reference.setParam(juce, p, 0.f);
    }
    kit->_processReplacing(nullptr, outs, block);
    reference.process(juce, outs, 2, block, nullptr, 0);
    standalone.CallbackBlock(block);

    std::vector<std::vector<JuceRefMidi>> midi;
    for (long i = 0; i < 64; ++i)
        midi.push_back(blockMidi(block, i));
    std::vector<double> own, standaloneNs, kitNs, juceNs;
    long index = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const auto& m = midi[static_cast<std::size_t>(index++ % 64)];
        // The MIDI input thread's part (not timed): the messages arrive during the block before.
        standalone.StampBlockStart();
        for (const JuceRefMidi& e : m)
            standalone.SendAt({e.bytes[0], e.bytes[1], e.bytes[2]}, e.sampleOffset);
        standalone.StampBlockStart(); // the block comes on time: the offsets stay as sent

        timed->ownNs = 0;
        const auto t0 = Clock::now();
        standalone.CallbackBlock(block);
        const auto t1 = Clock::now();
        renderBlock(*kit, outs, block, m);
        const auto t2 = Clock::now();
        reference.process(juce, outs, 2, block, m.data(), static_cast<int>(m.size()));
        const auto t3 = Clock::now();

        const double ownNs = timed->ownNs;
        own.push_back(ownNs);
        standaloneNs.push_back(nanoseconds(t1 - t0) - ownNs);
        kitNs.push_back(nanoseconds(t2 - t1) - ownNs);
        juceNs.push_back(nanoseconds(t3 - t2) - ownNs);
    }
    PathResult result{percentiles(own), percentiles(standaloneNs), percentiles(kitNs), percentiles(juceNs)};
    gPaths[block] = result;
    state.counters["standalone_p50_ns"] = result.standalone.p50;
    state.counters["kit_p50_ns"] = result.kit.p50;
    state.counters["juce_p50_ns"] = result.juce.p50;
    kit->term();
    kit = nullptr;
    module.unload();
    reference.close(juce);
}

// --- MIDI clock convergence ------------------------------------------------------------------

struct ClockFigures
{
    double steadyAfter[4] = {};   // tempo after 1, 2, 5, 10 s at 120
    double steadyWorst = 0;       // largest |tempo - 120| over the last 5 s
    double stepAfter[4] = {};     // tempo 1, 2, 5, 10 s after the step to 140
    double stepWithin1 = -1;      // seconds after the step until within 1 % of 140 for good
    double stepWithinTenth = -1;  // ... within 0.1 %
};
ClockFigures gClock;
const double kAfter[4] = {1, 2, 5, 10};

// Feeds 24 ticks per quarter note with uniform jitter into the clock; records the tempo after
// every tick.
std::vector<std::pair<double, double>> feed(Veltrix::Standalone::HostClock& clock, double& t, double bpm,
                                            double seconds, std::mt19937& random)
{
    std::uniform_real_distribution<double> jitter(-0.0005, 0.0005);
    std::vector<std::pair<double, double>> trace;
    const double interval = 60.0 / (bpm * 24.0);
    for (const double start = t; t < start + seconds; t += interval)
    {
        clock.OnMidiClock(0, 100.0 + t + jitter(random), 0);
        trace.emplace_back(t - start, clock.GetTempo());
    }
    return trace;
}

double at(const std::vector<std::pair<double, double>>& trace, double seconds)
{
    double tempo = 0;
    for (const auto& [time, value] : trace)
        if (time <= seconds)
            tempo = value;
    return tempo;
}

double settled(const std::vector<std::pair<double, double>>& trace, double target, double tolerance)
{
    double since = -1;
    for (const auto& [time, value] : trace)
    {
        if (std::fabs(value - target) > tolerance)
            since = -1;
        else if (since < 0)
            since = time;
    }
    return since;
}

void BM_MidiClockConvergence(benchmark::State& state)
{
    for (auto _ : state)
    {
        Veltrix::Standalone::HostClock clock;
        clock.SetSampleRate(kRate);
        std::mt19937 random(42);
        double t = 0;
        const auto steady = feed(clock, t, 120.0, 10.0, random);
        const auto step = feed(clock, t, 140.0, 10.0, random);
        for (int i = 0; i < 4; ++i)
        {
            gClock.steadyAfter[i] = at(steady, kAfter[i]);
            gClock.stepAfter[i] = at(step, kAfter[i]);
        }
        gClock.steadyWorst = 0;
        for (const auto& [time, value] : steady)
            if (time >= 5.0)
                gClock.steadyWorst = std::max(gClock.steadyWorst, std::fabs(value - 120.0));
        gClock.stepWithin1 = settled(step, 140.0, 1.4);
        gClock.stepWithinTenth = settled(step, 140.0, 0.14);
        benchmark::DoNotOptimize(gClock);
    }
}

} // namespace

BENCHMARK(BM_AudioCallbackPath)->Arg(64)->Arg(256)->Iterations(20000);
BENCHMARK(BM_MidiClockConvergence)->Iterations(1);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StandaloneInProcess::Process::Start(false);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nPer-block host work without the instrument's own process() time, ns (p50 / p99)\n");
    std::printf("(own: the instrument's process() inside the kit's instance; the other two instances get the same\n"
                " input, so their p99 also holds the instrument's own variance; compare the p50s)\n");
    std::printf("%6s %20s %20s %20s %20s %14s %14s\n", "block", "own p50/p99", "standalone path", "kit BaseWrapper",
                "JUCE VST3 hosting", "path/kit", "path/JUCE");
    for (int block : kBlockSizes)
    {
        const auto found = gPaths.find(block);
        if (found == gPaths.end())
            continue;
        const PathResult& p = found->second;
        std::printf("%6d %10.0f/%-9.0f %10.0f/%-9.0f %10.0f/%-9.0f %10.0f/%-9.0f %14.3f %14.3f\n", block, p.own.p50,
                    p.own.p99, p.standalone.p50, p.standalone.p99, p.kit.p50, p.kit.p99, p.juce.p50, p.juce.p99,
                    p.kit.p50 > 0 ? p.standalone.p50 / p.kit.p50 : 0.0,
                    p.juce.p50 > 0 ? p.standalone.p50 / p.juce.p50 : 0.0);
    }

    std::printf("\nMIDI clock tempo, +-0.5 ms jitter per tick (BPM)\n");
    std::printf("steady 120:        after 1 s %.3f, 2 s %.3f, 5 s %.3f, 10 s %.3f; worst |error| over 5-10 s %.3f\n",
                gClock.steadyAfter[0], gClock.steadyAfter[1], gClock.steadyAfter[2], gClock.steadyAfter[3],
                gClock.steadyWorst);
    std::printf("step 120 -> 140:   after 1 s %.3f, 2 s %.3f, 5 s %.3f, 10 s %.3f\n", gClock.stepAfter[0],
                gClock.stepAfter[1], gClock.stepAfter[2], gClock.stepAfter[3]);
    std::printf("                   within 1 %% for good after %.3f s, within 0.1 %% after %.3f s (-1: never in 10 s)\n",
                gClock.stepWithin1, gClock.stepWithinTenth);
    StandaloneInProcess::Process::Stop();
    return 0;
}
