#pragma once
// The hosting wrapper of one VST3 plug-in (audio processor plus edit controller): it initialises
// and connects them, sets up buses and processing, processes blocks with events and parameter
// changes, carries parameter changes between controller and processor, and runs a 50 ms timer.
//
// Threads: init, term, the set-up calls (buses, sample rate, block size, setupProcessing,
// suspend, resume), the IComponentHandler calls and the timer run on the host's non-audio thread
// (the thread of the EventLoop the timer lives on); _processReplacing and processMidiEvent on the
// audio thread. The set-up calls must not overlap processing: suspend first, or stop the device.

#include "vst3hosting/EventList.h"
#include "vst3hosting/HostProcessData.h"
#include "vst3hosting/ParameterChangeTransfer.h"
#include "vst3hosting/ParameterChanges.h"
#include "vst3hosting/Timer.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg {
namespace Vst {

class BaseEditorWrapper;

class BaseWrapper : public IHostApplication,
                    public IComponentHandler,
                    public IUnitHandler,
                    public ITimerCallback,
                    public FObject
{
public:
    // What the host created from the module. The wrapper takes over the references to processor
    // and controller (it releases them); the factory is shared (the wrapper adds its own).
    struct SVST3Config
    {
        IPluginFactory* factory = nullptr;
        IAudioProcessor* processor = nullptr;
        IEditController* controller = nullptr;
        FUID vst3ComponentID;
    };

    static constexpr uint32 kTimerIntervalMs = 50;
    static constexpr int32 kMaxMidiMappingBusses = 4;
    // Controller numbers 0..127 plus aftertouch (128), pitch bend (129) and program change (130).
    static constexpr int32 kMidiMappedControllers = kCtrlProgramChange + 1;

    explicit BaseWrapper (SVST3Config& config);
    ~BaseWrapper () override;

    // Initialises component and controller (this is their IHostApplication context), connects
    // them, hands the component state to the controller, becomes the component handler, sizes the
    // parameter plumbing, sets the buses up and starts the timer on EventLoop::current().
    virtual bool init ();
    // After init answered false: the step that refused the plug-in.
    const std::string& getInitRefusal () const { return mInitRefusal; }
    // Undoes init; the destructor calls it. Every reference obtained from the module is released.
    virtual void term ();

    // --- set-up (non-audio thread) ---
    // Counts the channels of the main buses, activates main audio and the first event buses,
    // recreates the event lists and prepares the process data.
    virtual void setupBuses ();
    virtual void _setSampleRate (float sampleRate);
    // The maximum number of samples per process call handed to the plug-in.
    virtual void _setBlockSize (int32 blockSize);
    // ProcessSetup {mode, sample size, block size, sample rate}; an active component is
    // deactivated around it. processModeOverwrite >= 0 replaces the wrapper's mode.
    virtual bool setupProcessing (int32 processModeOverwrite = -1);
    // Stops processing (setProcessing false) then deactivates (setActive false).
    virtual void suspend ();
    // Activates (setActive true) then starts processing (setProcessing true).
    virtual void resume ();

    // --- processing (audio thread) ---
    // inputs/outputs: one pointer per channel of the main input/output buses, in bus order; a
    // null pointer (or a null array) means silence in / discard out. Blocks longer than the block
    // size are processed in pieces no longer than it; event and parameter-change offsets are
    // rebased per piece.
    void _processReplacing (float** inputs, float** outputs, int32 sampleFrames);
    void _processDoubleReplacing (double** inputs, double** outputs, int32 sampleFrames);

    // Converts one MIDI channel message into the input events (notes, poly pressure) or, through
    // the plug-in's IMidiMapping, into input parameter changes (controllers, channel pressure,
    // pitch bend, program change). toAdd carries bus, sample offset and flags from the caller.
    void processMidiEvent (Event& toAdd, char* midiData, bool isLive = false, int32 noteLength = 0,
                           float noteOffVelocity = 1.f, float detune = 0.f);

    // Hooks of the processing path, called once per piece on the audio thread. When
    // setupProcessTimeInfo runs, mProcessData.numSamples holds the piece's sample count; the
    // wrapper sets it again after the hook. The base fills sample rate, a 120 bpm tempo and a
    // running sample position, and points the process data at mProcessContext.
    virtual void setupProcessTimeInfo ();
    // After process(): the output events (offsets relative to the whole call). Base: nothing.
    virtual void processOutputEvents ();
    // After process(): the output parameter changes. Base: into the output transfer queue.
    virtual void processOutputParametersChanges ();

    // ITimerCallback (every 50 ms on the timer's thread). Base: output and GUI transfer queues
    // into the controller's setParamNormalized.
    void onTimer (Timer* timer) override;

    // IHostApplication
    tresult PLUGIN_API getName (String128 name) override;
    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override;
    // IComponentHandler. performEdit queues the change for the processor (offset 0).
    tresult PLUGIN_API beginEdit (ParamID id) override;
    tresult PLUGIN_API performEdit (ParamID id, ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit (ParamID id) override;
    tresult PLUGIN_API restartComponent (int32 flags) override;
    // IUnitHandler
    tresult PLUGIN_API notifyUnitSelection (UnitID unitId) override;
    tresult PLUGIN_API notifyProgramListChange (ProgramListID listId, int32 programIndex) override;

    // FUnknown: every face answers the same object, counted by FObject.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef () override { return FObject::addRef (); }
    uint32 PLUGIN_API release () override { return FObject::release (); }

    // --- accessors ---
    IAudioProcessor* getProcessor () const { return mProcessor; }
    IComponent* getComponent () const { return mComponent; }
    IEditController* getController () const { return mController; }
    IPluginFactory* getFactory () const { return mFactory; }
    const FUID& getComponentID () const { return mVst3ComponentID; }
    BaseEditorWrapper* getEditor () const { return mEditor; }
    // Takes a reference to the editor wrapper (released at term or on replacement).
    void setEditor (BaseEditorWrapper* editor);
    bool isInitialized () const { return mComponentInitialized; }
    bool isActive () const { return mActive; }
    bool isProcessing () const { return mProcessing; }
    float getSampleRate () const { return mSampleRate; }
    int32 getBlockSize () const { return mBlockSize; }
    int32 getNumInputs () const { return mNumInputs; }
    int32 getNumOutputs () const { return mNumOutputs; }
    int32 getProcessMode () const { return mVst3processMode; }
    void setProcessMode (int32 mode) { mVst3processMode = mode; }
    int32 getSampleSize () const { return mVst3SampleSize; }
    uint32 getLatencySamples () const { return mLatencySamples; }
    bool hasTimer () const { return mTimer != nullptr; }
    const std::vector<ParamID>& getParameterIds () const { return mParameterIds; }
    ParamID getMidiMapping (int32 bus, int16 channel, CtrlNumber controller) const;
    ProcessContext& getProcessContext () { return mProcessContext; }
    HostProcessData& getProcessData () { return mProcessData; }
    EventList* getInputEvents () const { return mInputEvents; }
    EventList* getOutputEvents () const { return mOutputEvents; }
    ParameterChanges& getInputChanges () { return mInputChanges; }
    ParameterChanges& getOutputChanges () { return mOutputChanges; }
    ParameterChangeTransfer& getInputTransfer () { return mInputTransfer; }
    ParameterChangeTransfer& getOutputTransfer () { return mOutputTransfer; }
    ParameterChangeTransfer& getGuiTransfer () { return mGuiTransfer; }

    OBJ_METHODS (BaseWrapper, FObject)

protected:
    // Remembers the refusing step for getInitRefusal; answers false.
    bool refuseInit (const char* step);
    std::string mInitRefusal; // written by init (message thread)

    // Reads the controller's parameters: ids, step counts; sizes transfers and change lists.
    virtual void setupParameters ();
    // Rebuilds the MIDI mapping table from IMidiMapping.
    virtual void initMidiCtrlerAssignment ();
    // restartComponent(kIoChanged): the bus layout changed. Base: suspends, sets the buses up
    // again, and resumes with the same format when the wrapper was running. The owner must keep
    // the audio thread out of process meanwhile (the same rule as for the other set-up calls).
    virtual void _ioChanged ();
    // restartComponent(kLatencyChanged). Base: reads the new latency.
    virtual void _latencyChanged ();

    // Channels of the main audio buses of a direction, and the bitset of those buses.
    int32 countMainBusChannels (BusDirection dir, uint64& mainBusBitset);
    // The step count of a parameter (0 continuous, -1 unknown id).
    int32 getParameterStepCount (ParamID id) const;

    template <class T>
    void doProcess (T** inputs, T** outputs, int32 sampleFrames);
    template <class T>
    void setProcessingBuffers (T** inputs, T** outputs, int32 offset);
    template <class T>
    void clearOutputBuffers (T** outputs, int32 sampleFrames);
    // Copies the events and points of [start, start + count) into the piece lists, rebased.
    void slicePiece (int32 start, int32 count, bool lastPiece);
    void addParameterPoint (ParamID id, int32 sampleOffset, ParamValue value);

    // References from the module (released by term).
    IPtr<IPluginFactory> mFactory;
    IPtr<IAudioProcessor> mProcessor;
    IPtr<IComponent> mComponent;
    IPtr<IEditController> mController;
    IPtr<IUnitInfo> mUnitInfo;
    IPtr<IMidiMapping> mMidiMapping;
    IPtr<BaseEditorWrapper> mEditor;
    FUID mVst3ComponentID;

    bool mComponentInitialized = false;
    bool mControllerInitialized = false;
    bool mComponentsConnected = false;
    // Written by suspend/resume (non-audio thread, while the audio thread is held off).
    bool mActive = false;
    bool mProcessing = false;
    bool mHasEventInputBuses = false;
    bool mHasEventOutputBuses = false;

    int32 mVst3SampleSize = kSample32;
    int32 mVst3processMode = kRealtime;
    float mSampleRate = 44100.f;
    int32 mBlockSize = 0;
    uint32 mLatencySamples = 0;

    int32 mNumInputs = 0;
    int32 mNumOutputs = 0;
    uint64 mMainAudioInputBuses = 0;
    uint64 mMainAudioOutputBuses = 0;

    // Process path state (audio thread while processing, set-up thread otherwise).
    ProcessContext mProcessContext {};
    // Samples processed since the wrapper was built (audio thread).
    TSamples mSamplePosition = 0;
    HostProcessData mProcessData;
    ParameterChanges mInputChanges;
    ParameterChanges mOutputChanges;
    ParameterChanges mPieceChanges;
    IPtr<EventList> mInputEvents;
    IPtr<EventList> mOutputEvents;
    IPtr<EventList> mPieceEvents;

    // controller (performEdit) -> processor; processor -> controller; MIDI-mapped values -> controller.
    ParameterChangeTransfer mInputTransfer;
    ParameterChangeTransfer mOutputTransfer;
    ParameterChangeTransfer mGuiTransfer;

    IPtr<Timer> mTimer;

    std::vector<ParamID> mParameterIds;
    // Parallel to mParameterSortedIds: step counts for program-change scaling.
    std::vector<ParamID> mParameterSortedIds;
    std::vector<int32> mParameterSteps;
    // [bus][channel][controller] -> parameter id (kNoParamId when unmapped). Rewritten by
    // restartComponent on the non-audio thread while the audio thread may read: atomics.
    std::unique_ptr<std::atomic<ParamID>[]> mMidiCCMapping;
};

} // namespace Vst
} // namespace Steinberg
