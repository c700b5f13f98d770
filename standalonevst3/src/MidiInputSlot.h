#pragma once

#include "midiports/MidiPortBackend.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Veltrix
{
namespace Standalone
{

class HostIOManager;

// The identity of a MIDI input in the MIDI input buffer and the clock-source test: derived from
// the port's identifier, so that closing and reopening the same input keeps it (a clock followed
// in sync modes 1 and 2 stays followed). Never 0 (0 is the side channel's injected MIDI) and never
// a user-space address (the identity of inputs reached through juce::MidiInput pointers).
std::uint64_t MidiPortIdentity(const std::string& identifier);

// One open MIDI input of the I/O manager, with the only callback registered for it: every message
// is delivered once, to the manager, and marks the clock source first when this input is the
// clock-source input.
//
// Threads: Open, Close and SetClockSource on the message thread (or the manager's constructing
// task); HandleMidiPortMessage on the port layer's MIDI input thread.
class MidiInputSlot : public MidiPorts::MidiPortInputCallback
{
public:
    MidiInputSlot(HostIOManager& owner, MidiPorts::MidiPortInfo info);
    ~MidiInputSlot() override;
    MidiInputSlot(const MidiInputSlot&) = delete;
    MidiInputSlot& operator=(const MidiInputSlot&) = delete;

    // Opens and starts the port; false (with the reason) when it cannot be opened.
    bool Open(MidiPorts::MidiPortBackend& backend, std::string* error);
    // Stops and closes the port: no callback runs after it returned.
    void Close();
    bool IsOpen() const { return mPort != nullptr; }

    const MidiPorts::MidiPortInfo& GetInfo() const { return mInfo; }
    std::uint64_t GetIdentity() const { return mIdentity; }
    void SetClockSource(bool clockSource) { mClockSource.store(clockSource); }
    bool IsClockSource() const { return mClockSource.load(); }

    void HandleMidiPortMessage(const MidiPorts::MidiPortInput& source, const std::uint8_t* data, std::size_t size,
                               double timeStamp) override;

private:
    HostIOManager& mOwner;
    const MidiPorts::MidiPortInfo mInfo;
    const std::uint64_t mIdentity;
    std::atomic<bool> mClockSource{false};          // message thread writes, MIDI input thread reads
    std::unique_ptr<MidiPorts::MidiPortInput> mPort; // message thread
};

} // namespace Standalone
} // namespace Veltrix
