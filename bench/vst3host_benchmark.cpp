// Per-block host overhead of the kit's BaseWrapper around the test instrument's process(), beside
// JUCE's own VST3 hosting (AudioPluginInstance::processBlock) of the same instrument in the same
// run. Each block carries 8 note events and 4 parameter changes. The instrument's own time is the
// bare process() call with the same events and changes; overhead = host time - own time.

#include "vst3hosting/PluginInstance.h"
#include "vst3hosting/PluginModule.h"
#include "vst3hosting/ThreadEventLoop.h"
#include "vst3hosting/tests/KitInstrumentHost.h"
#include "vst3hosting/tests/reference/JuceReferenceLoader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace kittest;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr double kRate = 48000.;
constexpr int kParams[4] = {0, 7, 6, 8}; // gain, brightness, pitch bend, pressure (indexes)
const int kBlockSizes[] = {32, 64, 256};

// Mean nanoseconds per block, by benchmark kind and block size.
std::map<std::pair<std::string, int>, double> gResults;

struct BlockContent
{
    std::vector<MidiAt> midi;
    float values[4];
};

// 4 note-ons and 4 note-offs of the notes started one block earlier, and 4 parameter values.
BlockContent blockContent (int block, long index)
{
    BlockContent c;
    const int base = 48 + static_cast<int> (index % 4) * 4;
    const int previous = 48 + static_cast<int> ((index + 3) % 4) * 4;
    for (int i = 0; i < 4; ++i)
    {
        c.midi.push_back ({(i * block) / 8, {0x80, static_cast<unsigned char> (previous + i), 0}});
        c.midi.push_back ({(i * block) / 8 + block / 16, {0x90, static_cast<unsigned char> (base + i), 100}});
    }
    for (int i = 0; i < 4; ++i)
        c.values[i] = 0.25f + 0.5f * static_cast<float> ((index + i) % 7) / 7.f;
    return c;
}

// Short envelopes keep the instrument's voice count, and so its own time, steady.
constexpr int kAttackIndex = 4;
constexpr int kReleaseIndex = 5;

void shortEnvelopes (KitInstrumentHost& host, int block)
{
    const auto& ids = host.wrapper->getParameterIds ();
    host.wrapper->performEdit (ids[kAttackIndex], 0.0);
    host.wrapper->performEdit (ids[kReleaseIndex], 0.0);
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    host.render (outs, block, nullptr, 0);
}

void shortEnvelopes (JuceReference& reference, void* juce, int block)
{
    reference.setParam (juce, kAttackIndex, 0.f);
    reference.setParam (juce, kReleaseIndex, 0.f);
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    reference.process (juce, outs, 2, block, nullptr, 0);
}

template <class F>
void timeBlocks (benchmark::State& state, const std::string& kind, int block, F&& body)
{
    long index = 0;
    const auto start = std::chrono::steady_clock::now ();
    for (auto _ : state)
        body (index++);
    const auto end = std::chrono::steady_clock::now ();
    if (state.iterations () > 0)
        gResults[{kind, block}] =
            std::chrono::duration<double, std::nano> (end - start).count () / static_cast<double> (state.iterations ());
}

void BM_KitBaseWrapper (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    ThreadEventLoop loop;
    KitInstrumentHost kit;
    if (!kit.open (TEST_INSTRUMENT_BUNDLE, static_cast<float> (kRate), block))
    {
        state.SkipWithError (kit.error.c_str ());
        return;
    }
    shortEnvelopes (kit, block);
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    const auto& ids = kit.wrapper->getParameterIds ();
    std::vector<BlockContent> contents;
    for (long i = 0; i < 64; ++i)
        contents.push_back (blockContent (block, i));
    timeBlocks (state, "kit", block, [&] (long index) {
        const BlockContent& c = contents[static_cast<size_t> (index % 64)];
        for (int p = 0; p < 4; ++p)
            kit.wrapper->performEdit (ids[static_cast<size_t> (kParams[p])], c.values[p]);
        kit.render (outs, block, c.midi.data (), static_cast<int> (c.midi.size ()));
        benchmark::DoNotOptimize (l.data ());
    });
}

