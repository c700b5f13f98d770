// The kit's bounded containers: event list, value queues, parameter changes, transfer queue.

#include "vst3hosting/EventList.h"
#include "vst3hosting/ParameterChangeTransfer.h"
#include "vst3hosting/ParameterChanges.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The braces zero the event, so fields not set here, such as the velocity, are 0.
Event noteOn (int32 offset, int16 pitch)
{
    Event e {};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.pitch = pitch;
    return e;
}

// Reads the queue through the interface into plain pairs, so a test can compare offsets, values
// and order in one step. An EXPECT in a helper counts a failure but lets the loop go on.
std::vector<std::pair<int32, ParamValue>> points (IParamValueQueue& queue)
{
    std::vector<std::pair<int32, ParamValue>> out;
    for (int32 i = 0; i < queue.getPointCount (); ++i)
    {
        int32 offset = 0;
        ParamValue value = 0;
        EXPECT_EQ (queue.getPoint (i, offset, value), kResultOk);
        out.emplace_back (offset, value);
    }
    return out;
}

// Empties the transfer; later deliveries overwrite earlier ones, so the map matches the last
// written values only if the newest value of each id is delivered last.
std::map<ParamID, ParamValue> drainLatest (ParameterChangeTransfer& transfer)
{
    std::map<ParamID, ParamValue> latest;
    ParamID id;
    ParamValue value;
    int32 offset;
    while (transfer.getNextChange (id, value, offset))
    {
        latest[id] = value;
    }
    return latest;
}

} // namespace

TEST (EventList, HoldsExactly2048EventsAndRefusesTheNext)
{
    EventList list;
    ASSERT_EQ (list.getMaxSize (), 2048);
    for (int32 i = 0; i < 2048; ++i)
    {
        // The offset doubles as the event's index for the check below; the pitch wraps at 128 to
        // stay in MIDI range.
        Event e = noteOn (i, static_cast<int16> (i % 128));
        ASSERT_EQ (list.addEvent (e), kResultOk);
    }
    Event extra = noteOn (0, 1);
    EXPECT_EQ (list.addEvent (extra), kResultFalse);
    EXPECT_EQ (list.getEventCount (), 2048);
    Event e {};
    ASSERT_EQ (list.getEvent (2047, e), kResultOk);
    // The refused event had offset 0, so 2047 shows that it did not replace the last one.
    EXPECT_EQ (e.sampleOffset, 2047);
    EXPECT_NE (list.getEvent (2048, e), kResultOk);
    EXPECT_NE (list.getEvent (-1, e), kResultOk);
    list.clear ();
    EXPECT_EQ (list.getEventCount (), 0);
    EXPECT_EQ (list.addEvent (extra), kResultOk);
}

TEST (ParameterValueQueue, KeepsPointsOrderedAndReplacesSameOffset)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32, ParamValue>> added;
        std::vector<std::pair<int32, ParamValue>> expected;
    };
    // Expected values repeat the literals that were added, so they can be compared exactly.
    const std::vector<Case> cases = {
        {"in order", {{0, .1}, {10, .2}, {20, .3}}, {{0, .1}, {10, .2}, {20, .3}}},
        {"out of order", {{20, .3}, {0, .1}, {10, .2}}, {{0, .1}, {10, .2}, {20, .3}}},
        {"same offset replaces", {{5, .1}, {5, .9}}, {{5, .9}}},
    };
    for (const Case& c : cases)
    {
        ParameterValueQueue queue (7);
        for (const auto& p : c.added)
        {
            int32 index = -1;
            EXPECT_EQ (queue.addPoint (p.first, p.second, index), kResultOk) << c.name;
        }
        EXPECT_EQ (points (queue), c.expected) << c.name;
        EXPECT_EQ (queue.getParameterId (), 7u);
    }
}

TEST (ParameterValueQueue, FullQueueKeepsTheLatestValue)
{
    // Four points at offsets 0 to 3 fill this queue; a fifth at offset 10 must be accepted without
    // raising the count and must come out last. Which older point gives way is left open.
    ParameterValueQueue queue (1, 4);
    int32 index;
    for (int32 i = 0; i < 4; ++i)
        ASSERT_EQ (queue.addPoint (i, i * .1, index), kResultOk);
    ASSERT_EQ (queue.addPoint (10, .99, index), kResultOk);
    EXPECT_EQ (queue.getPointCount (), 4);
    EXPECT_EQ (points (queue).back (), std::make_pair (10, .99));
    // An earlier point than all stored ones cannot be kept in a full queue.
    EXPECT_EQ (queue.addPoint (-5, .5, index), kResultFalse);
}

TEST (ParameterChanges, ReusesTheQueueOfAnIdAndIsBounded)
{
    // Two queues are the limit: ids 10 and 20 use them up, asking for 10 again gives the same
    // queue and index, and 30 gets nullptr until clearQueue().
    ParameterChanges changes (2);
    int32 i0 = -1, i1 = -1, i2 = -1, again = -1;
    IParamValueQueue* a = changes.addParameterData (10, i0);
    IParamValueQueue* b = changes.addParameterData (20, i1);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (changes.addParameterData (10, again), a);
    EXPECT_EQ (again, i0);
    EXPECT_EQ (changes.addParameterData (30, i2), nullptr);
    EXPECT_EQ (changes.getParameterCount (), 2);
    int32 index;
    // Leaves a point behind so that a queue handed out again without being emptied would show up
    // in the count below.
    a->addPoint (0, .5, index);
    changes.clearQueue ();
    EXPECT_EQ (changes.getParameterCount (), 0);
    IParamValueQueue* reused = changes.addParameterData (30, i2);
    ASSERT_NE (reused, nullptr);
    EXPECT_EQ (reused->getParameterId (), 30u);
    EXPECT_EQ (reused->getPointCount (), 0);
}

