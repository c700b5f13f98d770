// The kit and JUCE's own VST3 hosting render the same MIDI sequence through the same instrument
// bundle at the same block size: the output samples are equal.

#include "KitInstrumentHost.h"
#include "reference/JuceReferenceLoader.h"

#include "vst3hosting/ThreadEventLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kittest;

namespace {

constexpr double kRate = 48000.;

// Input of one render call; the MIDI offsets count from the start of the block.
struct Block
{
    std::vector<MidiAt> midi;
    int gainIndex = -1; // parameter index to set before the block (-1: none)
    float gainValue = 0.f;
};

// A phrase of notes, overlapping chords and a gain change, spread over blocks of `block` samples.
std::vector<Block> makeSequence (int block, int blocks)
{
    std::vector<Block> seq (static_cast<size_t> (blocks));
    // Turns a sample position in the whole phrase into block and offset: with 64-sample blocks,
    // 2413 lands in block 37 at offset 45. Events past the last block are dropped.
    auto at = [&] (int sample, unsigned char s, unsigned char d1, unsigned char d2) {
        const int b = sample / block;
        if (b < blocks)
            seq[static_cast<size_t> (b)].midi.push_back ({sample % block, {s, d1, d2}});
    };
    const int step = 2400; // 50 ms
    const unsigned char notes[] = {60, 64, 67, 72, 71, 69, 65, 62};
    for (int i = 0; i < 8; ++i)
    {
        // 2400 is a multiple of 32, so the extra 13 * i keeps the notes after the first off the
        // block starts.
        at (i * step + 13 * i, 0x90, notes[i], static_cast<unsigned char> (40 + i * 10));
        // Each note lasts 3600 samples and the next starts 2413 after it, so neighbours overlap.
        // The note-off is pushed before that earlier note-on; they lie 1187 samples apart, so
        // blocks of up to 1024 still get their events in time order.
        at (i * step + 13 * i + 3 * step / 2, 0x80, notes[i], 0);
    }
    at (9 * step, 0x90, 48, 127);
    at (9 * step + 1, 0x90, 55, 90);
    at (12 * step + 5, 0x90, 48, 0); // note-on velocity 0 ends the note
    at (12 * step + 7, 0x80, 55, 30);
    // Rounded down to a block start: sample 12000 becomes 11968 with blocks of 64 and 11264 with
    // 1024. Both hosts use the same block, so the results stay comparable.
    const int changeBlock = (5 * step) / block;
    if (changeBlock < blocks)
    {
        seq[static_cast<size_t> (changeBlock)].gainIndex = 0;
        seq[static_cast<size_t> (changeBlock)].gainValue = 0.35f;
    }
    return seq;
}

} // namespace

class DifferentialTest : public ::testing::TestWithParam<int>
{
};

TEST_P (DifferentialTest, KitOutputEqualsJuceHosting)
{
    const int block = GetParam ();
    // Covers at least fourteen steps; the last event is at sample 28807, which leaves about 4800
    // samples for the sound to die away.
    const int blocks = (14 * 2400) / block + 1;
    const auto sequence = makeSequence (block, blocks);

    JuceReference reference (JUCE_REFERENCE_MODULE);
    ASSERT_TRUE (reference.ok ()) << reference.error ();
    char error[512] = {};
    void* juce = reference.open (TEST_INSTRUMENT_BUNDLE, kRate, block, error, sizeof error);
    ASSERT_NE (juce, nullptr) << error;
    ASSERT_EQ (reference.numOutputs (juce), 2);

    // Declared before the kit so that this thread has a current loop when the kit opens, and the
    // loop is destroyed after it.
    Steinberg::Vst::ThreadEventLoop loop;
    KitInstrumentHost kit;
    ASSERT_TRUE (kit.open (TEST_INSTRUMENT_BUNDLE, static_cast<float> (kRate), block)) << kit.error;
    ASSERT_EQ (kit.wrapper->getNumOutputs (), 2);
    const auto& ids = kit.wrapper->getParameterIds ();

    std::vector<float> kitL (static_cast<size_t> (block)), kitR (kitL), juceL (kitL), juceR (kitL);
    double maxDiff = 0, energy = 0;
    long differing = 0;
    for (int b = 0; b < blocks; ++b)
    {
        const Block& blk = sequence[static_cast<size_t> (b)];
        if (blk.gainIndex >= 0)
        {
            reference.setParam (juce, blk.gainIndex, blk.gainValue);
            // The reference takes the parameter's index, the kit its id, so the index is looked up
            // in the kit's list first.
            kit.wrapper->performEdit (ids[static_cast<size_t> (blk.gainIndex)], blk.gainValue);
        }
        float* kitOut[2] = {kitL.data (), kitR.data ()};
        kit.render (kitOut, block, blk.midi.data (), static_cast<int> (blk.midi.size ()));

        std::vector<JuceRefMidi> jm;
        for (const MidiAt& m : blk.midi)
            jm.push_back ({m.offset, {m.bytes[0], m.bytes[1], m.bytes[2]}});
        float* juceOut[2] = {juceL.data (), juceR.data ()};
        reference.process (juce, juceOut, 2, block, jm.data (), static_cast<int> (jm.size ()));

        for (int i = 0; i < block; ++i)
        {
            for (auto pair : {std::make_pair (kitL[i], juceL[i]), std::make_pair (kitR[i], juceR[i])})
            {
                const double d = std::fabs (static_cast<double> (pair.first) - pair.second);
                // Any difference counts, however small; a NaN on either side counts too, as it
                // compares unequal to 0.
                if (d != 0)
                    ++differing;
                maxDiff = std::max (maxDiff, d);
                energy += static_cast<double> (pair.first) * pair.first;
            }
        }
    }
    reference.close (juce);
    kit.close ();
    EXPECT_GT (energy, 1.0) << "the sequence must make sound, or the comparison proves nothing";
    EXPECT_EQ (differing, 0) << "max difference " << maxDiff;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, DifferentialTest, ::testing::Values (32, 64, 256, 1024));
