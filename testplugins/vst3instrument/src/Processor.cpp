/*
 * Turns each host block into synth audio, echoed events and report records. Control calls leave
 * parameter values in atomic arrays, which process takes over at the start of a block; it then
 * gathers and sorts the host's events and points, applies them between render segments and
 * publishes the engine's values for getState. The report object exists from initialize to
 * terminate, and blocks outside that span are played without records. setupProcessing and
 * setActive reset the engine that process uses without a lock, so neither may run during a block.
 */
#include "Processor.h"

#include "ModuleIdentity.h"
#include "PeerConnection.h"
#include "RefCount.h"
#include "ReportFile.h"
#include "StateStream.h"
#include "ValuesMessage.h"
#include "VstText.h"

#include "testplugins/vst3instrument/TestReport.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
std::atomic<uint32> gModuleLatency{0};

// Stable insertion sort by offset, then by arrival order (a handful of entries per block).
template <typename T>
void sortByOffset(T* items, int count)
{
    for (int i = 1; i < count; ++i)
    {
        T item = items[i];
        int j = i - 1;
        // Later entries move one slot right until the item's place is free. Offsets 5, 0, 5 with
        // orders 0, 1, 2 end as 0, 5, 5 with orders 1, 0, 2.
        while (j >= 0 && (items[j].offset > item.offset ||
                          (items[j].offset == item.offset && items[j].order > item.order)))
        {
            items[j + 1] = items[j];
            --j;
        }
        items[j + 1] = item;
    }
}

// Keeps an offset inside the block: with 64 samples, 70 becomes 63 and -3 becomes 0. In an empty
// block every offset becomes 0, as the upper bound is held at 0.
int32 clampOffset(int32 offset, int32 samples) { return std::max<int32>(0, std::min<int32>(offset, std::max<int32>(0, samples - 1))); }

uint64_t hashSamples(uint64_t hash, const float* samples, int32 count)
{
    for (int32 i = 0; i < count; ++i)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &samples[i], sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xFF;
            hash *= 1099511628211ULL;
        }
    }
    return hash;
}

// The clamp to 0..1 comes before the scaling, so the result stays in 0..127; 0.5 gives 63.5, which
// lround takes up to 64.
int8 midiValue(double normalized) { return static_cast<int8>(std::lround(std::min(1.0, std::max(0.0, normalized)) * 127.0)); }
} // namespace

Processor::Processor(std::int64_t instance)
    : mInstance(instance), mHashedIds(ModeSwitch(kModeHashedIds)), mAudioInput(ModeSwitch(kModeAudioInput))
{
    // Both arrays start at the parameter defaults, so getState has values to answer before the
    // first block. mPendingSet stays false, as no state has been received yet.
    for (int i = 0; i < kNumParameters; ++i)
    {
        mPending[i].store(kParameters[i].defaultNormalized);
        mMirror[i].store(kParameters[i].defaultNormalized);
    }
}

Processor::~Processor()
{
    // Has an effect only when the host releases the processor without calling terminate after
    // initialize.
    mReport.reset();
    if (mReportsDestroy)
        ReportFile::write(ReportLine("destroy", mInstance).word("class", "processor"));
}

// Tries the interfaces of queryProcessorInterface first, then adds IConnectionPoint, which that
// method leaves out.
tresult PLUGIN_API Processor::queryInterface(const TUID iid, void** obj)
{
    if (queryProcessorInterface(iid, obj))
        return kResultOk;
    QUERY_INTERFACE(iid, obj, IConnectionPoint::iid, IConnectionPoint)
    *obj = nullptr;
    return kNoInterface;
}

// Answers true with a reference added for the caller, or false with obj untouched, so that the
// caller can go on to try other interfaces.
bool Processor::queryProcessorInterface(const TUID iid, void** obj)
{
    auto answer = [&](void* face) {
        addRef();
        *obj = face;
        return true;
    };
    // FUnknown is inherited through several bases. Going through IComponent each time gives the
    // same FUnknown pointer for every query, which COM-style identity checks need.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual(iid, IComponent::iid))
        return answer(static_cast<IComponent*>(this));
    if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid))
        return answer(static_cast<IAudioProcessor*>(this));
    if (FUnknownPrivate::iidEqual(iid, IProcessContextRequirements::iid))
        return answer(static_cast<IProcessContextRequirements*>(this));
    return false;
}

