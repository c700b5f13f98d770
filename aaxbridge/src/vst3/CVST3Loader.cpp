/*
 * Hosts one VST3 plug-in behind an AAX instance. The constructor creates, initialises and connects
 * component and controller, then sets up parameters, buses, a timer and the MIDI map; the
 * destructor undoes this. A block runs only after BeginBlock returned true and ends with EndBlock;
 * PrepareAudioBuffers gives it its channel pointers and ProcessBlock its changes and events.
 * Values for the processor wait in three transfers (host, editor, MIDI), and the processor's own
 * output changes wait in a fourth until the timer hands them to the controller. mInProcess and
 * mConfiguring together keep set-up changes and blocks apart.
 */
#include "aaxbridge/src/vst3/CVST3Loader.h"

#include "aaxbridge/src/vst3/CAAXEventLoop.h"
#include "aaxbridge/src/vst3/CVST3OwnerLink.h"
#include "aaxbridge/src/vst3/IAAXHost.h"

#include "basictools/Log.h"
#include "vst3hosting/PluginInstance.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cmath>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Also bounds how soon a restart request postponed from the audio thread is applied: normally at
// the next tick, so within about 50 ms.
constexpr uint32 kTimerPeriodMs = 50;

// Decimal text of a value. 16 characters hold the longest result, "-2147483648" with its
// terminator. The callers here pass a parameter's index, not the plug-in's own id, so the signed
// cast does not turn their values negative.
std::string IdText(ParamID id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(id));
    return text;
}

// Mask bit of a bus: index 3 gives 8. An index outside the range gives 0, so such a bus ends up in
// no mask and PrepareAudioBuffers leaves its channels null.
uint64_t BusBit(int32 index)
{
    return (index >= 0 && index < CVST3Loader::kMaxAudioBuses) ? (uint64_t{1} << index) : 0;
}
} // namespace

// A refused plug-in still yields an object: Initialise then finds no component and returns early,
// and the other methods test their pointers or are kept out by BeginBlock.
CVST3Loader::CVST3Loader(IPluginFactory* factory, const PClassInfo& classInfo, AAXBridge_Parameters* owner)
    : mOwner(std::make_unique<CVST3OwnerLink>(owner))
{
    // Set before Initialise because that can return before ScanParameters runs; the getters must
    // answer "none" (-1 and 0 steps) in that case too.
    mProgramChangeParameter.fill(-1);
    mProgramChangeSteps.fill(0);
    PluginObjects objects;
    std::string refusal;
    if (createPluginObjects(factory, classInfo.cid, objects, refusal))
    {
        mProcessor = objects.processor;
        mController = objects.controller;
    }
    else
    {
        // A class name that fills its field has no terminator, hence the length bounded by
        // kNameSize.
        VLOG_SITE("fakehost", kLogError,
                  "Plug-in refused - " << refusal << " - class "
                                       << std::string(classInfo.name, strnlen(classInfo.name, PClassInfo::kNameSize)));
    }
    Initialise();
    // The constructor uses up the caller's reference to the factory, also when the plug-in was
    // refused.
    if (factory != nullptr)
        factory->release();
}

// Follows the VST3 order: initialize the component, then the controller, then connect, then pass
// the state. An early return leaves the bus data unprepared, so BeginBlock refuses blocks, and the
// flags set along the way tell the destructor how much there is to undo.
void CVST3Loader::Initialise()
{
    std::printf("Init\n");
    std::fflush(stdout);
    if (mProcessor != nullptr)
    {
        void* object = nullptr;
        // A successful query adds a reference; the one kept here is given back in the destructor,
        // as are those of mUnitInfo and mMidiMapping.
        if (mProcessor->queryInterface(IComponent::iid, &object) == kResultOk)
            mComponent = static_cast<IComponent*>(object);
    }
    if (mController != nullptr)
    {
        void* object = nullptr;
        if (mController->queryInterface(IUnitInfo::iid, &object) == kResultOk)
            mUnitInfo = static_cast<IUnitInfo*>(object);
        object = nullptr;
        if (mController->queryInterface(IMidiMapping::iid, &object) == kResultOk)
            mMidiMapping = static_cast<IMidiMapping*>(object);
    }
    if (mComponent == nullptr)
    {
        if (mProcessor != nullptr)
            VLOG_SITE("fakehost", kLogError, "Plug-in refused - the audio processor answers no IComponent");
        return;
    }
    // The loader inherits FUnknown through several interfaces, so the conversion has to name one.
    // IHostApplication is the same base queryInterface answers for FUnknown.
    FUnknown* context = static_cast<IHostApplication*>(this);
    if (mComponent->initialize(context) != kResultOk)
    {
        VLOG_SITE("fakehost", kLogError, "Plug-in refused - the component's initialize failed");
        return;
    }
    mComponentInitialised = true;

    bool controllerIsComponent = false;
    if (mController != nullptr)
    {
        void* object = nullptr;
        // Finds out whether component and controller are one object. If they are, the component's
        // initialize has already covered the controller, and a second initialize (or later a
        // second terminate) would hit the same object twice.
        if (mComponent->queryInterface(IEditController::iid, &object) == kResultOk && object != nullptr)
        {
            controllerIsComponent = object == mController;
            // The query was only needed for the comparison, so its reference goes straight back.
            static_cast<IEditController*>(object)->release();
        }
        if (!controllerIsComponent)
        {
            if (mController->initialize(context) != kResultOk)
            {
                VLOG_SITE("fakehost", kLogError, "Plug-in refused - the edit controller's initialize failed");
                return;
            }
            mControllerInitialisedSeparately = true;
        }
        // From here on the controller can call back. The id tables are still empty until
        // ScanParameters has run, so an edit arriving this early finds no AAX parameter.
        mController->setComponentHandler(static_cast<IComponentHandler*>(this));
    }

    // A plug-in that is its own controller is connected to nothing.
    if (mController != nullptr && !controllerIsComponent)
    {
        // Both halves must offer a connection point; with only one there is nothing to connect and
        // mConnected stays as it was, so the destructor skips the disconnect.
        FUnknownPtr<IConnectionPoint> processorPoint(mProcessor);
        FUnknownPtr<IConnectionPoint> controllerPoint(mController);
        if (processorPoint && controllerPoint)
        {
            processorPoint->connect(controllerPoint);
            controllerPoint->connect(processorPoint);
            mConnected = true;
        }
    }

    if (mController != nullptr)
    {
        // Brings the controller's values in line with the component's initial state. getState
        // leaves the stream positioned after what it wrote, so without the seek the controller
        // would read from the end.
        MemoryStream stream;
        if (mComponent->getState(&stream) == kResultOk)
        {
            stream.seek(0, IBStream::kIBSeekSet, nullptr);
            mController->setComponentState(&stream);
        }
    }

    // Needs the initialised controller and mUnitInfo; the program-change lookup at its end depends
    // on the latter.
    ScanParameters();
    SetupBuses();
    // The timer fires on this (the instance) thread: on its kit loop when it has one, else on the
    // AAX host's run loop of this thread. Without either the loader runs without timer.
    if (EventLoop::current() != nullptr)
    {
        mTimer = Timer::create(this, kTimerPeriodMs);
    }
    else if ((mTimerLoop = CAAXEventLoop::ForCurrentThread()))
    {
        mTimer = Timer::create(this, kTimerPeriodMs, *mTimerLoop);
    }
    BuildMidiMap();
}

