/*
 * Hosts one VST 3 plug-in: it brings component and controller up, feeds them audio, events and
 * parameter changes, and takes them down again. init must succeed and resume must start processing
 * before doProcess reaches the plug-in; until then the outputs are cleared. Edits from the
 * controller wait in mInputTransfer until the next doProcess, while MIDI goes straight into the
 * input events and mInputChanges. Values for the controller travel the other way through
 * mOutputTransfer and mGuiTransfer, which onTimer empties. A call longer than the block size is
 * cut into pieces, each with its own offsets and time position.
 */
#include "vst3hosting/BaseWrapper.h"

#include "vst3hosting/BaseEditorWrapper.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <algorithm>
#include <cstring>

namespace Steinberg {
namespace Vst {

namespace {
// One slot for each combination of bus, channel and controller, with 16 MIDI channels to a bus.
constexpr int32 kMappingSize = BaseWrapper::kMaxMidiMappingBusses * 16 * BaseWrapper::kMidiMappedControllers;

// The controller number varies fastest, then the channel, then the bus. Bus 1, channel 2,
// controller 7 lands at 18 * kMidiMappedControllers + 7. There is no range check here, so callers
// must bound the arguments.
int32 mappingIndex (int32 bus, int32 channel, int32 controller)
{
    return (bus * 16 + channel) * BaseWrapper::kMidiMappedControllers + controller;
}

// True when both interfaces belong to the same object (a processor that is its own controller).
bool sameObject (FUnknown* a, FUnknown* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    // Interface pointers of one object can differ in address. Asking both for FUnknown settles it,
    // since an object must answer that query with the same pointer each time.
    FUnknownPtr<FUnknown> ua (a);
    FUnknownPtr<FUnknown> ub (b);
    return ua.get () != nullptr && ua.get () == ub.get ();
}
} // namespace

BaseWrapper::BaseWrapper (SVST3Config& config)
    : mVst3ComponentID (config.vst3ComponentID),
      mMidiCCMapping (new std::atomic<ParamID>[kMappingSize])
{
    mFactory = config.factory; // shared: IPtr adds a reference
    // owned takes over the reference held by the config without adding one. The config's pointers
    // are cleared below because those references now belong to this wrapper.
    mProcessor = owned (config.processor);
    mController = owned (config.controller);
    config.processor = nullptr;
    config.controller = nullptr;
    // Fills the table so that a lookup made before init finds no assignment.
    for (int32 i = 0; i < kMappingSize; ++i)
        mMidiCCMapping[i].store (kNoParamId, std::memory_order_relaxed);
    mProcessContext.sampleRate = mSampleRate;
    mProcessContext.tempo = 120.;
}

BaseWrapper::~BaseWrapper ()
{
    // After an earlier term the pointers are null and the flags false, so the calls into the
    // plug-in are skipped this time.
    term ();
}

// Keeps the reason and returns false, so that init can record and leave in one statement.
bool BaseWrapper::refuseInit (const char* step)
{
    mInitRefusal = step;
    return false;
}

bool BaseWrapper::init ()
{
    mInitRefusal.clear ();
    if (!mProcessor)
        return refuseInit ("no audio processor");
    mComponent = FUnknownPtr<IComponent> (mProcessor);
    if (!mComponent)
        return refuseInit ("the audio processor answers no IComponent");
    if (mComponent->initialize (static_cast<IHostApplication*> (this)) != kResultOk)
        return refuseInit ("the component's initialize failed");
    // Set only after success: term calls terminate only where initialize went through. If a later
    // step refuses, the component stays initialised until term.
    mComponentInitialized = true;

    // A processor that is its own controller is initialised and connected once only.
    const bool separateController = mController && !sameObject (mController, mComponent);
    if (!mController)
    {
        // With no controller supplied, the component may implement IEditController itself.
        // separateController was worked out before this, so such a controller skips the second
        // initialize below.
        FUnknownPtr<IEditController> self (mComponent);
        if (self)
            mController = self;
    }
    if (separateController)
    {
        if (mController->initialize (static_cast<IHostApplication*> (this)) != kResultOk)
            return refuseInit ("the edit controller's initialize failed");
        mControllerInitialized = true;

        // Connected in both directions so that either side can send messages to the other. This
        // needs a connection point on both sides, and the flag tells term whether there is
        // something to disconnect.
        FUnknownPtr<IConnectionPoint> componentConnection (mComponent);
        FUnknownPtr<IConnectionPoint> controllerConnection (mController);
        if (componentConnection && controllerConnection)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
            mComponentsConnected = true;
        }

        MemoryStream stream;
        if (mComponent->getState (&stream) == kResultOk)
        {
            // Writing the state left the stream position at its end; without the rewind the
            // controller would find nothing to read.
            stream.seek (0, IBStream::kIBSeekSet, nullptr);
            mController->setComponentState (&stream);
        }
    }
    if (mController)
    {
        mController->setComponentHandler (static_cast<IComponentHandler*> (this));
        // Either pointer stays null when the controller doesn't implement the interface;
        // initMidiCtrlerAssignment then leaves the table without assignments.
        mUnitInfo = FUnknownPtr<IUnitInfo> (mController);
        mMidiMapping = FUnknownPtr<IMidiMapping> (mController);
    }
    _latencyChanged ();

