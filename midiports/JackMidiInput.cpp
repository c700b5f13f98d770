/*
 * Ties one input to a slot of the shared JackMidiClient. Open obtains the slot, Start and Stop
 * switch that slot's delivery in the client, and the destructor gives it back. Until Open succeeds
 * the slot is negative, and Start, Stop and the destructor then do nothing.
 */
#include "midiports/JackMidiInput.h"

#include "midiports/JackMidiClient.h"

namespace Veltrix::MidiPorts {

JackMidiInput::JackMidiInput(std::shared_ptr<JackMidiClient> client, MidiPortInfo info, MidiPortInputCallback& callback)
    : mClient(std::move(client)), mInfo(std::move(info)), mCallback(callback)
{
}

JackMidiInput::~JackMidiInput()
{
    // A failed Open leaves the slot negative, so there is nothing to close.
    if (mSlot >= 0)
        mClient->CloseInput(mSlot);
}

bool JackMidiInput::Open(std::string* error)
{
    mSlot = mClient->OpenInput(mInfo.identifier, *this, error);
    return mSlot >= 0;
}

void JackMidiInput::Start()
{
    if (mSlot < 0)
        return;
    mClient->SetInputStarted(mSlot, true);
    mStarted.store(true);
}

void JackMidiInput::Stop()
{
    if (mSlot < 0)
        return;
    mClient->SetInputStarted(mSlot, false);
    mStarted.store(false);
}

std::string JackMidiInput::GetOwnPortName() const
{
    return mSlot >= 0 ? mClient->GetOwnPortName(mSlot, true) : std::string();
}

} // namespace Veltrix::MidiPorts
