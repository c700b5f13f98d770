// Two threads through a transfer queue much smaller than the traffic: whatever the interleaving,
// once the writer stops, the reader ends on the last value written for every parameter.

#include "vst3hosting/ParameterChangeTransfer.h"
#include "vst3hosting/ParameterChanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One traffic pattern. The ring is far smaller than the number of changes, so the writer keeps
// overrunning it.
struct StressCase
{
    const char* name;
    int32 ringSize;
    int32 parameters;
    int32 changes;
    bool throughParameterChanges; // the reader drains into block lists, as the audio thread does
};

// Runs one writer thread against a reader on the calling thread, each noting the last value per
// parameter, and compares the two records after the writer has been joined.
void runStress (const StressCase& c, unsigned seed)
{
    ParameterChangeTransfer transfer (c.ringSize);
    std::vector<ParamID> ids;
    for (int32 i = 0; i < c.parameters; ++i)
        ids.push_back (static_cast<ParamID> (1000 + i * 3));
    transfer.setParameterIds (ids.data (), c.parameters);

    // Real values lie above 0 and up to 1, so -1 marks a parameter never written. The reader's
    // record starts the same way, so such a parameter still compares equal.
    std::vector<ParamValue> lastWritten (static_cast<size_t> (c.parameters), -1.);
    std::atomic<bool> writerDone {false};

    std::thread writer ([&] {
        std::mt19937 rng (seed);
        for (int32 n = 0; n < c.changes; ++n)
        {
            const int32 p = static_cast<int32> (rng () % static_cast<unsigned> (c.parameters));
            // The values rise with every change, from 1/changes to exactly 1, so no two writes are
            // alike and a stale value cannot pass for the last one.
            const ParamValue value = static_cast<ParamValue> (n + 1) / c.changes;
            ASSERT_TRUE (transfer.addChange (ids[static_cast<size_t> (p)], value, 0));
            lastWritten[static_cast<size_t> (p)] = value;
            // Every 256 changes the writer offers its time slice, which helps the reader to drain
            // in the middle of the traffic.
            if ((n & 255) == 0)
                std::this_thread::yield ();
        }
        writerDone.store (true, std::memory_order_release);
    });

    std::vector<ParamValue> lastRead (static_cast<size_t> (c.parameters), -1.);
    ParameterChanges block (c.parameters);
    // Undoes the id formula above: the third parameter has id 1006, and (1006 - 1000) / 3 gives
    // index 2.
    auto indexOf = [&] (ParamID id) { return static_cast<size_t> ((id - 1000) / 3); };
    auto drainOnce = [&] {
        if (c.throughParameterChanges)
        {
            // Without this, points from an earlier pass would be read again.
            block.clearQueue ();
            transfer.transferChangesTo (block);
            for (int32 q = 0; q < block.getParameterCount (); ++q)
            {
                IParamValueQueue* queue = block.getParameterData (q);
                int32 offset;
                ParamValue value;
                // The last point in a queue is the newest for its parameter; earlier ones are
                // skipped.
                queue->getPoint (queue->getPointCount () - 1, offset, value);
                lastRead[indexOf (queue->getParameterId ())] = value;
            }
        }
        else
        {
            ParamID id;
            ParamValue value;
            int32 offset;
            while (transfer.getNextChange (id, value, offset))
                lastRead[indexOf (id)] = value;
        }
    };
    while (!writerDone.load (std::memory_order_acquire))
        drainOnce ();
    // Joining makes the plain lastWritten vector readable here without a lock.
    writer.join ();
    // Two more passes: the first may stop at its budget.
    drainOnce ();
    drainOnce ();
    drainOnce ();
    for (int32 p = 0; p < c.parameters; ++p)
        EXPECT_EQ (lastRead[static_cast<size_t> (p)], lastWritten[static_cast<size_t> (p)])
            << c.name << " parameter " << p << " seed " << seed;
}

} // namespace

TEST (TransferStress, LastValueOfEveryParameterArrives)
{
    const StressCase cases[] = {
        {"tiny ring, few parameters", 2, 3, 200000, false},
        {"ring of two per parameter", 32, 16, 200000, false},
        {"one-entry ring, many parameters", 1, 64, 100000, false},
        {"into block lists", 8, 12, 200000, true},
    };
    // A fixed seed repeats the same writes, while the interleaving of the threads still varies
    // from run to run.
    for (const StressCase& c : cases)
        for (unsigned seed : {1u, 7u, 12345u})
            runStress (c, seed);
}
