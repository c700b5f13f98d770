/*
 * Times an instrument from inside the host wrapper by placing TimedProcessor between the two: the
 * wrapper sees it as the audio processor, and it forwards each call to the real one. A run goes
 * through createTimedWrapper, the caller's init(), startWrapper, then blockMidi and renderBlock
 * for each block. The instrument's share gathers in ownNs, and percentiles condenses a list of
 * block times into a median and a tail value.
 */
#include "bench/support/HostBenchSupport.h"

#include "vst3hosting/PluginInstance.h"

#include <algorithm>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace benchsupport {

tresult PLUGIN_API TimedProcessor::setBusArrangements (SpeakerArrangement* i, int32 ni, SpeakerArrangement* o, int32 no)
{
    return mInner->setBusArrangements (i, ni, o, no);
}

tresult PLUGIN_API TimedProcessor::getBusArrangement (BusDirection d, int32 i, SpeakerArrangement& a)
{
    return mInner->getBusArrangement (d, i, a);
}

tresult PLUGIN_API TimedProcessor::canProcessSampleSize (int32 s) { return mInner->canProcessSampleSize (s); }
uint32 PLUGIN_API TimedProcessor::getLatencySamples () { return mInner->getLatencySamples (); }
tresult PLUGIN_API TimedProcessor::setupProcessing (ProcessSetup& s) { return mInner->setupProcessing (s); }
tresult PLUGIN_API TimedProcessor::setProcessing (TBool s) { return mInner->setProcessing (s); }

tresult PLUGIN_API TimedProcessor::process (ProcessData& data)
{
    // The two clock reads enclose the inner call alone, so the wrapper's own work stays out of
    // ownNs.
    const auto t0 = std::chrono::steady_clock::now ();
    const tresult result = mInner->process (data);
    ownNs += nanoseconds (std::chrono::steady_clock::now () - t0);
    return result;
}

uint32 PLUGIN_API TimedProcessor::getTailSamples () { return mInner->getTailSamples (); }

tresult PLUGIN_API TimedProcessor::queryInterface (const TUID iid, void** obj)
{
    // Answering this id with the inner processor would let the caller bypass the timing.
    if (FUnknownPrivate::iidEqual (iid, IAudioProcessor::iid))
    {
        addRef ();
        *obj = static_cast<IAudioProcessor*> (this);
        return kResultOk;
    }
    return mInner->queryInterface (iid, obj);
}

uint32 PLUGIN_API TimedProcessor::addRef () { return ++mRefs; }

uint32 PLUGIN_API TimedProcessor::release ()
{
    if (--mRefs == 0)
    {
        // Gives back the reference taken over from config.processor in createTimedWrapper; the
        // constructor adds none.
        mInner->release ();
        delete this;
        return 0;
    }
    return mRefs;
}

IPtr<BaseWrapper> createTimedWrapper (PluginModule& module, const char* bundle, TimedProcessor*& timed)
{
    BaseWrapper::SVST3Config config;
    if (!module.load (bundle) || !createPluginInstance (module.getFactory (), config))
        return nullptr;
    timed = new TimedProcessor (config.processor);
    config.processor = timed;
    return owned (new BaseWrapper (config));
}

void startWrapper (BaseWrapper& wrapper, float sampleRate, int blockSize)
{
    // setupProcessing() takes no arguments, so rate and block size must be stored first.
    wrapper._setSampleRate (sampleRate);
    wrapper._setBlockSize (blockSize);
    wrapper.setupProcessing ();
    wrapper.resume ();
}

void renderBlock (BaseWrapper& wrapper, float** outputs, int blockSize, const std::vector<JuceRefMidi>& midi)
{
    for (const JuceRefMidi& m : midi)
    {
        Event event {};
        event.sampleOffset = m.sampleOffset;
        char bytes[3] = {static_cast<char> (m.bytes[0]), static_cast<char> (m.bytes[1]), static_cast<char> (m.bytes[2])};
        wrapper.processMidiEvent (event, bytes);
    }
    wrapper._processReplacing (nullptr, outputs, blockSize);
}

kittest::JuceReference& juceReference (const char* modulePath)
{
    // Built on the first call; a different modulePath passed later has no effect.
    static kittest::JuceReference reference (modulePath);
    return reference;
}

std::vector<JuceRefMidi> blockMidi (int blockSize, long index)
{
    std::vector<JuceRefMidi> midi;
    const int base = 48 + static_cast<int> (index % 4) * 4;
    // Adding 3 steps back one chord without going negative: index 0 gives base 48 and previous 60,
    // index 1 gives 52 and 48.
    const int previous = 48 + static_cast<int> ((index + 3) % 4) * 4;
    for (int i = 0; i < 4; ++i)
    {
        // With blockSize 512 the offs fall at 0, 64, 128, 192 and the ons at 32, 96, 160, 224, so
        // offsets come out in ascending order.
        midi.push_back ({(i * blockSize) / 8, {0x80, static_cast<unsigned char> (previous + i), 0}});
        midi.push_back ({(i * blockSize) / 8 + blockSize / 16, {0x90, static_cast<unsigned char> (base + i), 100}});
    }
    return midi;
}

double nanoseconds (std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::nano> (d).count ();
}

Percentiles percentiles (std::vector<double> v)
{
    if (v.empty ())
        return {};
    std::sort (v.begin (), v.end ());
    // For 200 values these are the sorted entries 100 and 198; an even count takes the upper of
    // the two middle values.
    return {v[v.size () / 2], v[std::min (v.size () - 1, v.size () * 99 / 100)]};
}

} // namespace benchsupport
