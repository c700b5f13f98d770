#pragma once

#include "midiports/MidiPortBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace Veltrix::MidiPorts {

// A MIDI input opened through juce::MidiInput (the ALSA sequencer on Linux).
class JuceMidiInput : public MidiPortInput, private juce::MidiInputCallback
{
public:
    JuceMidiInput(MidiPortInfo info, MidiPortInputCallback& callback);
    ~JuceMidiInput() override;

    bool Open(std::string* error);

    const MidiPortInfo& GetInfo() const override { return mInfo; }
    void Start() override;
    void Stop() override;
    bool IsStarted() const override { return mStarted.load(); }

private:
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    MidiPortInfo mInfo;
    MidiPortInputCallback& mCallback;
    std::unique_ptr<juce::MidiInput> mDevice; // written by Open and the destructor (owner's thread)
    // Held by JUCE's MIDI thread around each callback, so that Stop returns after the last one.
    std::mutex mCallbackMutex;
    bool mDelivering = false;             // guarded by mCallbackMutex
    std::atomic<bool> mStarted{false};    // written by the owner's thread
};

} // namespace Veltrix::MidiPorts
