/*
 * Ties one backend MIDI port to the manager: the slot passes itself as the port's callback, then
 * forwards each message with an identity hashed once from the port's identifier.
 */
#include "standalonevst3/src/MidiInputSlot.h"

#include "standalonevst3/src/HostIOManager.h"

namespace Veltrix
{
namespace Standalone
{

std::uint64_t MidiPortIdentity(const std::string& identifier)
{
    // FNV-1a 64 with the top bit set: above every user-space address, and never 0.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : identifier)
    {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash | (1ull << 63);
}

MidiInputSlot::MidiInputSlot(HostIOManager& owner, MidiPorts::MidiPortInfo info)
    : mOwner(owner), mInfo(std::move(info)), mIdentity(MidiPortIdentity(mInfo.identifier))
{
}

MidiInputSlot::~MidiInputSlot()
{
    // The port calls back into this slot, so it must be stopped before the members are destroyed.
    Close();
}

bool MidiInputSlot::Open(MidiPorts::MidiPortBackend& backend, std::string* error)
{
    // Opening twice is harmless: the running port stays and error is left untouched.
    if (mPort)
        return true;
    mPort = backend.OpenInput(mInfo.identifier, *this, error);
    if (!mPort)
        return false;
    mPort->Start();
    return true;
}

void MidiInputSlot::Close()
{
    if (!mPort)
        return;
    mPort->Stop();
    mPort.reset();
}

void MidiInputSlot::HandleMidiPortMessage(const MidiPorts::MidiPortInput&, const std::uint8_t* data, std::size_t size,
                                          double timeStamp)
{
    // Relaxed suffices because the flag publishes no other data; a change may merely apply a
    // message later.
    if (mClockSource.load(std::memory_order_relaxed))
        mOwner.MarkClockSource(mIdentity);
    mOwner.HandleMidiInput(mIdentity, mInfo.name, data, size, timeStamp);
}

} // namespace Standalone
} // namespace Veltrix