    setupParameters ();
    setupBuses ();
    initMidiCtrlerAssignment ();

    // Started last, when the transfers that onTimer empties have been sized.
    mTimer = owned (Timer::create (this, kTimerIntervalMs));
    return true;
}

void BaseWrapper::term ()
{
    // The timer goes first so that onTimer can't call a controller that is being taken down.
    if (mTimer)
    {
        mTimer->stop ();
        mTimer = nullptr;
    }
    // The view comes from the controller, so it must be closed before the controller is terminated
    // and released.
    if (mEditor)
    {
        mEditor->_close ();
        mEditor = nullptr;
    }
    if (mComponent)
        suspend ();
    if (mComponentsConnected)
    {
        FUnknownPtr<IConnectionPoint> componentConnection (mComponent);
        FUnknownPtr<IConnectionPoint> controllerConnection (mController);
        if (componentConnection && controllerConnection)
        {
            componentConnection->disconnect (controllerConnection);
            controllerConnection->disconnect (componentConnection);
        }
        mComponentsConnected = false;
    }
    if (mController)
        mController->setComponentHandler (nullptr);
    // The flag is set only for a separate controller. A component that is its own controller is
    // therefore terminated once, through mComponent.
    if (mControllerInitialized)
        mController->terminate ();
    mControllerInitialized = false;
    if (mComponentInitialized)
        mComponent->terminate ();
    mComponentInitialized = false;

    mMidiMapping = nullptr;
    mUnitInfo = nullptr;
    mController = nullptr;
    mComponent = nullptr;
    mProcessor = nullptr;
    mFactory = nullptr;
    mProcessData.unprepare ();
    mInputEvents = nullptr;
    mOutputEvents = nullptr;
    mPieceEvents = nullptr;
}

void BaseWrapper::setEditor (BaseEditorWrapper* editor)
{
    // Setting the same editor again leaves it open; a different one, or null, closes the old one
    // first.
    if (mEditor && mEditor != editor)
        mEditor->_close ();
    mEditor = editor;
}

// --- parameters and MIDI mapping ---------------------------------------------------------------

void BaseWrapper::setupParameters ()
{
    mParameterIds.clear ();
    std::vector<std::pair<ParamID, int32>> steps;
    const int32 count = mController ? mController->getParameterCount () : 0;
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info {};
        // A parameter whose info is refused is left out, so mParameterIds can be shorter than the
        // controller's count and its positions need not match the controller's indices.
        if (mController->getParameterInfo (i, info) != kResultOk)
            continue;
        mParameterIds.push_back (info.id);
        steps.emplace_back (info.id, info.stepCount);
    }
    // Pairs sort by id first. Splitting them afterwards gives two arrays with a common index, the
    // ids in ascending order for the binary search in getParameterStepCount.
    std::sort (steps.begin (), steps.end ());
    mParameterSortedIds.clear ();
    mParameterSteps.clear ();
    for (const auto& s : steps)
    {
        mParameterSortedIds.push_back (s.first);
        mParameterSteps.push_back (s.second);
    }

    const int32 params = static_cast<int32> (mParameterIds.size ());
    // The rings hold two changes per parameter; beyond that each parameter's latest value waits
    // in its slot.
    const int32 ring = std::max (2 * params, 16);
    for (ParameterChangeTransfer* transfer : {&mInputTransfer, &mOutputTransfer, &mGuiTransfer})
    {
        transfer->setMaxParameters (ring);
        transfer->setParameterIds (mParameterIds.data (), params);
    }
    const int32 lists = std::max (params, 1);
    mInputChanges.setMaxParameters (lists);
    mOutputChanges.setMaxParameters (lists);
    mPieceChanges.setMaxParameters (lists);
}

