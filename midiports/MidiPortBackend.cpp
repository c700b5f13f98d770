/*
 * Chooses the MIDI back end and supplies the clock for time stamps. JACK is tried first unless
 * ALSA is forced, and any failure there falls through to ALSA, so the caller gets a back end
 * either way.
 */
#include "midiports/MidiPortBackend.h"

#include "midiports/JackMidiClient.h"
#include "midiports/JackMidiPortBackend.h"
#include "midiports/JuceMidiPortBackend.h"

#include "basictools/Log.h"

#include <ctime>

namespace Veltrix::MidiPorts {

double MidiPortTimeNow() noexcept
{
    // The clock of juce::Time::getMillisecondCounterHiRes() on Linux, without depending on JUCE here.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Joins whole seconds and nanoseconds: 12 s and 500000000 ns give 12.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1.0e-9;
}

std::unique_ptr<MidiPortBackend> OpenJackMidiPortBackend(const std::string& clientName, std::string* error)
{
    // Opening the client is the test that a server runs (it never starts one).
    auto client = JackMidiClient::Open(clientName, error);
    if (!client)
        return nullptr;
    VLOG("midi", kLogInfo, "MIDI ports on JACK, client '" << client->GetClientName() << "'");
    // The move empties client, so the log line above has to read its name first.
    return std::make_unique<JackMidiPortBackend>(std::move(client));
}

std::unique_ptr<MidiPortBackend> CreateMidiPortBackend(const MidiPortBackendOptions& options)
{
    if (!options.forceAlsa)
    {
        std::string error;
        if (auto backend = OpenJackMidiPortBackend(options.jackClientName, &error))
            return backend;
        // Without JACK audio a missing JACK client is an ordinary case and its reason is dropped;
        // with it, the user would expect JACK MIDI, hence the warning.
        if (options.audioDeviceType == "JACK")
            VLOG("midi", kLogWarning, "JACK audio but no JACK MIDI client (" << error << "): MIDI ports on ALSA");
    }
    VLOG("midi", kLogInfo, "MIDI ports on ALSA");
    return std::make_unique<JuceMidiPortBackend>();
}

} // namespace Veltrix::MidiPorts
