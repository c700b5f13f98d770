#pragma once
// What the host benchmarks share: the instrument's own process() time measured inside the kit's
// instance, the block MIDI they all feed, the kit's wrapper around a timed processor, and the
// percentiles of per-block times.

#include "vst3hosting/BaseWrapper.h"
#include "vst3hosting/PluginModule.h"
#include "vst3hosting/tests/reference/JuceReferenceLoader.h"

#include <chrono>
#include <vector>

namespace benchsupport {

// The test instrument's attack and release (parameter indexes): short envelopes keep its voice
// count, and so its own time, steady.
constexpr int kAttackIndex = 4;
constexpr int kReleaseIndex = 5;

// Times the instrument's own process() calls from inside the kit: it stands in for the
// instrument's IAudioProcessor and hands every other interface to the instrument itself.
class TimedProcessor : public Steinberg::Vst::IAudioProcessor
{
public:
    explicit TimedProcessor (Steinberg::Vst::IAudioProcessor* inner) : mInner (inner) {}
    virtual ~TimedProcessor () = default;
    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* i, Steinberg::int32 ni,
                                                      Steinberg::Vst::SpeakerArrangement* o, Steinberg::int32 no) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection d, Steinberg::int32 i,
                                                     Steinberg::Vst::SpeakerArrangement& a) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 s) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples () override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& s) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool s) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples () override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef () override;
    Steinberg::uint32 PLUGIN_API release () override;

    // Nanoseconds spent in the instrument's process() since the caller last set it to 0
    // (written and read on the benchmark's thread).
    double ownNs = 0;

private:
    Steinberg::Vst::IAudioProcessor* mInner;
    Steinberg::uint32 mRefs = 1;
};

// Loads `bundle` into `module` and wraps its instance, with its processor replaced by a
// TimedProcessor (returned in `timed`, owned by the wrapper). Null when the module does not load
// or has no audio class; the caller still has to init() the wrapper.
Steinberg::IPtr<Steinberg::Vst::BaseWrapper> createTimedWrapper (Steinberg::Vst::PluginModule& module,
                                                                 const char* bundle, TimedProcessor*& timed);

// Rate, block size, processing set-up and resume of an initialised wrapper.
void startWrapper (Steinberg::Vst::BaseWrapper& wrapper, float sampleRate, int blockSize);

// One block through the kit's wrapper: the MIDI as live events, then _processReplacing.
void renderBlock (Steinberg::Vst::BaseWrapper& wrapper, float** outputs, int blockSize,
                  const std::vector<JuceRefMidi>& midi);

// The reference module (JUCE's own VST3 hosting), loaded once for the whole process.
kittest::JuceReference& juceReference (const char* modulePath);

// Block `index` of a run: 4 note-offs of the previous block's notes and 4 note-ons, spread over
// the block.
std::vector<JuceRefMidi> blockMidi (int blockSize, long index);

// Nanoseconds of a steady-clock interval.
double nanoseconds (std::chrono::steady_clock::duration d);

struct Percentiles
{
    double p50 = 0, p99 = 0;
};
// Median and 99th percentile of a set of per-block times (zeros for an empty set).
Percentiles percentiles (std::vector<double> v);

} // namespace benchsupport