// Answers -1 for an unknown id, which stays distinct from 0, the step count of a continuous
// parameter.
int32 BaseWrapper::getParameterStepCount (ParamID id) const
{
    auto it = std::lower_bound (mParameterSortedIds.begin (), mParameterSortedIds.end (), id);
    // lower_bound gives the first id that is not smaller, which may be a different one, so
    // equality has to be checked as well.
    if (it == mParameterSortedIds.end () || *it != id)
        return -1;
    return mParameterSteps[static_cast<size_t> (it - mParameterSortedIds.begin ())];
}

void BaseWrapper::initMidiCtrlerAssignment ()
{
    // The new table is built aside and then stored entry by entry: a controller message read on
    // the audio thread meanwhile finds its old or its new assignment, never an emptied table.
    std::vector<ParamID> table (static_cast<size_t> (kMappingSize), kNoParamId);
    if (mMidiMapping && mComponent)
    {
        // Buses beyond the table's limit get no mapping, and getMidiMapping answers kNoParamId for
        // them.
        const int32 buses = std::min (mComponent->getBusCount (kEvent, kInput), kMaxMidiMappingBusses);
        for (int32 bus = 0; bus < buses; ++bus)
        {
            BusInfo info {};
            if (mComponent->getBusInfo (kEvent, kInput, bus, info) != kResultOk)
                continue;
            // The table has room for 16 channels per bus; a larger count would run into the
            // entries of the next bus.
            const int32 channels = std::min<int32> (info.channelCount, 16);
            for (int32 channel = 0; channel < channels; ++channel)
            {
                for (int32 ctrl = 0; ctrl < kMidiMappedControllers; ++ctrl)
                {
                    // Reset for each controller so that one assignment can't carry over to the
                    // next; the table takes the id only when the plug-in answers kResultOk.
                    ParamID id = kNoParamId;
                    if (mMidiMapping->getMidiControllerAssignment (bus, static_cast<int16> (channel),
                                                                   static_cast<CtrlNumber> (ctrl), id) == kResultOk)
                        table[static_cast<size_t> (mappingIndex (bus, channel, ctrl))] = id;
                }
            }
        }
    }
    // Relaxed order is enough because each entry is read on its own and no other data depends on
    // it.
    for (int32 i = 0; i < kMappingSize; ++i)
        mMidiCCMapping[i].store (table[static_cast<size_t> (i)], std::memory_order_relaxed);
}

ParamID BaseWrapper::getMidiMapping (int32 bus, int16 channel, CtrlNumber controller) const
{
    // mappingIndex doesn't check its arguments, so a value out of range has to stop here or it
    // would read another slot or memory past the table.
    if (bus < 0 || bus >= kMaxMidiMappingBusses || channel < 0 || channel >= 16 || controller < 0 ||
        controller >= kMidiMappedControllers)
        return kNoParamId;
    return mMidiCCMapping[mappingIndex (bus, channel, controller)].load (std::memory_order_relaxed);
}

// --- buses and format --------------------------------------------------------------------------

int32 BaseWrapper::countMainBusChannels (BusDirection dir, uint64& mainBusBitset)
{
    int32 channels = 0;
    mainBusBitset = 0;
    const int32 count = mComponent ? mComponent->getBusCount (kAudio, dir) : 0;
    // The bitset has one bit per bus, hence the limit of 64. A main stereo bus 0 beside an
    // auxiliary bus 1 gives 2 channels and the bitset 1.
    for (int32 i = 0; i < count && i < 64; ++i)
    {
        BusInfo info {};
        if (mComponent->getBusInfo (kAudio, dir, i, info) != kResultOk)
            continue;
        if (info.busType == kMain)
        {
            channels += info.channelCount;
            mainBusBitset |= uint64 (1) << i;
        }
    }
    return channels;
}

