/*
 * Carries parameter changes from one producer thread to one consumer thread without locks.
 * addChange numbers each change and puts it in the ring, or in the parameter's slot when the ring
 * is full or that slot is still pending; getNextChange empties the ring first and then collects
 * the dirty slots. Ring indices and dirty flags are the hand-over points: data is written before
 * their release stores and read after the matching acquires. Sizing and id set-up replace the
 * shared arrays, so they need both threads stopped.
 */
#include "vst3hosting/ParameterChangeTransfer.h"

#include "vst3hosting/ParameterChanges.h"

#include <algorithm>
#include <vector>

namespace Steinberg {
namespace Vst {

ParameterChangeTransfer::ParameterChangeTransfer (int32 ringSize)
{
    setMaxParameters (ringSize);
}

ParameterChangeTransfer::~ParameterChangeTransfer () = default;

void ParameterChangeTransfer::setMaxParameters (int32 ringSize)
{
    // One ring slot stays free to tell a full ring from an empty one.
    mCapacity = ringSize > 0 ? ringSize : 0;
    // With ringSize 4 there are 5 entries: write index 4 and read index 0 give (4 + 1) % 5 = 0,
    // which counts as full at 4 stored changes.
    mRing.reset (mCapacity > 0 ? new Entry[static_cast<size_t> (mCapacity + 1)] : nullptr);
    mWriteIndex.store (0, std::memory_order_relaxed);
    mReadIndex.store (0, std::memory_order_relaxed);
}

void ParameterChangeTransfer::setParameterIds (const ParamID* ids, int32 count)
{
    std::vector<ParamID> sorted;
    if (ids != nullptr && count > 0)
        sorted.assign (ids, ids + count);
    std::sort (sorted.begin (), sorted.end ());
    // findSlot needs ascending ids, and a duplicate would only add a slot that is never found, so
    // {7, 3, 7} becomes slot 0 for 3 and slot 1 for 7.
    sorted.erase (std::unique (sorted.begin (), sorted.end ()), sorted.end ());
    mSlotCount = static_cast<int32> (sorted.size ());
    mSlots.reset (mSlotCount > 0 ? new Slot[sorted.size ()] : nullptr);
    mDelivered.reset (mSlotCount > 0 ? new uint64_t[sorted.size ()] () : nullptr);
    for (int32 i = 0; i < mSlotCount; ++i)
        mSlots[static_cast<size_t> (i)].id = sorted[static_cast<size_t> (i)];
    mSlotCursor = 0;
    // Entries still in the ring carry slot indices of the previous table, so the ring is emptied
    // together with it.
    mWriteIndex.store (0, std::memory_order_relaxed);
    mReadIndex.store (0, std::memory_order_relaxed);
}

int32 ParameterChangeTransfer::findSlot (ParamID id) const
{
    // Lower-bound search: for ids {3, 7, 9}, 7 ends at lo = 1 and matches, while 8 ends at lo = 2,
    // where 9 differs, and gives -1.
    int32 lo = 0;
    int32 hi = mSlotCount;
    while (lo < hi)
    {
        const int32 mid = (lo + hi) / 2;
        if (mSlots[static_cast<size_t> (mid)].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < mSlotCount && mSlots[static_cast<size_t> (lo)].id == id) ? lo : -1;
}

bool ParameterChangeTransfer::addChange (ParamID id, ParamValue value, int32 sampleOffset)
{
    const int32 slotIndex = findSlot (id);
    const uint64_t sequence = mNextSequence++;
    // While a slot value is pending, newer values of that parameter go to the slot as well, so
    // the ring never holds a value newer than the one waiting in the slot.
    const bool slotPending =
        slotIndex >= 0 && mSlots[static_cast<size_t> (slotIndex)].dirty.load (std::memory_order_acquire);
    if (!slotPending && mCapacity > 0)
    {
        const int32 write = mWriteIndex.load (std::memory_order_relaxed);
        const int32 next = (write + 1) % (mCapacity + 1);
        if (next != mReadIndex.load (std::memory_order_acquire))
        {
            mRing[static_cast<size_t> (write)] = {id, slotIndex, sampleOffset, value, sequence};
            mWriteIndex.store (next, std::memory_order_release);
            return true;
        }
    }
    if (slotIndex < 0)
        return false;
    Slot& slot = mSlots[static_cast<size_t> (slotIndex)];
    slot.value.store (value, std::memory_order_relaxed);
    slot.sampleOffset.store (sampleOffset, std::memory_order_relaxed);
    slot.sequence.store (sequence, std::memory_order_relaxed);
    // Stored last: a consumer that sees the flag also sees the value, offset and sequence written
    // above.
    slot.dirty.store (true, std::memory_order_release);
    return true;
}

bool ParameterChangeTransfer::popRing (Entry& entry)
{
    if (mCapacity == 0)
        return false;
    const int32 read = mReadIndex.load (std::memory_order_relaxed);
    if (read == mWriteIndex.load (std::memory_order_acquire))
        return false;
    entry = mRing[static_cast<size_t> (read)];
    mReadIndex.store ((read + 1) % (mCapacity + 1), std::memory_order_release);
    return true;
}

bool ParameterChangeTransfer::getNextChange (ParamID& id, ParamValue& value, int32& sampleOffset)
{
    Entry entry;
    while (popRing (entry))
    {
        // A slot value newer than this entry was already delivered: the entry is stale.
        if (entry.slot >= 0 && entry.sequence < mDelivered[static_cast<size_t> (entry.slot)])
            continue;
        mSlotCursor = 0;
        id = entry.id;
        value = entry.value;
        sampleOffset = entry.sampleOffset;
        return true;
    }
    for (; mSlotCursor < mSlotCount; ++mSlotCursor)
    {
        Slot& slot = mSlots[static_cast<size_t> (mSlotCursor)];
        // The flag is cleared before the fields are read, so a change stored meanwhile sets it
        // again and is picked up by a later scan.
        if (!slot.dirty.exchange (false, std::memory_order_acq_rel))
            continue;
        id = slot.id;
        value = slot.value.load (std::memory_order_relaxed);
        sampleOffset = slot.sampleOffset.load (std::memory_order_relaxed);
        // The producer may fill the ring after it was found empty and then write this slot with
        // sequence 9. An older ring entry with sequence 7 then comes up later and is skipped
        // because of this number, while 10 passes.
        mDelivered[static_cast<size_t> (mSlotCursor)] = slot.sequence.load (std::memory_order_relaxed);
        ++mSlotCursor;
        return true;
    }
    mSlotCursor = 0;
    return false;
}

void ParameterChangeTransfer::transferChangesTo (ParameterChanges& changes)
{
    ParamID id;
    ParamValue value;
    int32 offset;
    // Bounded: a producer that keeps writing cannot hold the consumer here.
    int32 budget = mCapacity + mSlotCount;
    // A ring of 4 and 3 slots allow at most 7 changes per call; what is left waits for the next
    // one.
    while (budget-- > 0 && getNextChange (id, value, offset))
    {
        int32 index = 0;
        if (IParamValueQueue* queue = changes.addParameterData (id, index))
            queue->addPoint (offset, value, index);
    }
}

// Producer side: each point goes through addChange in its queue's order, and the source changes
// stay as they are.
void ParameterChangeTransfer::transferChangesFrom (ParameterChanges& changes)
{
    const int32 count = changes.getParameterCount ();
    for (int32 i = 0; i < count; ++i)
    {
        IParamValueQueue* queue = changes.getParameterData (i);
        if (queue == nullptr)
            continue;
        const ParamID id = queue->getParameterId ();
        const int32 points = queue->getPointCount ();
        for (int32 p = 0; p < points; ++p)
        {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint (p, offset, value) == kResultOk)
                addChange (id, value, offset);
        }
    }
}

void ParameterChangeTransfer::removeChanges ()
{
    ParamID id;
    ParamValue value;
    int32 offset;
    while (getNextChange (id, value, offset))
    {
    }
}

} // namespace Vst
} // namespace Steinberg
