/*
 * Lists and opens JACK MIDI ports by passing each request to one shared JackMidiClient. Each port
 * it opens gets its own shared_ptr to that client, so the client lives on while a port does, even
 * after the back end is destroyed. The server state and cycle time come straight from the client.
 */
#include "midiports/JackMidiPortBackend.h"

#include "midiports/JackMidiClient.h"
#include "midiports/JackMidiInput.h"
#include "midiports/JackMidiOutput.h"

namespace Veltrix::MidiPorts {

JackMidiPortBackend::JackMidiPortBackend(std::shared_ptr<JackMidiClient> client) : mClient(std::move(client)) {}

std::vector<MidiPortInfo> JackMidiPortBackend::GetInputs() const
{
    return mClient->ListPorts(true);
}

std::vector<MidiPortInfo> JackMidiPortBackend::GetOutputs() const
{
    return mClient->ListPorts(false);
}

std::unique_ptr<MidiPortInput> JackMidiPortBackend::OpenInput(const std::string& identifier,
                                                              MidiPortInputCallback& callback, std::string* error)
{
    auto input = std::make_unique<JackMidiInput>(mClient, MidiPortInfo{identifier, identifier}, callback);
    // On failure the new input is destroyed here; its slot is still negative, so its destructor
    // closes nothing, and the reason is left to the client to write.
    if (!input->Open(error))
        return nullptr;
    return input;
}

std::unique_ptr<MidiPortOutput> JackMidiPortBackend::OpenOutput(const std::string& identifier, std::string* error)
{
    auto output = std::make_unique<JackMidiOutput>(mClient, MidiPortInfo{identifier, identifier});
    if (!output->Open(error))
        return nullptr;
    return output;
}

bool JackMidiPortBackend::HasLostItsServer() const
{
    return mClient->IsServerGone();
}

bool JackMidiPortBackend::GetCycleStartTime(double* seconds) const noexcept
{
    return mClient->GetCycleStartTime(seconds);
}

} // namespace Veltrix::MidiPorts