uint32 PLUGIN_API Processor::addRef() { return ++mRefCount; }

uint32 PLUGIN_API Processor::release() { return ReleaseReference(mRefCount, this); }

tresult PLUGIN_API Processor::initialize(FUnknown* context) { return initializeProcessor(context); }

tresult PLUGIN_API Processor::terminate() { return terminateProcessor(); }

tresult Processor::initializeProcessor(FUnknown* context)
{
    // Refused when the failure switch is set, or when an earlier initialize succeeded and no
    // terminate followed. The call is recorded either way, but a refused one creates no report.
    const bool ok = !FailSwitch("initialize") && !mInitialized;
    ReportFile::write(ReportLine("initialize", mInstance).text("host", HostName(context)).result(ok));
    if (!ok)
        return kResultFalse;
    mInitialized = true;
    if (!mReport)
        mReport.reset(new RealtimeReport(mInstance));
    return kResultOk;
}

tresult Processor::terminateProcessor()
{
    ReportFile::write(ReportLine("terminate", mInstance));
    if (mReport)
        mReport->flush();
    // process tests and uses mReport without a lock, so no block may be running here. Clearing
    // mInitialized afterwards lets the object be initialized again.
    mReport.reset();
    mInitialized = false;
    return kResultOk;
}

tresult PLUGIN_API Processor::getControllerClassId(TUID classId)
{
    const ModuleIdentity& identity = GetModuleIdentity();
    // The single variant is its own controller, so it has no separate class to name.
    if (identity.single || classId == nullptr)
        return kResultFalse;
    std::memcpy(classId, identity.controllerCid, sizeof(TUID));
    return kResultOk;
}

tresult PLUGIN_API Processor::setIoMode(IoMode) { return kNotImplemented; }

int32 PLUGIN_API Processor::getBusCount(MediaType type, BusDirection dir)
{
    // Reads as (dir == kOutput || mAudioInput) ? 1 : 0: the audio output is always there, the
    // audio input only in its test mode.
    if (type == kAudio)
        return dir == kOutput || mAudioInput ? 1 : 0;
    if (type == kEvent)
        return 1;
    return 0;
}

tresult PLUGIN_API Processor::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    // There is at most one bus for a type and direction, so 0 is the only valid index.
    if (index != 0 || getBusCount(type, dir) == 0)
        return kInvalidArgument;
    bus = BusInfo();
    bus.mediaType = type;
    bus.direction = dir;
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    if (type == kAudio && dir == kInput)
    {
        bus.channelCount = 2;
        ToString128(bus.name, "Stereo In");
    }
    else if (type == kAudio)
    {
        // Follows the last arrangement that setBusArrangements accepted: 1 after mono, 2 after
        // stereo or before any call.
        bus.channelCount = mOutputChannels.load();
        ToString128(bus.name, "Stereo Out");
    }
    else
    {
        // For an event bus this counts MIDI channels, not audio channels.
        bus.channelCount = 16;
        ToString128(bus.name, dir == kInput ? "Event In" : "Event Out");
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }

tresult PLUGIN_API Processor::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    // Buses are reported, not enforced: some hosts never activate event buses and still pass
    // event lists, so the processor serves whatever lists it gets.
    const bool ok = index == 0 && getBusCount(type, dir) > 0;
    ReportFile::write(ReportLine("bus-activate", mInstance)
                          .add("type", static_cast<int>(type))
                          .add("dir", static_cast<int>(dir))
                          .add("index", index)
                          .add("state", state ? 1 : 0)
                          .result(ok));
    return ok ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Processor::setActive(TBool state)
{
    // The flush comes before the line for this change, so that records of earlier blocks are not
    // left queued behind it.
    if (mReport)
        mReport->flush();
    if (state)
    {
        mEngine.reset(mSampleRate.load()); // a fresh activation plays from silence
        // A peak is never below 0, so -1 makes the next non-empty block send its peak even when
        // that is 0.
        mLastPeakSent = -1.0;
        // The switch is looked up here, so that process needs only an atomic load on the audio
        // thread.
        mThrowInProcess.store(FailSwitch("process-throw"));
    }
    mActive.store(state != 0);
    ReportFile::write(ReportLine("active", mInstance).add("state", state ? 1 : 0));
    return kResultOk;
}