void BaseWrapper::setupBuses ()
{
    if (!mComponent)
        return;
    // The counts and bitsets must be fresh before the loop below and setProcessingBuffers use them
    // to tell main buses from the others.
    mNumInputs = countMainBusChannels (kInput, mMainAudioInputBuses);
    mNumOutputs = countMainBusChannels (kOutput, mMainAudioOutputBuses);

    for (BusDirection dir : {BusDirection (kInput), BusDirection (kOutput)})
    {
        const uint64 mainBuses = dir == kInput ? mMainAudioInputBuses : mMainAudioOutputBuses;
        const int32 count = mComponent->getBusCount (kAudio, dir);
        // Only main audio buses are activated here; setProcessingBuffers gives the others no
        // caller buffers.
        for (int32 i = 0; i < count && i < 64; ++i)
            if (mainBuses & (uint64 (1) << i))
                mComponent->activateBus (kAudio, dir, i, true);
    }

    mHasEventInputBuses = mComponent->getBusCount (kEvent, kInput) > 0;
    mHasEventOutputBuses = mComponent->getBusCount (kEvent, kOutput) > 0;
    // The plug-in hears MIDI only on an active event bus.
    if (mHasEventInputBuses)
        mComponent->activateBus (kEvent, kInput, 0, true);
    if (mHasEventOutputBuses)
        mComponent->activateBus (kEvent, kOutput, 0, true);
    // mInputEvents and mPieceEvents exist together or not at all, and replacing them drops events
    // still queued from the former layout.
    mInputEvents = mHasEventInputBuses ? owned (new EventList (EventList::kDefaultMaxEvents)) : nullptr;
    mPieceEvents = mHasEventInputBuses ? owned (new EventList (EventList::kDefaultMaxEvents)) : nullptr;
    mOutputEvents = mHasEventOutputBuses ? owned (new EventList (EventList::kDefaultMaxEvents)) : nullptr;

    mProcessData.prepare (*mComponent, 0, mVst3SampleSize, mBlockSize);
}

// The time info uses the new rate from the next piece on, but the processor's own set-up learns of
// it only through setupProcessing.
void BaseWrapper::_setSampleRate (float sampleRate)
{
    mSampleRate = sampleRate;
    mProcessContext.sampleRate = sampleRate;
}

void BaseWrapper::_setBlockSize (int32 blockSize)
{
    // A negative size becomes 0, with which doProcess clears the outputs instead of processing.
    mBlockSize = blockSize > 0 ? blockSize : 0;
    // The scratch space is prepared again only when it is too small; a smaller block keeps the
    // larger space.
    if (mComponent && mProcessData.getScratchSamples () < mBlockSize)
        mProcessData.prepare (*mComponent, 0, mVst3SampleSize, mBlockSize);
}

bool BaseWrapper::setupProcessing (int32 processModeOverwrite)
{
    if (!mProcessor)
        return false;
    const bool wasActive = mActive;
    const bool wasProcessing = mProcessing;
    // The processing set-up may change only while the component is inactive.
    if (wasActive)
        suspend ();
    // A negative processModeOverwrite selects the wrapper's own mode.
    ProcessSetup setup {processModeOverwrite >= 0 ? processModeOverwrite : mVst3processMode, mVst3SampleSize,
                        mBlockSize, static_cast<SampleRate> (mSampleRate)};
    // The answer is kept rather than returned at once, so that a component that was active is
    // activated again even when the new set-up is refused.
    const bool ok = mProcessor->setupProcessing (setup) == kResultOk;
    if (wasActive)
    {
        mComponent->setActive (true);
        mActive = true;
        if (wasProcessing)
        {
            mProcessor->setProcessing (true);
            mProcessing = true;
        }
    }
    return ok;
}

// Processing stops before the component is deactivated, the reverse of the order in resume. The
// flags make repeated calls skip the plug-in.
void BaseWrapper::suspend ()
{
    if (mProcessing && mProcessor)
        mProcessor->setProcessing (false);
    mProcessing = false;
    if (mActive && mComponent)
        mComponent->setActive (false);
    mActive = false;
}

void BaseWrapper::resume ()
{
    if (!mComponent || !mProcessor)
        return;
    // Processing starts only if activation succeeded. A failed activation leaves mActive false, so
    // the next call tries again.
    if (!mActive)
        mActive = mComponent->setActive (true) == kResultOk;
    if (mActive && !mProcessing)
    {
        // Plug-ins that do not implement setProcessing still process.
        const tresult result = mProcessor->setProcessing (true);
        mProcessing = result == kResultOk || result == kNotImplemented || result == kResultFalse;
    }
}

void BaseWrapper::_ioChanged ()
{
    const bool wasActive = mActive;
    // Buses may be rearranged only while the component is inactive. suspend clears mActive, so
    // setupProcessing below doesn't reactivate by itself and resume has to follow.
    suspend ();
    setupBuses ();
    if (wasActive)
    {
        setupProcessing ();
        resume ();
    }
}

void BaseWrapper::_latencyChanged ()
{
    mLatencySamples = mProcessor ? mProcessor->getLatencySamples () : 0;
}

// --- processing --------------------------------------------------------------------------------

void BaseWrapper::setupProcessTimeInfo ()
{
    mProcessContext.sampleRate = mSampleRate;
    // Of the optional fields, only the tempo is flagged as valid, so the plug-in must not rely on
    // the others.
    mProcessContext.state = ProcessContext::kTempoValid;
    // doProcess advances the position after each piece, so this is the first sample of the piece
    // about to run.
    mProcessContext.projectTimeSamples = mSamplePosition;
    mProcessData.processContext = &mProcessContext;
}

