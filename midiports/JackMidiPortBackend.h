#pragma once

#include "midiports/MidiPortBackend.h"

#include <memory>

namespace Veltrix::MidiPorts {

class JackMidiClient;

// MIDI devices on JACK: the MIDI ports of the other JACK clients. Opening one registers a port of
// the program's own client and connects it to that port.
class JackMidiPortBackend : public MidiPortBackend
{
public:
    explicit JackMidiPortBackend(std::shared_ptr<JackMidiClient> client);

    MidiPortBackendKind GetKind() const override { return MidiPortBackendKind::kJack; }
    std::string GetName() const override { return "JACK"; }
    std::vector<MidiPortInfo> GetInputs() const override;
    std::vector<MidiPortInfo> GetOutputs() const override;
    std::unique_ptr<MidiPortInput> OpenInput(const std::string& identifier, MidiPortInputCallback& callback,
                                             std::string* error = nullptr) override;
    std::unique_ptr<MidiPortOutput> OpenOutput(const std::string& identifier, std::string* error = nullptr) override;
    bool GetCycleStartTime(double* seconds) const noexcept override;
    bool HasLostItsServer() const override;

    JackMidiClient& GetClient() const { return *mClient; }

private:
    std::shared_ptr<JackMidiClient> mClient;
};

} // namespace Veltrix::MidiPorts