tresult PLUGIN_API Processor::setState(IBStream* state)
{
    double values[kNumParameters];
    // Filled with the current values first, so an entry that ReadState does not set keeps its
    // value instead of being uninitialized.
    loadMirror(values);
    int32 total = 0;
    const bool ok = ReadState(state, values, total);
    ReportFile::write(ReportLine("state-set", mInstance).word("who", "component").result(ok).add("bytes", total));
    // A failed read changes neither the pending values nor the mirror.
    if (!ok)
        return kResultFalse;
    receiveValues(values);
    return kResultOk;
}

tresult PLUGIN_API Processor::getState(IBStream* state)
{
    double values[kNumParameters];
    // Saves the mirror and not the engine, whose parameters belong to the audio thread. It holds
    // the values after the last block, or those of a newer state that no block has taken yet.
    loadMirror(values);
    int32 written = 0;
    const bool ok = WriteState(state, values, written);
    ReportFile::write(ReportLine("state-get", mInstance).word("who", "component").result(ok).add("bytes", written));
    return ok ? kResultOk : kResultFalse;
}

void Processor::receiveValues(const double (&values)[kNumParameters])
{
    // The values are stored before the flag. The release store below pairs with the acquire
    // exchange in applyPending, so a block that sees the flag also sees the values. The mirror is
    // set too, so getState answers the new values without waiting for a block.
    for (int i = 0; i < kNumParameters; ++i)
    {
        mPending[i].store(values[i]);
        mMirror[i].store(values[i]);
    }
    mPendingSet.store(true, std::memory_order_release);
}

