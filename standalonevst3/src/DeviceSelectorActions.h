#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace Veltrix
{
namespace Standalone
{

class HostIOManager;
class Vst3Host;

// What the settings panel does with its controls, apart from drawing them: each change is applied
// at once through the I/O manager, the value then in force is compared with the value asked for,
// and the answer is the failure text the panel shows (the empty text when the change took). The
// panel's preference keys are written here, and the items of its buffer-size and sample-rate boxes
// are made here.
//
// Threads: message thread only (the host's tempo and catch-up flag it writes are atomics).
class DeviceSelectorActions
{
public:
    // The failure texts.
    static const char* const kSetupFailed;     // a buffer size or rate that did not take
    static const char* const kTryAnother;      // no device is left open
    static const char* const kLastWorkingUsed; // another device than the one asked for is open

    // One item of a combo box.
    struct Item
    {
        int id = 0;
        juce::String text;
        bool selected = false;
        bool operator==(const Item& other) const
        {
            return id == other.id && text == other.text && selected == other.selected;
        }
    };

    // The host, the I/O manager and the preferences file are not owned and outlive this.
    DeviceSelectorActions(Vst3Host& host, HostIOManager& io, juce::PropertiesFile* preferences);

    // The item texts of the boxes: the leading integer is the size or the rate asked for.
    juce::String ChangeBufferSize(const juce::String& itemText);
    juce::String ChangeSampleRate(const juce::String& itemText);
    // The panel first sets the output channels back to the device's defaults (the output list's
    // resetToDefaultChannels). A change that leaves no device open is a failure, whatever the
    // name the I/O manager answers.
    juce::String ChangeDevice(const juce::String& deviceName);
    juce::String ChangeDriverType(const juce::String& typeName);

    // A change the user made on the tempo control (never the panel's own showing of the host's
    // tempo): the host takes it unless it follows an external clock (synced, in a mode other than
    // 4), and a running catch-up ends. The preferences are written in every case.
    void ChangeTempo(double bpm);

    // "AudioDeviceOutputType" always; with an open device also its name, rate, the tempo shown and
    // its buffer size, then the file is saved at once. Without a device the file's own save delay
    // writes it.
    void SavePreferences(double tempoShown);

    // The buffer sizes offered: powers of two, all of a short list (under five), and the size in
    // force, which is selected; ids count the items from 1. "256 samples (5.3 ms)".
    static std::vector<Item> BufferSizeItems(const juce::Array<int>& sizes, int current, double sampleRate);
    // The rates up to 96000 Hz, with their position in the list + 1 as id (skipped rates leave
    // gaps); the rate in force is selected. "48000 Hz".
    static std::vector<Item> SampleRateItems(const juce::Array<double>& rates, double current);

private:
    juce::String DeviceChangeOutcome(const juce::String& asked, const juce::String& inForce);

    Vst3Host& mHost;
    HostIOManager& mIO;
    juce::PropertiesFile* mPreferences;
};

} // namespace Standalone
} // namespace Veltrix