TEST (ParameterChangeTransfer, RingDeliversInOrder)
{
    // Six changes fit into eight entries, so this covers the ring alone. Ids repeat as 1, 2, 3;
    // change 4, for example, is id 2 with value .4 and offset 4.
    ParameterChangeTransfer transfer (8);
    const ParamID ids[] = {1, 2, 3};
    transfer.setParameterIds (ids, 3);
    for (int32 i = 0; i < 6; ++i)
        ASSERT_TRUE (transfer.addChange (ids[i % 3], i * .1, i));
    ParamID id;
    ParamValue value;
    int32 offset;
    for (int32 i = 0; i < 6; ++i)
    {
        ASSERT_TRUE (transfer.getNextChange (id, value, offset));
        EXPECT_EQ (id, ids[i % 3]);
        EXPECT_DOUBLE_EQ (value, i * .1);
        EXPECT_EQ (offset, i);
    }
    EXPECT_FALSE (transfer.getNextChange (id, value, offset));
}

TEST (ParameterChangeTransfer, FullRingNeverLosesTheLatestValue)
{
    // Many more changes than the ring holds, with no reader in between (no device running).
    struct Case
    {
        int32 ring;
        int32 changes;
    };
    // The cases are far too many changes, one more than fits, a ring of one entry, and an exact
    // fit.
    for (const Case c : {Case {4, 100}, Case {6, 7}, Case {1, 50}, Case {16, 16}})
    {
        ParameterChangeTransfer transfer (c.ring);
        const ParamID ids[] = {100, 200, 300};
        transfer.setParameterIds (ids, 3);
        std::map<ParamID, ParamValue> written;
        for (int32 i = 0; i < c.changes; ++i)
        {
            // 7 leaves 1 modulo 3, so the ids simply take turns: with 100 changes the last ones
            // are .097 for 200, .098 for 300 and .099 for 100.
            const ParamID id = ids[(i * 7) % 3];
            const ParamValue value = i / 1000.;
            ASSERT_TRUE (transfer.addChange (id, value, 0));
            written[id] = value;
        }
        // Intermediate values may be lost in an overfull ring, but the final value of each id may
        // not.
        EXPECT_EQ (drainLatest (transfer), written) << "ring " << c.ring << " changes " << c.changes;
    }
}

TEST (ParameterChangeTransfer, StaleRingEntryAfterSlotIsSkipped)
{
    // Reader and writer interleave so that the ring holds an older value than a slot value the
    // reader already took: the older one must not win.
    ParameterChangeTransfer transfer (2);
    const ParamID ids[] = {5};
    transfer.setParameterIds (ids, 1);
    transfer.addChange (5, .1, 0); // ring
    transfer.addChange (5, .2, 0); // ring (full now)
    transfer.addChange (5, .3, 0); // slot
    ParamID id;
    ParamValue value;
    int32 offset;
    ASSERT_TRUE (transfer.getNextChange (id, value, offset)); // .1 from the ring
    EXPECT_DOUBLE_EQ (value, .1);
    // A newer value arrives while the slot is still pending: it joins the slot, not the ring.
    transfer.addChange (5, .4, 0);
    // The reader sees the parameter's values only ever newer than the one before: the ring's
    // remaining .2, then the slot's latest .4 (.3 was overwritten there), nothing after it.
    std::vector<ParamValue> seen;
    while (transfer.getNextChange (id, value, offset))
    {
        EXPECT_EQ (id, 5u);
        seen.push_back (value);
    }
    EXPECT_EQ (seen, (std::vector<ParamValue>{.2, .4}));
}

TEST (ParameterChangeTransfer, UnknownIdInFullRingIsRefused)
{
    ParameterChangeTransfer transfer (1);
    const ParamID ids[] = {1};
    transfer.setParameterIds (ids, 1);
    // Id 9 was not announced, but the ring's one entry is free and takes it. The next change of 9
    // finds the ring full and has no slot to fall back on.
    EXPECT_TRUE (transfer.addChange (9, .5, 0));
    EXPECT_FALSE (transfer.addChange (9, .6, 0));
    EXPECT_TRUE (transfer.addChange (1, .7, 0)); // known id: slot
}

TEST (ParameterChangeTransfer, TransfersToAndFromParameterChanges)
{
    ParameterChangeTransfer transfer (16);
    const ParamID ids[] = {1, 2};
    transfer.setParameterIds (ids, 2);
    transfer.addChange (1, .25, 3);
    transfer.addChange (2, .5, 0);
    transfer.addChange (1, .75, 3); // same offset: the later value replaces the point
    ParameterChanges changes (2);
    transfer.transferChangesTo (changes);
    ASSERT_EQ (changes.getParameterCount (), 2);
    ParameterValueQueue* q1 = changes.findQueue (1);
    ASSERT_NE (q1, nullptr);
    EXPECT_EQ (points (*q1), (std::vector<std::pair<int32, ParamValue>> {{3, .75}}));

    ParameterChangeTransfer back (16);
    back.setParameterIds (ids, 2);
    back.transferChangesFrom (changes);
    // The way back is compared by value alone, since drainLatest drops the offsets.
    EXPECT_EQ (drainLatest (back), (std::map<ParamID, ParamValue> {{1, .75}, {2, .5}}));
}