void Processor::setModuleLatency(uint32 samples) { gModuleLatency.store(samples); }

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement*, int32 numIns, SpeakerArrangement* outputs,
                                                 int32 numOuts)
{
    // The input count must fit the test mode exactly, and the one output must be mono or stereo. A
    // refused request leaves the previous output width in place.
    bool ok = numIns == (mAudioInput ? 1 : 0) && numOuts == 1 && outputs != nullptr &&
              (outputs[0] == SpeakerArr::kStereo || outputs[0] == SpeakerArr::kMono);
    if (ok)
        mOutputChannels.store(outputs[0] == SpeakerArr::kStereo ? 2 : 1);
    ReportFile::write(ReportLine("arrangement", mInstance)
                          .add("ins", numIns)
                          .add("outs", numOuts)
                          .add("out0", static_cast<int64>(numOuts > 0 && outputs != nullptr ? outputs[0] : 0))
                          .result(ok));
    return ok ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    if (index != 0 || getBusCount(kAudio, dir) == 0)
        return kInvalidArgument;
    // Reads as (dir == kInput || two output channels) ? stereo : mono, so the input bus is stereo
    // whatever the output is.
    arr = dir == kInput || mOutputChannels.load() == 2 ? SpeakerArr::kStereo : SpeakerArr::kMono;
    return kResultOk;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Only 32-bit samples are supported: setupProcessing refuses other sizes too, and process then
    // leaves its output pointers null.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Processor::getLatencySamples() { return gModuleLatency.load(); }

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup)
{
    const bool ok = setup.symbolicSampleSize == kSample32 && setup.sampleRate > 0.0;
    if (ok)
    {
        // Called while inactive: the engine restarts at the new rate. Some hosts process
        // without ever activating, so the rate cannot wait for setActive.
        mSampleRate.store(setup.sampleRate);
        mEngine.reset(setup.sampleRate);
    }
    ReportFile::write(ReportLine("setup", mInstance)
                          .add("mode", setup.processMode)
                          .add("size", setup.symbolicSampleSize)
                          .add("max", setup.maxSamplesPerBlock)
                          .real("rate", setup.sampleRate)
                          .result(ok));
    return ok ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Processor::setProcessing(TBool state)
{
    if (mReport)
        mReport->flush();
    mProcessing.store(state != 0);
    ReportFile::write(ReportLine("processing", mInstance).add("state", state ? 1 : 0));
    return kResultOk;
}

uint32 PLUGIN_API Processor::getTailSamples() { return kNoTail; }

uint32 PLUGIN_API Processor::getProcessContextRequirements()
{
    // The sound does not depend on the process context. These fields are asked for because
    // reportContext records them.
    return IProcessContextRequirements::kNeedSystemTime | IProcessContextRequirements::kNeedContinousTimeSamples |
           IProcessContextRequirements::kNeedProjectTimeMusic | IProcessContextRequirements::kNeedBarPositionMusic |
           IProcessContextRequirements::kNeedCycleMusic | IProcessContextRequirements::kNeedTimeSignature |
           IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedTransportState;
}

tresult PLUGIN_API Processor::connect(IConnectionPoint* other) { return ConnectPeer(mPeer, other, mInstance); }

tresult PLUGIN_API Processor::disconnect(IConnectionPoint* other) { return DisconnectPeer(mPeer, other, mInstance); }

tresult PLUGIN_API Processor::notify(IMessage* message)
{
    if (message == nullptr || message->getMessageID() == nullptr ||
        std::strcmp(message->getMessageID(), kValuesMessageId) != 0 || message->getAttributes() == nullptr)
        return kResultFalse;
    const void* data = nullptr;
    uint32 size = 0;
    // The size must match exactly, because the whole array is copied below. A message with any
    // other number of values is refused and changes nothing.
    if (message->getAttributes()->getBinary(kValuesAttribute, data, size) != kResultOk || data == nullptr ||
        size != sizeof(double) * kNumParameters)
        return kResultFalse;
    double values[kNumParameters];
    std::memcpy(values, data, sizeof values);
    receiveValues(values);
    ReportFile::write(ReportLine("program-values", mInstance).word("from", "message"));
    return kResultOk;
}

void Processor::applyPending()
{
    // Reads and clears the flag in one step, before the values are copied. A state that arrives
    // during the copy sets the flag again, and the next block applies it.
    if (!mPendingSet.exchange(false, std::memory_order_acquire))
        return;
    // Read-only parameters are skipped here as in gatherInput, so neither a state nor a host's
    // point sets them in the engine.
    for (int i = 0; i < kNumParameters; ++i)
        if ((kParameters[i].flags & kFlagIsReadOnly) == 0)
            mEngine.setParameter(static_cast<ParamID>(i), mPending[i].load());
}

void Processor::loadMirror(double (&values)[kNumParameters]) const
{
    for (int i = 0; i < kNumParameters; ++i)
        values[i] = mMirror[i].load();
}

void Processor::storeMirror()
{
    if (mPendingSet.load(std::memory_order_acquire))
        return; // a newer state waits for the next block: keep its values visible
    // Read-only parameters are copied as well, unlike in applyPending.
    for (int i = 0; i < kNumParameters; ++i)
        mMirror[i].store(mEngine.parameter(static_cast<ParamID>(i)));
}

// Copies the block's events and points into fixed arrays, so queueing them allocates nothing on
// the audio thread. Playing uses the clamped offsets, while the report gets the offsets as the
// host gave them.
void Processor::gatherInput(ProcessData& data)
{
    mEventCount = 0;
    mPointCount = 0;
    if (data.inputEvents != nullptr)
    {
        const int32 count = data.inputEvents->getEventCount();
        for (int32 i = 0; i < count && mEventCount < kMaxEvents; ++i)
        {
            // The event is read straight into the next free slot. When the read fails, mEventCount
            // stays as it was and the next event uses the same slot.
            QueuedEvent& queued = mEvents[mEventCount];
            if (data.inputEvents->getEvent(i, queued.event) != kResultOk)
                continue;
            queued.offset = clampOffset(queued.event.sampleOffset, data.numSamples);
            queued.order = mEventCount++;
            reportEvent(RealtimeRecord::kEvent, queued.event);
        }
    }
    if (data.inputParameterChanges != nullptr)
    {
        const int32 queues = data.inputParameterChanges->getParameterCount();
        for (int32 q = 0; q < queues; ++q)
        {
            IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
            if (queue == nullptr)
                continue;
            // Named by index from here on; an id of no parameter is reported as it came and
            // applied to nothing.
            const ParamID tag = queue->getParameterId();
            const std::uint32_t index = ParameterIndexOf(tag, mHashedIds);
            const bool known = IsParameterId(index);
            const ParamID id = known ? index : tag;
            const int32 points = queue->getPointCount();
            // Only queued points count toward the limit; those skipped below are reported without
            // taking a slot.
            for (int32 p = 0; p < points && mPointCount < kMaxPoints; ++p)
            {
                int32 offset = 0;
                ParamValue value = 0.0;
                if (queue->getPoint(p, offset, value) != kResultOk)
                    continue;
                reportPoint(RealtimeRecord::kParam, id, tag, offset, value);
                if (!known || (kParameters[id].flags & kFlagIsReadOnly) != 0)
                    continue;
                mPoints[mPointCount] = QueuedPoint{id, clampOffset(offset, data.numSamples), value, mPointCount};
                ++mPointCount;
            }
        }
    }
    // process relies on both lists being in time order. Points come queue by queue: one queue with
    // offsets 0 and 32 followed by another with 16 becomes 0, 16, 32.
    sortByOffset(mEvents, mEventCount);
    sortByOffset(mPoints, mPointCount);
}

void Processor::addOutputEvent(ProcessData& data, const Event& event)
{
    if (data.outputEvents == nullptr)
        return;
    // addEvent takes a non-const reference, so the host gets a copy and the caller's event stays
    // unchanged.
    Event copy = event;
    data.outputEvents->addEvent(copy);
    reportEvent(RealtimeRecord::kOutEvent, copy);
}

void Processor::applyPoint(const QueuedPoint& point, ProcessData& data)
{
    mEngine.setParameter(point.id, point.value);
    Event echo = {};
    echo.busIndex = 0;
    echo.sampleOffset = point.offset;
    echo.type = Event::kLegacyMIDICCOutEvent;
    echo.midiCCOut.channel = 0;
    // The engine has the new value already; the switch only picks the MIDI echo. Parameters
    // without a case return and send no event.
    switch (point.id)
    {
    case kParamGain:
        echo.midiCCOut.controlNumber = 7;
        echo.midiCCOut.value = midiValue(point.value);
        break;
    case kParamBrightness:
        echo.midiCCOut.controlNumber = 1;
        echo.midiCCOut.value = midiValue(point.value);
        break;
    case kParamPressure:
        echo.midiCCOut.controlNumber = kAfterTouch;
        echo.midiCCOut.value = midiValue(point.value);
        break;
    case kParamPitchBend:
    {
        // A 14-bit value split into two 7-bit halves, low half first. 0.5 gives 8191.5, rounded to
        // 8192, so value is 0 and value2 is 64.
        const long bend = std::lround(std::min(1.0, std::max(0.0, point.value)) * 16383.0);
        echo.midiCCOut.controlNumber = kPitchBend;
        echo.midiCCOut.value = static_cast<int8>(bend & 0x7F);
        echo.midiCCOut.value2 = static_cast<int8>((bend >> 7) & 0x7F);
        break;
    }
    default:
        return;
    }
    addOutputEvent(data, echo);
}

void Processor::applyEvent(const QueuedEvent& queued, ProcessData& data)
{
    const Event& event = queued.event;
    // The echo keeps the host's fields except for the bus, set to 0, and the offset, which is the
    // clamped one.
    Event echo = event;
    echo.busIndex = 0;
    echo.sampleOffset = queued.offset;
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        mEngine.noteOn(event.noteOn.channel, event.noteOn.pitch, event.noteOn.velocity, event.noteOn.noteId);
        break;
    case Event::kNoteOffEvent:
        mEngine.noteOff(event.noteOff.channel, event.noteOff.pitch, event.noteOff.noteId);
        break;
    case Event::kPolyPressureEvent:
        mEngine.polyPressure(event.polyPressure.channel, event.polyPressure.pitch, event.polyPressure.pressure,
                             event.polyPressure.noteId);
        break;
    default:
        return; // recorded only
    }
    addOutputEvent(data, echo);
}

