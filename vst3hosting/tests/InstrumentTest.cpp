// The kit drives the real test instrument bundle: init, bus set-up, activation, blocks of
// 32/64/256/1024 samples with notes and parameter changes, suspend/resume and terminate. The
// instrument's report file tells what it saw; offsets must be exact.

#include "KitInstrumentHost.h"

#include "standalonevst3/src/IStandaloneHost.h"
#include "testplugins/vst3instrument/InstrumentParameters.h"
#include "testplugins/vst3instrument/TestReport.h"
#include "vst3hosting/BaseEditorWrapper.h"
#include "vst3hosting/ThreadEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kittest;
using namespace Veltrix::TestInstrument;

namespace {

// Gives each test its own report file, named to the instrument through an environment variable. A
// test opens the kit, renders, closes the kit and then reads the report.
class InstrumentTest : public ::testing::Test
{
protected:
    void SetUp () override
    {
        char tmpl[] = "/tmp/kit_instrument_XXXXXX.log";
        // The 4 is the length of ".log", which follows the X characters to be replaced. mkstemps
        // rewrites tmpl in place, so it must be an array, and it creates the file; only the name
        // is needed, so the descriptor is closed at once.
        const int fd = mkstemps (tmpl, 4);
        ASSERT_GE (fd, 0);
        close (fd);
        mReport = tmpl;
        // Set before the test body opens the bundle, so the module finds the path from its first
        // record on.
        setenv (kReportEnvironmentVariable, mReport.c_str (), 1);
    }
    void TearDown () override
    {
        unsetenv (kReportEnvironmentVariable);
        std::remove (mReport.c_str ());
    }
    std::vector<ReportRecord> report () const { return ReadReportFile (mReport); }

    // Builds a three-byte MIDI message on the first channel: 0x90 is note-on and 0x80 note-off.
    // The offset counts from the start of the rendered callback.
    static MidiAt note (int offset, bool on, unsigned char pitch, unsigned char velocity)
    {
        return {offset, {static_cast<unsigned char> (on ? 0x90 : 0x80), pitch, velocity}};
    }

    // A fixture member, so the loop exists before the kit of a test is opened and outlives it.
    Steinberg::Vst::ThreadEventLoop mLoop;
    std::string mReport;
};

// The blocks the processor saw, of the processor instance of the report.
std::vector<ReportBlock> processorBlocks (const std::vector<ReportRecord>& records)
{
    return CollectReportBlocks (records);
}

} // namespace

