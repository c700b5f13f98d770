/*
 * Receives messages from a JUCE device and passes them to the callback with a fresh time stamp.
 * Open comes first, then Start; without a device both Start and Stop return at once. The flag
 * mDelivering, checked under the mutex for each message, decides whether a message goes through.
 */
#include "midiports/JuceMidiInput.h"

namespace Veltrix::MidiPorts {

JuceMidiInput::JuceMidiInput(MidiPortInfo info, MidiPortInputCallback& callback)
    : mInfo(std::move(info)), mCallback(callback)
{
}

JuceMidiInput::~JuceMidiInput()
{
    Stop();
    mDevice.reset();
}

bool JuceMidiInput::Open(std::string* error)
{
    mDevice = juce::MidiInput::openDevice(juce::String(mInfo.identifier), this);
    if (mDevice == nullptr)
    {
        if (error != nullptr)
            *error = "cannot open the MIDI input '" + mInfo.identifier + "'";
        return false;
    }
    mInfo.name = mDevice->getName().toStdString();
    return true;
}

void JuceMidiInput::Start()
{
    if (mDevice == nullptr)
        return;
    {
        // Set before the device starts, so that its first message is not dropped.
        std::lock_guard<std::mutex> lock(mCallbackMutex);
        mDelivering = true;
    }
    mDevice->start();
    mStarted.store(true);
}

void JuceMidiInput::Stop()
{
    if (mDevice == nullptr)
        return;
    {
        // Taking the mutex waits for a callback in progress. It is released before the device is
        // stopped, so a MIDI thread waiting for it can still get through, see false and leave.
        std::lock_guard<std::mutex> lock(mCallbackMutex);
        mDelivering = false;
    }
    mDevice->stop();
    mStarted.store(false);
}

void JuceMidiInput::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();
    if (size <= 0 || message.getRawData()[0] < 0x80)
        return;
    // JUCE stamps ALSA events with its 1 ms counter, which wraps after 49.7 days; the arrival time on
    // the high-resolution clock is the same instant without either fault.
    const double timeStamp = MidiPortTimeNow();
    std::lock_guard<std::mutex> lock(mCallbackMutex);
    if (mDelivering)
        mCallback.HandleMidiPortMessage(*this, message.getRawData(), static_cast<std::size_t>(size), timeStamp);
}

} // namespace Veltrix::MidiPorts