void Processor::reportEvent(RealtimeRecord::Kind kind, const Event& event)
{
    // There is no report before initialize or after terminate.
    if (!mReport)
        return;
    RealtimeRecord record;
    record.kind = kind;
    record.block = mBlockNumber;
    // i[0] to i[3] and d[0] mean the same for every event. What the slots from i[4] and d[1] on
    // hold depends on the type in i[0].
    record.i[0] = event.type;
    record.i[1] = event.sampleOffset;
    record.i[2] = event.busIndex;
    record.i[3] = event.flags;
    record.d[0] = event.ppqPosition;
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        record.i[4] = event.noteOn.channel;
        record.i[5] = event.noteOn.pitch;
        record.i[6] = event.noteOn.noteId;
        record.i[7] = event.noteOn.length;
        record.d[1] = event.noteOn.velocity;
        record.d[2] = event.noteOn.tuning;
        break;
    case Event::kNoteOffEvent:
        record.i[4] = event.noteOff.channel;
        record.i[5] = event.noteOff.pitch;
        record.i[6] = event.noteOff.noteId;
        record.d[1] = event.noteOff.velocity;
        record.d[2] = event.noteOff.tuning;
        break;
    case Event::kPolyPressureEvent:
        record.i[4] = event.polyPressure.channel;
        record.i[5] = event.polyPressure.pitch;
        record.i[6] = event.polyPressure.noteId;
        record.d[1] = event.polyPressure.pressure;
        break;
    case Event::kLegacyMIDICCOutEvent:
        record.i[4] = event.midiCCOut.channel;
        record.i[5] = event.midiCCOut.controlNumber;
        record.i[6] = event.midiCCOut.value;
        record.i[7] = event.midiCCOut.value2;
        break;
    default:
        break;
    }
    mReport->push(record);
}

