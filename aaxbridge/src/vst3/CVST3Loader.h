#pragma once
// Drives one VST3 plug-in for the VST3 fake host: creates the audio processor and the edit
// controller from the factory, initialises and connects them, sizes the parameter plumbing,
// activates the buses, runs the process calls, and carries parameter changes between the AAX
// data model, the plug-in's editor, the processor and the controller. Towards the plug-in it is
// the host (IHostApplication, IComponentHandler, IUnitHandler) and it owns the 50 ms timer.
//
// Threads:
// - instance thread: construction, destruction and the timer (a run-loop timer on the loop of
//   the thread that created the loader, driven by that thread);
// - AAX data-model thread: setupProcessing, Reconfigure (offline mode, bus arrangements),
//   QueueHostChange;
// - the editor's thread (GUI): IComponentHandler calls;
// - AAX real-time thread: PrepareAudioBuffers, ProcessBlock, QueueMidiChange.
// Set-up changes never run while the real-time thread is inside ProcessBlock: they raise
// mConfiguring, wait for the block in flight to end, and the real-time thread skips (silences)
// blocks while the flag is up. The real-time side never locks or allocates.

#include "aaxbridge/src/vst3/CGuiValueQueue.h"

#include "vst3hosting/EventList.h"
#include "vst3hosting/HostProcessData.h"
#include "vst3hosting/ParameterChangeTransfer.h"
#include "vst3hosting/ParameterChanges.h"
#include "vst3hosting/Timer.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class AAXBridge_Parameters;
class CAAXEventLoop;
class CVST3OwnerLink;

// Receives the plug-in's output events of a block (real-time thread), with the offset of the
// process call within the AAX block.
class IVST3OutputEventSink
{
public:
    virtual void OnOutputEvent(const Steinberg::Vst::Event& event, Steinberg::int32 blockOffset) = 0;

protected:
    ~IVST3OutputEventSink() = default;
};

