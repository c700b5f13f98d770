// Per-block host overhead of the kit's BaseWrapper around the test instrument's process(), beside
// JUCE's own VST3 hosting (AudioPluginInstance::processBlock) of the same instrument in the same
// run. Each block carries 8 note events and 4 parameter changes. The instrument's own time is the
// bare process() call with the same events and changes; overhead = host time - own time.

#include "vst3hosting/PluginInstance.h"
#include "vst3hosting/PluginModule.h"
#include "vst3hosting/ThreadEventLoop.h"
#include "vst3hosting/tests/KitInstrumentHost.h"
#include "bench/support/HostBenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace benchsupport;
using namespace kittest;
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Measures what two VST3 hosts add to an instrument's own processing time, in two ways. Three
// benchmarks time the kit, the bare process call and JUCE separately through timeBlocks; a fourth
// alternates both hosts block by block and subtracts the own time measured inside the kit. All
// four draw on blockMidi and blockContent, so equal block indexes mean equal input. Results meet
// in gResults under a kind and a block size, and main subtracts and divides them after the runs.
constexpr double kRate = 48000.;
// The kit looks these up in getParameterIds to get parameter ids, while the JUCE reference takes
// the index itself.
constexpr int kParams[4] = {0, 7, 6, 8}; // gain, brightness, pitch bend, pressure (indexes)
// These are the sizes main prints and should match the Arg lists of the registrations; a size
// without results is skipped in the tables.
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
    // Converts the same events that the JUCE side receives, so the two hosts cannot drift apart in
    // their notes.
    for (const JuceRefMidi& m : blockMidi (block, index))
        c.midi.push_back ({m.sampleOffset, {m.bytes[0], m.bytes[1], m.bytes[2]}});
    // The modulo gives 0 to 6, so values run from 0.25 to about 0.679 and stay inside the
    // normalised range. For index 0 the four values are 0.25, 0.321, 0.393 and 0.464, and each
    // moves on with the next block.
    for (int i = 0; i < 4; ++i)
        c.values[i] = 0.25f + 0.5f * static_cast<float> ((index + i) % 7) / 7.f;
    return c;
}

// Short envelopes keep the instrument's voice count, and so its own time, steady.
void shortEnvelopes (KitInstrumentHost& host, int block)
{
    // Both edits are made first and then one block without MIDI is rendered, so that they go
    // through a process call before timing begins.
    const auto& ids = host.wrapper->getParameterIds ();
    host.wrapper->performEdit (ids[kAttackIndex], 0.0);
    host.wrapper->performEdit (ids[kReleaseIndex], 0.0);
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    host.render (outs, block, nullptr, 0);
}

// The same preparation for the JUCE side, with parameter indexes passed directly. Both hosts need
// it, or their instruments would do different amounts of work.
void shortEnvelopes (JuceReference& reference, void* juce, int block)
{
    reference.setParam (juce, kAttackIndex, 0.f);
    reference.setParam (juce, kReleaseIndex, 0.f);
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    reference.process (juce, outs, 2, block, nullptr, 0);
}

// Calls body with a block index counting from 0 and stores the mean wall time: 1,000 blocks in 2
// ms store 2,000 ns. The library may call a benchmark several times with growing iteration counts;
// each call overwrites the same entry, so the last run is the one kept.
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
            nanoseconds (end - start) / static_cast<double> (state.iterations ());
}

// Opens the instrument in the kit with short envelopes; false (and the benchmark skipped) when it
// cannot.
bool openKit (benchmark::State& state, KitInstrumentHost& kit, int block)
{
    // A failed open leaves the reason in kit.error. Callers have to return at once on false, as
    // the kit is then not ready to render.
    if (!kit.open (TEST_INSTRUMENT_BUNDLE, static_cast<float> (kRate), block))
    {
        state.SkipWithError (kit.error.c_str ());
        return false;
    }
    shortEnvelopes (kit, block);
    return true;
}