// Does nothing with the events here. doProcess calls it after each piece, when the event offsets
// already count from the start of the whole call.
void BaseWrapper::processOutputEvents ()
{
}

void BaseWrapper::processOutputParametersChanges ()
{
    // The changes wait in the transfer until onTimer gives them to the controller.
    mOutputTransfer.transferChangesFrom (mOutputChanges);
}

template <class T>
void BaseWrapper::clearOutputBuffers (T** outputs, int32 sampleFrames)
{
    // A missing array or a null channel is skipped, so callers may leave outputs unconnected.
    if (outputs == nullptr)
        return;
    for (int32 c = 0; c < mNumOutputs; ++c)
        if (outputs[c] != nullptr)
            std::memset (outputs[c], 0, sizeof (T) * static_cast<size_t> (sampleFrames));
}

template <class T>
void BaseWrapper::setProcessingBuffers (T** inputs, T** outputs, int32 offset)
{
    // Runs on across all main buses, because the caller's arrays are flat. With two main stereo
    // buses, channel 0 of bus 1 takes inputs[2].
    int32 channel = 0;
    for (int32 b = 0; b < mProcessData.numInputs; ++b)
    {
        AudioBusBuffers& bus = mProcessData.inputs[b];
        if (b < 64 && (mMainAudioInputBuses & (uint64 (1) << b)))
        {
            for (int32 c = 0; c < bus.numChannels; ++c, ++channel)
            {
                // A channel without a caller's buffer is passed on as null. The offset is added
                // only to real pointers, moving them to the start of the piece.
                T* in = (inputs != nullptr && channel < mNumInputs) ? inputs[channel] : nullptr;
                mProcessData.setChannelBuffer (kInput, b, c, in != nullptr ? in + offset : nullptr);
            }
            bus.silenceFlags = 0;
        }
        else
        {
            for (int32 c = 0; c < bus.numChannels; ++c)
                mProcessData.setChannelBuffer (kInput, b, c, nullptr);
            // Sets one silence bit per channel: 2 channels give (1 << 2) - 1 = 3. From 64 channels
            // on the shift would be undefined, so all bits are set directly.
            bus.silenceFlags = bus.numChannels >= 64 ? ~uint64 (0) : ((uint64 (1) << bus.numChannels) - 1);
        }
    }
    channel = 0;
    for (int32 b = 0; b < mProcessData.numOutputs; ++b)
    {
        AudioBusBuffers& bus = mProcessData.outputs[b];
        const bool main = b < 64 && (mMainAudioOutputBuses & (uint64 (1) << b));
        for (int32 c = 0; c < bus.numChannels; ++c)
        {
            T* out = nullptr;
            if (main)
            {
                if (outputs != nullptr && channel < mNumOutputs)
                    out = outputs[channel];
                // Counted even when the caller's pointer is null, so that later channels keep
                // their places in the array.
                ++channel;
            }
            mProcessData.setChannelBuffer (kOutput, b, c, out != nullptr ? out + offset : nullptr);
        }
        bus.silenceFlags = 0;
    }
}

void BaseWrapper::slicePiece (int32 start, int32 count, bool lastPiece)
{
    // Example: 1000 frames with a block of 512 run as pieces 0-511 and 512-999. An event at 600
    // goes to the second piece with offset 88. One at 1200 also goes there, as the last piece,
    // with offset 999 - 512 = 487.
    const int32 end = start + count;
    if (mPieceEvents)
    {
        mPieceEvents->clear ();
        const int32 events = mInputEvents ? mInputEvents->getEventCount () : 0;
        for (int32 i = 0; i < events; ++i)
        {
            Event* e = mInputEvents->getEventByIndex (i);
            // Negative offsets count as 0 and so fall into the first piece.
            const int32 offset = std::max (e->sampleOffset, 0);
            // Offsets beyond the call's end belong to its last sample.
            if ((offset >= start && offset < end) || (lastPiece && offset >= end))
            {
                // A copy is shifted and the original left as it is, since later pieces still
                // compare the call's own offsets.
                Event copy = *e;
                copy.sampleOffset = std::min (offset, end - 1) - start;
                mPieceEvents->addEvent (copy);
            }
        }
    }
    mPieceChanges.clearQueue ();
    const int32 params = mInputChanges.getParameterCount ();
    for (int32 i = 0; i < params; ++i)
    {
        IParamValueQueue* queue = mInputChanges.getParameterData (i);
        const int32 points = queue->getPointCount ();
        // The queue is added at the first point that falls into this piece, so a parameter without
        // points here gets no empty queue.
        ParameterValueQueue* target = nullptr;
        for (int32 p = 0; p < points; ++p)
        {
            int32 offset = 0;
            ParamValue value = 0;
            queue->getPoint (p, offset, value);
            offset = std::max (offset, 0);
            if ((offset >= start && offset < end) || (lastPiece && offset >= end))
            {
                int32 index = 0;
                if (target == nullptr)
                    target = static_cast<ParameterValueQueue*> (
                        mPieceChanges.addParameterData (queue->getParameterId (), index));
                if (target != nullptr)
                    target->addPoint (std::min (offset, end - 1) - start, value, index);
            }
        }
    }
}