class CVST3Loader : public Steinberg::Vst::IHostApplication,
                    public Steinberg::Vst::IComponentHandler,
                    public Steinberg::Vst::IUnitHandler,
                    public Steinberg::ITimerCallback
{
public:
    // The largest block handed to the plug-in in one process call (announced in ProcessSetup);
    // longer AAX blocks are processed in pieces of at most this size.
    static constexpr Steinberg::int32 kMaxBlockSize = 256;
    static constexpr int kMidiChannels = 16;
    static constexpr int kMidiMapEntries = 130; // controllers 0-127, channel pressure, pitch bend
    static constexpr int kMaxAudioBuses = 64;   // the width of the bus masks

    // Creates, initialises, connects and starts the plug-in; releases one factory reference.
    CVST3Loader(Steinberg::IPluginFactory* factory, const Steinberg::PClassInfo& classInfo, AAXBridge_Parameters* owner);
    virtual ~CVST3Loader();

    CVST3Loader(const CVST3Loader&) = delete;
    CVST3Loader& operator=(const CVST3Loader&) = delete;

    // Process mode, sample format, block size and sample rate to the processor. Data-model
    // thread, while the component is inactive. True when the processor accepted it.
    bool setupProcessing(bool offline);

    // Runs change() while no block is in flight (the real-time thread skips blocks meanwhile).
    // Any non real-time thread; not from inside a process call. A block still in flight after
    // kBlockInFlightTimeout is logged and the change skipped: answers whether change() ran.
    static constexpr std::chrono::milliseconds kBlockInFlightTimeout{2000};
    bool Reconfigure(const std::function<void()>& change);

    // setActive on the component, remembered for the destructor. Within Reconfigure.
    void SetComponentActive(bool active);
    // setProcessing on the processor, remembered for the destructor. Within Reconfigure.
    void SetProcessorProcessing(bool processing);

    // Bus set-up: process data, audio bus activation and event lists. Within Reconfigure (or
    // before processing starts).
    void SetupBuses();
    // Builds or rebuilds the MIDI map from IMidiMapping.
    void BuildMidiMap();

    // Real-time thread, once per block, in this order: BeginBlock, then (only when it answered
    // true) the filling of the process context, events and changes, PrepareAudioBuffers,
    // ProcessBlock, and EndBlock. BeginBlock answers false while the set-up changes (or without
    // processor): the block is then not processed and the caller silences its outputs.
    bool BeginBlock();
    void EndBlock();
    // The channel counts of the AAX buffers follow the channel mode: inputs 2 in stereo mode
    // (1) else 1; outputs 1 in mono mode (0) else 2.
    void PrepareAudioBuffers(float* const* inputs, float* const* outputs, const Steinberg::int32* sideChainIndex);
    // The plug-in's output events go to the sink when one is given. Blocks longer than
    // kMaxBlockSize run as several process calls.
    bool ProcessBlock(Steinberg::int32 sampleCount, IVST3OutputEventSink* outputEvents = nullptr);

    // Producers of the host-to-processor changes, one ring each (single producer each):
    // the AAX data-model thread, the editor's thread (performEdit) and the real-time thread
    // (MIDI program changes).
    void QueueHostChange(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    void QueueEditorChange(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);
    void QueueMidiChange(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value, Steinberg::int32 sampleOffset);

    // Set by the fake host after a state restore (data-model thread); the next block drops the
    // input parameter changes it would have sent.
    void MarkStateRestored() { mStateRestored.store(true, std::memory_order_release); }

    // The queue of MIDI-driven values for the controller; the timer drains it too.
    void SetGuiValueQueue(CGuiValueQueue* queue) { mGuiValueQueue = queue; }
    // Runs on every timer tick after the drains (instance thread); set once after construction.
    void SetTimerHook(std::function<void()> hook) { mTimerHook = std::move(hook); }
    // Moves the processor's output values into the controller (timer, and before a state save).
    void DrainProcessorToController();

    // The edit controller is not thread-safe, yet the bridge reaches it from the data-model
    // thread (values, state), the instance timer and the GUI thread (drains, editor): every call
    // of the bridge into the controller holds this lock (recursive: the controller may call back
    // into the bridge, which may call it again). Never taken on the real-time thread.
    std::unique_lock<std::recursive_mutex> LockController() { return std::unique_lock<std::recursive_mutex>(mControllerMutex); }

    Steinberg::Vst::IAudioProcessor* GetProcessor() const { return mProcessor; }
    Steinberg::Vst::IComponent* GetComponent() const { return mComponent; }
    Steinberg::Vst::IEditController* GetController() const { return mController; }
    Steinberg::Vst::ProcessContext* GetProcessContext() { return &mProcessContext; }
    bool HasProcessContext() const { return mProcessData.processContext != nullptr; }
    Steinberg::Vst::EventList* GetInputEvents() const { return mInputEvents.get(); }
    Steinberg::Vst::EventList* GetOutputEvents() const { return mOutputEvents.get(); }
    Steinberg::Vst::ParameterChanges& GetInputParameterChanges() { return mInputParameterChanges; }
    // The map row of a MIDI channel (kMidiMapEntries ids, -1 unassigned), or null without map.
    const Steinberg::int32* GetMidiMap(int channel) const;
    Steinberg::int32 GetProgramChangeParameter(int channel) const;
    // The step count of that parameter, read at the scan (0 when none).
    Steinberg::int32 GetProgramChangeStepCount(int channel) const;
    // The bypass parameter by its index (the AAX side's name of it), -1 when none; its text.
    Steinberg::int32 GetBypassParameterID() const { return mBypassParameterIndex; }
    const std::string& GetBypassParameterIDString() const { return mBypassParameterIndexText; }
    // The table of the parameter scan between the plug-in's parameter indexes (which name the
    // AAX parameters) and its VST3 ids, which need not be equal (JUCE-made plug-ins hash ids).
    // False, or -1, for an index the plug-in gave no information on, or an id of no parameter.
    bool GetParameterIdOfIndex(Steinberg::int32 index, Steinberg::Vst::ParamID& id) const;
    Steinberg::int32 GetParameterIndexOfId(Steinberg::Vst::ParamID id) const;
    // The ids of the parameters the scan found, in index order.
    std::vector<Steinberg::Vst::ParamID> GetParameterIds() const;
    Steinberg::int32 GetChannelMode() const { return mChannelMode.load(std::memory_order_acquire); }
    void SetChannelMode(Steinberg::int32 mode) { mChannelMode.store(mode, std::memory_order_release); }
    Steinberg::int32 GetProcessMode() const { return mProcessMode.load(std::memory_order_acquire); }
    Steinberg::int32 GetParameterCount() const { return mParameterCount; }
    std::uint64_t GetInputMainBusMask() const { return mInputMainBusMask; }
    std::uint64_t GetOutputMainBusMask() const { return mOutputMainBusMask; }
    std::uint64_t GetInputAuxBusMask() const { return mInputAuxBusMask; }
    bool IsComponentActive() const { return mComponentActive.load(); }

    // IHostApplication
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
    // IComponentHandler
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    // IUnitHandler
    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex) override;
    // ITimerCallback
    void onTimer(Steinberg::Timer* timer) override;
    // FUnknown (shared by the bases). The fake host owns the object: no counting.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    void Initialise();
    void ScanParameters();
    void ActivateAudioBuses(Steinberg::Vst::BusDirection direction);
    void ReportLatency();
    void ApplyIoChange();
    // restartComponent's kParamValuesChanged and kParamTitlesChanged (never real-time).
    void ApplyParamValuesChange();
    void ApplyParamTitlesChange();
    std::string AAXParameterIdOf(Steinberg::Vst::ParamID id) const;
    void ProcessPiece(Steinberg::int32 start, Steinberg::int32 length, Steinberg::int32 total, IVST3OutputEventSink* sink);
    void PointBusesAt(Steinberg::int32 start);
    bool IsProcessingThread() const;

    std::unique_ptr<CVST3OwnerLink> mOwner;      // constant after construction

    Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;  // constant after construction
    Steinberg::Vst::IComponent* mComponent = nullptr;       // constant after construction
    Steinberg::Vst::IEditController* mController = nullptr; // constant after construction
    Steinberg::Vst::IUnitInfo* mUnitInfo = nullptr;         // constant after construction
    Steinberg::Vst::IMidiMapping* mMidiMapping = nullptr;   // constant after construction

    // What the destructor undoes; written on the instance and data-model threads (never both
    // at once: the AAX host serialises construction, set-up and destruction of an instance).
    bool mComponentInitialised = false;
    bool mControllerInitialisedSeparately = false;
    bool mConnected = false;
    std::atomic<bool> mComponentActive{false};
    std::atomic<bool> mProcessingStarted{false}; // real-time thread (first block) and set-up

    // Written by setupProcessing (data-model thread, inside Reconfigure), read per block.
    std::atomic<Steinberg::int32> mProcessMode{Steinberg::Vst::kRealtime};

    // Process plumbing: rebuilt only inside Reconfigure, used by the real-time thread.
    Steinberg::Vst::HostProcessData mProcessData;
    Steinberg::Vst::ProcessContext mProcessContext{}; // real-time thread (CFakeHostVST3::Process)
    Steinberg::Vst::ParameterChanges mInputParameterChanges;
    Steinberg::Vst::ParameterChanges mOutputParameterChanges;
    // Sub-block copies when a block is longer than kMaxBlockSize (real-time thread only).
    Steinberg::Vst::ParameterChanges mPieceParameterChanges;
    std::unique_ptr<Steinberg::Vst::EventList> mPieceEvents;
    std::unique_ptr<Steinberg::Vst::EventList> mInputEvents;
    std::unique_ptr<Steinberg::Vst::EventList> mOutputEvents;

    // Host-to-processor rings, one per producer thread; all consumed by the real-time thread.
    Steinberg::Vst::ParameterChangeTransfer mHostToProcessorModel;  // producer: data-model thread
    Steinberg::Vst::ParameterChangeTransfer mHostToProcessorEditor; // producer: editor (GUI) thread
    Steinberg::Vst::ParameterChangeTransfer mHostToProcessorMidi;   // producer: real-time thread
    // Processor-to-controller: producer real-time thread, consumer the drain (under mDrainMutex).
    Steinberg::Vst::ParameterChangeTransfer mProcessorToController;
    // Sized and drained like the others; nothing fills it.
    Steinberg::Vst::ParameterChangeTransfer mSpareTransfer;
    std::mutex mDrainMutex; // serialises the consumers of mProcessorToController (never real-time)
    std::recursive_mutex mControllerMutex; // see LockController

    // Bus masks: written by SetupBuses (inside Reconfigure), read by the real-time thread.
    std::uint64_t mInputMainBusMask = 0;
    std::uint64_t mOutputMainBusMask = 0;
    std::uint64_t mInputAuxBusMask = 0;

    // Set on the data-model thread, cleared by the real-time thread.
    std::atomic<bool> mStateRestored{false};

    std::unique_ptr<CAAXEventLoop> mTimerLoop; // instance thread; the AAX run loop adapter, if used
    Steinberg::Timer* mTimer = nullptr;        // instance thread
    CGuiValueQueue* mGuiValueQueue = nullptr; // not owned; set once after construction
    std::function<void()> mTimerHook;         // set once after construction

    // MIDI map: rebuilt inside Reconfigure; read by the real-time thread.
    std::array<std::unique_ptr<Steinberg::int32[]>, kMidiChannels> mMidiMap;
    std::array<Steinberg::int32, kMidiChannels> mProgramChangeParameter;
    std::array<Steinberg::int32, kMidiChannels> mProgramChangeSteps; // constant after construction
    Steinberg::int32 mBypassParameterIndex = -1; // constant after construction
    std::string mBypassParameterIndexText;       // constant after construction
    // The parameter table (see GetParameterIdOfIndex); constant after construction.
    std::vector<Steinberg::Vst::ParamID> mIdOfIndex; // kNoParamId where the scan got nothing
    std::vector<std::pair<Steinberg::Vst::ParamID, Steinberg::int32>> mIndexOfId; // sorted by id
    Steinberg::int32 mParameterCount = 0;     // constant after construction
    std::atomic<Steinberg::int32> mChannelMode{1}; // data-model thread writes

    // The AAX buffer each bus channel points at in the current block, per direction, bus and
    // channel (null: the kit's scratch). Sized by SetupBuses, filled by the real-time thread.
    std::vector<std::vector<float*>> mInputBase;
    std::vector<std::vector<float*>> mOutputBase;

    // Block-in-flight handshake (see the header comment).
    std::atomic<bool> mInProcess{false};   // real-time thread writes
    std::atomic<bool> mConfiguring{false}; // Reconfigure writes, under mConfigureMutex
    std::atomic<std::thread::id> mProcessingThread{}; // real-time thread writes
    std::recursive_mutex mConfigureMutex;  // serialises Reconfigure callers (never real-time)
    // An I/O change asked from inside a process call; the timer applies it.
    std::atomic<bool> mIoChangePending{false};
    // Parameter values or titles changed, asked from inside a process call (the real-time thread
    // writes): reaching the controller and the AAX parameters takes locks, so the timer applies
    // them.
    std::atomic<bool> mParamValuesPending{false};
    std::atomic<bool> mParamTitlesPending{false};
};
