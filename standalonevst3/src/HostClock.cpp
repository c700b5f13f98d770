/*
 * Derives a tempo and a musical position in quarter notes from MIDI clock and transport messages.
 * A tick from an accepted source is counted and timed; once a measurement is ready it enters a
 * short history, whose average becomes the tempo, and the song position is corrected. While
 * playing, the correction is spread over time as a catch-up, which AdvancePosition then carries
 * out block by block. The sync mode decides which source is accepted, and a stop, a timeout or a
 * mode change can release it.
 */
#include "standalonevst3/src/HostClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Veltrix
{
namespace Standalone
{

HostClock::HostClock()
{
    // The array has no initialiser in the class, and before C++20 a default-constructed atomic
    // holds no defined value.
    for (auto& slot : mHistory)
        slot.store(0.f);
}

bool HostClock::SetTempo(float bpm)
{
    // The finite test is needed for NaN, which would pass both comparisons.
    if (!std::isfinite(bpm) || bpm <= 0.f || bpm > kMaxTempo)
        return false;
    mTempo.store(bpm);
    return true;
}

bool HostClock::ChangeTempo(float bpm)
{
    if (!SetTempo(bpm))
        return false;
    mCatchUpActive.store(false);
    return true;
}

float HostClock::AverageTempo() const
{
    // The filled slots are always the first ones, so a partly filled ring averages correctly. With
    // no measurement the current tempo stands in.
    const std::size_t count = std::min<std::size_t>(mHistoryCount.load(), kHistorySize);
    if (count == 0)
        return mTempo.load();
    float sum = 0.f;
    for (std::size_t i = 0; i < count; ++i)
        sum += mHistory[i].load();
    return sum / static_cast<float>(count);
}

void HostClock::ClearHistory()
{
    // The old values stay in their slots; a count of 0 hides them, and index 0 makes the next
    // measurement land where a count of 1 will read it.
    mHistoryCount.store(0);
    mHistoryIndex.store(0);
}

void HostClock::ClockReset()
{
    // From -1 the next tick counts as 0, which OnMidiClock treats as the start of a window. The
    // tempo itself is left as it was.
    mTickCounter.store(-1);
    ClearHistory();
    mMusicalPosition.store(0.0);
    mTicksSinceBase.store(0);
    mSongPositionBase.store(0.0);
}

void HostClock::DropClockSource(bool synced)
{
    const std::uint64_t previous = mClockSource.exchange(0);
    mSourceIsClockInput.store(false);
    mSynced.store(synced);
    if (previous != 0)
        ClockReset();
    mPlaying.store(false);
}

void HostClock::TakeSource(std::uint64_t source)
{
    const std::uint64_t previous = mClockSource.exchange(source);
    // Taking the source already held must not throw away the position and the measurements.
    if (source != previous)
        ClockReset();
    if (source == 0)
        mPlaying.store(false);
}

bool HostClock::AcceptClockSource(std::uint64_t source)
{
    const std::uint64_t clockInput = ClockInput();
    const std::uint64_t current = mClockSource.load();
    switch (mSyncMode.load())
    {
    case 1:
        if (current != 0)
            return false;
        if (source != 0 && source == clockInput)
            return false;
        mSynced.store(true);
        mSourceIsClockInput.store(false);
        TakeSource(source);
        return true;
    case 2:
        if (mSourceIsClockInput.load())
            return false;
        if (source == 0 || source != clockInput)
            return false;
        mSynced.store(true);
        mSourceIsClockInput.store(true);
        TakeSource(source);
        return true;
    case 3:
        // A source other than the clock input keeps its place, while the clock input can be
        // displaced. With clock input 7 held, a tick from 9 takes over and resets the clock; after
        // that 7 is refused.
        if (current != 0 && !mSourceIsClockInput.load())
            return false;
        if (current == 0 && source != 0 && source == clockInput)
        {
            mSynced.store(true);
            mSourceIsClockInput.store(true);
            TakeSource(source);
            return true;
        }
        mSourceIsClockInput.store(false);
        mSynced.store(source != 0);
        TakeSource(source);
        return true;
    default:
        return false;
    }
}

bool HostClock::AcceptsTransport(std::uint64_t source)
{
    // The order matters: AcceptClockSource may take the source as a side effect, so it is asked
    // last, and in mode 4 not at all.
    return mSyncMode.load() == 4 || source == mClockSource.load() || AcceptClockSource(source);
}

void HostClock::OnMidiClock(std::uint64_t source, double t, int sampleOffset)
{
    const int mode = mSyncMode.load();
    if (mode == 0)
        return;
    if (mode != 4 && source != mClockSource.load() && !AcceptClockSource(source))
        return;

    mClockSeen.store(true);
    const int ticks = mTickCounter.fetch_add(1) + 1;
    mTicksSinceBase.fetch_add(1);

    bool haveTempo = false;
    float newTempo = 0.f;
    if (ticks == 0)
    {
        // A first tick has no predecessor to measure against, so it only opens the window.
        mWindowStart = t;
        mLastTick = t;
        return;
    }

    const double interval = t - mLastTick;
    // Identical or reordered stamps (a late MIDI thread delivers a burst with one stamp): the
    // tick counts, but it measures nothing.
    if (interval > kMinTickInterval)
    {
        const float tempo = mTempo.load();
        const float instant = 2.5f / static_cast<float>(interval);
        // One tick is 1/24 quarter note, so the tempo is 60 / (24 * interval) = 2.5 / interval. At
        // a tempo of 120, an instant value up to 60 or from 360 is taken as a jump and used at
        // once, without waiting for a full window.
        if (!(instant > tempo * 0.5f) || instant >= tempo * 3.f)
        {
            mWindowStart = mLastTick;
            mTickCounter.store(1);
            newTempo = instant;
            haveTempo = true;
        }
        else if (t - mWindowStart >= 0.1)
        {
            // At 120 BPM ticks are 20.8 ms apart, so the window passes 0.1 s at the fifth tick:
            // 2.5 / 0.10417 * 5 = 120. Measuring over several ticks evens out jitter.
            newTempo = static_cast<float>(2.5 / (t - mWindowStart) * mTickCounter.load());
            haveTempo = true;
        }
    }

    if (haveTempo && std::isfinite(newTempo) && newTempo > 0.f)
    {
        // A change of more than a tenth starts a new average instead of being blended in: with an
        // average of 120, a reading of 140 differs by 20, more than 14, and clears the history.
        if (mHistoryCount.load() > 0 && std::fabs(AverageTempo() - newTempo) > newTempo * 0.1f)
            ClearHistory();
        const std::size_t index = std::min<std::size_t>(mHistoryIndex.load(), kHistorySize - 1);
        mHistory[index].store(newTempo);
        mHistoryCount.store(std::max(mHistoryCount.load(), index + 1));
        mHistoryIndex.store((index + 1) % kHistorySize);
        mTempo.store(std::min(AverageTempo(), kMaxTempo));
        // Must follow the tempo store, since UpdateSongPosition uses the new tempo to convert the
        // sample offset.
        UpdateSongPosition(mSongPositionBase.load() + mTicksSinceBase.load() / 24.0, sampleOffset, true);
        mWindowStart = t;
        // 0 and not -1: this tick already opens the next window, so the following one counts as 1
        // and is measured.
        mTickCounter.store(0);
    }
    if (t > mLastTick)
        mLastTick = t;
}

void HostClock::UpdateSongPosition(double p, int sampleOffset, bool allowCatchUp)
{
    mSongPositionBase.store(p);
    const double rate = mSampleRate.load() > 0.f ? mSampleRate.load() : 44100.0;
    const double tempo = mTempo.load();
    // p holds at sampleOffset, so the position at the start of the block is earlier. At 120 BPM
    // and 44100 Hz an offset of 441 samples takes off 0.02 quarter notes.
    const double start = std::max(0.0, p - (1.0 / 60.0) / rate * (tempo * sampleOffset));

    if (allowCatchUp && mPlaying.load())
    {
        const double position = mMusicalPosition.load();
        // A step is the distance covered in 0.1 s. The loop looks up to ten steps ahead for a
        // meeting point at least 0.005 per step past the position, so playback slows down but
        // never runs backwards. With start 4.0, position 4.3 and tempo 120, the target is 4.4
        // after two steps, giving (4.4 - 4.3) * 600 / 2 = 30 BPM.
        const double step = tempo * (1.0 / 600.0);
        int i = 1;
        double target = start + step;
        while (position + i * 0.005 > target && i < 10)
        {
            target += step;
            ++i;
        }
        if (position + i * 0.005 <= target)
        {
            mCatchUpTarget.store(target);
            mCatchUpTempo.store(static_cast<float>(std::min((target - position) * 600.0 / i, double(kMaxTempo))));
            mCatchUpActive.store(true);
            mTicksSinceBase.store(0);
            return;
        }
    }
    // Reached when catch-up is not allowed, when stopped, or when the position is too far ahead to
    // be met within ten steps: the position then jumps.
    mCatchUpActive.store(false);
    mMusicalPosition.store(start);
    mTicksSinceBase.store(0);
}

void HostClock::OnSongPositionPointer(std::uint64_t source, int sixteenths, int sampleOffset)
{
    if (!AcceptsTransport(source))
        return;
    // The pointer counts sixteenths, four to a quarter note, so 16 means position 4.0.
    const double base = sixteenths * 0.25;
    mSongPositionBase.store(base);
    mCatchUpActive.store(false);
    const double rate = mSampleRate.load() > 0.f ? mSampleRate.load() : 44100.0;
    mMusicalPosition.store(std::max(0.0, base - sampleOffset * double(mTempo.load()) / (60.0 * rate)));
    mTicksSinceBase.store(0);
}

bool HostClock::RestartTicksOnTransport(std::uint64_t source)
{
    if (!AcceptsTransport(source))
        return false;
    // Without this the pause before the next tick would be measured as a very slow tempo.
    mTickCounter.store(-1);
    ClearHistory();
    return true;
}

void HostClock::FollowTransport(bool playing)
{
    if (mFollowTransport.load())
        mPlaying.store(playing);
}

void HostClock::OnStart(std::uint64_t source)
{
    if (!RestartTicksOnTransport(source))
        return;
    mCatchUpActive.store(false); // a catch-up toward an earlier target must not run on
    mMusicalPosition.store(0.0);
    mTicksSinceBase.store(0);
    mSongPositionBase.store(0.0);
    FollowTransport(true);
}

void HostClock::OnContinue(std::uint64_t source)
{
    if (!RestartTicksOnTransport(source))
        return;
    // Unlike OnStart, the position and its base stay, so playing resumes where it stopped or where
    // a song position pointer put it.
    mCatchUpActive.store(false);
    FollowTransport(true);
}

void HostClock::OnStop(std::uint64_t source)
{
    if (!RestartTicksOnTransport(source))
        return;
    FollowTransport(false);
    // Releasing the source lets another one take over. It also stops playing when the transport is
    // not followed, and returns the position to 0 if a source was held.
    if (mSyncMode.load() == 3)
        DropClockSource(false);
}

void HostClock::CheckClockTimeout()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    CheckClockTimeoutAt(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

void HostClock::CheckClockTimeoutAt(std::int64_t nowNs)
{
    const int mode = mSyncMode.load();
    if (mode != 3)
        return;
    // The first check after a mode change only notes the time, so a new window begins instead of
    // one measured from an old stamp.
    if (mTimeoutRestart.exchange(false))
    {
        mClockSeen.store(false);
        mLastTimeoutCheck = nowNs;
        return;
    }
    if (nowNs - mLastTimeoutCheck <= kTimeoutNs)
        return;
    // A tick early in a window keeps the source until the end of the next one. With no source held
    // this still stops playing.
    if (!mClockSeen.load())
        DropClockSource(mode == 1 || mode == 2);
    mClockSeen.store(false);
    mLastTimeoutCheck = nowNs;
}

bool HostClock::SetSyncMode(int mode)
{
    if (mode == mSyncMode.load())
        return false;
    mSyncMode.store(mode);
    mTimeoutRestart.store(true);
    DropClockSource(mode == 1 || mode == 2);
    mClockSeen.store(false);
    return true;
}

void HostClock::AdvancePosition(int samples)
{
    const double rate = mSampleRate.load() > 0.f ? mSampleRate.load() : 44100.0;
    const double position = mMusicalPosition.load();
    if (mCatchUpActive.load())
    {
        const double next = position + mCatchUpTempo.load() * samples * (1.0 / 60.0) / rate;
        mMusicalPosition.store(next);
        // The last block may pass the target slightly; the next block runs at the normal tempo
        // again.
        if (next >= mCatchUpTarget.load())
            mCatchUpActive.store(false);
        return;
    }
    // 512 samples at 120 BPM and 48000 Hz advance 120 * 512 / 60 / 48000 = 0.0213 quarter notes.
    mMusicalPosition.store(position + mTempo.load() * samples * (1.0 / 60.0) / rate);
}

} // namespace Standalone
} // namespace Veltrix
