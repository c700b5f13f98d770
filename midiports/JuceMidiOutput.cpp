/*
 * Sends MIDI messages at once through a JUCE output device. Open must succeed before Send can;
 * until then Send returns false.
 */
#include "midiports/JuceMidiOutput.h"

#include <limits>

namespace Veltrix::MidiPorts {

JuceMidiOutput::JuceMidiOutput(MidiPortInfo info) : mInfo(std::move(info)) {}

bool JuceMidiOutput::Open(std::string* error)
{
    mDevice = juce::MidiOutput::openDevice(juce::String(mInfo.identifier));
    if (mDevice == nullptr)
    {
        if (error != nullptr)
            *error = "cannot open the MIDI output '" + mInfo.identifier + "'";
        return false;
    }
    mInfo.name = mDevice->getName().toStdString();
    return true;
}

bool JuceMidiOutput::Send(const std::uint8_t* data, std::size_t size)
{
    // The upper limit keeps the cast to int below from overflowing. For example, 0x90 0x3C 0x64
    // passes, while 0x3C 0x64 is refused for lacking a status byte.
    if (mDevice == nullptr || data == nullptr || size == 0 || data[0] < 0x80
        || size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    mDevice->sendMessageNow(juce::MidiMessage(data, static_cast<int>(size)));
    return true;
}

} // namespace Veltrix::MidiPorts
