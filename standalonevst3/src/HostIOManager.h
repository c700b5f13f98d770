#pragma once

#include "standalonevst3/src/MidiMessageBuffer.h"
#include "standalonevst3/src/SideChannelData.h"
#include "standalonevst3/src/WorkerThread.h"

#include "midiports/MidiPortBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Veltrix
{
namespace Standalone
{

class MidiInputSlot;
class Vst3Host;

// The audio and MIDI I/O manager: owns the JUCE device manager and the MIDI ports (through the
// program's MIDI port layer: JACK MIDI ports when a JACK server runs, ALSA otherwise), is the
// device's audio callback and the MIDI inputs' callback, sends the instrument's MIDI output and the
// MIDI-through routes from its "MIDI Output" worker, changes the device at run time, and detaches
// from the devices at shut-down.
//
// Threads: construction runs on the host's background task; everything else on the message
// thread, except the audio callback (audio device thread, with QueueMidiOutput), the MIDI input
// callbacks (the port layer's MIDI input thread) and the worker passes ("MIDI Output" thread).
class HostIOManager : public juce::AudioIODeviceCallback,
                      public juce::MidiInputCallback,
                      public WorkerThread<HostIOManager>
{
public:
    static constexpr std::size_t kMidiQueueSize = 256;
    using MidiOutQueue = boost::lockfree::spsc_queue<juce::MidiMessage>;
    using MidiThroughQueue = boost::lockfree::spsc_queue<std::pair<std::string, juce::MidiMessage>>;

    // The clock-source callback of inputs reached through juce::MidiInput (their identity is the
    // pointer): marks the clock source, then passes on. Port-layer inputs mark it themselves.
    struct MidiDinCallback : public juce::MidiInputCallback
    {
        explicit MidiDinCallback(HostIOManager& owner) : mOwner(owner) {}
        void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
        void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}
        HostIOManager& mOwner;
    };

    // setFormat: hand the plug-in the format in force at the end of construction.
    HostIOManager(Vst3Host* host, bool setFormat);
    ~HostIOManager() override;
    HostIOManager(const HostIOManager&) = delete;
    HostIOManager& operator=(const HostIOManager&) = delete;

    void LoadPreferences();
    bool InitializeAudioDeviceSetup();
    bool HasAudioInputDevice(const juce::String& name);
    // Closes every MIDI input and removes the audio callback, waits for a running callback, clears
    // ready and suspends the plug-in.
    void Shutdown();

    // --- MIDI inputs ---
    std::vector<MidiPorts::MidiPortInfo> GetMidiInputs() const;
    std::vector<MidiPorts::MidiPortInfo> GetMidiOutputs() const;
    bool IsMidiInputEnabled(const std::string& identifier) const;
    // Enabling opens the input (once: an input has exactly one callback however often it is
    // enabled); disabling closes it. Notifications go to the instrument on the message thread.
    bool SetMidiInputEnabled(const MidiPorts::MidiPortInfo& device, bool enable, bool notify);
    // The first input of that name; reopen closes it first. The empty name matches no input.
    bool SetMidiInputEnabledByName(const std::string& name, bool enable, bool notify, bool reopen);
    void RefreshMidiDevices(bool inputs, bool outputs);
    // At most 127 bytes are kept; none or empty: no clock-source input.
    void SetMidiClockSource(const char* name, std::size_t length);
    const char* GetMidiClockSourceName() const { return mClockSourceName; }
    void ExcludeMidiInput(const std::string& name) { mExcludedMidiInputs.push_back(name); }
    void ExcludeMidiOutput(const std::string& name) { mExcludedMidiOutputs.push_back(name); }
    void ClearMidiExclusions();
    const std::vector<std::string>& GetEnabledMidiInputIds() const { return mEnabledMidiInputIds; }

    // --- MIDI outputs and through ---
    bool OpenMidiOutput(const std::string& name);
    // Raises std::system_error when the worker cannot be started.
    void SetMidiOutputsEnabled(bool on);
    bool AreMidiOutputsEnabled() const { return mMidiOutputsEnabled.load(); }
    static bool FindMidiOutput(const char* identifier, std::size_t length,
                               const std::vector<std::unique_ptr<MidiPorts::MidiPortOutput>>& outputs);
    std::vector<std::string> GetOpenMidiOutputNames();
    // Audio thread: a full queue drops the message. The message's time stamp is its time (see
    // GetMidiOutputTime); the JACK outputs write it then plus a constant latency.
    void QueueMidiOutput(juce::MidiMessage message);
    // Audio thread, inside a block: the time of the block's frame sampleOffset, in the clock of
    // MidiPorts::MidiPortTimeNow().
    double GetMidiOutputTime(int sampleOffset) const;
    // Takes the routes over (their contents are exchanged with the manager's).
    void SetMidiThroughRoutes(MidiThroughRoutes& routes);
    bool IsMidiThroughActive() const { return mMidiThroughActive.load(); }

    // --- the "MIDI Output" worker (WorkerThread) ---
    bool WorkerHasWork();
    void WorkerPass();
    void SendQueuedMidiOutput();
    void SendQueuedMidiThrough();

    // --- device changes at run time (the settings panel); each answers the value in force ---
    int SetNewBufferSize(int bufferSize);
    int SetNewSampleRate(int sampleRate);
    juce::String SetDeviceIOs(const juce::String& outputName);
    juce::String SetNewDeviceType(const juce::String& typeName);
    void PrintCurrentDeviceSetup();
    void PlayTestSound();

    // --- from the MIDI inputs (MIDI input thread) ---
    void MarkClockSource(std::uint64_t identity) { mClockSourceId.store(identity); }
    void HandleMidiInput(std::uint64_t source, const std::string& name, const std::uint8_t* data, std::size_t size,
                         double timeStamp);

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    // The device's own thread: reported on the message thread (below), never logged here.
    void audioDeviceError(const juce::String& message) override;

    // juce::MidiInputCallback: inputs reached through juce::MidiInput (identity: the pointer).
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}

    // The format in force (0/0 until a device was set up).
    double GetSampleRate() const { return mCurrentSetup.sampleRate; }
    int GetBufferSize() const { return mCurrentSetup.bufferSize; }
    bool HasOpenDevice();

    MidiMessageBuffer& GetMidiBuffer() { return mMidiBuffer; }
    const std::atomic<std::uint64_t>& GetClockSourceId() const { return mClockSourceId; }
    MidiPorts::MidiPortBackend* GetMidiPorts() const { return mMidiPorts.get(); }

    // Read and driven by the settings panel and lists.
    juce::AudioDeviceManager mAudioDeviceManager;
    std::atomic<bool> mDeviceChanged{false}; // audioDeviceAboutToStart and a reopened lost device set; the settings panel clears
    Vst3Host* mHost;

private:
    // On the message thread after the device stopped or reported an error: a device in force that
    // is no longer open, without a change of ours having left it so, has stopped by itself (its
    // server went away). That is logged once; the program runs on without audio, with the
    // plug-in suspended, until DeviceReopen or a device change opens a device again.
    class DeviceStateCheck : public juce::AsyncUpdater
    {
    public:
        explicit DeviceStateCheck(HostIOManager& owner) : mOwner(owner) {}
        void handleAsyncUpdate() override { mOwner.CheckDeviceState(); }

    private:
        HostIOManager& mOwner;
    };
    void CheckDeviceState();

    // On the message thread while the device in force is lost: once a second, the same device is
    // made again from the set-up it had. A server that comes back (perhaps with another period or
    // rate) then plays again without a change by the user, and the settings panel, which polls
    // mDeviceChanged, shows the format it came back with.
    class DeviceReopen : public juce::Timer
    {
    public:
        explicit DeviceReopen(HostIOManager& owner) : mOwner(owner) {}
        void timerCallback() override { mOwner.TryReopenLostDevice(); }

    private:
        HostIOManager& mOwner;
    };
    void TryReopenLostDevice();

    bool TryDeviceSetup(const juce::String& preferredDefaultName, const juce::AudioDeviceManager::AudioDeviceSetup* options);
    void HandleRecord(const MidiMessageBuffer::Record& record, int sampleOffset);
    void PushMidiThrough(const std::string& inputName, const juce::MidiMessage& message);
    MidiInputSlot* FindOpenInput(const std::string& identifier) const;
    bool IsClockSourceName(const std::string& name) const;
    void CloseMidiInputs();
    // While no device is open: when the MIDI ports' server has gone and a JACK server answers
    // again, a new back end takes the place of the old one, and the inputs and outputs that were
    // open are opened on it again (those that the new server lists).
    void ReopenMidiPortsOnNewServer();
    // Opens a listed output unless it is excluded or already open (the caller holds
    // mMidiOutputsMutex); answers whether it opened one.
    bool OpenListedMidiOutput(const MidiPorts::MidiPortInfo& device);
    void DiscardMidiQueues();
    // Suspends the plug-in for a change, and hands it the format in force afterwards.
    void BeginDeviceChange();
    bool EndDeviceChange();
    static void ZeroOutputs(float* const* outputs, int numOutputs, int numSamples);

    // Written on the constructing task and in audioDeviceAboutToStart (the device not running),
    // and by the change operations (message thread, plug-in suspended).
    juce::AudioDeviceManager::AudioDeviceSetup mCurrentSetup;
    juce::String mPreferredDeviceType;
    juce::String mPreferredOutputName;
    juce::String mPreferredInputName;
    juce::BigInteger mPreferredOutputChannels;
    juce::BigInteger mPreferredInputChannels;
    float mPreferredSampleRate = 0.f;
    std::int32_t mPreferredBufferSize = 0;
    MidiMessageBuffer mMidiBuffer;

    // --- MIDI state: message thread unless noted ---
    // Created by the constructor; replaced on the message thread only while no device is open
    // (ReopenMidiPortsOnNewServer), as the audio callback reads it.
    std::unique_ptr<MidiPorts::MidiPortBackend> mMidiPorts;
    std::atomic<bool> mMidiOutputsEnabled{false};            // message thread writes; audio and MIDI threads read
    std::mutex mMidiOutputsMutex;
    std::vector<std::unique_ptr<MidiPorts::MidiPortOutput>> mMidiOutputs; // guarded by mMidiOutputsMutex
    std::vector<std::string> mExcludedMidiOutputs;
    std::vector<std::string> mExcludedMidiInputs;
    std::vector<std::string> mEnabledMidiInputIds;
    std::vector<std::unique_ptr<MidiInputSlot>> mMidiInputs; // the open inputs, one per identifier
    // Created once, before outputs are first switched on (published by mMidiOutputsEnabled).
    std::unique_ptr<MidiOutQueue> mMidiOutQueue;             // producer audio thread, consumer worker
    // The clock-source input's identity: MIDI input threads write, the audio thread reads.
    std::atomic<std::uint64_t> mClockSourceId{0};
    char mClockSourceName[128] = {0};
    MidiDinCallback mMidiDinCallback{*this};
    std::atomic<bool> mMidiThroughActive{false};             // message thread writes, MIDI threads read
    std::mutex mMidiThroughMutex;
    MidiThroughRoutes mMidiThroughRoutes;                    // guarded by mMidiThroughMutex
    std::unique_ptr<MidiThroughQueue> mMidiThroughQueue;     // producers MIDI threads (under the mutex), consumer worker
    // Set by the producers after a push, cleared by the audio callback when it wakes the worker.
    std::atomic<bool> mMidiPending{false};

    // When the current block starts and how long a sample lasts, for the times of its MIDI output.
    double mMidiOutBlockTime = 0.0;                      // audio thread only
    std::atomic<double> mSecondsPerSample{1.0 / 44100.0}; // audioDeviceAboutToStart writes, audio thread reads
    // The last block's length in seconds: MIDI through leaves one block after its arrival, as the
    // instrument's echo of the same message does. Audio thread writes, the worker reads.
    std::atomic<double> mBlockSeconds{0.0};
    const float* mInputChannels[2] = {nullptr, nullptr}; // audio thread only
    std::atomic<bool> mInAudioCallback{false};           // audio thread sets, audioDeviceStopped clears
    // Blocks are timed by the MIDI ports' JACK cycle (audio device on JACK, MIDI ports on JACK):
    // audioDeviceAboutToStart writes (device stopped), the audio thread reads.
    std::atomic<bool> mBlockClockFromServer{false};
    std::atomic<bool> mDeviceErrorReported{false}; // audioDeviceError sets, CheckDeviceState clears
    // The last set-up or change left no device open (its failure is reported where it happened):
    // written by the set-up (constructing task) and the changes, read by CheckDeviceState.
    std::atomic<bool> mClosedByChange{false};
    bool mLossLogged = false; // message thread: the loss of the device in force has been logged
    DeviceStateCheck mDeviceStateCheck{*this};
    // Message thread: the set-up in force when the device was lost, which DeviceReopen asks for.
    juce::AudioDeviceManager::AudioDeviceSetup mLostSetup;
    DeviceReopen mDeviceReopen{*this};
};

} // namespace Standalone
} // namespace Veltrix
