#pragma once

#include "midiports/MidiPortBackend.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace Veltrix::MidiPorts {

// A MIDI output opened through juce::MidiOutput (the ALSA sequencer on Linux).
class JuceMidiOutput : public MidiPortOutput
{
public:
    explicit JuceMidiOutput(MidiPortInfo info);

    bool Open(std::string* error);

    const MidiPortInfo& GetInfo() const override { return mInfo; }
    bool Send(const std::uint8_t* data, std::size_t size) override;

private:
    MidiPortInfo mInfo;
    std::unique_ptr<juce::MidiOutput> mDevice; // written by Open on the owner's thread
};

} // namespace Veltrix::MidiPorts
