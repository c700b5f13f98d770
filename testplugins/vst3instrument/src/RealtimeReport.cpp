/*
 * Queues fixed-size records in a ring and turns each into one text line for the report file. push
 * fills the slot at mWrite, drainLocked copies from mRead onward, and writeRecord picks the keys
 * by record kind. The writer thread in run and callers of flush share one drain path, serialized
 * by mDrainMutex. Stopping goes through stopWriter and is followed by a flush, so records left by
 * the thread's last pass still reach the file.
 */
#include "RealtimeReport.h"

#include "ReportFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
const char* eventTag(RealtimeRecord::Kind kind) { return kind == RealtimeRecord::kOutEvent ? "out-event" : "event"; }

// Event records: i[0] type, i[1] offset, i[2] bus, i[3] flags, i[4] channel, i[5] pitch or
// control, i[6] note id or value, i[7] length or value2; d[0] ppq, d[1] velocity or pressure,
// d[2] tuning.
void formatEvent(ReportLine& line, const RealtimeRecord& r)
{
    // These fields are common to every type. A type without a case below, such as 2, yields a line
    // with just these.
    line.add("type", r.i[0]).add("offset", r.i[1]).add("bus", r.i[2]).add("flags", r.i[3]).real("ppq", r.d[0]);
    switch (r.i[0])
    {
    case 0: // note on
        line.add("channel", r.i[4]).add("pitch", r.i[5]).real("velocity", r.d[1]).add("noteid", r.i[6])
            .real("tuning", r.d[2]).add("length", r.i[7]);
        break;
    case 1: // note off
        line.add("channel", r.i[4]).add("pitch", r.i[5]).real("velocity", r.d[1]).add("noteid", r.i[6])
            .real("tuning", r.d[2]);
        break;
    case 3: // poly pressure
        line.add("channel", r.i[4]).add("pitch", r.i[5]).real("pressure", r.d[1]).add("noteid", r.i[6]);
        break;
    case 65535: // legacy MIDI CC out
        line.add("channel", r.i[4]).add("control", r.i[5]).add("value", r.i[6]).add("value2", r.i[7]);
        break;
    default:
        break;
    }
}
// Every report whose writer thread may run (control threads only).
struct LiveReports
{
    std::mutex mutex;
    std::vector<RealtimeReport*> reports; // guarded by mutex
};

LiveReports& liveReports()
{
    // Built at first use, so it exists before the first report registers, whatever the static
    // initialization order.
    static LiveReports live;
    return live;
}
} // namespace

RealtimeReport::RealtimeReport(std::int64_t instance) : mInstance(instance), mEnabled(ReportFile::enabled())
{
    if (!mEnabled)
        return;
    // The ring must exist before the thread starts, since run reads it at once.
    mRing.reset(new RealtimeRecord[kCapacity]);
    mThread = std::thread([this] { run(); });
    LiveReports& live = liveReports();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.reports.push_back(this);
}

RealtimeReport::~RealtimeReport()
{
    if (!mEnabled)
        return;
    {
        // Unregister first. StopAllWriters holds this mutex for its whole pass, so this either
        // waits for that pass to end or keeps it from reaching a half-destroyed report.
        LiveReports& live = liveReports();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.reports.erase(std::remove(live.reports.begin(), live.reports.end(), this), live.reports.end());
    }
    stopWriter();
    flush();
}

void RealtimeReport::stopWriter()
{
    std::lock_guard<std::mutex> join(mJoinMutex);
    // Makes a repeated call harmless: after StopAllWriters the destructor finds nothing to join.
    if (!mThread.joinable())
        return;
    {
        // run tests mStop under this mutex and gives it up only while waiting or flushing, so the
        // notification cannot fall between its test and its wait. The lock is released before the
        // join because run needs it to leave its loop.
        std::lock_guard<std::mutex> lock(mStopMutex);
        mStop = true;
    }
    mStopCondition.notify_all();
    mThread.join();
}

void RealtimeReport::StopAllWriters()
{
    LiveReports& live = liveReports();
    // Held across the joins, which cannot deadlock because the writer threads do not take this
    // mutex.
    std::lock_guard<std::mutex> lock(live.mutex);
    for (RealtimeReport* report : live.reports)
    {
        report->stopWriter();
        report->flush();
    }
}