// Takes things down in reverse: processing off, component inactive, timer stopped, halves
// disconnected, terminated, released. Nothing here waits for a running block, so the caller must
// have ended processing before it deletes the loader.
CVST3Loader::~CVST3Loader()
{
    if (mProcessor != nullptr && mProcessingStarted.load())
        mProcessor->setProcessing(false);
    mProcessingStarted.store(false);
    if (mComponent != nullptr && mComponentActive)
        mComponent->setActive(false);
    mComponentActive = false;
    std::printf("Delete\n");
    std::fflush(stdout);
    // The timer goes before the controller is released, since onTimer calls into the controller.
    if (mTimer != nullptr)
    {
        mTimer->stop();
        mTimer->release();
        mTimer = nullptr;
    }
    mProcessData.unprepare();
    if (mConnected)
    {
        FUnknownPtr<IConnectionPoint> processorPoint(mProcessor);
        FUnknownPtr<IConnectionPoint> controllerPoint(mController);
        if (processorPoint && controllerPoint)
        {
            processorPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(processorPoint);
        }
        mConnected = false;
    }
    // Taking the handler away before terminate keeps the controller from calling back into a
    // loader that is being destroyed.
    if (mController != nullptr && mComponentInitialised)
    {
        mController->setComponentHandler(nullptr);
        // A controller that is the component itself gets its terminate through the component just
        // below.
        if (mControllerInitialisedSeparately)
            mController->terminate();
    }
    if (mComponentInitialised)
        mComponent->terminate();
    if (mUnitInfo != nullptr)
        mUnitInfo->release();
    if (mMidiMapping != nullptr)
        mMidiMapping->release();
    for (auto& row : mMidiMap)
        row.reset();
    // The references are dropped only after terminate, and one object may hold several of them: a
    // single-object plug-in is released once for each pointer kept here.
    if (mController != nullptr)
        mController->release();
    if (mComponent != nullptr)
        mComponent->release();
    if (mProcessor != nullptr)
        mProcessor->release();
    mInputEvents.reset();
    mOutputEvents.reset();
    mPieceEvents.reset();
}