void Processor::reportPoint(RealtimeRecord::Kind kind, ParamID id, ParamID tag, int32 offset, double value)
{
    if (!mReport)
        return;
    RealtimeRecord record;
    record.kind = kind;
    record.block = mBlockNumber;
    record.i[0] = id;
    record.i[1] = offset;
    record.i[2] = tag;
    record.d[0] = value;
    mReport->push(record);
}

void Processor::reportContext(const ProcessContext* context)
{
    if (!mReport)
        return;
    RealtimeRecord record;
    record.kind = RealtimeRecord::kContext;
    record.block = mBlockNumber;
    // A block without a context still gets a record, so a reader can tell a missing context from
    // one full of zeros.
    record.i[0] = context != nullptr ? 1 : 0;
    if (context != nullptr)
    {
        record.i[1] = context->state;
        record.i[2] = context->projectTimeSamples;
        record.i[3] = context->timeSigNumerator;
        record.i[4] = context->timeSigDenominator;
        record.i[5] = context->continousTimeSamples;
        record.i[6] = context->systemTime;
        record.d[0] = context->sampleRate;
        record.d[1] = context->tempo;
        record.d[2] = context->projectTimeMusic;
        record.d[3] = context->barPositionMusic;
        record.d[4] = context->cycleStartMusic;
        record.d[5] = context->cycleEndMusic;
    }
    mReport->push(record);
}

