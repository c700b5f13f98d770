#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Veltrix
{
namespace Standalone
{

// The host's tempo, MIDI-clock and transport state (24 clock ticks per quarter note) and the
// operations that drive it: clock ticks, source acceptance by sync mode, song position with
// catch-up, start/continue/stop, and the clock timeout.
//
// Threads: the audio thread runs the clock and transport messages; the message thread runs the
// timeout check and changes the sync mode, the tempo and the follow-transport flag; the wrapper
// reads tempo, playing and position on the audio thread and tempo/synced on the message thread.
// Every field written by more than one thread, or written on one and read on another, is an
// atomic (relaxed unless noted): a race can lose a measurement, never tear a value.
class HostClock
{
public:
    static constexpr int kHistorySize = 5;
    static constexpr float kMaxTempo = 1000.f;
    // A tick closer than this to the previous one (duplicate or reordered stamps) gives no tempo.
    static constexpr double kMinTickInterval = 0.001;
    static constexpr std::int64_t kTimeoutNs = 250000000;

    HostClock();

    // --- tempo ---
    float GetTempo() const { return mTempo.load(); }
    // Any thread. A value that is not finite or outside (0, 1000] is refused (answer false).
    bool SetTempo(float bpm);
    // A tempo chosen by the user (side channel, settings panel): as SetTempo, and a running
    // catch-up ends, since its tempo would override the new one. Any thread.
    bool ChangeTempo(float bpm);
    float AverageTempo() const;

    // --- format (written while no audio callback runs) ---
    void SetSampleRate(float rate) { mSampleRate.store(rate); }
    float GetSampleRate() const { return mSampleRate.load(); }

    // --- clock and transport messages (audio thread) ---
    void OnMidiClock(std::uint64_t source, double timeSeconds, int sampleOffset);
    bool AcceptClockSource(std::uint64_t source);
    // The transport test of song position, start, continue and stop.
    bool AcceptsTransport(std::uint64_t source);
    void OnSongPositionPointer(std::uint64_t source, int sixteenths, int sampleOffset);
    void OnStart(std::uint64_t source);
    void OnContinue(std::uint64_t source);
    void OnStop(std::uint64_t source);
    void UpdateSongPosition(double quarterNotes, int sampleOffset, bool allowCatchUp);

    // --- message thread ---
    // Every 50 ms from the wrapper's timer; nowNs is the monotonic clock.
    void CheckClockTimeout();
    void CheckClockTimeoutAt(std::int64_t nowNs);
    // The side channel's sync-mode change. The same mode again changes nothing (the clock source
    // stays; answer false). Another mode restarts the timeout window, drops the clock source
    // (with a clock reset when there was one), makes synced true at once in modes 1 and 2 (so a
    // tempo command is ignored before any clock arrives), and stops playing.
    bool SetSyncMode(int mode);
    int GetSyncMode() const { return mSyncMode.load(); }
    void SetFollowTransport(bool follow) { mFollowTransport.store(follow); }
    bool GetFollowTransport() const { return mFollowTransport.load(); }

    // The identity of the designated clock input, kept by the I/O manager (its writer).
    void SetClockInputIdentity(const std::atomic<std::uint64_t>* identity) { mClockInputId = identity; }

    // --- read by the wrapper and the tests ---
    bool IsPlaying() const { return mPlaying.load(); }
    void SetPlaying(bool playing) { mPlaying.store(playing); }
    bool IsSynced() const { return mSynced.load(); }
    bool SourceIsClockInput() const { return mSourceIsClockInput.load(); }
    std::uint64_t GetClockSource() const { return mClockSource.load(); }
    double GetMusicalPosition() const { return mMusicalPosition.load(); }
    void SetMusicalPosition(double qn) { mMusicalPosition.store(qn); }
    bool IsCatchUpActive() const { return mCatchUpActive.load(); }
    float GetCatchUpTempo() const { return mCatchUpTempo.load(); }
    double GetCatchUpTarget() const { return mCatchUpTarget.load(); }
    int GetTickCounter() const { return mTickCounter.load(); }
    std::size_t GetHistoryCount() const { return mHistoryCount.load(); }
    double GetSongPositionBase() const { return mSongPositionBase.load(); }
    int GetTicksSinceBase() const { return mTicksSinceBase.load(); }

    // Advances the musical position by one processed block (audio thread): with the catch-up
    // tempo while a catch-up runs, ending it at its target.
    void AdvancePosition(int samples);

private:
    void ClockReset();
    void ClearHistory();
    // Start, continue and stop from an accepted source restart the tick count and the tempo
    // history; answers false (nothing changed) for a source the transport test refuses.
    bool RestartTicksOnTransport(std::uint64_t source);
    // The playing state follows the transport only when the side channel asked for it.
    void FollowTransport(bool playing);
    void TakeSource(std::uint64_t source);
    // No clock source any more (a stop in mode 3, the timeout, a mode change): resets the clock
    // when there was one, stops playing, and leaves synced as the caller's mode decides.
    void DropClockSource(bool synced);
    std::uint64_t ClockInput() const { return mClockInputId ? mClockInputId->load() : 0; }

    std::atomic<float> mTempo{120.f};
    std::atomic<float> mSampleRate{44100.f};
    std::atomic<int> mSyncMode{4};
    std::atomic<std::uint64_t> mClockSource{0};
    std::atomic<bool> mSynced{false};
    std::atomic<bool> mSourceIsClockInput{false};
    std::atomic<bool> mClockSeen{false};
    std::atomic<bool> mTimeoutRestart{true};
    std::int64_t mLastTimeoutCheck = 0;        // message thread only
    std::atomic<int> mTickCounter{-1};
    double mWindowStart = 0.0;                 // audio thread only
    double mLastTick = 0.0;                    // audio thread only
    std::atomic<float> mHistory[kHistorySize];
    std::atomic<std::size_t> mHistoryCount{0};
    std::atomic<std::size_t> mHistoryIndex{0};
    std::atomic<bool> mFollowTransport{true};
    std::atomic<bool> mPlaying{false};
    std::atomic<double> mMusicalPosition{0.0};
    std::atomic<double> mSongPositionBase{0.0};
    std::atomic<int> mTicksSinceBase{0};
    std::atomic<bool> mCatchUpActive{false};
    std::atomic<float> mCatchUpTempo{120.f};
    std::atomic<double> mCatchUpTarget{0.0};
    const std::atomic<std::uint64_t>* mClockInputId = nullptr; // set before the devices run
};

} // namespace Standalone
} // namespace Veltrix
