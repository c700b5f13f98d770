/*
 * Gives each message an integer key and tells which key may follow which, so that SendMidiPass can
 * run past its count until a controller group ends.
 */
#include "standalonevst3/src/MidiOutputPass.h"

namespace Veltrix
{
namespace Standalone
{

int MidiGroupKey(const juce::MidiMessage& message)
{
    if (message.getRawDataSize() <= 0)
        return -1;
    const juce::uint8* data = message.getRawData();
    if ((data[0] & 0xF0) == 0xB0)
        return message.getRawDataSize() > 1 ? data[1] : -1;
    return data[0] & 0xF0;
}

bool ContinuesMidiGroup(int previous, int next)
{
    // A repeated key starts a new group: 99, 98, 6, 38 stays together, but a second 38 ends it.
    if (previous == next)
        return false;
    switch (previous)
    {
    case 98:
    case 99: // NRPN number
        return next == 98 || next == 99 || next == 6 || next == 38;
    case 100:
    case 101: // RPN number
        return next == 100 || next == 101 || next == 6 || next == 38;
    case 6:
    case 38: // data entry
        return next == 6 || next == 38;
    case 0:
    case 32: // bank select
        // 192 is 0xC0, the key of a program change; controller numbers stop at 127, so the two
        // kinds of key cannot collide.
        return next == 0 || next == 32 || next == 192;
    default:
        return false;
    }
}

} // namespace Standalone
} // namespace Veltrix