template <class T>
void BaseWrapper::doProcess (T** inputs, T** outputs, int32 sampleFrames)
{
    if (sampleFrames <= 0)
        return;
    // Nothing can be processed in these states, so the caller gets silence rather than whatever
    // its output buffers held.
    if (!mProcessor || !mProcessing || mBlockSize <= 0 || !mProcessData.isPrepared ())
    {
        clearOutputBuffers (outputs, sampleFrames);
        return;
    }
    mProcessData.processMode = mVst3processMode;
    mProcessData.symbolicSampleSize = mVst3SampleSize;
    mProcessData.outputParameterChanges = &mOutputChanges;
    mProcessData.outputEvents = mOutputEvents;

    // The controller's edits reach the processor at the start of the call.
    mInputTransfer.transferChangesTo (mInputChanges);

    // A call that fits one block uses the input lists directly; a longer one goes through the
    // copies made by slicePiece.
    const bool onePiece = sampleFrames <= mBlockSize;
    if (onePiece && mInputEvents)
    {
        // Keep every offset inside the block.
        const int32 events = mInputEvents->getEventCount ();
        for (int32 i = 0; i < events; ++i)
        {
            Event* e = mInputEvents->getEventByIndex (i);
            // In a call of 512 frames an offset of 600 becomes 511 and a negative one becomes 0.
            e->sampleOffset = std::min (std::max (e->sampleOffset, 0), sampleFrames - 1);
        }
    }
    for (int32 start = 0; start < sampleFrames; start += mBlockSize)
    {
        // The last piece takes what is left, for example 488 of 1000 frames after a block of 512.
        const int32 count = std::min (mBlockSize, sampleFrames - start);
        if (onePiece)
        {
            mProcessData.inputParameterChanges = &mInputChanges;
            mProcessData.inputEvents = mInputEvents;
        }
        else
        {
            slicePiece (start, count, start + count >= sampleFrames);
            mProcessData.inputParameterChanges = &mPieceChanges;
            mProcessData.inputEvents = mPieceEvents;
        }
        setProcessingBuffers (inputs, outputs, start);
        mProcessData.clearInputScratch (count);
        // Emptied for each piece; otherwise the results of one piece would be handed on again
        // after the next.
        mOutputChanges.clearQueue ();
        if (mOutputEvents)
            mOutputEvents->clear ();

        mProcessData.numSamples = count;
        setupProcessTimeInfo ();
        // The buffers hold `count` samples whatever the hook set.
        mProcessData.numSamples = count;

        mProcessor->process (mProcessData);

        // The plug-in counts from the start of the piece. Adding start turns offset 88 in a piece
        // that begins at 512 into 600 in the caller's terms.
        if (mOutputEvents && start > 0)
        {
            const int32 events = mOutputEvents->getEventCount ();
            for (int32 i = 0; i < events; ++i)
                mOutputEvents->getEventByIndex (i)->sampleOffset += start;
        }
        processOutputEvents ();
        processOutputParametersChanges ();
        mSamplePosition += count;
    }
    // Cleared only after the loop, because slicePiece reads the complete lists for each piece.
    mInputChanges.clearQueue ();
    if (mInputEvents)
        mInputEvents->clear ();
}

void BaseWrapper::_processReplacing (float** inputs, float** outputs, int32 sampleFrames)
{
    // The processor is set up for one sample size. Buffers of the other size would be misread, so
    // such a call yields silence.
    if (mVst3SampleSize != kSample32)
    {
        clearOutputBuffers (outputs, sampleFrames);
        return;
    }
    doProcess (inputs, outputs, sampleFrames);
}

void BaseWrapper::_processDoubleReplacing (double** inputs, double** outputs, int32 sampleFrames)
{
    if (mVst3SampleSize != kSample64)
    {
        clearOutputBuffers (outputs, sampleFrames);
        return;
    }
    doProcess (inputs, outputs, sampleFrames);
}

