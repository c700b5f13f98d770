/*
 * Turns a choice made in the settings panel into a call on the I/O manager and judges it by the
 * value that comes back: a match gives the empty string, a mismatch a failure text. Device and
 * driver changes share one judgement, which also needs an open device. A tempo goes to the host
 * clock instead, followed by a write of the preferences. The item builders depend on their
 * arguments alone.
 */
#include "standalonevst3/src/DeviceSelectorActions.h"

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/StandaloneNames.h"
#include "standalonevst3/src/Vst3Host.h"

namespace Veltrix
{
namespace Standalone
{

const char* const DeviceSelectorActions::kSetupFailed = "Failed to change the audio setup.";
const char* const DeviceSelectorActions::kTryAnother = "Failed to change the audio setup: please try another one";
const char* const DeviceSelectorActions::kLastWorkingUsed =
    "Failed to change the audio setup: using last working device by default ";

DeviceSelectorActions::DeviceSelectorActions(Vst3Host& host, HostIOManager& io, juce::PropertiesFile* preferences)
    : mHost(host), mIO(io), mPreferences(preferences)
{
}

juce::String DeviceSelectorActions::ChangeBufferSize(const juce::String& itemText)
{
    // Only the leading digits are read, so "256 samples (5.3 ms)" asks for 256.
    const int asked = itemText.getIntValue();
    return mIO.SetNewBufferSize(asked) != asked ? juce::String(kSetupFailed) : juce::String();
}

juce::String DeviceSelectorActions::ChangeSampleRate(const juce::String& itemText)
{
    const int asked = itemText.getIntValue();
    return mIO.SetNewSampleRate(asked) != asked ? juce::String(kSetupFailed) : juce::String();
}

juce::String DeviceSelectorActions::DeviceChangeOutcome(const juce::String& asked, const juce::String& inForce)
{
    // Without an open device nothing plays, whatever name came back.
    if (inForce.isEmpty() || !mIO.HasOpenDevice())
        return kTryAnother;
    return inForce == asked ? juce::String() : juce::String(kLastWorkingUsed);
}

juce::String DeviceSelectorActions::ChangeDevice(const juce::String& deviceName)
{
    // The argument is evaluated first, so the change has already run when DeviceChangeOutcome
    // looks for an open device.
    return DeviceChangeOutcome(deviceName, mIO.SetDeviceIOs(deviceName));
}

juce::String DeviceSelectorActions::ChangeDriverType(const juce::String& typeName)
{
    return DeviceChangeOutcome(typeName, mIO.SetNewDeviceType(typeName));
}

void DeviceSelectorActions::ChangeTempo(double bpm)
{
    HostClock& clock = mHost.Clock();
    // In mode 3 synced stays false until a clock source is taken, so until then the tempo can
    // still be set by hand.
    if (clock.GetSyncMode() == 4 || !clock.IsSynced())
        clock.ChangeTempo(static_cast<float>(bpm));
    SavePreferences(bpm);
}

void DeviceSelectorActions::SavePreferences(double tempoShown)
{
    if (mPreferences == nullptr)
        return;
    // Written before the device test, so the driver type is kept even when no device is open.
    mPreferences->setValue(Names::kPrefOutputType, mIO.mAudioDeviceManager.getCurrentAudioDeviceType());
    juce::AudioIODevice* device = mIO.mAudioDeviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    mPreferences->setValue(Names::kPrefOutputName, device->getName());
    mPreferences->setValue(Names::kPrefOutputSampleRate, juce::String(device->getCurrentSampleRate()));
    mPreferences->setValue(Names::kPrefTempo, juce::String(tempoShown));
    mPreferences->setValue(Names::kPrefOutputBufferSize, juce::String(device->getCurrentBufferSizeSamples()));
    // Held across the test and the save, so that no other thread changes the properties in
    // between. The lock is reentrant, so save can take it again.
    const juce::ScopedLock lock(mPreferences->getLock());
    if (mPreferences->needsToBeSaved())
        mPreferences->save();
}

std::vector<DeviceSelectorActions::Item> DeviceSelectorActions::BufferSizeItems(const juce::Array<int>& sizes,
                                                                                int current, double sampleRate)
{
    std::vector<Item> items;
    for (const int size : sizes)
    {
        // With 64, 128, 192, 256 and 512 on offer, 192 is left out unless it is the size in force.
        if (!juce::isPowerOfTwo(size) && sizes.size() >= 5 && size != current)
            continue;
        const float milliseconds = static_cast<float>(size) * 1000.f / static_cast<float>(sampleRate);
        const juce::String duration = milliseconds < 100.f ? juce::String(milliseconds, 1)
                                                           : juce::String(static_cast<double>(milliseconds));
        // JUCE combo boxes reserve id 0 for "nothing selected", so ids start at 1.
        items.push_back({static_cast<int>(items.size()) + 1,
                         juce::String(size) + " samples (" + duration + " ms)", size == current});
    }
    return items;
}

std::vector<DeviceSelectorActions::Item> DeviceSelectorActions::SampleRateItems(const juce::Array<double>& rates,
                                                                                double current)
{
    std::vector<Item> items;
    for (int position = 0; position < rates.size(); ++position)
    {
        const int rate = static_cast<int>(rates[position]);
        if (rate > 96000)
            continue;
        // For 44100, 192000 and 48000 the ids are 1 and 3. A rate in force above 96000 has no
        // item, so none is selected.
        items.push_back({position + 1, juce::String(rate) + " Hz",
                         static_cast<float>(rate) == static_cast<float>(current)});
    }
    return items;
}

} // namespace Standalone
} // namespace Veltrix