void BM_KitBaseWrapper (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    // Declared before the kit, so it exists while the instrument opens and is destroyed only after
    // the kit is gone.
    ThreadEventLoop loop;
    KitInstrumentHost kit;
    if (!openKit (state, kit, block))
        return;
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    const auto& ids = kit.wrapper->getParameterIds ();
    // Sixty-four blocks are prepared in advance and reused in a cycle, which keeps the making of
    // notes and values out of the timing.
    std::vector<BlockContent> contents;
    for (long i = 0; i < 64; ++i)
        contents.push_back (blockContent (block, i));
    timeBlocks (state, "kit", block, [&] (long index) {
        const BlockContent& c = contents[static_cast<size_t> (index % 64)];
        // The edits come before the render call so that they belong to the same block as its
        // notes, as in the other benchmarks.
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
    if (!openKit (state, kit, block))
        return;
    // Process data with the block's events and changes filled in beforehand: only process() runs.
    HostProcessData data;
    // Allocates the bus buffers for this component and block size before the loop, so the timed
    // call does no set-up.
    data.prepare (*kit.wrapper->getComponent (), block, kSample32);
    ProcessContext context {};
    context.sampleRate = kRate;
    context.tempo = 120;
    // Only the tempo is flagged as valid; the plug-in is not to rely on the other optional
    // transport fields, which stay zero.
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
            // The blocks hold only note-ons on the first channel and note-offs, so whatever is not
            // 0x90 becomes a note-off.
            if (m.bytes[0] == 0x90)
            {
                e.type = Event::kNoteOnEvent;
                e.noteOn.pitch = m.bytes[1];
                // Converts the MIDI velocity to the 0 to 1 scale of VST3 events: 127 gives 1.0 and
                // 64 about 0.504.
                e.noteOn.velocity = m.bytes[2] / 127.f;
                // -1 means that no note id is given, so the note-off has to be matched by channel
                // and pitch.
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
            // Receives the queue index and then the point index; neither is used afterwards. Each
            // change is a single point at sample 0 of the block.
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
        // The output containers are shared by the blocks, so they are emptied before each call;
        // otherwise what the instrument sends would pile up.
        outChanges.clearQueue ();
        outEvents.clear ();
        processor->process (data);
        // Makes the compiler treat the written memory as observed, so the output writes are not
        // optimised away.
        benchmark::ClobberMemory ();
    });
    data.unprepare ();
}

void BM_JuceVst3Hosting (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    JuceReference& reference = juceReference (JUCE_REFERENCE_MODULE);
    // Checked before opening, because the reference has to be usable before an instrument can be
    // requested from it.
    if (!reference.ok ())
    {
        state.SkipWithError (reference.error ().c_str ());
        return;
    }
    // Starts as an empty string, so there is valid text to report even if nothing is written to
    // it.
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
    // The MIDI is kept in the reference's own event type, so no conversion falls into the timed
    // part.
    std::vector<std::vector<JuceRefMidi>> midi;
    std::vector<BlockContent> contents;
    for (long i = 0; i < 64; ++i)
    {
        contents.push_back (blockContent (block, i));
        midi.push_back (blockMidi (block, i));
    }
    timeBlocks (state, "juce", block, [&] (long index) {
        const BlockContent& c = contents[static_cast<size_t> (index % 64)];
        for (int p = 0; p < 4; ++p)
            reference.setParam (juce, kParams[p], c.values[p]);
        const auto& m = midi[static_cast<size_t> (index % 64)];
        reference.process (juce, outs, 2, block, m.data (), static_cast<int> (m.size ()));
        benchmark::DoNotOptimize (l.data ());
    });
    // The early returns above happen before a handle exists, so this is the one place that needs
    // to close it.
    reference.close (juce);
}

// The kit and JUCE's hosting interleaved block by block on the same input. The kit's overhead is
// its block time minus the instrument's process() time measured inside it; JUCE's is its block
// time minus that same own time (both instances get identical input and render identical output,
// so the instrument does the same work in both). Medians of the per-block differences.
void BM_PairedOverhead (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    ThreadEventLoop loop;
    // Declared before the wrapper, so the library is destroyed after the objects whose code it
    // contains.
    PluginModule module;
    JuceReference& reference = juceReference (JUCE_REFERENCE_MODULE);
    char error[512] = {};
    void* juce = reference.ok () ? reference.open (TEST_INSTRUMENT_BUNDLE, kRate, block, error, sizeof error) : nullptr;
    // Set by createTimedWrapper. Its ownNs is how the loop learns the time spent inside the
    // instrument's process call.
    TimedProcessor* timed = nullptr;
    IPtr<BaseWrapper> wrapper;
    if (juce == nullptr || !(wrapper = createTimedWrapper (module, TEST_INSTRUMENT_BUNDLE, timed)))
    {
        state.SkipWithError ("cannot open the instrument");
        return;
    }
    if (!wrapper->init ())
    {
        state.SkipWithError ("init failed");
        return;
    }
    startWrapper (*wrapper, static_cast<float> (kRate), block);
    const auto& ids = wrapper->getParameterIds ();
    std::vector<float> l (static_cast<size_t> (block)), r (l);
    float* outs[2] = {l.data (), r.data ()};
    wrapper->performEdit (ids[kAttackIndex], 0.0);
    wrapper->performEdit (ids[kReleaseIndex], 0.0);
    // Renders one block after the envelope edits, as shortEnvelopes does for the other side, so
    // both instruments enter the loop in the same state.
    wrapper->_processReplacing (nullptr, outs, block);
    shortEnvelopes (reference, juce, block);

    std::vector<std::vector<JuceRefMidi>> midi;
    std::vector<BlockContent> contents;
    for (long i = 0; i < 64; ++i)
    {
        contents.push_back (blockContent (block, i));
        midi.push_back (blockMidi (block, i));
    }
    std::vector<double> kitDiff, juceDiff, own;
    long index = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        const BlockContent& c = contents[static_cast<size_t> (index % 64)];
        const auto& jm = midi[static_cast<size_t> (index % 64)];
        ++index;
        // Zeroed before the clock starts, so that the value read after the block covers this block
        // alone.
        timed->ownNs = 0;
        const auto t0 = Clock::now ();
        for (int p = 0; p < 4; ++p)
            wrapper->performEdit (ids[static_cast<size_t> (kParams[p])], c.values[p]);
        renderBlock (*wrapper, outs, block, jm);
        // One reading ends the kit's interval and starts JUCE's, leaving no gap between them.
        const auto t1 = Clock::now ();
        for (int p = 0; p < 4; ++p)
            reference.setParam (juce, kParams[p], c.values[p]);
        reference.process (juce, outs, 2, block, jm.data (), static_cast<int> (jm.size ()));
        const auto t2 = Clock::now ();

        // Storing comes after the last clock reading, so vector growth is not counted. With 3,000
        // ns for the kit, 3,400 ns for JUCE and 2,500 ns own time, the stored overheads are 500
        // and 900 ns.
        const double ownNs = timed->ownNs;
        own.push_back (ownNs);
        kitDiff.push_back (nanoseconds (t1 - t0) - ownNs);
        juceDiff.push_back (nanoseconds (t2 - t1) - ownNs);
    }
    // Medians are used, so a few blocks delayed by the system scheduler barely move the result.
    gResults[{"paired-own", block}] = percentiles (own).p50;
    gResults[{"paired-kit", block}] = percentiles (kitDiff).p50;
    gResults[{"paired-juce", block}] = percentiles (juceDiff).p50;
    state.counters["kit_overhead_ns"] = gResults[{"paired-kit", block}];
    state.counters["juce_overhead_ns"] = gResults[{"paired-juce", block}];
    // The order matters: the wrapper is terminated, then its reference dropped, and only then is
    // the library unloaded. Unloading earlier would leave the release to run code that is no
    // longer mapped.
    wrapper->term ();
    wrapper = nullptr;
    module.unload ();
    reference.close (juce);
}

} // namespace

