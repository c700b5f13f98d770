/*
 * Presents the open audio device's channels as selectable rows and turns a click into a new
 * channel mask for that device. Row counts, texts and on/off states are worked out from the device
 * manager on each query, so they follow the channels in force rather than a copy. A click builds
 * the new mask from the present rows, applies it, refreshes the rows and then stores the mask the
 * manager reports back. The order matters: state must be read before the set-up is applied, and
 * saving comes last so that a refused change is not what gets stored.
 */
#include "standalonevst3/src/ChannelSelectorLists.h"

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/StandaloneNames.h"

namespace Veltrix
{
namespace Standalone
{

namespace
{

// Upper bound of the channel numbers an output click rewrites; bits past the last row are cleared
// up to here, so no old bit stays behind.
constexpr int kMaxChannels = 256;

// No manager or no open device gives an empty array, so callers see zero channels and need no null
// check for the names.
juce::StringArray ChannelNames(HostIOManager* io, bool inputs)
{
    juce::AudioIODevice* device = io != nullptr ? io->mAudioDeviceManager.getCurrentAudioDevice() : nullptr;
    if (device == nullptr)
        return {};
    return inputs ? device->getInputChannelNames() : device->getOutputChannelNames();
}

// Guards the row state methods, which go on to dereference the manager for its set-up.
bool HasDevice(HostIOManager* io)
{
    return io != nullptr && io->mAudioDeviceManager.getCurrentAudioDevice() != nullptr;
}

// True when the row is on and no other row is: the last row on stays on.
bool IsOnlySelectedRow(SelectorList& list, int row, int rowCount)
{
    if (!list.isRowSelected(row))
        return false;
    // For inputs, a pair row that is on makes its two single rows report off, so the pair counts
    // as the only row on and a click on it changes nothing.
    for (int other = 0; other < rowCount; ++other)
        if (other != row && list.isRowSelected(other))
            return false;
    return true;
}

} // namespace

// --- OutputChanSelectorList ---------------------------------------------------------------------

int OutputChanSelectorList::getRowCount()
{
    // Rounds up so that an odd last channel gets its own row: 5 channels give 3 rows, 0 give none.
    return (ChannelNames(mIOManager, false).size() + 1) / 2;
}

juce::String OutputChanSelectorList::getRowText(int row)
{
    const juce::StringArray names = ChannelNames(mIOManager, false);
    const int channel = 2 * row;
    const int count = names.size();
    // With 5 channels, row 2 starts at channel 4, the last one, and shows that single name.
    if (count == channel + 1)
        return names[channel].trim();
    // Past the end: with 4 channels, row 2 would start at channel 4 and there is no pair to name.
    if (channel >= count - 1)
        return {};
    return makeChannelPairName(names[channel], names[channel + 1]);
}

bool OutputChanSelectorList::isRowSelected(int row)
{
    if (!HasDevice(mIOManager))
        return false;
    const int count = ChannelNames(mIOManager, false).size();
    const juce::BigInteger mask = mIOManager->mAudioDeviceManager.getAudioDeviceSetup().outputChannels;
    const int channel = 2 * row;
    if (count == channel + 1)
        return mask[channel];
    // One channel of the pair is enough to show the row as on, so a mask with a lone channel stays
    // visible.
    if (channel < count - 1)
        return mask[channel] || mask[channel + 1];
    return false;
}

void OutputChanSelectorList::onItemClicked(SelectorListItem& item)
{
    const int clicked = item.GetRowIndex(); // the item may be gone after the refresh below
    const int rowCount = getRowCount();
    if (IsOnlySelectedRow(*this, clicked, rowCount))
        return;
    if (clicked < rowCount)
    {
        // The new row states are collected before the set-up is applied, because isRowSelected
        // reads the live mask.
        std::vector<bool> selectedRows(static_cast<std::size_t>(rowCount));
        const bool wasSelected = isRowSelected(clicked);
        // Clicking a row that is off selects it alone; clicking one that is on drops it and keeps
        // the rest. With rows 0 and 2 on, a click on 2 leaves 0, a click on 1 leaves just 1.
        for (int row = 0; row < rowCount; ++row)
            selectedRows[static_cast<std::size_t>(row)] = wasSelected ? (row != clicked && isRowSelected(row)) : row == clicked;
        auto setup = mIOManager->mAudioDeviceManager.getAudioDeviceSetup();
        for (int channel = 0; channel < kMaxChannels; ++channel)
        {
            const int row = channel / 2;
            // Both channels of a row get the same bit. The range test comes first, since channels
            // up to 255 map to rows beyond the vector.
            setup.outputChannels.setBit(channel, row < rowCount && selectedRows[static_cast<std::size_t>(row)]);
        }
        // While this flag is set, JUCE picks the channels itself and ignores the mask.
        setup.useDefaultOutputChannels = false;
        // A refused set-up is not reported: the refreshed rows show the channels in force.
        mIOManager->mAudioDeviceManager.setAudioDeviceSetup(setup, true);
    }
    refreshItems();
    savePreference();
}

void OutputChanSelectorList::savePreference()
{
    if (mPreferences == nullptr || mIOManager == nullptr)
        return;
    // Stored as a decimal number: channels 0 and 1 on give "3". The set-up is read back from the
    // manager, not taken from the click.
    mPreferences->setValue(Names::kPrefOutputChannels,
                           mIOManager->mAudioDeviceManager.getAudioDeviceSetup().outputChannels.toString(10));
    SavePreferencesNow();
}

void OutputChanSelectorList::resetToDefaultChannels()
{
    if (mIOManager == nullptr)
        return;
    auto setup = mIOManager->mAudioDeviceManager.getAudioDeviceSetup();
    // The flag makes JUCE replace the mask with the device's default channels when the set-up is
    // applied.
    setup.useDefaultOutputChannels = true;
    mIOManager->mAudioDeviceManager.setAudioDeviceSetup(setup, true);
    // The device is reset even without a preferences store; only forgetting the key depends on it.
    if (mPreferences == nullptr)
        return;
    mPreferences->removeValue(Names::kPrefOutputChannels);
    SavePreferencesNow();
}

// --- InputChanSelectorList ----------------------------------------------------------------------

int InputChanSelectorList::getRowCount()
{
    const int count = ChannelNames(mIOManager, true).size();
    // 4 channels give 4 single rows and 2 pair rows, 6 in all; 3 channels give 3 single rows and
    // no pairs.
    return count % 2 == 0 ? count + count / 2 : count;
}

int InputChanSelectorList::rowToFirstChannel(int row)
{
    const int count = ChannelNames(mIOManager, true).size();
    if (!HasDevice(mIOManager) || row < count)
        return row;
    // With 4 channels, row 5 is the second pair row: (5 - 4) * 2 = 2, so it covers channels 2 and
    // 3.
    return (row - count) * 2;
}

juce::String InputChanSelectorList::getRowText(int row)
{
    const juce::StringArray names = ChannelNames(mIOManager, true);
    if (names.isEmpty())
        return {};
    if (row < names.size())
        return names[row].trim();
    const int first = rowToFirstChannel(row);
    return makeChannelPairName(names[first], names[first + 1]);
}

bool InputChanSelectorList::isRowSelected(int row)
{
    if (!HasDevice(mIOManager))
        return false;
    const int count = ChannelNames(mIOManager, true).size();
    const juce::BigInteger mask = mIOManager->mAudioDeviceManager.getAudioDeviceSetup().inputChannels;
    if (mask.isZero() || row < 0 || row >= getRowCount())
        return false;
    // Exactly an aligned pair that has its own row: that row is on, the single rows off.
    const int lowest = mask.findNextSetBit(0);
    // With 4 channels, bits 2 and 3 form an aligned pair and light row 5 alone. Bits 1 and 2 start
    // on an odd channel, so single rows 1 and 2 light instead.
    const bool alignedPair = mask.countNumberOfSetBits() == 2 && lowest % 2 == 0 && mask[lowest + 1]
                             && lowest + 1 < count && count % 2 == 0;
    if (row >= count)
        return alignedPair && rowToFirstChannel(row) == lowest;
    return !alignedPair && mask[row];
}

void InputChanSelectorList::onItemClicked(SelectorListItem& item)
{
    const int clicked = item.GetRowIndex(); // the item may be gone after the refresh below
    const int rowCount = getRowCount();
    if (IsOnlySelectedRow(*this, clicked, rowCount))
        return;
    if (clicked < rowCount)
    {
        const int count = ChannelNames(mIOManager, true).size();
        const int first = rowToFirstChannel(clicked);
        // A pair row spans two channels, a single row one.
        const int last = clicked >= count ? first + 1 : first;
        const bool wasSelected = isRowSelected(clicked);
        auto setup = mIOManager->mAudioDeviceManager.getAudioDeviceSetup();
        // This also lets a pair be split: with channels 0 and 1 on as a pair, single row 0 reads
        // as off, so clicking it leaves channel 0 alone.
        if (!wasSelected)
            setup.inputChannels.clear(); // the row's channels alone
        // Sets the row's channels if it was off, clears just those if it was on; the other
        // channels then keep their bits.
        setup.inputChannels.setRange(first, last - first + 1, !wasSelected);
        setup.useDefaultInputChannels = false;
        // A refused set-up is not reported: the refreshed rows show the channels in force.
        mIOManager->mAudioDeviceManager.setAudioDeviceSetup(setup, true);
    }
    refreshItems();
    savePreference();
}

void InputChanSelectorList::savePreference()
{
    if (mPreferences == nullptr || mIOManager == nullptr)
        return;
    mPreferences->setValue(Names::kPrefInputChannels,
                           mIOManager->mAudioDeviceManager.getAudioDeviceSetup().inputChannels.toString(10));
    SavePreferencesNow();
}

} // namespace Standalone
} // namespace Veltrix