tresult PLUGIN_API Processor::process(ProcessData& data)
{
    // Thrown before anything is taken or counted, so pending values and the block number stay as
    // they were. Relaxed order is enough, as the flag guards no other data.
    if (mThrowInProcess.load(std::memory_order_relaxed))
        throw std::runtime_error("test instrument: process failed");
    // Comes before the block's own points, so automation in this block overrides a state that has
    // just been received.
    applyPending();
    if (mReport)
    {
        RealtimeRecord record;
        record.kind = RealtimeRecord::kBlock;
        record.block = mBlockNumber;
        record.i[0] = data.numSamples;
        record.i[1] = data.processMode;
        record.i[2] = data.symbolicSampleSize;
        // -1 stands for a list the host did not pass, 0 for an empty one.
        record.i[3] = data.inputEvents != nullptr ? data.inputEvents->getEventCount() : -1;
        record.i[4] = data.inputParameterChanges != nullptr ? data.inputParameterChanges->getParameterCount() : -1;
        record.i[5] = mActive.load() ? 1 : 0;
        record.i[6] = mProcessing.load() ? 1 : 0;
        mReport->push(record);
    }
    reportContext(data.processContext);
    gatherInput(data);

    // These stay null when the block has no usable 32-bit output. The loop below still runs, so
    // points and events are applied and echoed.
    float* left = nullptr;
    float* right = nullptr;
    int32 channels = 0;
    if (data.numOutputs > 0 && data.outputs != nullptr && data.symbolicSampleSize == kSample32 &&
        data.outputs[0].channelBuffers32 != nullptr)
    {
        channels = data.outputs[0].numChannels;
        left = channels > 0 ? data.outputs[0].channelBuffers32[0] : nullptr;
        right = channels > 1 ? data.outputs[0].channelBuffers32[1] : nullptr;
        // No channel is declared silent, even when its samples are all 0.
        data.outputs[0].silenceFlags = 0;
    }

    const int32 samples = std::max<int32>(0, data.numSamples);
    int nextPoint = 0;
    int nextEvent = 0;
    int32 position = 0;
    float peak = 0.0f;
    // Applies what is due at position, then renders up to the next offset. With 64 samples and a
    // point and a note both at 16, it renders 0 to 16, applies the point, then the note, and
    // renders 16 to 64.
    while (true)
    {
        while (nextPoint < mPointCount && mPoints[nextPoint].offset <= position)
            applyPoint(mPoints[nextPoint++], data);
        while (nextEvent < mEventCount && mEvents[nextEvent].offset <= position)
            applyEvent(mEvents[nextEvent++], data);
        // Tested after the two loops, so that a block of 0 samples, whose offsets are all clamped
        // to 0, still applies its points and events before leaving without a render.
        if (position >= samples)
            break;
        int32 until = samples;
        if (nextPoint < mPointCount)
            until = std::min(until, mPoints[nextPoint].offset);
        if (nextEvent < mEventCount)
            until = std::min(until, mEvents[nextEvent].offset);
        // Ensures progress: what was due up to position has been applied, so until should already
        // lie beyond it.
        if (until <= position)
            until = position + 1;
        peak = std::max(peak, mEngine.render(left, right, position, until));
        position = until;
    }
    // The engine gets only the first two channels; further ones are cleared, or they would go out
    // with whatever the buffer held.
    for (int32 c = 2; c < channels; ++c)
        if (data.outputs[0].channelBuffers32[c] != nullptr)
            std::memset(data.outputs[0].channelBuffers32[c], 0, sizeof(float) * static_cast<size_t>(samples));

    const double peakValue = std::min(1.0, static_cast<double>(peak));
    // An empty block has no last sample to place the point at, and a peak within 1e-9 of the last
    // one sent is not repeated.
    if (data.outputParameterChanges != nullptr && samples > 0 && std::fabs(peakValue - mLastPeakSent) > 1e-9)
    {
        int32 index = 0;
        // The host knows the parameter by its exposed id, which is not the index in the hashed-ids
        // mode.
        IParamValueQueue* queue =
            data.outputParameterChanges->addParameterData(ExposedParameterId(kParamPeak, mHashedIds), index);
        int32 pointIndex = 0;
        if (queue != nullptr && queue->addPoint(samples - 1, peakValue, pointIndex) == kResultOk)
        {
            // Remembered only once the host has taken the point. After a failure the next block
            // still compares with the older value and can send again.
            mLastPeakSent = peakValue;
            mEngine.setParameter(kParamPeak, peakValue);
            reportPoint(RealtimeRecord::kOutParam, kParamPeak, ExposedParameterId(kParamPeak, mHashedIds), samples - 1, peakValue);
        }
    }
    // Comes after the peak has been set in the engine, because it copies the engine's parameters.
    storeMirror();

    if (mReport)
    {
        // The 64-bit FNV-1a start value. Channels are hashed one after the other, so their order
        // matters; with no channels or no samples the record holds this value itself.
        uint64_t hash = 14695981039346656037ULL;
        for (int32 c = 0; c < channels; ++c)
            if (data.outputs[0].channelBuffers32[c] != nullptr)
                hash = hashSamples(hash, data.outputs[0].channelBuffers32[c], samples);
        RealtimeRecord record;
        record.kind = RealtimeRecord::kEnd;
        record.block = mBlockNumber;
        record.i[0] = static_cast<int64_t>(hash);
        record.i[1] = channels;
        record.i[2] = mReport->dropped();
        // The peak before the limit of 1, so the report also shows how far a block went beyond it.
        record.d[0] = peak;
        mReport->push(record);
    }
    // Raised last, so that all records of one block carry the same number.
    ++mBlockNumber;
    return kResultOk;
}

} // namespace TestInstrument
} // namespace Veltrix