// Builds the tables between parameter index and VST3 id, sizes the change queues and finds each
// MIDI channel's program-change parameter. Without a controller, or with a negative count, it
// works on zero parameters.
void CVST3Loader::ScanParameters()
{
    const int32 count = mController != nullptr ? mController->getParameterCount() : 0;
    mParameterCount = count > 0 ? count : 0;
    // Room for two changes per parameter in each transfer: 300 parameters give 600.
    const int32 ringSize = 2 * mParameterCount;

    std::vector<ParamID> ids;
    std::vector<ParameterInfo> programChangeParameters;
    // One slot for each index. An index whose info cannot be read keeps kNoParamId, so the indexes
    // after it do not shift and the AAX names made from them stay right.
    mIdOfIndex.assign(static_cast<size_t>(mParameterCount), kNoParamId);
    mIndexOfId.clear();
    for (int32 i = 0; i < mParameterCount; ++i)
    {
        ParameterInfo info{};
        if (mController->getParameterInfo(i, info) != kResultOk)
            continue;
        ids.push_back(info.id);
        mIdOfIndex[static_cast<size_t>(i)] = info.id;
        mIndexOfId.emplace_back(info.id, i);
        // The order of the tests matters: a parameter flagged as program change, or as not
        // scanned, is not taken as the bypass even if it carries that flag as well. With several
        // bypass parameters the last one found counts.
        if (info.flags & ParameterInfo::kIsProgramChange)
        {
            programChangeParameters.push_back(info);
        }
        else if (info.flags & Veltrix::kVeltrixParamNotScanned)
        {
        }
        else if (info.flags & ParameterInfo::kIsBypass)
        {
            mBypassParameterIndex = i;
            mBypassParameterIndexText = IdText(static_cast<ParamID>(i));
        }
    }
    // A plug-in that repeats an id keeps its first index for it.
    std::stable_sort(mIndexOfId.begin(), mIndexOfId.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // For example (id 7, index 0), (3, 1), (7, 2) sorts to (3, 1), (7, 0), (7, 2), and (7, 2) is
    // then dropped. GetParameterIndexOfId relies on this table being sorted.
    mIndexOfId.erase(std::unique(mIndexOfId.begin(), mIndexOfId.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; }),
                     mIndexOfId.end());
    for (ParameterChangeTransfer* transfer :
         {&mHostToProcessorModel, &mHostToProcessorEditor, &mHostToProcessorMidi, &mProcessorToController, &mSpareTransfer})
    {
        // The Queue methods drop a change while its transfer has no storage, so queued values
        // count only from this point on.
        transfer->setMaxParameters(ringSize);
        transfer->setParameterIds(ids.data(), static_cast<int32>(ids.size()));
    }
    mInputParameterChanges.setMaxParameters(mParameterCount);
    mOutputParameterChanges.setMaxParameters(mParameterCount);
    mPieceParameterChanges.setMaxParameters(mParameterCount);

    // Goes from MIDI channel to unit (through event input bus 0), checks that the unit has a
    // program list, and takes the first program-change parameter of that unit. Any step that fails
    // leaves the channel at -1.
    for (int channel = 0; channel < kMidiChannels; ++channel)
    {
        mProgramChangeParameter[channel] = -1;
        if (mUnitInfo == nullptr)
            continue;
        UnitID unitId = kNoParentUnitId;
        if (mUnitInfo->getUnitByBus(kEvent, kInput, 0, channel, unitId) != kResultOk)
            continue;
        bool hasProgramList = false;
        const int32 unitCount = mUnitInfo->getUnitCount();
        for (int32 u = 0; u < unitCount; ++u)
        {
            UnitInfo unit{};
            if (mUnitInfo->getUnitInfo(u, unit) == kResultOk && unit.id == unitId)
            {
                hasProgramList = unit.programListId != kNoProgramListId;
                break;
            }
        }
        if (!hasProgramList)
            continue;
        for (const ParameterInfo& info : programChangeParameters)
        {
            if (info.unitId == unitId)
            {
                // The id is kept as a signed number, so an id of 0x80000000 or more reads as
                // negative. Compare with -1, not with "below zero", to tell that there is none.
                mProgramChangeParameter[channel] = static_cast<int32>(info.id);
                mProgramChangeSteps[channel] = info.stepCount;
                break;
            }
        }
    }
}

// On false the caller's id is left untouched; that covers an index out of range as well as one
// whose info could not be read.
bool CVST3Loader::GetParameterIdOfIndex(int32 index, ParamID& id) const
{
    if (index < 0 || static_cast<size_t>(index) >= mIdOfIndex.size() || mIdOfIndex[static_cast<size_t>(index)] == kNoParamId)
        return false;
    id = mIdOfIndex[static_cast<size_t>(index)];
    return true;
}

// Binary search over the table sorted in ScanParameters; -1 for an unknown id. A repeated id gives
// its lowest index.
int32 CVST3Loader::GetParameterIndexOfId(ParamID id) const
{
    const auto found = std::lower_bound(mIndexOfId.begin(), mIndexOfId.end(), id,
                                        [](const auto& entry, ParamID value) { return entry.first < value; });
    return found != mIndexOfId.end() && found->first == id ? found->second : -1;
}

// Ids in index order, without the unreadable slots. An id the plug-in repeats appears here as
// often as it was reported.
std::vector<ParamID> CVST3Loader::GetParameterIds() const
{
    std::vector<ParamID> ids;
    for (ParamID id : mIdOfIndex)
        if (id != kNoParamId)
            ids.push_back(id);
    return ids;
}

// Runs at creation and again from ApplyIoChange, so each step replaces what an earlier run left.
// The component must be inactive while it runs.
void CVST3Loader::SetupBuses()
{
    if (mComponent == nullptr)
        return;
    // kMaxBlockSize is the longest piece the plug-in is given in one call; ProcessBlock cuts
    // longer blocks to fit it.
    mProcessData.prepare(*mComponent, 0, kSample32, kMaxBlockSize);
    mProcessData.processContext = &mProcessContext;
    mProcessData.inputParameterChanges = &mInputParameterChanges;
    mProcessData.outputParameterChanges = &mOutputParameterChanges;
    ActivateAudioBuses(kInput);
    ActivateAudioBuses(kOutput);

    // These tables keep each channel's pointer to the start of the whole block. PointBusesAt
    // derives a piece's pointers from them, so the starts are not lost while a long block is cut
    // up.
    mInputBase.assign(static_cast<size_t>(std::max(mProcessData.numInputs, 0)), {});
    for (int32 b = 0; b < mProcessData.numInputs; ++b)
        mInputBase[static_cast<size_t>(b)].assign(static_cast<size_t>(mProcessData.getBusChannelCount(kInput, b)), nullptr);
    mOutputBase.assign(static_cast<size_t>(std::max(mProcessData.numOutputs, 0)), {});
    for (int32 b = 0; b < mProcessData.numOutputs; ++b)
        mOutputBase[static_cast<size_t>(b)].assign(static_cast<size_t>(mProcessData.getBusChannelCount(kOutput, b)), nullptr);

    // Event buses: lists of 2048 events where the component has an event bus; bus 0 of each
    // direction is activated too, since buses start inactive and a plug-in may honour that.
    if (mComponent->getBusCount(kEvent, kInput) >= 1)
    {
        // An existing list is kept on a second run. Where the bus has gone the lists are reset
        // instead, and ProcessPiece then passes null for them.
        if (!mInputEvents)
            mInputEvents = std::make_unique<EventList>(EventList::kDefaultMaxEvents);
        if (!mPieceEvents)
            mPieceEvents = std::make_unique<EventList>(EventList::kDefaultMaxEvents);
        mComponent->activateBus(kEvent, kInput, 0, true);
    }
    else
    {
        mInputEvents.reset();
        mPieceEvents.reset();
    }
    if (mComponent->getBusCount(kEvent, kOutput) >= 1)
    {
        if (!mOutputEvents)
            mOutputEvents = std::make_unique<EventList>(EventList::kDefaultMaxEvents);
        mComponent->activateBus(kEvent, kOutput, 0, true);
    }
    else
    {
        mOutputEvents.reset();
    }
}

