// BaseWrapper's processing path against an in-process recording plug-in: call order, pieces,
// offsets, buffers, MIDI conversion and the parameter transfers.

#include "FakePlugin.h"

#include "vst3hosting/BaseWrapper.h"
#include "vst3hosting/ThreadEventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using kittest::FakePlugin;

namespace {

// Puts a wrapper around a recording plug-in that is a fixture member. SetUp stops after init, so a
// test that needs processing must call start first.
class WrapperTest : public ::testing::Test
{
protected:
    void SetUp () override
    {
        BaseWrapper::SVST3Config config;
        // One reference for each of the two config pointers. The wrapper gives both back, which is
        // why TearDown expects the count to be 1 again.
        plugin.addRef ();
        plugin.addRef ();
        // Both pointers lead to the same object, the case of a processor that is its own
        // controller.
        config.processor = static_cast<IAudioProcessor*> (&plugin);
        config.controller = static_cast<IEditController*> (&plugin);
        wrapper = owned (new BaseWrapper (config));
        ASSERT_TRUE (wrapper->init ());
    }
    void TearDown () override
    {
        // Destroys the wrapper while the plug-in is still alive, so that its releases are counted
        // by the check below.
        wrapper = nullptr;
        EXPECT_EQ (plugin.refs, 1) << "the wrapper must release every reference it took";
    }
    // Applies a format in a host's order, suspending first and resuming last. It may be called
    // again on a running wrapper to change the block size.
    void start (int32 blockSize, float rate = 48000.f)
    {
        wrapper->suspend ();
        wrapper->setupBuses ();
        wrapper->_setSampleRate (rate);
        wrapper->_setBlockSize (blockSize);
        ASSERT_TRUE (wrapper->setupProcessing ());
        wrapper->resume ();
        ASSERT_TRUE (wrapper->isProcessing ());
    }
    // Only queues the message; the plug-in sees it during the next process call.
    void midi (int32 offset, unsigned char status, unsigned char d1, unsigned char d2)
    {
        Event e {};
        e.busIndex = 0;
        e.sampleOffset = offset;
        char bytes[3] = {static_cast<char> (status), static_cast<char> (d1), static_cast<char> (d2)};
        wrapper->processMidiEvent (e, bytes);
    }
    void process (int32 frames)
    {
        // The fill of -1 differs from silence and from the fake's output, so a sample that nobody
        // wrote shows up.
        out.assign (2, std::vector<float> (static_cast<size_t> (frames), -1.f));
        float* outs[2] = {out[0].data (), out[1].data ()};
        wrapper->_processReplacing (nullptr, outs, frames);
    }

    ThreadEventLoop loop;
    FakePlugin plugin;
    IPtr<BaseWrapper> wrapper;
    std::vector<std::vector<float>> out;
};

} // namespace

TEST_F (WrapperTest, OwnControllerIsInitialisedOnceAndLifecycleKeepsVst3Order)
{
    start (64, 44100.f);
    // Buses are set up by init and again by the format change, as a host does.
    const std::vector<std::string> expected = {
        "initialize", "setComponentHandler", "activateBus audio in 0 on", "activateBus audio out 0 on",
        "activateBus event in 0 on", "activateBus audio in 0 on", "activateBus audio out 0 on",
        "activateBus event in 0 on", "setupProcessing 64 44100", "setActive 1", "setProcessing 1"};
    // The record starts in SetUp, so it holds the calls of init as well as those of start.
    // "initialize" stands there once although processor and controller are both set. The suspend
    // in start leaves no trace, as nothing was active yet.
    EXPECT_EQ (plugin.calls, expected);
    EXPECT_EQ (wrapper->getNumInputs (), 2);
    EXPECT_EQ (wrapper->getNumOutputs (), 2);
    EXPECT_TRUE (wrapper->hasTimer ());

    plugin.calls.clear ();
    // A set-up while running deactivates around it.
    wrapper->_setBlockSize (32);
    // The wrapper was running before, so it must be running again afterwards with the new block
    // size.
    wrapper->setupProcessing ();
    EXPECT_EQ (plugin.calls, (std::vector<std::string> {"setProcessing 0", "setActive 0", "setupProcessing 32 44100",
                                                         "setActive 1", "setProcessing 1"}));
    plugin.calls.clear ();
    // Winding down mirrors the start: processing stops, the plug-in is deactivated, the handler is
    // taken away, and only then is it terminated.
    wrapper->term ();
    EXPECT_EQ (plugin.calls, (std::vector<std::string> {"setProcessing 0", "setActive 0", "setComponentHandler null",
                                                         "terminate"}));
}

