// Tempo from MIDI clock, source acceptance per sync mode, song position and catch-up, transport.

#include "standalonevst3/src/HostClock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using Veltrix::Standalone::HostClock;

// MIDI clock runs at 24 ticks per quarter note, so one tick lasts the seconds of a quarter note
// divided by 24.
constexpr double kTick120 = 60.0 / 120.0 / 24.0; // 20.83 ms

// Each stamp is computed from the start and not by adding up, so rounding doesn't build up. The
// last tick lies at start + (count - 1) * interval, so a caller that goes on evenly begins its
// next run at start + count * interval.
void Ticks(HostClock& clock, int count, double start, double interval, std::uint64_t source = 0)
{
    for (int i = 0; i < count; ++i)
        clock.OnMidiClock(source, start + i * interval, 0);
}

// Five ticks span four intervals, 83.3 ms, which is too short for a tempo. The sixth stretches the
// span to five intervals, 104.2 ms, and passes the 0.1 s window.
TEST(HostClock, SixthTickAt120GivesTheFirstTempo)
{
    HostClock clock;
    clock.SetSampleRate(48000.f);
    // 100 differs from the default of 120, so a later reading of 120 can only have come from the
    // ticks.
    ASSERT_TRUE(clock.SetTempo(100.f));
    Ticks(clock, 5, 1.0, kTick120);
    EXPECT_FLOAT_EQ(clock.GetTempo(), 100.f); // window shorter than 0.1 s: no tempo yet
    Ticks(clock, 1, 1.0 + 5 * kTick120, kTick120);
    EXPECT_NEAR(clock.GetTempo(), 120.f, 0.01f);
    EXPECT_EQ(clock.GetTickCounter(), 0);
}

// The instant tempo is 2.5 divided by the interval in seconds. The band runs from half to three
// times the current tempo, here 60 to 360, and a value outside it skips the averaging window.
TEST(HostClock, JumpsOutsideTheBandAndClearsTheHistory)
{
    HostClock clock;
    Ticks(clock, 12, 0.0, kTick120); // history around 120
    EXPECT_NEAR(clock.GetTempo(), 120.f, 0.01f);
    // 10 ms (instant 250) lies inside (60, 360): it waits for the window.
    clock.OnMidiClock(0, 11 * kTick120 + 0.010, 0);
    EXPECT_NEAR(clock.GetTempo(), 120.f, 0.01f);
    // 200 ms (instant 12.5) is a jump, taken at once with the history cleared.
    clock.OnMidiClock(0, 11 * kTick120 + 0.210, 0);
    EXPECT_NEAR(clock.GetTempo(), 12.5f, 0.001f);
    // The tick that caused the jump is the one entry left, so the old 120 BPM spacing can't leak
    // into the next average.
    EXPECT_EQ(clock.GetHistoryCount(), 1u);
}

// Ticks 1.67 ms apart stand for 1500 BPM. All 40 span just 65 ms, less than the 0.1 s window, so
// the tempo comes through the jump rule and the cap has to hold there too.
TEST(HostClock, TempoIsCappedAt1000)
{
    HostClock clock;
    Ticks(clock, 40, 0.0, 60.0 / 1500.0 / 24.0);
    EXPECT_FLOAT_EQ(clock.GetTempo(), 1000.f);
}

// Taken at face value, intervals of 0, -5 and 0.5 ms would give an infinite, a negative and a 5000
// BPM tempo. Such stamps leave the tempo alone but still advance the counter, because each one is
// a received tick.
TEST(HostClock, DuplicateAndReorderedStampsNeverSetTheTempo)
{
    HostClock clock;
    Ticks(clock, 12, 0.0, kTick120);
    const float before = clock.GetTempo();
    const int counter = clock.GetTickCounter();
    const double last = 11 * kTick120;
    clock.OnMidiClock(0, last, 0);          // identical stamp
    clock.OnMidiClock(0, last - 0.005, 0);  // out of order
    clock.OnMidiClock(0, last + 0.0005, 0); // 0.5 ms
    EXPECT_FLOAT_EQ(clock.GetTempo(), before);
    EXPECT_TRUE(std::isfinite(clock.GetTempo()));
    EXPECT_EQ(clock.GetTickCounter(), counter + 3); // they still count as ticks
    // The clock goes on normally afterwards.
    Ticks(clock, 12, last + kTick120, kTick120);
    // These ticks resume on the old grid, one interval after the last good stamp, and span 229 ms,
    // enough to fill the window again. The tolerance is 0.5 BPM here, against 0.01 for an
    // undisturbed run.
    EXPECT_NEAR(clock.GetTempo(), 120.f, 0.5f);
}

