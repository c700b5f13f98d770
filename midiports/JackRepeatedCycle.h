#pragma once

#include <jack/jack.h>

namespace Veltrix::MidiPorts {

// JACK calls a client's process callback a second time for one cycle after a call that came late
// (its thread, held up beyond the period, finishes with the times of the cycle in progress). This
// tells such a repeated call from a new cycle by the cycle's first frame. Process thread only.
class JackRepeatedCycle
{
public:
    // True when this call is for the cycle the last call was for.
    bool IsRepeated(jack_nframes_t cycleStart) noexcept
    {
        const bool repeated = mSeen && cycleStart == mLastCycleStart;
        mSeen = true;
        mLastCycleStart = cycleStart;
        return repeated;
    }

private:
    jack_nframes_t mLastCycleStart = 0;
    bool mSeen = false;
};

} // namespace Veltrix::MidiPorts
