/*
 * Lists JUCE's MIDI devices and opens them by identifier. Both lists are asked of JUCE anew on
 * each call, and an opened port belongs to the caller alone, with no link back to this object.
 */
#include "midiports/JuceMidiPortBackend.h"

#include "midiports/JuceMidiInput.h"
#include "midiports/JuceMidiOutput.h"

namespace Veltrix::MidiPorts {

namespace {

// Keeps JUCE's order, and keeps devices of the same name apart by their identifiers.
std::vector<MidiPortInfo> ToInfos(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<MidiPortInfo> result;
    for (const auto& device : devices)
        result.push_back(MidiPortInfo{device.name.toStdString(), device.identifier.toStdString()});
    return result;
}

} // namespace

std::vector<MidiPortInfo> JuceMidiPortBackend::GetInputs() const
{
    return ToInfos(juce::MidiInput::getAvailableDevices());
}

std::vector<MidiPortInfo> JuceMidiPortBackend::GetOutputs() const
{
    return ToInfos(juce::MidiOutput::getAvailableDevices());
}

std::unique_ptr<MidiPortInput> JuceMidiPortBackend::OpenInput(const std::string& identifier,
                                                              MidiPortInputCallback& callback, std::string* error)
{
    // Only the identifier is known here, so it stands in as the name until a successful Open
    // replaces it with the device's own.
    auto input = std::make_unique<JuceMidiInput>(MidiPortInfo{identifier, identifier}, callback);
    if (!input->Open(error))
        return nullptr;
    return input;
}

std::unique_ptr<MidiPortOutput> JuceMidiPortBackend::OpenOutput(const std::string& identifier, std::string* error)
{
    auto output = std::make_unique<JuceMidiOutput>(MidiPortInfo{identifier, identifier});
    // A failed Open has already written the reason if error is not null; the output is destroyed
    // on return.
    if (!output->Open(error))
        return nullptr;
    return output;
}

} // namespace Veltrix::MidiPorts