// Switches the audio buses of one direction and records in the masks which ones
// PrepareAudioBuffers has to feed. A main bus 0 followed by a side-chain bus 1 gives main mask 1
// and aux mask 2. A bus whose info cannot be read is left as it is and enters no mask.
void CVST3Loader::ActivateAudioBuses(BusDirection direction)
{
    uint64_t mainMask = 0;
    uint64_t auxMask = 0;
    const int32 count = mComponent->getBusCount(kAudio, direction);
    for (int32 i = 0; i < count; ++i)
    {
        BusInfo info{};
        if (mComponent->getBusInfo(kAudio, direction, i, info) != kResultOk)
            continue;
        if (info.busType == kMain)
        {
            mComponent->activateBus(kAudio, direction, i, true);
            mainMask |= BusBit(i);
        }
        else if (direction == kInput)
        {
            // Side-chain buses get the kit's zeroed scratch channels: no side-chain index is
            // given, and a plug-in that reads them must not meet null buffers.
            mComponent->activateBus(kAudio, direction, i, true);
            auxMask |= BusBit(i);
        }
        else if (info.flags & BusInfo::kDefaultActive)
        {
            // Extra outputs get no buffers from the bridge, so one that is active by default is
            // switched off explicitly.
            mComponent->activateBus(kAudio, direction, i, false);
        }
    }
    if (direction == kInput)
    {
        mInputMainBusMask = mainMask;
        mInputAuxBusMask = auxMask;
    }
    else
    {
        mOutputMainBusMask = mainMask;
    }
}

// Tabulates the plug-in's MIDI assignments for each channel of event bus 0, so that a controller
// number leads to a parameter id by a plain array access. Without IMidiMapping no table exists.
void CVST3Loader::BuildMidiMap()
{
    if (mMidiMapping == nullptr)
        return;
    for (int channel = 0; channel < kMidiChannels; ++channel)
    {
        // Allocated on the first build only. Later builds overwrite the entries in place, so a
        // pointer from GetMidiMap stays valid as long as the loader lives.
        if (!mMidiMap[channel])
            mMidiMap[channel].reset(new int32[kMidiMapEntries]);
        for (int controller = 0; controller < kMidiMapEntries; ++controller)
        {
            ParamID id = 0;
            const bool assigned = mMidiMapping->getMidiControllerAssignment(0, static_cast<int16>(channel),
                                                                            static_cast<CtrlNumber>(controller), id) == kResultOk;
            // Only -1 means unassigned; ids of 0x80000000 and above also become negative in the
            // cast.
            mMidiMap[channel][controller] = assigned ? static_cast<int32>(id) : -1;
        }
    }
}

// Null for a channel out of range and for a plug-in without MIDI mapping, so callers must test the
// result.
const int32* CVST3Loader::GetMidiMap(int channel) const
{
    if (channel < 0 || channel >= kMidiChannels)
        return nullptr;
    return mMidiMap[channel].get();
}

int32 CVST3Loader::GetProgramChangeParameter(int channel) const
{
    if (channel < 0 || channel >= kMidiChannels)
        return -1;
    return mProgramChangeParameter[channel];
}

int32 CVST3Loader::GetProgramChangeStepCount(int channel) const
{
    if (channel < 0 || channel >= kMidiChannels)
        return 0;
    return mProgramChangeSteps[channel];
}

// VST3 wants the component inactive during this call, and nothing here sees to that, so the caller
// must. The mode is also stored for ProcessBlock, which copies it into each block's process data.
bool CVST3Loader::setupProcessing(bool offline)
{
    if (mProcessor == nullptr)
        return false;
    const int32 mode = offline ? kOffline : kRealtime;
    mProcessMode.store(mode, std::memory_order_release);
    double rate = 44100.0;
    if (!mOwner->GetSampleRate(rate))
    {
        // Set again because the failed call may have written to rate.
        rate = 44100.0;
        VLOG_SITE("warning", kLogNotice, " Setup hard-coded to 44100");
    }
    ProcessSetup setup{mode, kSample32, kMaxBlockSize, rate};
    return mProcessor->setupProcessing(setup) == kResultOk;
}

// Runs a change while no block is inside the plug-in, and returns false without running it if a
// block does not end in time. It must not be called from inside a process call: it would wait for
// its own block until the deadline.
bool CVST3Loader::Reconfigure(const std::function<void()>& change)
{
    std::lock_guard<std::recursive_mutex> lock(mConfigureMutex);
    // The change may make the plug-in call restartComponent, which can lead back here on the same
    // thread; the recursive mutex lets that through. Only the outermost call lowers the flag, or
    // blocks would resume halfway through the outer change.
    const bool outermost = !mConfiguring.load(std::memory_order_seq_cst);
    mConfiguring.store(true, std::memory_order_seq_cst);
    // Processing resumes on every way out, a throwing change or a block that never ends included.
    struct Resume
    {
        std::atomic<bool>& configuring;
        bool outermost;
        ~Resume()
        {
            if (outermost)
                configuring.store(false, std::memory_order_seq_cst);
        }
    } resume{mConfiguring, outermost};
    // The real-time thread raises mInProcess before it looks at mConfiguring: once this side has
    // seen mInProcess low after raising mConfiguring, no block can be inside the plug-in. A block
    // that stays inside (a plug-in stuck in process) must not hang this thread: the change is
    // skipped, since running it under the block would pull its buffers away.
    const auto deadline = std::chrono::steady_clock::now() + kBlockInFlightTimeout;
    while (mInProcess.load(std::memory_order_seq_cst))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            VLOG_SITE("fakehost", kLogError,
                      "a block is still inside the plug-in after "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(kBlockInFlightTimeout).count()
                          << " ms: set-up change skipped");
            return false;
        }
        std::this_thread::yield();
    }
    change();
    return true;
}