bool RealtimeReport::push(const RealtimeRecord& record)
{
    if (!mEnabled)
        return false;
    const std::size_t write = mWrite.load(std::memory_order_relaxed);
    // One slot stays empty so that equal indices mean an empty ring, which leaves room for 16383
    // records. With write at 16383 next wraps to 0, and if mRead is 0 the ring is full.
    const std::size_t next = (write + 1) % kCapacity;
    // The acquire pairs with the release store in drainLocked: a slot is reused only after its old
    // record has been copied out.
    if (next == mRead.load(std::memory_order_acquire))
    {
        mDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    mRing[write] = record;
    // Published after the slot is filled. The release order lets a drainer that sees the new index
    // also see the whole record.
    mWrite.store(next, std::memory_order_release);
    return true;
}

void RealtimeReport::flush()
{
    if (!mEnabled)
        return;
    std::lock_guard<std::mutex> lock(mDrainMutex);
    drainLocked();
}

void RealtimeReport::drainLocked()
{
    std::size_t read = mRead.load(std::memory_order_relaxed);
    // mWrite is loaded again on each pass, so records pushed during a drain are written by the
    // same drain.
    while (read != mWrite.load(std::memory_order_acquire))
    {
        // Copied before mRead moves on, because push may overwrite the slot from then on. Freeing
        // it ahead of the file write keeps slow output from filling the ring.
        const RealtimeRecord record = mRing[read];
        read = (read + 1) % kCapacity;
        mRead.store(read, std::memory_order_release);
        writeRecord(record);
    }
}

void RealtimeReport::run()
{
    std::unique_lock<std::mutex> lock(mStopMutex);
    while (!mStop)
    {
        // The result does not matter: a timeout, a notification and a spurious wakeup all lead to
        // a flush and a new test of mStop.
        mStopCondition.wait_for(lock, std::chrono::milliseconds(5));
        // Released during file output so stopWriter can set mStop without waiting for it.
        lock.unlock();
        flush();
        lock.lock();
    }
}

void RealtimeReport::writeRecord(const RealtimeRecord& r)
{
    switch (r.kind)
    {
    case RealtimeRecord::kBlock:
    {
        ReportLine line("block", mInstance);
        line.add("n", r.block).add("samples", r.i[0]).add("mode", r.i[1]).add("size", r.i[2]).add("events", r.i[3])
            .add("points", r.i[4]).add("active", r.i[5]).add("processing", r.i[6]);
        ReportFile::write(line);
        break;
    }
    case RealtimeRecord::kContext:
    {
        ReportLine line("context", mInstance);
        line.add("n", r.block).add("present", r.i[0]).add("state", r.i[1]).real("rate", r.d[0]).real("tempo", r.d[1])
            .real("music", r.d[2]).real("bar", r.d[3]).add("samplepos", r.i[2]).add("signum", r.i[3])
            .add("sigden", r.i[4]).real("cyclestart", r.d[4]).real("cycleend", r.d[5]).add("continuous", r.i[5])
            .add("systemtime", r.i[6]);
        ReportFile::write(line);
        break;
    }
    case RealtimeRecord::kEvent:
    case RealtimeRecord::kOutEvent:
    {
        ReportLine line(eventTag(r.kind), mInstance);
        line.add("n", r.block);
        formatEvent(line, r);
        ReportFile::write(line);
        break;
    }
    case RealtimeRecord::kParam:
    case RealtimeRecord::kOutParam:
    {
        ReportLine line(r.kind == RealtimeRecord::kParam ? "param" : "out-param", mInstance);
        line.add("n", r.block).add("id", r.i[0]).add("offset", r.i[1]).real("value", r.d[0]).add("tag", r.i[2]);
        ReportFile::write(line);
        break;
    }
    case RealtimeRecord::kEnd:
    {
        char hash[24];
        // Sixteen hex digits and the terminator take 17 of the 24 bytes. The unsigned cast prints
        // the raw bits, so -1 becomes ffffffffffffffff.
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(r.i[0]));
        ReportLine line("end", mInstance);
        line.add("n", r.block).real("peak", r.d[0]).word("hash", hash).add("channels", r.i[1])
            .add("dropped", r.i[2]);
        ReportFile::write(line);
        break;
    }
    }
}

} // namespace TestInstrument
} // namespace Veltrix
