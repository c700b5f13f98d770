#pragma once

#include "vst3hosting/BaseWrapper.h"

#include <atomic>
#include <string>

namespace Veltrix
{

// The maker's layer between the SDK-style wrapper and the hosts; it adds nothing.
class VBaseWrapper : public Steinberg::Vst::BaseWrapper
{
public:
    using BaseWrapper::BaseWrapper;
};

namespace Standalone
{

class Vst3Host;

// The instrument's processor and controller as the standalone host drives them: host name,
// process context from the host's tempo and transport, output events to MIDI, the 50 ms timer
// work and the controller state file.
//
// Threads: init, the state file, onTimer and the edit calls on the message thread;
// setupProcessTimeInfo and processOutputEvents on the audio thread.
class Vst3Plugin : public VBaseWrapper
{
public:
    Vst3Plugin(SVST3Config& config, Vst3Host* host);
    ~Vst3Plugin() override;

    bool init() override;
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    void setupProcessTimeInfo() override;
    void processOutputEvents() override;
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    void onTimer(Steinberg::Timer* timer) override;

protected:
    // The plug-in's bus layout changed: applied with the host's audio callback held off; asked
    // from another thread than the message thread (from inside process, say), it waits for the
    // next timer tick, since holding the audio thread off from the audio thread never ends.
    void _ioChanged() override;

public:

    // Reads lastpresetc.pref into the controller (once per run).
    bool LoadState();
    // Writes the controller's state; only when this run loaded it. Answers whether it was saved.
    bool SaveState();

    // Whether the controller refused the state read at start (kept as ".rejected" at save).
    bool StateWasRejected() const { return mStateRejected; }
    bool StateWasLoaded() const { return mStateLoaded; }

    std::string StateFilePath() const;

private:
    Vst3Host* mHost;                 // owner, not owned
    float mLastTempo = 0.f;          // message thread
    bool mLastSynced = false;        // message thread
    bool mStateLoaded = false;       // message thread: LoadState ran this run
    bool mStateRejected = false;     // message thread
    std::atomic<bool> mIoChangePending{false}; // any thread sets, the timer clears
};

} // namespace Standalone
} // namespace Veltrix