void CVST3Loader::SetComponentActive(bool active)
{
    if (mComponent == nullptr)
        return;
    mComponent->setActive(active);
    mComponentActive = active;
}

// mProcessingStarted follows the call, so after a stop the next ProcessBlock knows it has to start
// processing again.
void CVST3Loader::SetProcessorProcessing(bool processing)
{
    if (mProcessor == nullptr)
        return;
    mProcessor->setProcessing(processing);
    mProcessingStarted.store(processing);
}

// The thread id stays stored after a block has ended, so it counts only together with mInProcess.
bool CVST3Loader::IsProcessingThread() const
{
    return mInProcess.load(std::memory_order_acquire) && mProcessingThread.load() == std::this_thread::get_id();
}

// Spreads the host's buffers over the plug-in's buses. Mode 0 has one input and one output, mode 1
// two of each, any other mode one input and two outputs. In mode 2 a plug-in with stereo main
// buses gets inputs[0] on its first input channel, null on its second, and both outputs.
void CVST3Loader::PrepareAudioBuffers(float* const* inputs, float* const* outputs, const int32* sideChainIndex)
{
    const int32 mode = GetChannelMode();
    const int32 inputChannels = mode == 1 ? 2 : 1;
    const int32 outputChannels = mode == 0 ? 1 : 2;
    const int32 sideChain = (sideChainIndex != nullptr && *sideChainIndex >= 1) ? *sideChainIndex : -1;
    // No other input count is known: a side-chain index beyond the inputs the mode gives is not
    // followed.
    float* sideChainBuffer = (inputs != nullptr && sideChain >= 0 && sideChain < inputChannels) ? inputs[sideChain] : nullptr;

    int32 nextInput = 0;
    for (int32 b = 0; b < static_cast<int32>(mInputBase.size()); ++b)
    {
        std::vector<float*>& channels = mInputBase[static_cast<size_t>(b)];
        const uint64_t bit = BusBit(b);
        if (mInputMainBusMask & bit)
        {
            // nextInput runs on across buses: in mode 1 two mono main buses take inputs[0] and
            // inputs[1], while a main bus after a stereo one finds nothing left and gets null.
            const int32 wanted = mode == 1 ? 2 : 1;
            for (int32 c = 0; c < static_cast<int32>(channels.size()); ++c)
            {
                float* buffer = nullptr;
                if (c < wanted && inputs != nullptr && nextInput < inputChannels)
                    buffer = inputs[nextInput++];
                channels[static_cast<size_t>(c)] = buffer;
            }
        }
        else if (mInputAuxBusMask & bit)
        {
            for (float*& channel : channels)
                channel = sideChainBuffer;
        }
        else
        {
            for (float*& channel : channels)
                channel = nullptr;
            // A bus without buffers is flagged silent on all its channels.
            mProcessData.setSilenceFlags(kInput, b, ~uint64{0});
        }
    }
    int32 nextOutput = 0;
    for (int32 b = 0; b < static_cast<int32>(mOutputBase.size()); ++b)
    {
        std::vector<float*>& channels = mOutputBase[static_cast<size_t>(b)];
        // The plug-in may have set silence flags during the last block; they must not carry over
        // into this one.
        mProcessData.setSilenceFlags(kOutput, b, 0);
        const bool main = (mOutputMainBusMask & BusBit(b)) != 0;
        const int32 wanted = (mode == 1 || mode == 2) ? 2 : 1;
        for (int32 c = 0; c < static_cast<int32>(channels.size()); ++c)
        {
            float* buffer = nullptr;
            if (main && c < wanted && outputs != nullptr && nextOutput < outputChannels)
                buffer = outputs[nextOutput++];
            channels[static_cast<size_t>(c)] = buffer;
        }
    }
    PointBusesAt(0);
    // Asked again for each block, so a new latency reaches the owner even if the plug-in does not
    // announce it with kLatencyChanged.
    ReportLatency();
}

// Points the process data at the block's buffers, start samples in: with start 512, a channel
// based at p gets p + 512. A channel without buffer stays null, as an offset added to null would
// look like a real address.
void CVST3Loader::PointBusesAt(int32 start)
{
    for (int32 b = 0; b < static_cast<int32>(mInputBase.size()); ++b)
    {
        const std::vector<float*>& channels = mInputBase[static_cast<size_t>(b)];
        for (int32 c = 0; c < static_cast<int32>(channels.size()); ++c)
        {
            float* base = channels[static_cast<size_t>(c)];
            mProcessData.setChannelBuffer(kInput, b, c, base != nullptr ? base + start : nullptr);
        }
    }
    for (int32 b = 0; b < static_cast<int32>(mOutputBase.size()); ++b)
    {
        const std::vector<float*>& channels = mOutputBase[static_cast<size_t>(b)];
        for (int32 c = 0; c < static_cast<int32>(channels.size()); ++c)
        {
            float* base = channels[static_cast<size_t>(c)];
            mProcessData.setChannelBuffer(kOutput, b, c, base != nullptr ? base + start : nullptr);
        }
    }
}

void CVST3Loader::ReportLatency()
{
    if (mProcessor != nullptr)
        mOwner->SetSignalLatency(static_cast<int32_t>(mProcessor->getLatencySamples()));
}