void BM_BareProcess (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    ThreadEventLoop loop;
    KitInstrumentHost kit;
    if (!kit.open (TEST_INSTRUMENT_BUNDLE, static_cast<float> (kRate), block))
    {
        state.SkipWithError (kit.error.c_str ());
        return;
    }
    shortEnvelopes (kit, block);
    // Process data with the block's events and changes filled in beforehand: only process() runs.
    HostProcessData data;
    data.prepare (*kit.wrapper->getComponent (), block, kSample32);
    ProcessContext context {};
    context.sampleRate = kRate;
    context.tempo = 120;
    context.state = ProcessContext::kTempoValid;
    const auto& ids = kit.wrapper->getParameterIds ();
    std::vector<std::unique_ptr<EventList>> events;
    std::vector<std::unique_ptr<ParameterChanges>> changes;
    for (long i = 0; i < 64; ++i)
    {
        const BlockContent c = blockContent (block, i);
        events.push_back (std::make_unique<EventList> ());
        for (const MidiAt& m : c.midi)
        {
            Event e {};
            e.sampleOffset = m.offset;
            if (m.bytes[0] == 0x90)
            {
                e.type = Event::kNoteOnEvent;
                e.noteOn.pitch = m.bytes[1];
                e.noteOn.velocity = m.bytes[2] / 127.f;
                e.noteOn.noteId = -1;
            }
            else
            {
                e.type = Event::kNoteOffEvent;
                e.noteOff.pitch = m.bytes[1];
                e.noteOff.noteId = -1;
            }
            events.back ()->addEvent (e);
        }
        changes.push_back (std::make_unique<ParameterChanges> (8));
        for (int p = 0; p < 4; ++p)
        {
            int32 index;
            changes.back ()->addParameterData (ids[static_cast<size_t> (kParams[p])], index)->addPoint (0, c.values[p], index);
        }
    }
    ParameterChanges outChanges (16);
    EventList outEvents;
    data.processContext = &context;
    data.outputParameterChanges = &outChanges;
    data.outputEvents = &outEvents;
    IAudioProcessor* processor = kit.wrapper->getProcessor ();
    timeBlocks (state, "bare", block, [&] (long index) {
        data.numSamples = block;
        data.inputEvents = events[static_cast<size_t> (index % 64)].get ();
        data.inputParameterChanges = changes[static_cast<size_t> (index % 64)].get ();
        outChanges.clearQueue ();
        outEvents.clear ();
        processor->process (data);
        benchmark::ClobberMemory ();
    });
    data.unprepare ();
}

void BM_JuceVst3Hosting (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    static JuceReference reference (JUCE_REFERENCE_MODULE);
    if (!reference.ok ())
    {
        state.SkipWithError (reference.error ().c_str ());
        return;
    }
    char error[512] = {};
    void* juce = reference.open (TEST_INSTRUMENT_BUNDLE, kRate, block, error, sizeof error);
    if (juce == nullptr)
    {
        state.SkipWithError (error);
        return;
    }
    shortEnvelopes (reference, juce, block);
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    std::vector<std::vector<JuceRefMidi>> midi;
    std::vector<BlockContent> contents;
    for (long i = 0; i < 64; ++i)
    {
        contents.push_back (blockContent (block, i));
        midi.emplace_back ();
        for (const MidiAt& m : contents.back ().midi)
            midi.back ().push_back ({m.offset, {m.bytes[0], m.bytes[1], m.bytes[2]}});
    }
    timeBlocks (state, "juce", block, [&] (long index) {
        const BlockContent& c = contents[static_cast<size_t> (index % 64)];
        for (int p = 0; p < 4; ++p)
            reference.setParam (juce, kParams[p], c.values[p]);
        const auto& m = midi[static_cast<size_t> (index % 64)];
        reference.process (juce, outs, 2, block, m.data (), static_cast<int> (m.size ()));
        benchmark::DoNotOptimize (l.data ());
    });
    reference.close (juce);
}

