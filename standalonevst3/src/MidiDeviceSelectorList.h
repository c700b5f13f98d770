#pragma once

#include "standalonevst3/src/SelectorList.h"

#include "midiports/MidiPortBackend.h"

#include <vector>

namespace Veltrix
{
namespace Standalone
{

// The MIDI inputs of the program's MIDI port layer (JACK MIDI sources when a JACK server runs,
// ALSA ports otherwise), one row each, on when the I/O manager has that input open. A click
// enables or disables the input; the row then shows what the I/O manager reports (an input that
// could not be opened stays off), and the enabled inputs are written as "MidiDevice_1",
// "MidiDevice_2"... in row order.
class MidiDeviceSelectorList : public SelectorList
{
public:
    using SelectorList::SelectorList;

    // Lists the inputs again first.
    void refreshItems() override;

    void onItemClicked(SelectorListItem& item) override;
    int getRowCount() override;
    void savePreference() override;
    juce::String getRowText(int row) override;
    bool isRowSelected(int row) override;

private:
    std::vector<MidiPorts::MidiPortInfo> mDevices; // as last listed
};

} // namespace Standalone
} // namespace Veltrix