// True means the caller may process and must call EndBlock afterwards; false means the block is
// skipped and mInProcess is already low again. Raising mInProcess before reading mConfiguring
// mirrors Reconfigure, which does the reverse. Sequentially consistent order ensures that at least
// one side sees the other's flag; weaker ordering would let both go ahead.
bool CVST3Loader::BeginBlock()
{
    mInProcess.store(true, std::memory_order_seq_cst);
    if (mConfiguring.load(std::memory_order_seq_cst) || mProcessor == nullptr || !mProcessData.isPrepared())
    {
        mInProcess.store(false, std::memory_order_seq_cst);
        return false;
    }
    mProcessingThread.store(std::this_thread::get_id());
    return true;
}

void CVST3Loader::EndBlock()
{
    mInProcess.store(false, std::memory_order_seq_cst);
}

// Needs a BeginBlock that returned true, since mProcessor is used unchecked. PrepareAudioBuffers
// has to come before each block as well: a block that was cut up leaves the bus pointers at its
// last piece.
bool CVST3Loader::ProcessBlock(int32 sampleCount, IVST3OutputEventSink* sink)
{
    // The block's changes and events are used once, whether the plug-in processed them or threw.
    struct ClearBlockInput
    {
        CVST3Loader& loader;
        ~ClearBlockInput()
        {
            loader.mInputParameterChanges.clearQueue();
            if (loader.mInputEvents)
                loader.mInputEvents->clear();
        }
    } clearInput{*this};
    // The events and changes already placed in the block's lists are dropped here too, but the
    // transfers are not read, so their values wait for the next block.
    if (sampleCount <= 0)
        return false;
    // Processing starts with the first block rather than at set-up, and again after ApplyIoChange
    // has stopped it.
    if (!mProcessingStarted.load(std::memory_order_relaxed))
    {
        mProcessor->setProcessing(true);
        mProcessingStarted.store(true);
    }
    mProcessData.processMode = mProcessMode.load(std::memory_order_acquire);

    mHostToProcessorModel.transferChangesTo(mInputParameterChanges);
    mHostToProcessorEditor.transferChangesTo(mInputParameterChanges);
    mHostToProcessorMidi.transferChangesTo(mInputParameterChanges);
    // After a restore the values just collected are thrown away, so that older ones cannot
    // overwrite the restored state. This comes after the transfers were emptied; otherwise the
    // same values would arrive one block later.
    if (mStateRestored.exchange(false, std::memory_order_acq_rel))
        mInputParameterChanges.clearQueue();

    if (sampleCount <= kMaxBlockSize)
    {
        // With length equal to total, ProcessPiece hands over the block's own lists and copies
        // nothing.
        ProcessPiece(0, sampleCount, sampleCount, sink);
    }
    else
    {
        const ProcessContext saved = mProcessContext;
        for (int32 start = 0; start < sampleCount; start += kMaxBlockSize)
        {
            // A block of 2 * kMaxBlockSize + 10 samples becomes two full pieces and one of 10.
            const int32 length = std::min(kMaxBlockSize, sampleCount - start);
            mProcessContext.projectTimeSamples = saved.projectTimeSamples + start;
            // Seconds into the block times beats per second: at 48000 Hz and tempo 120, start
            // 24000 lies 0.5 s in and adds 1.0 quarter note. Without a valid sample rate the
            // position stays that of the block's start.
            if (saved.sampleRate > 0.0)
                mProcessContext.projectTimeMusic = saved.projectTimeMusic + start / saved.sampleRate * saved.tempo / 60.0;
            PointBusesAt(start);
            ProcessPiece(start, length, sampleCount, sink);
        }
        // The pieces moved the position on; whoever reads the context after the block finds the
        // block's own values again.
        mProcessContext = saved;
    }
    return true;
}

// Runs the plug-in on length samples from start, out of a block of total samples. The bus pointers
// must already be set to start.
void CVST3Loader::ProcessPiece(int32 start, int32 length, int32 total, IVST3OutputEventSink* sink)
{
    if (length == total)
    {
        mProcessData.inputParameterChanges = &mInputParameterChanges;
        mProcessData.inputEvents = mInputEvents.get();
    }
    else
    {
        // The part of the block's points and events that falls in [start, start + length),
        // rebased to the piece; points past the block's end go to its last piece.
        const int32 end = start + length;
        mPieceParameterChanges.clearQueue();
        const int32 queues = mInputParameterChanges.getParameterCount();
        for (int32 q = 0; q < queues; ++q)
        {
            IParamValueQueue* queue = mInputParameterChanges.getParameterData(q);
            if (queue == nullptr)
                continue;
            const int32 points = queue->getPointCount();
            IParamValueQueue* piece = nullptr;
            for (int32 p = 0; p < points; ++p)
            {
                int32 offset = 0;
                ParamValue value = 0;
                if (queue->getPoint(p, offset, value) != kResultOk)
                    continue;
                // With total 1000 and the piece [512, 1000), a point at 1200 is moved to 999 and
                // reaches the plug-in at offset 487. Negative offsets go to the first piece.
                offset = std::clamp(offset, 0, total - 1);
                if (offset < start || offset >= end)
                    continue;
                int32 index = 0;
                // The queue is added with the first point that falls in this piece, so the plug-in
                // sees no empty queues. If no queue can be had, the parameter's points are dropped
                // for this piece.
                if (piece == nullptr)
                    piece = mPieceParameterChanges.addParameterData(queue->getParameterId(), index);
                if (piece != nullptr)
                    piece->addPoint(offset - start, value, index);
            }
        }
        if (mPieceEvents && mInputEvents)
        {
            mPieceEvents->clear();
            const int32 count = mInputEvents->getEventCount();
            for (int32 e = 0; e < count; ++e)
            {
                Event* event = mInputEvents->getEventByIndex(e);
                if (event == nullptr)
                    continue;
                const int32 offset = std::clamp(event->sampleOffset, 0, total - 1);
                if (offset < start || offset >= end)
                    continue;
                // Works on a copy because the later pieces still compare the offsets of the
                // original event.
                Event copy = *event;
                copy.sampleOffset = offset - start;
                mPieceEvents->addEvent(copy);
            }
        }
        mProcessData.inputParameterChanges = &mPieceParameterChanges;
        mProcessData.inputEvents = mPieceEvents.get();
    }
    mProcessData.outputEvents = mOutputEvents.get();
    // Output lists hold one piece only. What the previous piece produced has been passed on by
    // then, so clearing them loses nothing.
    mOutputParameterChanges.clearQueue();
    if (mOutputEvents)
        mOutputEvents->clear();
    mProcessData.numSamples = length;
    mProcessData.clearInputScratch(length);
    mProcessor->process(mProcessData);
    // The controller must not be called from here; the changes wait in the transfer until
    // DrainProcessorToController runs.
    mProcessorToController.transferChangesFrom(mOutputParameterChanges);
    if (sink != nullptr && mOutputEvents)
    {
        // An event's offset is relative to its piece, and the sink gets start to go with it:
        // offset 10 in the piece at 512 is sample 522 of the block.
        const int32 count = mOutputEvents->getEventCount();
        for (int32 e = 0; e < count; ++e)
            if (const Event* event = mOutputEvents->getEventByIndex(e))
                sink->OnOutputEvent(*event, start);
    }
}

