#pragma once
// A lock-free single-producer single-consumer transfer of parameter changes between two threads
// (controller to processor, processor to controller, host to controller).
//
// Changes travel through a ring. When the ring is full, a change of a known parameter goes to that
// parameter's latest-value slot instead, which the reader drains after the ring: the latest value
// of a parameter is never lost, only intermediate ones may be. Ring entries older than a slot
// value that was already delivered are skipped, so the reader never ends on a stale value.

#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Steinberg {
namespace Vst {

class ParameterChanges;

class ParameterChangeTransfer
{
public:
    explicit ParameterChangeTransfer (int32 ringSize = 0);
    ~ParameterChangeTransfer ();

    ParameterChangeTransfer (const ParameterChangeTransfer&) = delete;
    ParameterChangeTransfer& operator= (const ParameterChangeTransfer&) = delete;

    // Set-up, while neither side runs: the ring's capacity (entries) and the parameters that get a
    // latest-value slot. Both empty the transfer.
    void setMaxParameters (int32 ringSize);
    void setParameterIds (const ParamID* ids, int32 count);
    int32 getRingSize () const { return mCapacity; }
    bool hasStorage () const { return mCapacity > 0 || mSlotCount > 0; }

    // Producer side. Answers false only when the change could be kept nowhere (no storage, or a
    // full ring and a parameter without slot).
    bool addChange (ParamID id, ParamValue value, int32 sampleOffset);

    // Consumer side: the next change, oldest first (ring, then slots).
    bool getNextChange (ParamID& id, ParamValue& value, int32& sampleOffset);
    // Moves every pending change into the block's changes, one point each at its offset.
    void transferChangesTo (ParameterChanges& changes);
    // Adds every point of the block's changes as an entry (the consumer of `changes` is the
    // producer here).
    void transferChangesFrom (ParameterChanges& changes);
    // Consumer side: drops everything pending.
    void removeChanges ();

private:
    struct Entry
    {
        ParamID id;
        int32 slot; // index of the id's latest-value slot, -1 without one
        int32 sampleOffset;
        ParamValue value;
        uint64_t sequence;
    };
    struct Slot
    {
        ParamID id = kNoParamId;
        std::atomic<double> value {0.0};
        std::atomic<int32> sampleOffset {0};
        std::atomic<uint64_t> sequence {0};
        // Set by the producer after it stored value and sequence; cleared by the consumer.
        std::atomic<bool> dirty {false};
    };

    int32 findSlot (ParamID id) const;
    bool popRing (Entry& entry);

    // Set-up data, written only while neither side runs.
    int32 mCapacity = 0;
    std::unique_ptr<Entry[]> mRing;
    int32 mSlotCount = 0;
    std::unique_ptr<Slot[]> mSlots;       // sorted by id
    std::unique_ptr<uint64_t[]> mDelivered; // consumer-owned: sequence of the last slot value read

    // Written by the producer only.
    alignas (64) std::atomic<int32> mWriteIndex {0};
    uint64_t mNextSequence = 1;
    // Written by the consumer only.
    alignas (64) std::atomic<int32> mReadIndex {0};
    // Consumer-owned cursor over the slots while getNextChange drains them.
    int32 mSlotCursor = 0;
};

} // namespace Vst
} // namespace Steinberg