TEST_F (InstrumentTest, LifecycleBlocksNotesAndParameterChangesArriveAtTheirOffsets)
{
    KitInstrumentHost kit;
    ASSERT_TRUE (kit.open (TEST_INSTRUMENT_BUNDLE, 48000.f, 32)) << kit.error;
    ASSERT_EQ (kit.wrapper->getNumOutputs (), 2);
    ASSERT_EQ (kit.wrapper->getParameterIds ().size (), static_cast<size_t> (kNumParameters));

    struct Expected
    {
        // The position within its block size, 0 to 2, not the index in the whole run. Only block 2
        // gets the brightness edit.
        int block;
        int samples;
        std::vector<std::pair<int, int>> noteOns; // offset, pitch
        int gainOffset;                           // -1 none
        double gain;
    };
    std::vector<Expected> expected;
    for (int blockSize : {32, 64, 256, 1024})
    {
        kit.setFormat (48000.f, blockSize);
        for (int b = 0; b < 3; ++b)
        {
            // The notes sit at offsets 0, 7 and 14 and on the last sample. For 32 samples in block
            // 1 that is 7 and 31, with the CC between them at 16.
            const int a = (b * 7) % blockSize, z = blockSize - 1;
            std::vector<MidiAt> midi = {note (a, true, static_cast<unsigned char> (60 + b), 100),
                                        note (z, true, static_cast<unsigned char> (70 + b), 50),
                                        {blockSize / 2, {0xB0, 7, 64}}}; // CC 7 -> Gain
            // This edit carries no sample position, and the check further down expects it at
            // offset 0 of the block rendered next.
            if (b == 2)
                kit.wrapper->performEdit (kParamBrightness, 0.75); // an edit from the controller
            std::vector<float> l (static_cast<size_t> (blockSize)), r (l);
            float* outs[2] = {l.data (), r.data ()};
            kit.render (outs, blockSize, midi.data (), static_cast<int> (midi.size ()));
            // A CC value is scaled by 127, so 64 becomes about 0.5039 and not 0.5.
            expected.push_back ({b, blockSize, {{a, 60 + b}, {z, 70 + b}}, blockSize / 2, 64. / 127.});
        }
        // Stop and go again between the block sizes.
        kit.wrapper->suspend ();
        // This leads to further deactivation and activation in the report, which the sequence
        // check below walks through.
        kit.wrapper->resume ();
    }
    // Closed before the report is read, so the terminate and destroy records are in it.
    kit.close ();

    const auto records = report ();
    const auto blocks = processorBlocks (records);
    // Four block sizes with three blocks each make 12. It is an ASSERT because the loop below uses
    // one index for both lists.
    ASSERT_EQ (blocks.size (), expected.size ());
    for (size_t i = 0; i < blocks.size (); ++i)
    {
        const ReportBlock& blk = blocks[i];
        const Expected& exp = expected[i];
        EXPECT_EQ (blk.block.integer ("samples"), exp.samples) << i;
        EXPECT_EQ (blk.block.integer ("active"), 1) << i;
        EXPECT_EQ (blk.block.integer ("processing"), 1) << i;
        std::vector<std::pair<int, int>> ons;
        // Type 0 is note-on. The default of -1 keeps a record without a type from passing as one.
        for (const ReportRecord& e : blk.events)
            if (e.integer ("type", -1) == 0)
                ons.emplace_back (static_cast<int> (e.integer ("offset")), static_cast<int> (e.integer ("pitch")));
        EXPECT_EQ (ons, exp.noteOns) << "block " << i;
        bool gainSeen = false, brightnessSeen = false;
        for (const ReportRecord& p : blk.params)
        {
            if (p.integer ("id") == kParamGain)
            {
                gainSeen = true;
                EXPECT_EQ (p.integer ("offset"), exp.gainOffset) << i;
                EXPECT_NEAR (p.real ("value"), exp.gain, 1e-12) << i;
            }
            if (p.integer ("id") == kParamBrightness)
            {
                brightnessSeen = true;
                EXPECT_EQ (p.integer ("offset"), 0) << i;
                EXPECT_DOUBLE_EQ (p.real ("value"), 0.75) << i;
            }
        }
        EXPECT_TRUE (gainSeen) << i;
        // Checked in both directions: the edit must show up in the third block of each size and
        // must not be repeated in the others.
        EXPECT_EQ (brightnessSeen, exp.block == 2) << i;
    }

    // The VST3 call sequence: set-up only while inactive, processing only while active.
    bool active = false, processing = false, initialized = false, terminated = false;
    // The records are replayed in order. Each one is checked against the state left by those
    // before it, and only then changes that state.
    int setups = 0;
    for (const ReportRecord& r : records)
    {
        if (r.tag == "initialize")
            initialized = true;
        if (r.tag == "terminate")
            terminated = true;
        if (r.tag == "setup")
        {
            EXPECT_FALSE (active) << "setupProcessing while active";
            ++setups;
        }
        if (r.tag == "active")
        {
            if (r.integer ("state") == 0)
            {
                EXPECT_FALSE (processing) << "deactivated while processing";
            }
            active = r.integer ("state") == 1;
        }
        if (r.tag == "processing")
        {
            if (r.integer ("state") == 1)
            {
                EXPECT_TRUE (active) << "processing an inactive component";
            }
            processing = r.integer ("state") == 1;
        }
    }
    EXPECT_TRUE (initialized);
    EXPECT_TRUE (terminated);
    // At least one set-up for each of the four block sizes.
    EXPECT_GE (setups, 4);
    EXPECT_FALSE (active);
    EXPECT_FALSE (processing);
    // Every object the module made is gone before the module was unloaded: each instance
    // created is destroyed exactly once.
    std::map<std::int64_t, int> live;
    // Creations count up and destructions count down per instance, so a matched pair ends at 0. A
    // leak leaves a positive count, a surplus destroy a negative one.
    for (const auto& r : FilterReport (records, "create"))
        ++live[r.inst ()];
    // With no create records the loop below would have nothing to check and would pass.
    ASSERT_FALSE (live.empty ());
    for (const auto& r : FilterReport (records, "destroy"))
        --live[r.inst ()];
    for (const auto& [instance, count] : live)
        EXPECT_EQ (count, 0) << "instance " << instance << (count > 0 ? " never destroyed" : " destroyed twice");
}