// The valid range is above 0 up to and including 1000, and a refused value leaves the default of
// 120 in place. NaN needs care: it compares false with everything, so a check that only looks for
// values outside the range would let it through.
TEST(HostClock, TempoSetterRefusesNonsense)
{
    HostClock clock;
    const float bad[] = {0.f, -1.f, 1000.5f, NAN, INFINITY};
    for (float value : bad)
    {
        EXPECT_FALSE(clock.SetTempo(value)) << value;
        EXPECT_FLOAT_EQ(clock.GetTempo(), 120.f);
    }
    EXPECT_TRUE(clock.SetTempo(1000.f));
    EXPECT_TRUE(clock.SetTempo(98.5f));
    EXPECT_FLOAT_EQ(clock.GetTempo(), 98.5f);
}

// The ticks come at half the interval, which is 240 BPM, so the tempo would visibly leave 120 if
// they were taken. A counter of -1 means that no tick has been counted.
TEST(HostClock, SyncModeZeroIgnoresTicks)
{
    HostClock clock;
    clock.SetSyncMode(0);
    Ticks(clock, 30, 0.0, kTick120 / 2);
    EXPECT_FLOAT_EQ(clock.GetTempo(), 120.f);
    EXPECT_EQ(clock.GetTickCounter(), -1);
}

// One offer of a source and its expected outcome. A source of 0 stands for none, and the last two
// flags describe the clock after the offer, even when it was refused.
struct AcceptCase
{
    int mode;
    std::uint64_t current;     // clock source before
    // Checked only in rows where current is not 0, since otherwise no first source is taken.
    bool currentIsClockInput;
    std::uint64_t source;
    bool accepted;
    bool synced;
    bool sourceIsClockInput;
};

// Mode 1 takes anything except the clock input, and mode 2 takes nothing but the clock input. Mode
// 3 takes either, but a source already set holds against another one, unless it is the clock
// input, which gives way. Modes 0 and 5 refuse.
TEST(HostClock, AcceptClockSourceBySyncMode)
{
    constexpr std::uint64_t D = 0xD0, X = 0x11, Y = 0x22;
    const AcceptCase cases[] = {
        {1, 0, false, X, true, true, false},
        // Modes 1 and 2 are synced from the mode change on, before any source is taken.
        {1, 0, false, D, false, true, false},
        {1, X, false, Y, false, true, false},
        {1, 0, false, 0, true, true, false},
        {2, 0, false, D, true, true, true},
        {2, 0, false, X, false, true, false},
        {2, 0, false, 0, false, true, false},
        {3, 0, false, D, true, true, true},
        {3, 0, false, X, true, true, false},
        {3, 0, false, 0, true, false, false},
        {3, X, false, Y, false, true, false},
        {3, D, true, X, true, true, false},
        {0, 0, false, X, false, false, false},
        {5, 0, false, X, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " current " << c.current << " source " << c.source);
        HostClock clock;
        std::atomic<std::uint64_t> clockInput{D};
        // The identity is set before any source is offered, because D counts as the clock input
        // only by matching it.
        clock.SetClockInputIdentity(&clockInput);
        clock.SetSyncMode(c.mode);
        if (c.current != 0)
        {
            ASSERT_TRUE(clock.AcceptClockSource(c.current));
            ASSERT_EQ(clock.SourceIsClockInput(), c.currentIsClockInput);
        }
        EXPECT_EQ(clock.AcceptClockSource(c.source), c.accepted);
        EXPECT_EQ(clock.IsSynced(), c.synced);
        EXPECT_EQ(clock.SourceIsClockInput(), c.sourceIsClockInput);
        // A refused offer must leave the earlier source untouched: in mode 1 with X set, offering
        // Y still reads X.
        EXPECT_EQ(clock.GetClockSource(), c.accepted ? c.source : c.current);
    }
}

