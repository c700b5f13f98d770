#pragma once
// Carries the processor's per-block records from the audio thread to the report file.
//
// The audio thread pushes fixed-size records into a preallocated single-producer ring (no lock,
// no allocation; a full ring drops the record and counts it). A writer thread drains the ring
// every few milliseconds and formats the lines; flush() drains it at once from a control thread
// (setProcessing, setActive, terminate), so a host that has stopped processing finds every line
// of the blocks it ran in the file. Without a report file nothing is queued and no thread runs.
//
// The writer threads run code of this module, so none may outlive it: the destructor joins its
// thread, and the module's exit (StopAllWriters) joins the thread of every report still alive,
// for hosts that unload the module without having terminated or released every processor.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace Veltrix
{
namespace TestInstrument
{

struct RealtimeRecord
{
    enum Kind : std::uint32_t
    {
        kBlock,
        kContext,
        kEvent,
        kParam,
        kOutEvent,
        kOutParam,
        kEnd
    };
    Kind kind = kBlock;
    std::int64_t block = 0;
    std::int64_t i[8] = {};
    double d[8] = {};
};

class RealtimeReport
{
public:
    explicit RealtimeReport(std::int64_t instance);
    ~RealtimeReport();

    RealtimeReport(const RealtimeReport&) = delete;
    RealtimeReport& operator=(const RealtimeReport&) = delete;

    bool enabled() const { return mEnabled; }

    // Audio thread. Answers false (and counts a drop) when the ring is full.
    bool push(const RealtimeRecord& record);
    std::int64_t dropped() const { return mDropped.load(std::memory_order_relaxed); }

    // Control threads: writes every queued record now.
    void flush();

    // Module exit: stops and joins the writer thread of every live report and writes what is
    // queued. Records pushed afterwards stay queued until flush or destruction.
    static void StopAllWriters();

private:
    static constexpr std::size_t kCapacity = 16384;

    void drainLocked();
    void writeRecord(const RealtimeRecord& record);
    void run();
    void stopWriter();

    const std::int64_t mInstance;
    const bool mEnabled;
    std::unique_ptr<RealtimeRecord[]> mRing;
    // mWrite is written by the audio thread only, mRead by the draining thread (under mDrainMutex).
    std::atomic<std::size_t> mWrite{0};
    std::atomic<std::size_t> mRead{0};
    std::atomic<std::int64_t> mDropped{0}; // audio thread increments, others read
    std::mutex mDrainMutex;                // one drainer at a time (writer thread or flush)
    std::mutex mStopMutex;
    std::condition_variable mStopCondition;
    bool mStop = false; // guarded by mStopMutex
    std::mutex mJoinMutex; // one joiner at a time (destructor or StopAllWriters)
    std::thread mThread;   // started by the constructor, joined under mJoinMutex
};

} // namespace TestInstrument
} // namespace Veltrix
