#pragma once

#include "midiports/MidiPortBackend.h"

#include <memory>

namespace Veltrix::MidiPorts {

class JackMidiClient;

// A JACK MIDI output port of the program, connected to one destination port. Send hands the
// message to the process callback through the port's lock-free ring.
class JackMidiOutput : public MidiPortOutput
{
public:
    JackMidiOutput(std::shared_ptr<JackMidiClient> client, MidiPortInfo info);
    ~JackMidiOutput() override;

    bool Open(std::string* error);

    const MidiPortInfo& GetInfo() const override { return mInfo; }
    bool Send(const std::uint8_t* data, std::size_t size) override;
    bool SendAt(const std::uint8_t* data, std::size_t size, double timeStamp) override;

    std::string GetOwnPortName() const;

private:
    std::shared_ptr<JackMidiClient> mClient;
    MidiPortInfo mInfo;
    int mSlot = -1; // written by Open on the owner's thread
};

} // namespace Veltrix::MidiPorts
