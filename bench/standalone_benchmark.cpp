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

#include "vst3hosting/PluginInstance.h"
#include "vst3hosting/PluginModule.h"
#include "vst3hosting/tests/reference/JuceReferenceLoader.h"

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

namespace
{

constexpr float kRate = 48000.f;
const int kBlockSizes[] = {64, 256};
constexpr int kAttackIndex = 4;
constexpr int kReleaseIndex = 5;

struct Percentiles
{
    double p50 = 0, p99 = 0;
};

Percentiles percentiles(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

struct PathResult
{
    Percentiles own, standalone, kit, juce;
};
std::map<int, PathResult> gPaths;

// Times the instrument's own process() calls from inside the kit's wrapper; every other
// interface is the instrument's own.
class TimedProcessor : public IAudioProcessor
{
public:
    explicit TimedProcessor(IAudioProcessor* inner) : mInner(inner) {}
    virtual ~TimedProcessor() = default;
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* i, int32 ni, SpeakerArrangement* o, int32 no) override
    {
        return mInner->setBusArrangements(i, ni, o, no);
    }
    tresult PLUGIN_API getBusArrangement(BusDirection d, int32 i, SpeakerArrangement& a) override
    {
        return mInner->getBusArrangement(d, i, a);
    }
    tresult PLUGIN_API canProcessSampleSize(int32 s) override { return mInner->canProcessSampleSize(s); }
    uint32 PLUGIN_API getLatencySamples() override { return mInner->getLatencySamples(); }
    tresult PLUGIN_API setupProcessing(ProcessSetup& s) override { return mInner->setupProcessing(s); }
    tresult PLUGIN_API setProcessing(TBool s) override { return mInner->setProcessing(s); }
    tresult PLUGIN_API process(ProcessData& data) override
    {
        const auto t0 = std::chrono::steady_clock::now();
        const tresult result = mInner->process(data);
        ownNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        return result;
    }
    uint32 PLUGIN_API getTailSamples() override { return mInner->getTailSamples(); }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid))
        {
            addRef();
            *obj = static_cast<IAudioProcessor*>(this);
            return kResultOk;
        }
        return mInner->queryInterface(iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return ++mRefs; }
    uint32 PLUGIN_API release() override
    {
        if (--mRefs == 0)
        {
            mInner->release();
            delete this;
            return 0;
        }
        return mRefs;
    }
    double ownNs = 0;

private:
    IAudioProcessor* mInner;
    uint32 mRefs = 1;
};

// 4 note-offs of the previous block's notes and 4 note-ons, spread over the block.
std::vector<JuceRefMidi> blockMidi(int block, long index)
{
    std::vector<JuceRefMidi> midi;
    const int base = 48 + static_cast<int>(index % 4) * 4;
    const int previous = 48 + static_cast<int>((index + 3) % 4) * 4;
    for (int i = 0; i < 4; ++i)
    {
        midi.push_back({(i * block) / 8, {0x80, static_cast<unsigned char>(previous + i), 0}});
        midi.push_back({(i * block) / 8 + block / 16, {0x90, static_cast<unsigned char>(base + i), 100}});
    }
    return midi;
}

void BM_AudioCallbackPath(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    StandaloneInProcess::InProcessHost standalone(kRate, block);
    static kittest::JuceReference reference(JUCE_REFERENCE_MODULE);
    char error[512] = {};
    void* juce = reference.ok() ? reference.open(TEST_INSTRUMENT_BUNDLE, kRate, block, error, sizeof error) : nullptr;
    PluginModule module;
    BaseWrapper::SVST3Config config;
    if (!standalone.ok() || juce == nullptr || !module.load(TEST_INSTRUMENT_BUNDLE)
        || !createPluginInstance(module.getFactory(), config))
    {
        state.SkipWithError("cannot open the instrument in every host");
        return;
    }
    auto* timed = new TimedProcessor(config.processor);
    config.processor = timed;
    IPtr<BaseWrapper> kit = owned(new BaseWrapper(config));
    if (!kit->init())
    {
        state.SkipWithError("the kit's init failed");
        return;
    }
    kit->setupBuses();
    kit->_setSampleRate(kRate);
    kit->_setBlockSize(block);
    kit->setupProcessing();
    kit->resume();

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
        for (const JuceRefMidi& e : m)
        {
            Event event{};
            event.sampleOffset = e.sampleOffset;
            char bytes[3] = {static_cast<char>(e.bytes[0]), static_cast<char>(e.bytes[1]), static_cast<char>(e.bytes[2])};
            kit->processMidiEvent(event, bytes);
        }
        kit->_processReplacing(nullptr, outs, block);
        const auto t2 = Clock::now();
        reference.process(juce, outs, 2, block, m.data(), static_cast<int>(m.size()));
        const auto t3 = Clock::now();

        const double ownNs = timed->ownNs;
        own.push_back(ownNs);
        standaloneNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() - ownNs);
        kitNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() - ownNs);
        juceNs.push_back(std::chrono::duration<double, std::nano>(t3 - t2).count() - ownNs);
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