// Host, editor and MIDI values each have a transfer of their own; ProcessBlock merges them in that
// order. A value queued here takes effect at the start of the block that collects it.
void CVST3Loader::QueueHostChange(ParamID id, ParamValue value)
{
    if (mHostToProcessorModel.hasStorage())
        mHostToProcessorModel.addChange(id, value, 0);
}

void CVST3Loader::QueueEditorChange(ParamID id, ParamValue value)
{
    if (mHostToProcessorEditor.hasStorage())
        mHostToProcessorEditor.addChange(id, value, 0);
}

// Unlike the other two sources, MIDI keeps its position within the block.
void CVST3Loader::QueueMidiChange(ParamID id, ParamValue value, int32 sampleOffset)
{
    if (mHostToProcessorMidi.hasStorage())
        mHostToProcessorMidi.addChange(id, value, sampleOffset);
}

// The controller's lock is taken before mDrainMutex; code that needs both must keep this order or
// risk a deadlock. The controller is tested inside the loops so that the transfers are emptied
// even without one.
void CVST3Loader::DrainProcessorToController()
{
    auto controllerLock = LockController();
    std::lock_guard<std::mutex> lock(mDrainMutex);
    ParamID id;
    ParamValue value;
    int32 offset;
    while (mProcessorToController.getNextChange(id, value, offset))
        if (mController != nullptr)
            mController->setParamNormalized(id, value);
    while (mSpareTransfer.getNextChange(id, value, offset))
        if (mController != nullptr)
            mController->setParamNormalized(id, value);
}

// ---- IHostApplication ----------------------------------------------------------------------

tresult PLUGIN_API CVST3Loader::getName(String128 name)
{
    UString(name, 128).assign(USTRING("Veltrix AAX Bridge"));
    return kResultOk;
}

