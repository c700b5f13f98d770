#pragma once

#include "standalonevst3/src/CommandLine.h"
#include "standalonevst3/src/HostClock.h"
#include "standalonevst3/src/IStandaloneHost.h"

#include "vst3hosting/BaseWrapper.h"
#include "vst3hosting/PluginModule.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Steinberg
{
namespace Vst
{
class JuceEventLoop;
}
} // namespace Steinberg

namespace Veltrix
{
namespace Standalone
{

class HostIOManager;
class HostWindow;
class Vst3Plugin;

// The sine that replaces the plug-in's sound with the test signal on.
struct TestTable
{
    std::vector<float> samples;
    std::uint64_t phase = 0; // audio thread only once processing runs
};

// Builds the table: entry i = sin(2 pi i / period) * 0.8f.
std::unique_ptr<TestTable> BuildTestTable(int period);

// MIDI bytes of one plug-in output event (note on/off, poly pressure, legacy controller output);
// answers the byte count, 0 for an event that gives no message.
int EventToMidiBytes(const Steinberg::Vst::Event& event, std::uint8_t bytes[3]);

// The standalone program's host of the instrument: preferences, command line, module, wrapper,
// window and I/O manager; the side channel to the instrument; the processing format and the
// block processing with tempo and transport.
//
// Threads: everything on the message thread except the I/O manager's construction (a background
// task awaited by run) and the block path (EnterProcessing .. ProcessBlock .. LeaveProcessing),
// which runs on the audio thread.
class Vst3Host : public JuceVeltrixLib::IStandaloneHost
{
public:
    Vst3Host();
    ~Vst3Host() override;

    void init();
    int commandLineRun(const juce::String& commandLine);
    int run();
    void quit();
    bool SetDefaultVst3PluginPath();

    // IStandaloneHost. Nothing raised below a command returns into the instrument's module: it is
    // caught and logged.
    void HandleHostCommand(std::int32_t command, void* data) override;
    // Notifications 0 and 1 reach the listeners on the message thread: from another thread (the
    // I/O manager's constructing task) they are posted there.
    void NotifyMidiInputEnabled(const std::string& deviceName) override;
    void NotifyMidiInputDisabled(const std::string& deviceName) override;

    // --- processing format and blocks ---
    // Waits until no audio callback is inside the plug-in, then sets the format and resumes the
    // plug-in. A rate or size of 0 (no device) changes nothing and leaves ready as it was.
    void SetProcessFormat(float sampleRate, int blockSize);
    // Audio thread, between EnterProcessing and LeaveProcessing.
    void ProcessBlock(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int count);
    // Audio thread: answers false (and counts nothing) when not ready.
    bool EnterProcessing();
    void LeaveProcessing();
    bool IsReady() const { return mReady.load(); }
    // Clears ready, waits for the audio thread to leave, suspends the plug-in (I/O shut-down).
    void StopProcessing();
    // Clears ready and suspends the plug-in once no audio callback is inside it (device changes).
    void SuspendProcessing();
    // Message thread: runs a change of the plug-in's buses (its own restartComponent(kIoChanged))
    // with the audio callback held off, then gives ready back as it was. Blocks meanwhile are
    // silent (the callback's not-ready road).
    void ChangePluginIo(const std::function<void()>& change);
    float GetTempo() const { return mClock.GetTempo(); }
    float GetSampleRate() const { return mSampleRate.load(); }
    int GetBlockSize() const { return mBlockSize.load(); }
    void SendPluginEventsToMidi(Steinberg::Vst::IEventList* events);

    // The settings dialog comes with the dialog subsystem; until then opening it does nothing.
    void OpenSettingsDialog();

    // --- neighbours' access ---
    HostClock& Clock() { return mClock; }
    const CommandLineOptions& Options() const { return mOptions; }
    CommandLineOptions& MutableOptions() { return mOptions; }
    juce::PropertiesFile* GetPreferences() const { return mPreferences.get(); }
    const std::string& GetPreferencesFolder() const { return mPreferencesFolder; }
    Vst3Plugin* GetPlugin() const { return mPlugin.get(); }
    HostIOManager* GetIOManager() const { return mIOManager.get(); }
    HostWindow* GetWindow() const { return mWindow.get(); }
    bool IsFirstStart() const { return mFirstStart; }
    std::uint8_t GetMidiChannelFilter() const { return mMidiChannelFilter.load(std::memory_order_relaxed); }
    void SetMidiChannelFilter(std::uint8_t filter) { mMidiChannelFilter.store(filter); }
    const TestTable* GetTestTable() const { return mTestTable.get(); }
    int GetSettingsDialogRequests() const { return mSettingsDialogRequests; }

    // The About command of the window: the controller's About box when it offers one.
    bool OpenAboutBox();

private:
    int FailRun(const std::string& reason);
    void RunHostCommand(std::int32_t command, void* data);
    void PostMidiInputNotification(std::int32_t kind, const std::string& deviceName);

    bool mFirstStart = false;                              // message thread
    std::unique_ptr<juce::PropertiesFile> mPreferences;    // message thread
    std::string mPreferencesFolder;                        // written by init
    CommandLineOptions mOptions;                           // written by commandLineRun
    std::atomic<float> mSampleRate{0.f};                   // SetProcessFormat writes (audio held off)
    std::atomic<int> mBlockSize{0};
    std::atomic<std::uint8_t> mMidiChannelFilter{0};       // message thread writes, audio thread reads
    HostClock mClock;
    std::atomic<bool> mReady{false};                       // message thread writes, audio thread reads
    std::atomic<int> mInsideProcessing{0};                 // audio thread counts itself in and out
    std::unique_ptr<Steinberg::Vst::JuceEventLoop> mEventLoop;
    std::unique_ptr<Steinberg::Vst::PluginModule> mModule;
    Steinberg::Vst::BaseWrapper::SVST3Config mConfig;
    Steinberg::IPtr<Vst3Plugin> mPlugin;
    std::unique_ptr<HostWindow> mWindow;
    std::unique_ptr<HostIOManager> mIOManager;
    std::unique_ptr<TestTable> mTestTable;                 // built before processing starts
    std::vector<float*> mInputPointers;                    // sized by SetProcessFormat; audio thread fills
    std::vector<float*> mOutputPointers;
    int mSettingsDialogRequests = 0;                       // message thread
    // Posted notifications check it on the message thread: null once the host quit.
    std::shared_ptr<Vst3Host*> mAliveToken = std::make_shared<Vst3Host*>(this);
};

} // namespace Standalone
} // namespace Veltrix