// Times the instrument's own process() calls from inside the kit: it stands in for the
// instrument's IAudioProcessor and hands every other interface to the instrument itself.
class TimedProcessor : public IAudioProcessor
{
public:
    explicit TimedProcessor (IAudioProcessor* inner) : mInner (inner) {}
    virtual ~TimedProcessor () = default;
    tresult PLUGIN_API setBusArrangements (SpeakerArrangement* i, int32 ni, SpeakerArrangement* o, int32 no) override
    {
        return mInner->setBusArrangements (i, ni, o, no);
    }
    tresult PLUGIN_API getBusArrangement (BusDirection d, int32 i, SpeakerArrangement& a) override
    {
        return mInner->getBusArrangement (d, i, a);
    }
    tresult PLUGIN_API canProcessSampleSize (int32 s) override { return mInner->canProcessSampleSize (s); }
    uint32 PLUGIN_API getLatencySamples () override { return mInner->getLatencySamples (); }
    tresult PLUGIN_API setupProcessing (ProcessSetup& s) override { return mInner->setupProcessing (s); }
    tresult PLUGIN_API setProcessing (TBool s) override { return mInner->setProcessing (s); }
    tresult PLUGIN_API process (ProcessData& data) override
    {
        const auto t0 = std::chrono::steady_clock::now ();
        const tresult result = mInner->process (data);
        ownNs += std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now () - t0).count ();
        return result;
    }
    uint32 PLUGIN_API getTailSamples () override { return mInner->getTailSamples (); }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IAudioProcessor::iid))
        {
            addRef ();
            *obj = static_cast<IAudioProcessor*> (this);
            return kResultOk;
        }
        return mInner->queryInterface (iid, obj);
    }
    uint32 PLUGIN_API addRef () override { return ++mRefs; }
    uint32 PLUGIN_API release () override
    {
        if (--mRefs == 0)
        {
            mInner->release ();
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

// The kit and JUCE's hosting interleaved block by block on the same input. The kit's overhead is
// its block time minus the instrument's process() time measured inside it; JUCE's is its block
// time minus that same own time (both instances get identical input and render identical output,
// so the instrument does the same work in both). Medians of the per-block differences.
void BM_PairedOverhead (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    ThreadEventLoop loop;
    PluginModule module;
    static JuceReference reference (JUCE_REFERENCE_MODULE);
    char error[512] = {};
    void* juce = reference.ok () ? reference.open (TEST_INSTRUMENT_BUNDLE, kRate, block, error, sizeof error) : nullptr;
    BaseWrapper::SVST3Config config;
    if (juce == nullptr || !module.load (TEST_INSTRUMENT_BUNDLE) || !createPluginInstance (module.getFactory (), config))
    {
        state.SkipWithError ("cannot open the instrument");
        return;
    }
    auto* timed = new TimedProcessor (config.processor);
    config.processor = timed;
    IPtr<BaseWrapper> wrapper = owned (new BaseWrapper (config));
    if (!wrapper->init ())
    {
        state.SkipWithError ("init failed");
        return;
    }
    wrapper->_setSampleRate (static_cast<float> (kRate));
    wrapper->_setBlockSize (block);
    wrapper->setupProcessing ();
    wrapper->resume ();
    const auto& ids = wrapper->getParameterIds ();
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    wrapper->performEdit (ids[kAttackIndex], 0.0);
    wrapper->performEdit (ids[kReleaseIndex], 0.0);
    wrapper->_processReplacing (nullptr, outs, block);
    shortEnvelopes (reference, juce, block);

    std::vector<std::vector<JuceRefMidi>> midi;
    std::vector<BlockContent> contents;
    for (long i = 0; i < 64; ++i)
    {
        contents.push_back (blockContent (block, i));
        midi.emplace_back ();
        for (const MidiAt& m : contents.back ().midi)
            midi.back ().push_back ({m.offset, {m.bytes[0], m.bytes[1], m.bytes[2]}});
    }
    std::vector<double> kitDiff, juceDiff, own;
    long index = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const BlockContent& c = contents[static_cast<size_t> (index % 64)];
        const auto& jm = midi[static_cast<size_t> (index % 64)];
        ++index;
        timed->ownNs = 0;
        const auto t0 = Clock::now ();
        for (int p = 0; p < 4; ++p)
            wrapper->performEdit (ids[static_cast<size_t> (kParams[p])], c.values[p]);
        for (const MidiAt& m : c.midi)
        {
            Event e {};
            e.sampleOffset = m.offset;
            char bytes[3] = {static_cast<char> (m.bytes[0]), static_cast<char> (m.bytes[1]), static_cast<char> (m.bytes[2])};
            wrapper->processMidiEvent (e, bytes);
        }
        wrapper->_processReplacing (nullptr, outs, block);
        const auto t1 = Clock::now ();
        for (int p = 0; p < 4; ++p)
            reference.setParam (juce, kParams[p], c.values[p]);
        reference.process (juce, outs, 2, block, jm.data (), static_cast<int> (jm.size ()));
        const auto t2 = Clock::now ();

        const double ownNs = timed->ownNs;
        own.push_back (ownNs);
        kitDiff.push_back (std::chrono::duration<double, std::nano> (t1 - t0).count () - ownNs);
        juceDiff.push_back (std::chrono::duration<double, std::nano> (t2 - t1).count () - ownNs);
    }
    auto median = [] (std::vector<double>& v) {
        if (v.empty ())
            return 0.0;
        std::nth_element (v.begin (), v.begin () + static_cast<long> (v.size () / 2), v.end ());
        return v[v.size () / 2];
    };
    gResults[{"paired-own", block}] = median (own);
    gResults[{"paired-kit", block}] = median (kitDiff);
    gResults[{"paired-juce", block}] = median (juceDiff);
    state.counters["kit_overhead_ns"] = gResults[{"paired-kit", block}];
    state.counters["juce_overhead_ns"] = gResults[{"paired-juce", block}];
    wrapper->term ();
    wrapper = nullptr;
    module.unload ();
    reference.close (juce);
}

} // namespace