// Writes straight into mInputChanges, so the point keeps its sample offset; edits made through
// performEdit arrive at offset 0 instead.
void BaseWrapper::addParameterPoint (ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 index = 0;
    if (IParamValueQueue* queue = mInputChanges.addParameterData (id, index))
        queue->addPoint (sampleOffset, value, index);
    // The controller follows what MIDI changed.
    mGuiTransfer.addChange (id, value, sampleOffset);
}

// Turns one channel message into an event or a parameter change. The caller fills in the bus index
// and sample offset of toAdd beforehand. midiData must have three readable bytes, since both data
// bytes are read even for messages that use one.
void BaseWrapper::processMidiEvent (Event& toAdd, char* midiData, bool isLive, int32 noteLength,
                                    float noteOffVelocity, float detune)
{
    if (midiData == nullptr)
        return;
    // The cast to uint8 avoids sign extension where char is signed. A status byte of 0x93 splits
    // into 0x90, a note-on, and channel 3.
    const uint8 status = static_cast<uint8> (midiData[0]) & 0xF0;
    const int16 channel = static_cast<int16> (static_cast<uint8> (midiData[0]) & 0x0F);
    if (status < 0x80 || status == 0xF0)
        return; // only channel messages
    const int16 data1 = static_cast<int16> (static_cast<uint8> (midiData[1]) & 0x7F);
    const int16 data2 = static_cast<int16> (static_cast<uint8> (midiData[2]) & 0x7F);
    if (isLive)
        toAdd.flags |= Event::kIsLive;
    // The limit applies to the mapping lookup; the event itself keeps the bus index it came with.
    const int32 bus = std::min (std::max (toAdd.busIndex, 0), kMaxMidiMappingBusses - 1);

    // A controller without an assignment is dropped.
    auto mapped = [&] (int32 controller, ParamValue value) {
        const ParamID id = getMidiMapping (bus, channel, static_cast<CtrlNumber> (controller));
        if (id != kNoParamId)
            addParameterPoint (id, toAdd.sampleOffset, value);
    };

    switch (status)
    {
        case 0x90:
        case 0x80:
        {
            // Without an event input bus there is no list, and notes are dropped.
            if (!mInputEvents)
                return;
            // MIDI velocity runs from 0 to 127 and the event's from 0 to 1, so 100 becomes about
            // 0.787.
            if (status == 0x90 && data2 > 0)
            {
                toAdd.type = Event::kNoteOnEvent;
                toAdd.noteOn.channel = channel;
                toAdd.noteOn.pitch = data1;
                toAdd.noteOn.tuning = detune;
                toAdd.noteOn.velocity = static_cast<float> (data2) / 127.f;
                toAdd.noteOn.length = noteLength;
                // -1 says that the note has no id, so it is identified by channel and pitch.
                toAdd.noteOn.noteId = -1;
            }
            else
            {
                // A note-on of velocity 0 is a note-off (of velocity 0).
                toAdd.type = Event::kNoteOffEvent;
                toAdd.noteOff.channel = channel;
                toAdd.noteOff.pitch = data1;
                toAdd.noteOff.velocity = status == 0x80 ? static_cast<float> (data2) / 127.f : 0.f;
                toAdd.noteOff.noteId = -1;
                toAdd.noteOff.tuning = detune;
                (void) noteOffVelocity; // the message's own release velocity takes precedence
            }
            mInputEvents->addEvent (toAdd);
            break;
        }
        case 0xA0:
            if (!mInputEvents)
                return;
            toAdd.type = Event::kPolyPressureEvent;
            toAdd.polyPressure.channel = channel;
            toAdd.polyPressure.pitch = data1;
            toAdd.polyPressure.pressure = static_cast<float> (data2) / 127.f;
            toAdd.polyPressure.noteId = -1;
            mInputEvents->addEvent (toAdd);
            break;
        case 0xB0:
            mapped (data1, static_cast<ParamValue> (data2) / 127.);
            break;
        case 0xC0:
        {
            const ParamID id = getMidiMapping (bus, channel, kCtrlProgramChange);
            if (id == kNoParamId)
                break;
            // A stepped parameter is scaled by its step count: with 9 steps program 3 gives 3 / 9
            // = 0.333, and program 12 is held at 1. Without steps, or for an unknown id (-1), the
            // program number is divided by 127.
            const int32 steps = getParameterStepCount (id);
            const ParamValue value = steps > 0 ? std::min<ParamValue> (1., static_cast<ParamValue> (data1) / steps)
                                               : static_cast<ParamValue> (data1) / 127.;
            addParameterPoint (id, toAdd.sampleOffset, value);
            break;
        }
        case 0xD0:
            // Channel pressure carries its value in the first data byte; it has no second one.
            mapped (kAfterTouch, static_cast<ParamValue> (data1) / 127.);
            break;
        case 0xE0:
            // The second data byte holds the upper 7 of 14 bits. Bytes 0 and 64 give 8192 / 16383,
            // about 0.5, and 127 and 127 give exactly 1.
            mapped (kPitchBend, static_cast<ParamValue> ((data2 << 7) | data1) / 16383.);
            break;
        default:
            break;
    }
}

