#pragma once

#include "midiports/MidiPortBackend.h"

#include <atomic>
#include <memory>

namespace Veltrix::MidiPorts {

class JackMidiClient;

// A JACK MIDI input port of the program, connected to one source port.
class JackMidiInput : public MidiPortInput
{
public:
    JackMidiInput(std::shared_ptr<JackMidiClient> client, MidiPortInfo info, MidiPortInputCallback& callback);
    ~JackMidiInput() override;

    // Registers and connects the port; false with *error when that fails.
    bool Open(std::string* error);

    const MidiPortInfo& GetInfo() const override { return mInfo; }
    void Start() override;
    void Stop() override;
    bool IsStarted() const override { return mStarted.load(); }

    // The program's own port for this input ("client:port").
    std::string GetOwnPortName() const;

    // Delivery thread only, under the client's delivery mutex.
    void Deliver(const std::uint8_t* data, std::size_t size, double timeStamp)
    {
        mCallback.HandleMidiPortMessage(*this, data, size, timeStamp);
    }

private:
    std::shared_ptr<JackMidiClient> mClient;
    MidiPortInfo mInfo;
    MidiPortInputCallback& mCallback;
    int mSlot = -1;                   // written by Open on the owner's thread
    std::atomic<bool> mStarted{false}; // written by the owner's thread
};

} // namespace Veltrix::MidiPorts