BENCHMARK (BM_BareProcess)->Arg (32)->Arg (64)->Arg (256);
BENCHMARK (BM_KitBaseWrapper)->Arg (32)->Arg (64)->Arg (256);
BENCHMARK (BM_JuceVst3Hosting)->Arg (32)->Arg (64)->Arg (256);
// A fixed count gives each size the same number of samples for its medians and bounds the vectors,
// which grow by one entry per block.
BENCHMARK (BM_PairedOverhead)->Arg (32)->Arg (64)->Arg (256)->Iterations (20000);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // An unknown option ends the program before any benchmark runs.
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
        // A kind is missing when it was filtered out or skipped with an error; the row needs all
        // three.
        if (bare == gResults.end () || kit == gResults.end () || juce == gResults.end ())
            continue;
        // With 2,000 ns own time, 2,600 for the kit and 3,000 for JUCE, the overheads are 600 and
        // 1,000 ns and the ratio is 0.600.
        const double kitOverhead = kit->second - bare->second;
        const double juceOverhead = juce->second - bare->second;
        // The two times come from different runs, so noise can make the difference zero or
        // negative. The ratio then prints as 0.000 instead of a meaningless number.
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
        // The paired entries already have the own time removed, so nothing is subtracted here.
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
        // Only JUCE needs the bare time removed; the kit's figure is already a difference taken
        // inside the paired run.
        const double juceOverhead = juce->second - bare->second;
        std::printf ("%6d %14.0f %14.0f %14.3f\n", block, kit->second, juceOverhead,
                     juceOverhead > 0 ? kit->second / juceOverhead : 0.0);
    }
    return 0;
}
