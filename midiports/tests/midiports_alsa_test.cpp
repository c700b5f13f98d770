// The ALSA side (JUCE's MIDI devices) and the time base shared by both back ends.

#include "midiports/MidiPortBackend.h"
#include "midiports/tests/MidiRecorder.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

using namespace Veltrix::MidiPorts;

// Brackets each reading between two of JUCE's counter, converted from milliseconds to seconds; a
// different epoch or unit would fall outside. The microsecond of slack absorbs floating-point
// rounding.
TEST(MidiPortTime, IsTheClockOfJucesHighResolutionCounterInSeconds)
{
    for (int i = 0; i < 5; ++i)
    {
        const double before = juce::Time::getMillisecondCounterHiRes() * 0.001;
        const double now = MidiPortTimeNow();
        const double after = juce::Time::getMillisecondCounterHiRes() * 0.001;
        EXPECT_GE(now, before - 1.0e-6);
        EXPECT_LE(now, after + 1.0e-6);
    }
}

TEST(AlsaMidiPorts, ListsJucesDevicesAndReportsOpenFailures)
{
    MidiPortBackendOptions options;
    // Needed for a fixed result: without it, a running JACK server would make the factory choose
    // JACK.
    options.forceAlsa = true;
    auto backend = CreateMidiPortBackend(options);
    ASSERT_EQ(backend->GetKind(), MidiPortBackendKind::kAlsa);
    EXPECT_EQ(backend->GetName(), "ALSA");

    const auto juceInputs = juce::MidiInput::getAvailableDevices();
    const auto inputs = backend->GetInputs();
    // Asserted rather than expected, because the loop indexes both lists with the same i. Two
    // empty lists pass, so a machine without MIDI devices is fine.
    ASSERT_EQ(inputs.size(), static_cast<std::size_t>(juceInputs.size()));
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        EXPECT_EQ(inputs[i].name, juceInputs[static_cast<int>(i)].name.toStdString());
        EXPECT_EQ(inputs[i].identifier, juceInputs[static_cast<int>(i)].identifier.toStdString());
    }
    EXPECT_EQ(backend->GetOutputs().size(), static_cast<std::size_t>(juce::MidiOutput::getAvailableDevices().size()));

    Veltrix::MidiPorts::Testing::MidiRecorder recorder;
    std::string error;
    EXPECT_EQ(backend->OpenInput("no such device", recorder, &error), nullptr);
    EXPECT_NE(error.find("no such device"), std::string::npos);
    // Emptied so that the text left by the failed input cannot satisfy the check on the output's
    // error.
    error.clear();
    EXPECT_EQ(backend->OpenOutput("no such device", &error), nullptr);
    EXPECT_NE(error.find("no such device"), std::string::npos);
}