// The processor's output parameter (the read-only Peak, the peak of each block it renders)
// reaches the controller through the wrapper's timer, not from the audio thread: before the
// timer the controller still has its default, after it the value of the last block.
TEST_F (InstrumentTest, OutputParametersReachTheControllerOnTheTimer)
{
    KitInstrumentHost kit;
    ASSERT_TRUE (kit.open (TEST_INSTRUMENT_BUNDLE, 48000.f, 256)) << kit.error;
    Steinberg::Vst::IEditController* controller = kit.wrapper->getController ();
    ASSERT_NE (controller, nullptr);
    EXPECT_EQ (controller->getParamNormalized (kParamPeak), 0.0);

    double lastPeak = 0.0;
    for (int b = 0; b < 4; ++b)
    {
        std::vector<MidiAt> midi;
        // The note is only started, never released, so it is still held in the later blocks and
        // the last one has a peak of its own.
        if (b == 0)
            midi.push_back (note (0, true, 69, 127));
        std::vector<float> l (256), r (256);
        float* outs[2] = {l.data (), r.data ()};
        kit.render (outs, 256, midi.data (), static_cast<int> (midi.size ()));
        // The peak is worked out again from the rendered audio, over both channels. It starts at 0
        // for each block, so lastPeak ends up as that of the last block only, limited to 1.0 as a
        // normalized value must be.
        float peak = 0.f;
        for (size_t i = 0; i < l.size (); ++i)
            peak = std::max ({peak, std::fabs (l[i]), std::fabs (r[i])});
        lastPeak = std::min (1.0, static_cast<double> (peak));
    }
    ASSERT_GT (lastPeak, 0.0) << "the note made no sound";
    EXPECT_EQ (controller->getParamNormalized (kParamPeak), 0.0) << "written to the controller from the audio thread";

    // Called by hand, so the transfer happens at this exact point and the test need not wait for a
    // tick. The tolerance covers float rounding of the peak.
    kit.wrapper->onTimer (nullptr);
    EXPECT_NEAR (controller->getParamNormalized (kParamPeak), lastPeak, 1e-6);
    kit.close ();
}

TEST_F (InstrumentTest, CallbackLongerThanTheBlockSizeIsSplit)
{
    KitInstrumentHost kit;
    ASSERT_TRUE (kit.open (TEST_INSTRUMENT_BUNDLE, 44100.f, 256)) << kit.error;
    // The CC at 700 is listed after the note at 999, so the list is not in time order, and the CC
    // must still land in the third piece.
    std::vector<MidiAt> midi = {note (10, true, 60, 100), note (300, true, 62, 100), note (999, true, 64, 100),
                                {700, {0xB0, 7, 127}}};
    std::vector<float> l (1000), r (1000);
    float* outs[2] = {l.data (), r.data ()};
    kit.render (outs, 1000, midi.data (), static_cast<int> (midi.size ()));
    kit.close ();

    const auto blocks = processorBlocks (report ());
    ASSERT_EQ (blocks.size (), 4u);
    // 1000 samples cut at 256 leave three full pieces and 1000 - 768 = 232.
    const int samples[] = {256, 256, 256, 232};
    std::vector<std::pair<size_t, int>> seen;
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (blocks[i].block.integer ("samples"), samples[i]);
        for (const ReportRecord& e : blocks[i].events)
            seen.emplace_back (i, static_cast<int> (e.integer ("offset")));
    }
    // Offsets become relative to their piece: 300 - 256 = 44 in piece 1 and 999 - 768 = 231, the
    // last sample, in piece 3. Piece 2 has no note because the CC arrives as a parameter change,
    // at 188.
    EXPECT_EQ (seen, (std::vector<std::pair<size_t, int>> {{0, 10}, {1, 44}, {3, 231}}));
    ASSERT_EQ (blocks[2].params.size (), 1u);
    EXPECT_EQ (blocks[2].params[0].integer ("offset"), 700 - 512);
}

TEST_F (InstrumentTest, SideChannelIsFoundByDynamicCastInTheModule)
{
    KitInstrumentHost kit;
    ASSERT_TRUE (kit.open (TEST_INSTRUMENT_BUNDLE, 48000.f, 64)) << kit.error;
    // A cast across to a class unrelated to IEditController. It works only if the type information
    // in the test program and in the loaded module is taken as the same type.
    auto* notifier = dynamic_cast<Veltrix::JuceVeltrixLib::StandaloneHostNotifier*> (kit.wrapper->getController ());
    EXPECT_NE (notifier, nullptr) << "the controller's side channel must survive hidden visibility and RTLD_LOCAL";
    Steinberg::IPtr<Steinberg::IPlugView> view = Steinberg::owned (kit.wrapper->getController ()->createView ("editor"));
    ASSERT_TRUE (view);
    EXPECT_NE (dynamic_cast<Veltrix::JuceVeltrixLib::StandaloneHostNotifier*> (view.get ()), nullptr);
    // The view's code lives in the bundle, so its last reference here has to go before close().
    view = nullptr;
    kit.close ();
}
