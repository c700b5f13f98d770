#pragma once

#include "standalonevst3/src/SelectorList.h"

namespace Veltrix
{
namespace Standalone
{

// The output channels of the open audio device in pairs (an odd last channel on its own row).
// At least one pair stays on. A click applies the new channel set to the device at once and
// writes "OutputChannels".
class OutputChanSelectorList : public SelectorList
{
public:
    using SelectorList::SelectorList;

    void onItemClicked(SelectorListItem& item) override;
    int getRowCount() override;
    void savePreference() override;
    juce::String getRowText(int row) override;
    bool isRowSelected(int row) override;

    // Before a driver type or device change: back to the device's default channels, and the
    // preference forgotten.
    void resetToDefaultChannels();
};

// The input channels of the open audio device: one row per channel, then, for an even count, one
// row per aligned pair (channels 1 and 2, 3 and 4...). A pair row is on only when exactly its two
// channels are on; any other set shows on the single rows. A click applies at once and writes
// "InputChannels".
class InputChanSelectorList : public SelectorList
{
public:
    using SelectorList::SelectorList;

    void onItemClicked(SelectorListItem& item) override;
    int getRowCount() override;
    void savePreference() override;
    juce::String getRowText(int row) override;
    bool isRowSelected(int row) override;

    // The first channel of a row: the row itself for a single row, its pair's first otherwise.
    int rowToFirstChannel(int row);
};

} // namespace Standalone
} // namespace Veltrix