struct SyncModeCase
{
    int from;
    std::uint64_t source; // clock source taken in the old mode (0: none)
    int to;
    bool changed;
    // Compared only in rows that change the mode; the others are held against the state read just
    // before the call.
    bool synced;
};

// The sync-mode change: the same mode keeps everything; another mode drops the source, resets
// the clock only when a source was set, decides synced by the new mode alone and stops playing.
TEST(HostClock, SyncModeChange)
{
    constexpr std::uint64_t D = 0xD0, X = 0x11;
    const SyncModeCase cases[] = {
        {3, X, 3, false, true},
        {1, X, 1, false, true},
        {2, D, 2, false, true},
        {4, 0, 4, false, false},
        {3, D, 1, true, true},
        {3, X, 4, true, false},
        {1, X, 2, true, true},
        {2, D, 0, true, false},
        {1, X, 3, true, false},
        {4, 0, 1, true, true},
        {4, 0, 2, true, true},
        {4, 0, 3, true, false},
        {1, 0, 4, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " source " << c.source << " to " << c.to);
        HostClock clock;
        std::atomic<std::uint64_t> clockInput{D};
        clock.SetClockInputIdentity(&clockInput);
        clock.SetSyncMode(c.from);
        if (c.source != 0)
        {
            ASSERT_TRUE(clock.AcceptClockSource(c.source));
        }
        // The ticks come after the source is taken, because taking one resets the clock and would
        // wipe them out.
        Ticks(clock, 12, 0.0, kTick120, c.source); // a tempo history and a running tick counter
        // Without a filled history, the later check for an empty one would prove nothing.
        ASSERT_GT(clock.GetHistoryCount(), 0u);
        clock.SetPlaying(true);
        clock.SetMusicalPosition(8.0);
        const bool syncedBefore = clock.IsSynced();
        const bool isClockInputBefore = clock.SourceIsClockInput();
        const int ticksBefore = clock.GetTickCounter();

        EXPECT_EQ(clock.SetSyncMode(c.to), c.changed);
        EXPECT_EQ(clock.GetSyncMode(), c.to);
        if (!c.changed)
        {
            EXPECT_EQ(clock.GetClockSource(), c.source);
            EXPECT_EQ(clock.IsSynced(), syncedBefore);
            EXPECT_EQ(clock.SourceIsClockInput(), isClockInputBefore);
            EXPECT_TRUE(clock.IsPlaying());
            EXPECT_EQ(clock.GetMusicalPosition(), 8.0);
            continue;
        }
        EXPECT_EQ(clock.GetClockSource(), 0u);
        EXPECT_FALSE(clock.SourceIsClockInput());
        EXPECT_EQ(clock.IsSynced(), c.synced);
        EXPECT_FALSE(clock.IsPlaying());
        // Leaving mode 3 with X set wipes counter, history and position. Going from mode 4 to 1
        // without a source keeps all three, so the position stays at 8.0 although playing stops.
        if (c.source != 0)
        {
            EXPECT_EQ(clock.GetTickCounter(), -1);
            EXPECT_EQ(clock.GetHistoryCount(), 0u);
            EXPECT_EQ(clock.GetMusicalPosition(), 0.0);
            EXPECT_EQ(clock.GetSongPositionBase(), 0.0);
            EXPECT_EQ(clock.GetTicksSinceBase(), 0);
        }
        else
        {
            EXPECT_EQ(clock.GetTickCounter(), ticksBefore);
            EXPECT_GT(clock.GetHistoryCount(), 0u);
            EXPECT_EQ(clock.GetMusicalPosition(), 8.0);
        }
    }
}

