/*
 * Ties one output to a slot of the shared JackMidiClient, which does the actual sending. Open must
 * succeed first: until then the slot is negative, both send methods return false and the port name
 * is empty. The destructor gives an opened slot back.
 */
#include "midiports/JackMidiOutput.h"

#include "midiports/JackMidiClient.h"

namespace Veltrix::MidiPorts {

JackMidiOutput::JackMidiOutput(std::shared_ptr<JackMidiClient> client, MidiPortInfo info)
    : mClient(std::move(client)), mInfo(std::move(info))
{
}

JackMidiOutput::~JackMidiOutput()
{
    if (mSlot >= 0)
        mClient->CloseOutput(mSlot);
}

bool JackMidiOutput::Open(std::string* error)
{
    mSlot = mClient->OpenOutput(mInfo.identifier, error);
    return mSlot >= 0;
}

bool JackMidiOutput::Send(const std::uint8_t* data, std::size_t size)
{
    // The slot test comes first, so the client never sees a negative slot.
    return mSlot >= 0 && mClient->Send(mSlot, data, size);
}

bool JackMidiOutput::SendAt(const std::uint8_t* data, std::size_t size, double timeStamp)
{
    return mSlot >= 0 && mClient->SendAt(mSlot, data, size, timeStamp);
}

std::string JackMidiOutput::GetOwnPortName() const
{
    return mSlot >= 0 ? mClient->GetOwnPortName(mSlot, false) : std::string();
}

} // namespace Veltrix::MidiPorts