BENCHMARK (BM_BareProcess)->Arg (32)->Arg (64)->Arg (256);
BENCHMARK (BM_KitBaseWrapper)->Arg (32)->Arg (64)->Arg (256);
BENCHMARK (BM_JuceVst3Hosting)->Arg (32)->Arg (64)->Arg (256);
BENCHMARK (BM_PairedOverhead)->Arg (32)->Arg (64)->Arg (256)->Iterations (20000);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks ();
    benchmark::Shutdown ();

    std::printf ("\nPer-block host overhead (host time minus the instrument's own process() time)\n");
    std::printf ("means of the separate runs:\n");
    std::printf ("%6s %14s %14s %14s %14s\n", "block", "own ns", "kit ns", "JUCE ns", "kit/JUCE");
    for (int block : kBlockSizes)
    {
        const auto bare = gResults.find ({"bare", block});
        const auto kit = gResults.find ({"kit", block});
        const auto juce = gResults.find ({"juce", block});
        if (bare == gResults.end () || kit == gResults.end () || juce == gResults.end ())
            continue;
        const double kitOverhead = kit->second - bare->second;
        const double juceOverhead = juce->second - bare->second;
        std::printf ("%6d %14.0f %14.0f %14.0f %14.3f\n", block, bare->second, kitOverhead, juceOverhead,
                     juceOverhead > 0 ? kitOverhead / juceOverhead : 0.0);
    }
    std::printf ("interleaved, own time measured inside the kit (medians per block):\n");
    std::printf ("%6s %14s %14s %14s %14s\n", "block", "own ns", "kit ns", "JUCE ns", "kit/JUCE");
    for (int block : kBlockSizes)
    {
        const auto own = gResults.find ({"paired-own", block});
        const auto kit = gResults.find ({"paired-kit", block});
        const auto juce = gResults.find ({"paired-juce", block});
        if (own == gResults.end () || kit == gResults.end () || juce == gResults.end ())
            continue;
        std::printf ("%6d %14.0f %14.0f %14.0f %14.3f\n", block, own->second, kit->second, juce->second,
                     juce->second > 0 ? kit->second / juce->second : 0.0);
    }
    std::printf ("summary: kit overhead measured around process() inside the kit, JUCE's from the separate runs\n");
    std::printf ("%6s %14s %14s %14s\n", "block", "kit ns", "JUCE ns", "kit/JUCE");
    for (int block : kBlockSizes)
    {
        const auto kit = gResults.find ({"paired-kit", block});
        const auto bare = gResults.find ({"bare", block});
        const auto juce = gResults.find ({"juce", block});
        if (kit == gResults.end () || bare == gResults.end () || juce == gResults.end ())
            continue;
        const double juceOverhead = juce->second - bare->second;
        std::printf ("%6d %14.0f %14.0f %14.3f\n", block, kit->second, juceOverhead,
                     juceOverhead > 0 ? kit->second / juceOverhead : 0.0);
    }
    return 0;
}
