#pragma once

#include <jack/jack.h>

namespace Veltrix::MidiPorts {

// JACK's calls of a client's process callback do not always go one cycle after the other. After a
// call that came late (its thread held up beyond the period while the server ran cycles without
// it, so that its cycle does not follow the one before) JACK may call twice for one cycle: for the
// late call's own cycle again (the same first frame), or for the next cycle once before the
// clients that feed this one have run for it (its input buffers still hold what the late call
// read) and once after. This tells those calls apart. Process thread only.
class JackCycleTracker
{
public:
    // Once at the start of every call, with the cycle's first frame and its length.
    void Begin(jack_nframes_t cycleStart, jack_nframes_t frames) noexcept
    {
        mRepeated = mSeen && cycleStart == mLastCycleStart;
        const bool followed = !mSeen || mRepeated || cycleStart == mLastCycleStart + mLastFrames;
        mInputsMayRepeat = mRepeated || mCameLate; // the call before's
        mCameLate = !followed;
        mSeen = true;
        mLastCycleStart = cycleStart;
        mLastFrames = frames;
    }

    // A second call for the cycle of the call before: what that call wrote to the outputs stands.
    bool IsRepeated() const noexcept { return mRepeated; }

    // A call whose cycle does not follow the one before: the server ran the cycles between without
    // this client, and may have run the clients after it in the graph for this one already.
    bool CameLate() const noexcept { return mCameLate; }

    // The input buffers may still hold what the call before read (see JackMidiReadMark).
    bool InputsMayRepeat() const noexcept { return mInputsMayRepeat; }

private:
    jack_nframes_t mLastCycleStart = 0;
    jack_nframes_t mLastFrames = 0;
    bool mSeen = false;
    bool mRepeated = false;
    bool mCameLate = false;
    bool mInputsMayRepeat = false;
};

} // namespace Veltrix::MidiPorts