// --- timer and host interfaces -----------------------------------------------------------------

void BaseWrapper::onTimer (Timer* /*timer*/)
{
    if (!mController)
        return;
    ParamID id;
    ParamValue value;
    int32 offset;
    // Each transfer is emptied completely. The sample offset is read but not used, as the
    // controller takes plain values.
    while (mOutputTransfer.getNextChange (id, value, offset))
        mController->setParamNormalized (id, value);
    while (mGuiTransfer.getNextChange (id, value, offset))
        mController->setParamNormalized (id, value);
}

tresult PLUGIN_API BaseWrapper::getName (String128 name)
{
    UString (name, 128).fromAscii ("VST3 Hosting Wrapper");
    return kResultOk;
}

tresult PLUGIN_API BaseWrapper::createInstance (TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    const FUID classID = FUID::fromTUID (cid);
    const FUID interfaceID = FUID::fromTUID (iid);
    // Only messages and attribute lists can be created, and class and interface id must name the
    // same one. The caller receives the new object's first reference and has to release it; other
    // requests leave the pointer null.
    if (classID == IMessage::iid && interfaceID == IMessage::iid)
    {
        *obj = static_cast<IMessage*> (new HostMessage);
        return kResultTrue;
    }
    if (classID == IAttributeList::iid && interfaceID == IAttributeList::iid)
    {
        *obj = static_cast<IAttributeList*> (new HostAttributeList);
        return kResultTrue;
    }
    return kResultFalse;
}

// The start and end of an edit gesture carry no value, so both are simply acknowledged; the value
// arrives through performEdit.
tresult PLUGIN_API BaseWrapper::beginEdit (ParamID)
{
    return kResultOk;
}

tresult PLUGIN_API BaseWrapper::performEdit (ParamID id, ParamValue valueNormalized)
{
    // The edit waits here until the next doProcess moves it into mInputChanges; offset 0 places it
    // at the first sample.
    mInputTransfer.addChange (id, valueNormalized, 0);
    return kResultOk;
}

tresult PLUGIN_API BaseWrapper::endEdit (ParamID)
{
    return kResultOk;
}

tresult PLUGIN_API BaseWrapper::restartComponent (int32 flags)
{
    // Several flags can come in one call, so each is tested on its own. Flags not tested here have
    // no effect and are still answered with kResultOk.
    if (flags & kIoChanged)
        _ioChanged ();
    if (flags & kLatencyChanged)
        _latencyChanged ();
    if (flags & kMidiCCAssignmentChanged)
        initMidiCtrlerAssignment ();
    return kResultOk;
}

tresult PLUGIN_API BaseWrapper::notifyUnitSelection (UnitID)
{
    return kResultOk;
}

tresult PLUGIN_API BaseWrapper::notifyProgramListChange (ProgramListID, int32)
{
    return kResultOk;
}

tresult PLUGIN_API BaseWrapper::queryInterface (const TUID iid, void** obj)
{
    QUERY_INTERFACE (iid, obj, IHostApplication::iid, IHostApplication)
    QUERY_INTERFACE (iid, obj, IComponentHandler::iid, IComponentHandler)
    QUERY_INTERFACE (iid, obj, IUnitHandler::iid, IUnitHandler)
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        // Several bases lead to FUnknown, so one must be chosen. Using the same base for each such
        // query keeps the object's identity pointer stable, which comparisons like sameObject
        // depend on.
        addRef ();
        *obj = static_cast<IHostApplication*> (this);
        return kResultOk;
    }
    return FObject::queryInterface (iid, obj);
}

// The template's body is in this source file, so both sample types are instantiated explicitly for
// use from other source files.
template void BaseWrapper::doProcess<float> (float**, float**, int32);
template void BaseWrapper::doProcess<double> (double**, double**, int32);

} // namespace Vst
} // namespace Steinberg
