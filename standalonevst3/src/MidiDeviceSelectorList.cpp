#include "standalonevst3/src/MidiDeviceSelectorList.h"

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/StandaloneNames.h"

#include <charconv>
#include <cstdint>

namespace Veltrix
{
namespace Standalone
{

namespace
{

// The number that a "MidiDevice_<m>..." key starts with after its "_"; 0 for any other key, and
// for a number too long to be a row (an old or hand-made key never makes this throw).
std::uint64_t MidiDeviceKeyNumber(const juce::String& key)
{
    const juce::String stem(Names::kPrefMidiDevice);
    const int underscore = key.indexOfChar('_');
    if (underscore != stem.length() || !key.startsWith(stem))
        return 0;
    const std::string rest = key.substring(underscore + 1).toStdString();
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    (void)end;
    if (error == std::errc::result_out_of_range)
        return UINT64_MAX;
    return error == std::errc() ? number : 0;
}

} // namespace

void MidiDeviceSelectorList::refreshItems()
{
    mDevices = mIOManager != nullptr ? mIOManager->GetMidiInputs() : std::vector<MidiPorts::MidiPortInfo>{};
    SelectorList::refreshItems();
}

int MidiDeviceSelectorList::getRowCount()
{
    return static_cast<int>(mDevices.size());
}

juce::String MidiDeviceSelectorList::getRowText(int row)
{
    if (row < 0 || row >= getRowCount())
        return {};
    return juce::String(mDevices[static_cast<std::size_t>(row)].name);
}

bool MidiDeviceSelectorList::isRowSelected(int row)
{
    if (mIOManager == nullptr || row < 0 || row >= getRowCount())
        return false;
    return mIOManager->IsMidiInputEnabled(mDevices[static_cast<std::size_t>(row)].identifier);
}

void MidiDeviceSelectorList::onItemClicked(SelectorListItem& item)
{
    const int row = item.GetRowIndex();
    if (mIOManager != nullptr && row >= 0 && row < getRowCount())
    {
        const MidiPorts::MidiPortInfo device = mDevices[static_cast<std::size_t>(row)];
        mIOManager->SetMidiInputEnabled(device, !item.IsSelected(), true);
        // What is in force, not what was asked: an input that did not open stays off.
        item.SetSelected(mIOManager->IsMidiInputEnabled(device.identifier));
        item.repaint();
    }
    savePreference();
    repaint();
}

void MidiDeviceSelectorList::savePreference()
{
    if (mPreferences == nullptr)
        return;
    const juce::String stem = juce::String(Names::kPrefMidiDevice) + "_";
    std::uint64_t selected = 0;
    for (const auto& row : mRows)
        if (row->IsSelected())
            mPreferences->setValue(stem + juce::String(static_cast<juce::int64>(++selected)), row->GetCaption().getText());
    // Keys are never removed: those of earlier, longer selections are emptied.
    const juce::StringArray keys = mPreferences->getAllProperties().getAllKeys();
    for (const juce::String& key : keys)
    {
        const std::uint64_t number = MidiDeviceKeyNumber(key);
        if (number != 0 && number > selected)
            mPreferences->setValue(key, juce::String());
    }
    SavePreferencesNow();
}

} // namespace Standalone
} // namespace Veltrix