TEST_F (WrapperTest, LongCallIsSplitIntoPiecesWithRebasedOffsets)
{
    start (64);
    // note-ons at offsets across the call, one beyond its end
    for (int32 offset : {0, 63, 64, 150, 199, 250})
        midi (offset, 0x90, static_cast<unsigned char> (offset % 128), 100);
    midi (70, 0xB0, 7, 127); // CC 7 -> parameter 10 at offset 70
    process (200);

    // With blocks of 64, the pieces of a 200 frame call start at 0, 64, 128 and 192, and the last
    // one has 8 frames left.
    EXPECT_EQ (plugin.processedSamples, (std::vector<int32> {64, 64, 64, 8}));
    struct Expected
    {
        int call;
        int32 offset;
    };
    // An offset becomes its distance from the start of its piece: 150 falls in call 2 at 150 - 128
    // = 22, and 199 in call 3 at 7. Offset 250 lies past the end and is pulled back to the last
    // frame, so it also lands at 7.
    const std::vector<Expected> expected = {{0, 0}, {0, 63}, {1, 0}, {2, 22}, {3, 7}, {3, 7}};
    ASSERT_EQ (plugin.events.size (), expected.size ());
    for (size_t i = 0; i < expected.size (); ++i)
    {
        EXPECT_EQ (plugin.events[i].call, expected[i].call) << i;
        EXPECT_EQ (plugin.events[i].offset, expected[i].offset) << i;
    }
    ASSERT_EQ (plugin.points.size (), 1u);
    // The controller at 70 follows the same rule as the notes: call 1, offset 70 - 64 = 6.
    EXPECT_EQ (plugin.points[0].call, 1);
    EXPECT_EQ (plugin.points[0].offset, 6);
    EXPECT_EQ (plugin.points[0].id, 10u);
    EXPECT_DOUBLE_EQ (plugin.points[0].value, 1.);
    // Every sample of the caller's buffers was written, continuously across pieces.
    for (int32 i = 0; i < 200; ++i)
        ASSERT_EQ (out[0][static_cast<size_t> (i)], static_cast<float> (i)) << i;

    // The next call starts clean.
    plugin.events.clear ();
    plugin.points.clear ();
    // Events or points left over from the long call would be delivered a second time here.
    process (32);
    EXPECT_TRUE (plugin.events.empty ());
    EXPECT_TRUE (plugin.points.empty ());
}

TEST_F (WrapperTest, BlockSizesFromSmallToLargeKeepOffsets)
{
    for (int32 block : {32, 64, 256, 1024})
    {
        // From the second round on, this changes the format of a wrapper that is already
        // processing.
        start (block);
        plugin.events.clear ();
        plugin.processedSamples.clear ();
        // The later offset is queued first on purpose. For a block of 32 the plug-in gets 31 and
        // then 16, so events keep the order of arrival and are not sorted by offset.
        midi (block - 1, 0x90, 60, 64);
        midi (block / 2, 0x80, 60, 0);
        process (block);
        ASSERT_EQ (plugin.processedSamples, std::vector<int32> {block});
        ASSERT_EQ (plugin.events.size (), 2u);
        EXPECT_EQ (plugin.events[0].offset, block - 1);
        EXPECT_EQ (plugin.events[0].type, Event::kNoteOnEvent);
        EXPECT_EQ (plugin.events[1].offset, block / 2);
        EXPECT_EQ (plugin.events[1].type, Event::kNoteOffEvent);
    }
}

TEST_F (WrapperTest, MissingBuffersAreZeroedScratchAndAuxInputsSilent)
{
    start (128);
    process (100);
    EXPECT_TRUE (plugin.allChannelsValid);
    EXPECT_TRUE (plugin.inputsSilent);
    // Silence flags hold one bit per channel, so 1 marks channel 0 as silent.
    EXPECT_EQ (plugin.auxInputSilence, 1u);
    // Null output array too: the plug-in writes into scratch.
    wrapper->_processReplacing (nullptr, nullptr, 100);
    EXPECT_TRUE (plugin.allChannelsValid);
}

TEST_F (WrapperTest, NotProcessingGivesSilenceWithoutCallingThePlugin)
{
    // start was not called, so the wrapper is initialised but not processing. It must write the
    // zeros itself, since the buffers come filled with -1.
    process (64);
    EXPECT_TRUE (plugin.processedSamples.empty ());
    EXPECT_TRUE (std::all_of (out[0].begin (), out[0].end (), [] (float v) { return v == 0.f; }));
}

