/*
 * Declares the back end that reaches MIDI devices through JUCE. It holds no state and keeps the
 * base class's answers for the server queries: no cycle start time, and never a lost server.
 * Callers must therefore be ready for GetCycleStartTime to return false.
 */
#pragma once

#include "midiports/MidiPortBackend.h"

namespace Veltrix::MidiPorts {

// MIDI devices through JUCE's juce::MidiInput and juce::MidiOutput (on Linux the ALSA sequencer).
class JuceMidiPortBackend : public MidiPortBackend
{
public:
    MidiPortBackendKind GetKind() const override { return MidiPortBackendKind::kAlsa; }
    std::string GetName() const override { return "ALSA"; }
    std::vector<MidiPortInfo> GetInputs() const override;
    std::vector<MidiPortInfo> GetOutputs() const override;
    std::unique_ptr<MidiPortInput> OpenInput(const std::string& identifier, MidiPortInputCallback& callback,
                                             std::string* error = nullptr) override;
    std::unique_ptr<MidiPortOutput> OpenOutput(const std::string& identifier, std::string* error = nullptr) override;
};

} // namespace Veltrix::MidiPorts