// The old window began at 0, so at 300 ms it would be past its 250 ms and drop the source just
// taken. The mode change has to discard that start.
TEST(HostClock, SyncModeChangeRestartsTheTimeoutWindow)
{
    // The timeout check takes its time in nanoseconds.
    const std::int64_t ms = 1000000;
    HostClock clock;
    clock.SetSyncMode(3);
    ASSERT_TRUE(clock.AcceptClockSource(0x11));
    clock.CheckClockTimeoutAt(0); // the window starts at 0
    ASSERT_TRUE(clock.SetSyncMode(1));
    ASSERT_TRUE(clock.SetSyncMode(3));
    ASSERT_TRUE(clock.AcceptClockSource(0x11));
    clock.CheckClockTimeoutAt(300 * ms); // restarts the window instead of timing out
    EXPECT_EQ(clock.GetClockSource(), 0x11u);
    EXPECT_TRUE(clock.IsSynced());
    // 260 ms have passed since the restart at 300 ms, just over the limit.
    clock.CheckClockTimeoutAt(560 * ms); // no clock since the restart
    EXPECT_EQ(clock.GetClockSource(), 0u);
}

} // namespace

namespace
{

// Accepting a real source resets position and counter but keeps the transport running. Accepting 0
// also returns true, yet stops playing.
TEST(HostClock, TakingANewSourceResetsTheClockAndNoSourceStopsPlaying)
{
    HostClock clock;
    clock.SetSyncMode(3);
    clock.SetPlaying(true);
    clock.SetMusicalPosition(8.0);
    ASSERT_TRUE(clock.AcceptClockSource(0x11));
    EXPECT_EQ(clock.GetMusicalPosition(), 0.0);
    EXPECT_EQ(clock.GetTickCounter(), -1);
    EXPECT_TRUE(clock.IsPlaying());
    HostClock other;
    other.SetSyncMode(3);
    other.SetPlaying(true);
    ASSERT_TRUE(other.AcceptClockSource(0));
    EXPECT_FALSE(other.IsPlaying());
}

TEST(HostClock, TimeoutInSyncMode3DropsTheSource)
{
    HostClock clock;
    clock.SetSyncMode(3);
    ASSERT_TRUE(clock.AcceptClockSource(0x11));
    clock.SetPlaying(true);
    const std::int64_t ms = 1000000;
    clock.CheckClockTimeoutAt(0);        // restarts the window only
    // What counts is that a tick arrived between two checks, not its stamp: 1.0 s is later than
    // every check time here, yet the source is still dropped at 520 ms.
    clock.OnMidiClock(0x11, 1.0, 0);
    clock.CheckClockTimeoutAt(260 * ms); // clock seen: the source stays
    EXPECT_EQ(clock.GetClockSource(), 0x11u);
    clock.CheckClockTimeoutAt(400 * ms); // inside the new window
    EXPECT_EQ(clock.GetClockSource(), 0x11u);
    // The check at 260 ms opened a new window, and 520 ms is 260 ms after it.
    clock.CheckClockTimeoutAt(520 * ms); // no clock for > 250 ms
    EXPECT_EQ(clock.GetClockSource(), 0u);
    EXPECT_FALSE(clock.IsSynced());
    EXPECT_FALSE(clock.IsPlaying());
}

TEST(HostClock, SongPositionAndTransport)
{
    HostClock clock;
    // The sample rate must be known before a position with an offset arrives, because the offset
    // is turned from samples into time.
    clock.SetSampleRate(48000.f);
    // The pointer counts sixteenths, four to a quarter note, so 16 gives 4.0.
    clock.OnSongPositionPointer(0, 16, 0);
    EXPECT_DOUBLE_EQ(clock.GetMusicalPosition(), 4.0);
    clock.OnSongPositionPointer(0, 96, 480);
    // 96 sixteenths = 24 quarter notes, less the 480 samples (10 ms at 48 kHz) by which the
    // position lies before the block's start: 0.02 of a quarter note at 120 BPM.
    EXPECT_NEAR(clock.GetMusicalPosition(), 23.98, 1e-9);
    clock.OnSongPositionPointer(0, 0, 480); // before the block start: 0, never negative
    EXPECT_DOUBLE_EQ(clock.GetMusicalPosition(), 0.0);

    clock.OnStart(0);
    EXPECT_TRUE(clock.IsPlaying());
    EXPECT_EQ(clock.GetTickCounter(), -1);
    clock.OnStop(0);
    EXPECT_FALSE(clock.IsPlaying());
    // With following off, Continue must leave the clock in the stopped state that OnStop just set.
    clock.SetFollowTransport(false);
    clock.OnContinue(0);
    EXPECT_FALSE(clock.IsPlaying());
}

// In mode 3 a held source shuts out others, so Stop releases it and a different one can take over
// afterwards.
TEST(HostClock, StopInSyncMode3ClearsTheSource)
{
    HostClock clock;
    clock.SetSyncMode(3);
    ASSERT_TRUE(clock.AcceptClockSource(0x11));
    clock.OnStart(0x11);
    // Set after OnStart, which puts the position back to 0, so that the reset by OnStop can be
    // seen.
    clock.SetMusicalPosition(3.0);
    clock.OnStop(0x11);
    EXPECT_EQ(clock.GetClockSource(), 0u);
    EXPECT_FALSE(clock.IsSynced());
    EXPECT_FALSE(clock.IsPlaying());
    EXPECT_EQ(clock.GetMusicalPosition(), 0.0);
}

TEST(HostClock, CatchUpRunsToItsTargetAndStartClearsIt)
{
    HostClock clock;
    clock.SetSampleRate(44100.f);
    clock.SetPlaying(true);
    clock.SetMusicalPosition(3.9);
    clock.UpdateSongPosition(4.0, 0, true); // behind by 0.1 qn: catch up
    ASSERT_TRUE(clock.IsCatchUpActive());
    EXPECT_GT(clock.GetCatchUpTempo(), 120.f);
    EXPECT_LE(clock.GetCatchUpTempo(), 1000.f);
    int blocks = 0;
    // The bound of 1000 keeps a catch-up that never ends from hanging the test.
    while (clock.IsCatchUpActive() && blocks < 1000)
    {
        clock.AdvancePosition(441);
        ++blocks;
    }
    EXPECT_FALSE(clock.IsCatchUpActive());
    EXPECT_GE(clock.GetMusicalPosition(), clock.GetCatchUpTarget());
    // At plain 120 BPM a block of 441 samples covers 0.02 of a quarter note, so 20 blocks leave
    // ample room for a gap of 0.1.
    EXPECT_LT(blocks, 20);

    clock.SetMusicalPosition(3.9);
    clock.UpdateSongPosition(4.0, 0, true);
    ASSERT_TRUE(clock.IsCatchUpActive());
    clock.OnStart(0);
    EXPECT_FALSE(clock.IsCatchUpActive());
    EXPECT_EQ(clock.GetMusicalPosition(), 0.0);

    // A tempo chosen by the user ends a running catch-up; a refused one leaves it running.
    clock.SetMusicalPosition(3.9);
    clock.UpdateSongPosition(4.0, 0, true);
    ASSERT_TRUE(clock.IsCatchUpActive());
    EXPECT_FALSE(clock.ChangeTempo(0.f));
    EXPECT_TRUE(clock.IsCatchUpActive());
    EXPECT_TRUE(clock.ChangeTempo(90.f));
    EXPECT_FALSE(clock.IsCatchUpActive());
    EXPECT_EQ(clock.GetTempo(), 90.f);

    // Far ahead: a jump, no catch-up.
    clock.SetMusicalPosition(50.0);
    clock.UpdateSongPosition(4.0, 0, true);
    EXPECT_FALSE(clock.IsCatchUpActive());
    EXPECT_DOUBLE_EQ(clock.GetMusicalPosition(), 4.0);
}

TEST(HostClock, AdvancePositionByBlockLength)
{
    HostClock clock;
    clock.SetSampleRate(44100.f);
    // 441 samples at 44.1 kHz last 10 ms, and 120 BPM is two quarter notes per second, hence 0.02.
    clock.AdvancePosition(441);
    EXPECT_NEAR(clock.GetMusicalPosition(), 0.02, 1e-12);
}

} // namespace