TEST_F (WrapperTest, MidiChannelMessagesBecomeEventsOrMappedParameterChanges)
{
    start (256);
    struct Case
    {
        const char* name;
        unsigned char status, d1, d2;
        int32 eventType; // -1: none
        ParamID paramId; // kNoParamId: none
        double value;
    };
    // Seven-bit data is divided by 127. Pitch bend joins two such bytes, so 0x7F and 0x7F give the
    // maximum, 1. Program 2 gives .5, which means four steps, and program 9 is held at 1. Status
    // 0xB1 is a controller on the second channel, which has no mapping.
    const Case cases[] = {
        {"note on", 0x90, 60, 127, Event::kNoteOnEvent, kNoParamId, 0},
        {"note on velocity 0 is a note off", 0x90, 60, 0, Event::kNoteOffEvent, kNoParamId, 0},
        {"note off", 0x80, 61, 64, Event::kNoteOffEvent, kNoParamId, 0},
        {"poly pressure", 0xA0, 62, 127, Event::kPolyPressureEvent, kNoParamId, 0},
        {"mapped controller", 0xB0, 7, 64, -1, 10, 64. / 127.},
        {"unmapped controller", 0xB0, 8, 64, -1, kNoParamId, 0},
        {"channel pressure", 0xD0, 127, 0, -1, 10, 1.},
        {"pitch bend top", 0xE0, 0x7F, 0x7F, -1, 11, 1.},
        {"pitch bend bottom", 0xE0, 0, 0, -1, 11, 0.},
        {"program change scales by steps", 0xC0, 2, 0, -1, 12, .5},
        {"program change beyond the steps", 0xC0, 9, 0, -1, 12, 1.},
        {"other channel is unmapped", 0xB1, 7, 64, -1, kNoParamId, 0},
        {"system message ignored", 0xF8, 0, 0, -1, kNoParamId, 0},
    };
    for (const Case& c : cases)
    {
        // The fake keeps adding to its records, so each case needs them empty to count only its
        // own message.
        plugin.events.clear ();
        plugin.points.clear ();
        midi (17, c.status, c.d1, c.d2);
        process (256);
        // The event types start at 0 with the note-on, so only a negative number can stand for
        // none.
        if (c.eventType >= 0)
        {
            ASSERT_EQ (plugin.events.size (), 1u) << c.name;
            EXPECT_EQ (plugin.events[0].type, c.eventType) << c.name;
            EXPECT_EQ (plugin.events[0].offset, 17) << c.name;
        }
        else
            EXPECT_TRUE (plugin.events.empty ()) << c.name;
        if (c.paramId != kNoParamId)
        {
            ASSERT_EQ (plugin.points.size (), 1u) << c.name;
            EXPECT_EQ (plugin.points[0].id, c.paramId) << c.name;
            EXPECT_EQ (plugin.points[0].offset, 17) << c.name;
            // A ratio such as 64/127 has no exact binary form, hence the tolerance.
            EXPECT_NEAR (plugin.points[0].value, c.value, 1e-9) << c.name;
        }
        else
            EXPECT_TRUE (plugin.points.empty ()) << c.name;
    }
}

TEST_F (WrapperTest, EditsReachTheProcessorAndMidiValuesReachTheController)
{
    start (64);
    // Far more edits than the ring holds before a block runs: the last of each arrives.
    for (int i = 0; i <= 100; ++i)
    {
        // One parameter climbs to 1 while the other falls to 0, so keeping the first, the largest
        // or the smallest value instead of the last would fail for one of them.
        wrapper->performEdit (10, i / 100.);
        wrapper->performEdit (11, 1. - i / 100.);
    }
    process (64);
    // Edits never go below 0, so a remaining -1 would mean that no point arrived.
    double last10 = -1, last11 = -1;
    for (const auto& p : plugin.points)
    {
        EXPECT_EQ (p.call, 0);
        // Edits carry no time of their own, so they apply from the first frame of the block.
        EXPECT_EQ (p.offset, 0);
        (p.id == 10 ? last10 : last11) = p.value;
    }
    EXPECT_DOUBLE_EQ (last10, 1.);
    EXPECT_DOUBLE_EQ (last11, 0.);

    // A mapped CC goes to the controller through the GUI queue at the next timer tick.
    midi (5, 0xB0, 7, 127);
    process (64);
    // Drops whatever the controller was told before, so that the check sees only what the timer
    // delivers.
    plugin.controllerValues.clear ();
    loop.runFor (120);
    ASSERT_FALSE (plugin.controllerValues.empty ());
    EXPECT_EQ (plugin.controllerValues.back (), std::make_pair (ParamID (10), 1.));
}

// The plug-in announces a new controller assignment while MIDI keeps arriving: every controller
// message in between still reaches a parameter, since the rebuilt table replaces the old one
// without an empty moment. The reader here runs inside the rebuild (at each of its queries).
TEST_F (WrapperTest, ControllersKeepTheirParameterWhileTheAssignmentIsRebuilt)
{
    start (256);
    int queries = 0;
    int unmappedSeen = 0;
    // Called on this same thread from within restartComponent, so the check meets the table half
    // rebuilt on every run, without needing a second thread.
    plugin.onAssignmentQuery = [&] (int32, int16, CtrlNumber) {
        ++queries;
        if (wrapper->getMidiMapping (0, 0, 7) == kNoParamId || wrapper->getMidiMapping (0, 0, kPitchBend) == kNoParamId)
            ++unmappedSeen;
    };
    EXPECT_EQ (wrapper->restartComponent (kMidiCCAssignmentChanged), kResultOk);
    // The callback refers to local variables of this test, and the plug-in outlives them.
    plugin.onAssignmentQuery = nullptr;
    // Without any query the zero checked next would prove nothing.
    EXPECT_GT (queries, 0);
    EXPECT_EQ (unmappedSeen, 0) << "controller messages during the rebuild would be dropped";
    EXPECT_EQ (wrapper->getMidiMapping (0, 0, 7), ParamID (10));
    // The rebuild must also leave an unassigned controller without a parameter.
    EXPECT_EQ (wrapper->getMidiMapping (0, 0, 8), kNoParamId);
    EXPECT_EQ (wrapper->getMidiMapping (0, 0, kCtrlProgramChange), ParamID (12));
}