// Gives the plug-in the message and attribute list objects it uses to talk between its halves.
// Class and interface id must both match. The new object belongs to the caller, who releases it;
// for anything else obj is set to null.
tresult PLUGIN_API CVST3Loader::createInstance(TUID cid, TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(cid, IMessage::iid) && FUnknownPrivate::iidEqual(iid, IMessage::iid))
    {
        *obj = static_cast<IMessage*>(new HostMessage);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(cid, IAttributeList::iid) && FUnknownPrivate::iidEqual(iid, IAttributeList::iid))
    {
        *obj = static_cast<IAttributeList*>(new HostAttributeList);
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

// No reference is counted here, so a pointer handed out does not keep the loader alive. Each cast
// picks the base that belongs to the requested interface, as their addresses differ.
tresult PLUGIN_API CVST3Loader::queryInterface(const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IHostApplication::iid))
    {
        *obj = static_cast<IHostApplication*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IComponentHandler::iid))
    {
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IUnitHandler::iid))
    {
        *obj = static_cast<IUnitHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// ---- IComponentHandler (the plug-in's controller, usually its editor) -------------------------
// Everything the owner does below can log and assert: nothing may unwind into the plug-in.

// The AAX parameter of a VST3 id is named by the parameter's index; an id of no parameter has none.
std::string CVST3Loader::AAXParameterIdOf(ParamID id) const
{
    const int32 index = GetParameterIndexOfId(id);
    return index >= 0 ? IdText(static_cast<ParamID>(index)) : std::string();
}

// Turns SetForwardHostChanges off until the matching endEdit, also for an id without AAX
// parameter. The plug-in gets kResultOk even if the owner threw.
tresult PLUGIN_API CVST3Loader::beginEdit(ParamID id)
{
    try
    {
        const std::string aaxId = AAXParameterIdOf(id);
        if (!aaxId.empty())
            mOwner->TouchParameter(aaxId);
        mOwner->SetForwardHostChanges(false);
    }
    catch (...)
    {
        VLOG_SITE("fakehost", kLogError, "exception in beginEdit");
    }
    return kResultOk;
}

tresult PLUGIN_API CVST3Loader::performEdit(ParamID id, ParamValue valueNormalized)
{
    // Neither the host nor the processor takes a value that is no number.
    if (!std::isfinite(valueNormalized))
    {
        VLOG_SITE("fakehost", kLogWarning, "performEdit refused value " << valueNormalized << " for parameter " << id);
        return kInvalidArgument;
    }
    try
    {
        const std::string aaxId = AAXParameterIdOf(id);
        if (!aaxId.empty())
            mOwner->SetParameterNormalizedValue(aaxId, valueNormalized);
    }
    catch (...)
    {
        VLOG_SITE("fakehost", kLogError, "exception in performEdit");
    }
    // The processor gets the value directly, even when the id has no AAX parameter or the owner
    // threw.
    QueueEditorChange(id, valueNormalized);
    return kResultOk;
}

// Counterpart of beginEdit: the parameter is released first, and only then is
// SetForwardHostChanges turned on again.
tresult PLUGIN_API CVST3Loader::endEdit(ParamID id)
{
    try
    {
        const std::string aaxId = AAXParameterIdOf(id);
        if (!aaxId.empty())
            mOwner->ReleaseParameter(aaxId);
        mOwner->SetForwardHostChanges(true);
    }
    catch (...)
    {
        VLOG_SITE("fakehost", kLogError, "exception in endEdit");
    }
    return kResultOk;
}

void CVST3Loader::ApplyIoChange()
{
    // The bus configuration may only change while the component is inactive.
    Reconfigure([this] {
        // Both states are noted first, so a component that was inactive stays so. VST3 wants
        // processing stopped before setActive(false), which fixes the order of the two calls
        // below.
        const bool wasProcessing = mProcessingStarted.load();
        const bool wasActive = mComponentActive;
        if (wasProcessing)
            SetProcessorProcessing(false);
        if (wasActive)
            SetComponentActive(false);
        SetupBuses();
        if (wasActive)
            SetComponentActive(true);
        // setProcessing(true) follows with the next block.
    });
}

// Passes the controller's current values on to the owner, under the controller's lock for the
// whole loop.
void CVST3Loader::ApplyParamValuesChange()
{
    auto controllerLock = LockController();
    // Only indexes that have an AAX parameter (the exposed ones) are set.
    for (int32 i = 0; mController != nullptr && i < mParameterCount; ++i)
    {
        ParameterInfo info{};
        if (mController->getParameterInfo(i, info) != kResultOk)
            continue;
        if (info.flags & (ParameterInfo::kIsReadOnly | Veltrix::kVeltrixParamNotExposed))
            continue;
        // The AAX side names the parameter by its index, the controller by its id.
        mOwner->SetParameterNormalizedValue(IdText(static_cast<ParamID>(i)), mController->getParamNormalized(info.id));
    }
}

void CVST3Loader::ApplyParamTitlesChange()
{
    mOwner->RefreshParameterInfo();
}

// Several flags may come in one call, and each is dealt with on its own. A request left to the
// timer counts as handled; kResultFalse means that none of the flags given is known here.
tresult PLUGIN_API CVST3Loader::restartComponent(int32 flags)
{
    bool handled = false;
    try
    {
        if (flags & kIoChanged)
        {
            // From inside a process call the change cannot wait for the block to end: the
            // instance timer applies it.
            if (IsProcessingThread())
                mIoChangePending.store(true);
            else
                ApplyIoChange();
            handled = true;
        }
        // From inside a process call these take the controller's lock and reach the AAX
        // parameters: the instance timer applies them.
        if (flags & kParamValuesChanged)
        {
            if (IsProcessingThread())
                mParamValuesPending.store(true);
            else
                ApplyParamValuesChange();
            handled = true;
        }
        if (flags & kParamTitlesChanged)
        {
            if (IsProcessingThread())
                mParamTitlesPending.store(true);
            else
                ApplyParamTitlesChange();
            handled = true;
        }
        if (flags & kLatencyChanged)
        {
            ReportLatency();
            handled = true;
        }
        if (flags & kMidiCCAssignmentChanged)
        {
            // On another thread the rebuild goes through Reconfigure, so no block runs while the
            // entries change. Inside a process call that would mean waiting for the very block
            // that is calling.
            if (IsProcessingThread())
                BuildMidiMap(); // entries rewritten in place; storage exists after the first build
            else
                Reconfigure([this] { BuildMidiMap(); });
            handled = true;
        }
    }
    catch (...)
    {
        VLOG_SITE("fakehost", kLogError, "exception in restartComponent");
    }
    return handled ? kResultOk : kResultFalse;
}

// ---- IUnitHandler ------------------------------------------------------------------------------

tresult PLUGIN_API CVST3Loader::notifyUnitSelection(UnitID)
{
    // Accepted without effect, as is a program list change below.
    return kResultOk;
}

tresult PLUGIN_API CVST3Loader::notifyProgramListChange(ProgramListID, int32)
{
    return kResultOk;
}

// ---- ITimerCallback (instance thread) ------------------------------------------------------------

void CVST3Loader::onTimer(Timer*)
{
    try
    {
        // The flag is cleared before the work starts, so a request raised in the meantime is kept
        // for the next tick instead of being lost.
        if (mIoChangePending.exchange(false))
            ApplyIoChange();
        if (mParamValuesPending.exchange(false))
            ApplyParamValuesChange();
        if (mParamTitlesPending.exchange(false))
            ApplyParamTitlesChange();
        if (mController != nullptr)
        {
            // Takes and gives back the controller's lock itself; the queue below takes it anew.
            DrainProcessorToController();
            // MIDI-driven values reach the controller (and so its saved state) also while no
            // editor is open.
            if (mGuiValueQueue != nullptr)
            {
                auto controllerLock = LockController();
                mGuiValueQueue->DrainInto(mController);
            }
        }
        // Runs last and also without a controller, but not in a tick in which an earlier step
        // threw.
        if (mTimerHook)
            mTimerHook();
    }
    catch (...)
    {
        VLOG_SITE("fakehost", kLogError, "exception in the instance timer");
    }
}
