// The instrument's sound, event echo, state and report, through its VST3 interfaces.

#include "MiniHost.h"
#include "TestEnvironment.h"

#include "testplugins/vst3instrument/InstrumentParameters.h"
#include "testplugins/vst3instrument/TestReport.h"

#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Veltrix::TestInstrument;

namespace InstrumentTest
{
namespace
{
// The expected sample counts below rest on this rate: the 0.205 s release, for example, comes to
// 9840 samples only at 48 kHz.
constexpr double kRate = 48000.0;

// A phrase that touches every path: two overlapping notes, a gain change, a pitch bend and a
// brightness change between them, a note-off, a second note-on at the same offset as a point.
std::vector<TimedEvent> phraseEvents()
{
    // The second note carries id 42, and its note-off gives pitch 0 with the same id, so only a
    // match by id can release it. The velocities are picked for their MIDI bytes: 0.8 * 128 =
    // 102.4 gives 102, 0.5 gives 64, and 100/127 * 128 = 100.8 gives 100.
    return {{100, NoteOn(0, 60, 0.8f)},  {700, NoteOn(1, 67, 0.5f, 42)}, {1500, NoteOn(0, 72, 100.0f / 127.0f)},
            {3000, NoteOff(0, 60)},      {3500, NoteOff(1, 0, 0.0f, 42)}, {5000, NoteOff(0, 72)}};
}

std::vector<TimedParam> phraseParams()
{
    // The gain point shares offset 1500 with the third note-on, which fixes the order of points
    // and events at one offset. The program point at 2600 has no row in the echo test's table, so
    // it must produce no output event.
    return {{1500, kParamGain, 0.5}, {2000, kParamPitchBend, 0.75}, {2500, kParamBrightness, 0.4},
            {2600, kParamProgram, 3.0 / 7.0}};
}

// The bool picks the bundle: true for the one where a single object is both component and
// controller, false for the one with two separate objects. Each test runs once for each.
class ProcessingTest : public ::testing::TestWithParam<bool>
{
protected:
    // The bundle is a member, so it is already loaded when this runs, but instances are created
    // later, in the test bodies.
    void SetUp() override { NoScript(); }

    // Builds a fresh instance for each call, so no voice, parameter value or song position carries
    // over from one rendering to the next. The block sizes are used in turn and repeated until
    // total samples are done.
    Rendered play(const std::vector<int32>& blocks, int64 total = 8000)
    {
        Instance instance(bundle, kRate);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so works
        // only in void functions.
        EXPECT_TRUE(instance.ok());
        return instance.render(phraseEvents(), phraseParams(), total, blocks);
    }

    // The bytes getState gives: IEditController and IComponent both have one.
    template <typename Part>
    std::vector<uint8_t> savedState(Part* part)
    {
        MemoryStream stream;
        EXPECT_EQ(part->getState(&stream), kResultOk);
        int64 size = 0;
        // After the write the stream stands at its end, so its position is the number of bytes
        // saved. They are copied out because the stream frees its memory on return.
        stream.tell(&size);
        return std::vector<uint8_t>(stream.getData(), stream.getData() + size);
    }

    std::vector<uint8_t> controllerState(IEditController* controller) { return savedState(controller); }
    std::vector<uint8_t> componentState(IComponent* component) { return savedState(component); }

    // Constructed with the fixture, when the test parameter is already set, and destroyed after
    // the test body. The instances are locals of the body, so they are gone before the module is
    // unloaded.
    Bundle bundle{BundlePath(GetParam())};
};

// Renders the phrase in blocks of 512 as the reference and compares other splits with it. The
// sizes 37, 1, 300, 5, 1024 add up to 1367, so they run five full rounds (6835 samples) and the
// last block is cut to the 822 samples left. The split {1} puts each event and point at offset 0
// of its own block.
TEST_P(ProcessingTest, SameInputGivesTheSameSamplesWhateverTheBlockSizes)
{
    const Rendered whole = play({512});
    const std::vector<std::vector<int32>> splits = {{64}, {37, 1, 300, 5, 1024}, {1}};
    for (const auto& split : splits)
    {
        const Rendered parts = play(split);
        ASSERT_EQ(parts.left.size(), whole.left.size());
        // Compares bits and not values: even 0.0 against -0.0 would count as a difference. The
        // size check above keeps memcmp within both buffers.
        EXPECT_EQ(std::memcmp(parts.left.data(), whole.left.data(), whole.left.size() * sizeof(float)), 0)
            << "first block size " << split.front();
        EXPECT_EQ(std::memcmp(parts.right.data(), whole.right.data(), whole.right.size() * sizeof(float)), 0);
    }
    float peak = 0.0f;
    for (float sample : whole.left)
        peak = std::max(peak, std::fabs(sample));
    // Without this, an instrument that stays silent would pass the comparisons above.
    EXPECT_GT(peak, 0.05f);
    // The right channel is the left one halved. Halving a normal float only lowers its exponent,
    // so exact equality can be asked for.
    for (size_t i = 0; i < whole.left.size(); ++i)
        ASSERT_EQ(whole.right[i], whole.left[i] * 0.5f) << "sample " << i;
    // The first note-on is at 100, so samples 0 to 99 must be exact zeros.
    for (int64 i = 0; i < 100; ++i)
        ASSERT_EQ(whole.left[static_cast<size_t>(i)], 0.0f) << "sound before the first note at sample " << i;
}

// The points fall inside blocks of 512: 1000 is offset 488 of the second block, 3000 is offset 440
// of the sixth and 4000 is offset 416 of the eighth. Applying them at a block start would break
// the ranges checked here.
TEST_P(ProcessingTest, ParameterPointsTakeEffectAtTheirOffset)
{
    Instance instance(bundle, kRate);
    ASSERT_TRUE(instance.ok());
    const Rendered out = instance.render({{0, NoteOn(0, 69, 1.0f)}}, {{1000, kParamGain, 0.0}, {3000, kParamGain, 0.8},
                                                                       {4000, kParamBypass, 1.0}},
                                         5000, {512});
    // Sample 999 is the last one before the gain drops, and sample 1000 must already be zero, so
    // the new value holds from the point's own sample on, with no fade.
    EXPECT_NE(out.left[999], 0.0f);
    for (size_t i = 1000; i < 3000; ++i)
        ASSERT_EQ(out.left[i], 0.0f) << "gain 0 from sample 1000, sample " << i;
    // Looks one sample past the point at 3000 and leaves sample 3000 itself open.
    EXPECT_NE(out.left[3001], 0.0f);
    for (size_t i = 4000; i < 5000; ++i)
        ASSERT_EQ(out.left[i], 0.0f) << "bypassed from sample 4000, sample " << i;
}

TEST_P(ProcessingTest, ReleasedNotesFadeToSilence)
{
    Instance instance(bundle, kRate);
    ASSERT_TRUE(instance.ok());
    // Default release: 0.005 s + 0.1 * 2 s = 0.205 s, 9840 samples at 48 kHz.
    const Rendered out = instance.render({{0, NoteOn(0, 60, 1.0f)}, {4800, NoteOff(0, 60)}}, {}, 4800 + 9840 + 2000, {256});
    // At 8800 the release has run for 4000 of its 9840 samples, so the note must still be heard. A
    // note cut dead at its note-off would fail here.
    EXPECT_NE(out.left[4800 + 4000], 0.0f);
    // From 14641 on, one sample after the computed end, the remaining 1999 samples must be exact
    // zeros and not merely quiet.
    for (size_t i = 4800 + 9841; i < out.left.size(); ++i)
        ASSERT_EQ(out.left[i], 0.0f) << "sample " << i;
}

// Uses blocks of 333, which don't line up with the event positions, so the offsets of echoed
// events are tested too: 1500 is offset 168 of the block that starts at 1332. render() turns them
// back into absolute positions.
TEST_P(ProcessingTest, EchoesWhatItPlaysOnTheEventOutput)
{
    const Rendered out = play({333});
    struct Expected
    {
        int64 position;
        uint16 type;
        int channel;
        int number; // pitch or control number
        int value;  // MIDI velocity byte (velocity * 128 truncated, as hosts convert) or CC value
        int value2;
    };
    // In the order the instrument must send them. Six rows are the phrase's notes and three are
    // controller events made from the gain, pitch bend and brightness points.
    const Expected expected[] = {
        {100, Event::kNoteOnEvent, 0, 60, 102, 0},
        {700, Event::kNoteOnEvent, 1, 67, 64, 0},
        {1500, Event::kLegacyMIDICCOutEvent, 0, 7, 64, 0},   // gain 0.5 -> round(63.5) = 64
        {1500, Event::kNoteOnEvent, 0, 72, 100, 0},          // points before events at one offset
        {2000, Event::kLegacyMIDICCOutEvent, 0, 129, 0x7F, 0x5F}, // 0.75 * 16383 = 12287 = 0x5F << 7 | 0x7F
        {2500, Event::kLegacyMIDICCOutEvent, 0, 1, 51, 0},   // round(0.4 * 127)
        {3000, Event::kNoteOffEvent, 0, 60, 0, 0},
        {3500, Event::kNoteOffEvent, 1, 0, 0, 0}, // matched by note id, echoed as received
        {5000, Event::kNoteOffEvent, 0, 72, 0, 0},
    };
    // Fatal, because the loop indexes outEvents by the length of the expected table.
    ASSERT_EQ(out.outEvents.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        const TimedEvent& got = out.outEvents[i];
        EXPECT_EQ(got.position, expected[i].position);
        // Fatal, because Event holds its kinds in a union: reading noteOn from an event of another
        // type would compare unrelated bytes.
        ASSERT_EQ(got.event.type, expected[i].type);
        if (got.event.type == Event::kNoteOnEvent)
        {
            EXPECT_EQ(got.event.noteOn.channel, expected[i].channel);
            EXPECT_EQ(got.event.noteOn.pitch, expected[i].number);
            // The limit matters at full velocity, where 1.0 * 128 gives 128, one more than a MIDI
            // byte can carry.
            EXPECT_EQ(std::min(127, static_cast<int>(got.event.noteOn.velocity * 128)), expected[i].value);
        }
        else if (got.event.type == Event::kNoteOffEvent)
        {
            // Only channel and pitch are compared for a note-off; its release velocity is not
            // looked at.
            EXPECT_EQ(got.event.noteOff.channel, expected[i].channel);
            EXPECT_EQ(got.event.noteOff.pitch, expected[i].number);
        }
        else
        {
            EXPECT_EQ(got.event.midiCCOut.channel, expected[i].channel);
            EXPECT_EQ(got.event.midiCCOut.controlNumber, expected[i].number);
            EXPECT_EQ(got.event.midiCCOut.value, expected[i].value);
            EXPECT_EQ(got.event.midiCCOut.value2, expected[i].value2);
        }
    }
    // The peak goes out as the read-only parameter, at the last sample of a block.
    ASSERT_FALSE(out.outParams.empty());
    for (const TimedParam& p : out.outParams)
    {
        EXPECT_EQ(p.id, static_cast<ParamID>(kParamPeak));
        // Blocks end at 332, 665 and so on. 24 full blocks make 7992 samples, so the last one
        // holds only 8 and ends at 7999, which the first condition doesn't cover.
        EXPECT_EQ((p.position + 1) % 333 == 0 || p.position == 7999, true) << p.position;
    }
    // The first note starts at 100, inside the first block of 333, so the first peak reported must
    // be above zero.
    EXPECT_GT(out.outParams.front().value, 0.0);
}

// Saves both states from one instance and loads them into a second. Gain and program are set on
// the controller, release and attack only as points given to the processor, so the two ways in can
// be told apart.
TEST_P(ProcessingTest, StateRoundTripsThroughControllerAndComponent)
{
    std::vector<uint8_t> savedController;
    std::vector<uint8_t> savedComponent;
    {
        Instance instance(bundle, kRate);
        ASSERT_TRUE(instance.ok());
        instance.controller()->setParamNormalized(kParamGain, 0.3);
        instance.controller()->setParamNormalized(kParamProgram, 5.0 / 7.0);
        // One block of 64 samples is enough for both points, at offsets 0 and 10. render() passes
        // them to process() alone and tells the controller nothing.
        instance.render({}, {{0, kParamRelease, 0.6}, {10, kParamAttack, 0.2}}, 64, {64});
        savedController = controllerState(instance.controller());
        savedComponent = componentState(instance.component());
    }
    // A header of 12 bytes and 8 entries of 12 bytes each, 108 in all. An entry is a 4-byte id
    // followed by an 8-byte double.
    EXPECT_EQ(savedController.size(), 12u + 12u * 8u);
    Instance restored(bundle, kRate);
    ASSERT_TRUE(restored.ok());
    MemoryStream controllerStream(savedController.data(), static_cast<TSize>(savedController.size()));
    ASSERT_EQ(restored.controller()->setState(&controllerStream), kResultOk);
    EXPECT_DOUBLE_EQ(restored.controller()->getParamNormalized(kParamGain), 0.3);
    EXPECT_DOUBLE_EQ(restored.controller()->getParamNormalized(kParamProgram), 5.0 / 7.0);
    EXPECT_EQ(controllerState(restored.controller()), savedController);
    // The controller's values reach the processor, and the host is asked to re-read them.
    const std::vector<uint8_t> processorNow = componentState(restored.component());
    // Gets the same two values through setParamNormalized. No block has been rendered on the
    // restored instance, so the values must reach the component without a process() call. The
    // match also means that the release and attack points are not part of the saved controller
    // state.
    Instance reference(bundle, kRate);
    reference.controller()->setParamNormalized(kParamGain, 0.3);
    reference.controller()->setParamNormalized(kParamProgram, 5.0 / 7.0);
    EXPECT_EQ(processorNow, controllerState(reference.controller()));
    ASSERT_FALSE(restored.handler().calls.empty());
    EXPECT_EQ(restored.handler().calls.back().what, "restart");
    // The handler logs the restart flags in the id field, which is why the id is compared with a
    // flag.
    EXPECT_EQ(restored.handler().calls.back().id, kParamValuesChanged);

    MemoryStream componentStream(savedComponent.data(), static_cast<TSize>(savedComponent.size()));
    ASSERT_EQ(restored.component()->setState(&componentStream), kResultOk);
    // Loading the component's state must replace what the controller's state put there before,
    // byte for byte.
    EXPECT_EQ(componentState(restored.component()), savedComponent);
}

// Each case damages a good state in one way and gives it to both interfaces of a fresh instance.
// Both must refuse it and keep their defaults, so a state has to be checked in full before its
// first value is applied.
TEST_P(ProcessingTest, RejectsBadStateAndStaysAtItsDefaults)
{
    std::vector<uint8_t> good;
    {
        Instance instance(bundle, kRate);
        ASSERT_TRUE(instance.ok());
        // Gain is moved so that a state applied in part can show up: in the case that is one byte
        // short, most entries are still intact.
        instance.controller()->setParamNormalized(kParamGain, 0.1);
        good = controllerState(instance.controller());
    }
    // Overwrites bytes in a copy of the good state and never makes it longer, so offset plus
    // length must stay within its 108 bytes.
    auto with = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(offset));
        return out;
    };
    auto value = [](double v) {
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &v, 8);
        return bytes;
    };
    // The patch offsets follow the layout: 0 magic, 4 version, 8 count, 12 first id, 16 first
    // value, 24 second id. Cutting at 50 leaves the header, three whole entries (12 + 36 = 48) and
    // two bytes of the fourth. The count of 9 is one more than the entries present.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", std::vector<uint8_t>(200, 0xA5)},
        {"magic only", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"truncated entry", std::vector<uint8_t>(good.begin(), good.begin() + 50)},
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"wrong magic", with(0, {'Z', 'T', 'I', 'X'})},
        {"unknown version", with(4, {2, 0, 0, 0})},
        {"wrong count", with(8, {9, 0, 0, 0})},
        {"value above one", with(16, value(1.5))},
        {"value not a number", with(16, value(std::numeric_limits<double>::quiet_NaN()))},
        {"read-only id", with(12, {3, 0, 0, 0})},
        {"duplicate id", with(24, {0, 0, 0, 0})},
    };
    Instance defaults(bundle, kRate);
    ASSERT_TRUE(defaults.ok());
    const std::vector<uint8_t> defaultState = controllerState(defaults.controller());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Instance instance(bundle, kRate);
        ASSERT_TRUE(instance.ok());
        // MemoryStream takes a pointer to writable memory and works on it in place, so the case is
        // copied to a local that outlives both streams.
        std::vector<uint8_t> bytes = c.bytes;
        MemoryStream toController(bytes.empty() ? nullptr : bytes.data(), static_cast<TSize>(bytes.size()));
        EXPECT_EQ(instance.controller()->setState(&toController), kResultFalse);
        // A second stream, because the controller may have moved the first one's position.
        MemoryStream toComponent(bytes.empty() ? nullptr : bytes.data(), static_cast<TSize>(bytes.size()));
        EXPECT_EQ(instance.component()->setState(&toComponent), kResultFalse);
        EXPECT_EQ(controllerState(instance.controller()), defaultState);
        EXPECT_EQ(componentState(instance.component()), defaultState);
        // Uses the id as an index into kParameters, so the table must be in id order. The
        // read-only parameter is checked too.
        for (int32 id = 0; id < kNumParameters; ++id)
            EXPECT_DOUBLE_EQ(instance.controller()->getParamNormalized(id), kParameters[id].defaultNormalized);
    }
}

// Two blocks of 1024 cover 0 to 1023 and 1024 to 2047. The first gets the note-ons at 100 and 700;
// the second gets the note-on and gain point at 1500 and the bend at 2000. Whatever the phrase
// holds after 2048 is not sent.
TEST_P(ProcessingTest, ReportTellsWhatEachBlockReceived)
{
    ClearReport();
    Rendered first;
    {
        Instance instance(bundle, kRate);
        ASSERT_TRUE(instance.ok());
        first = instance.render(phraseEvents(), phraseParams(), 2048, {1024});
        // The destructor stops as well, but by then stop() finds its flags cleared and does
        // nothing.
        instance.stop();
    }
    const auto records = ReadReportFile(ReportPath());
    // In the separate variant the blocks are recorded under the processor's own instance number,
    // not the controller's.
    const long long inst = NewestInstance(GetParam() ? "single" : "processor");
    ASSERT_GT(inst, 0);
    const auto blocks = CollectReportBlocks(records, inst);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].block.integer("samples"), 1024);
    EXPECT_EQ(blocks[1].context.integer("samplepos"), 1024);
    EXPECT_DOUBLE_EQ(blocks[0].context.real("tempo"), 120.0);
    EXPECT_DOUBLE_EQ(blocks[0].context.real("rate"), kRate);
    ASSERT_EQ(blocks[0].events.size(), 2u);
    EXPECT_EQ(blocks[0].events[1].integer("offset"), 700);
    EXPECT_EQ(blocks[0].events[1].integer("pitch"), 67);
    EXPECT_EQ(blocks[0].events[1].integer("noteid"), 42);
    EXPECT_FLOAT_EQ(static_cast<float>(blocks[0].events[1].real("velocity")), 0.5f);
    ASSERT_EQ(blocks[1].params.size(), 2u); // gain at 1500, pitch bend at 2000
    EXPECT_EQ(blocks[1].params[0].integer("id"), kParamGain);
    EXPECT_EQ(blocks[1].params[0].integer("offset"), 1500 - 1024);
    EXPECT_DOUBLE_EQ(blocks[1].params[0].real("value"), 0.5);
    ASSERT_EQ(blocks[1].outEvents.size(), 3u); // CC 7 and the note-on at 1500, pitch bend at 2000
    EXPECT_EQ(blocks[1].outEvents[0].integer("control"), 7);
    // Type 0 is Event::kNoteOnEvent; the gain's controller event comes before it although both are
    // at 1500.
    EXPECT_EQ(blocks[1].outEvents[1].integer("type"), 0);
    EXPECT_EQ(blocks[1].outEvents[2].integer("control"), 129);
    EXPECT_EQ(blocks[0].end.integer("dropped"), 0);
    EXPECT_EQ(blocks[0].end.integer("channels"), 2);
    // The same input gives the same hashes in another instance.
    ClearReport();
    {
        Instance again(bundle, kRate);
        again.render(phraseEvents(), phraseParams(), 2048, {1024});
        again.stop();
    }
    const auto againBlocks = CollectReportBlocks(ReadReportFile(ReportPath()), NewestInstance(GetParam() ? "single" : "processor"));
    ASSERT_EQ(againBlocks.size(), 2u);
    EXPECT_EQ(againBlocks[0].end.raw("hash"), blocks[0].end.raw("hash"));
    EXPECT_EQ(againBlocks[1].end.raw("hash"), blocks[1].end.raw("hash"));
    // The two blocks hold different sound, so equal hashes would mean that the hash doesn't depend
    // on the samples.
    EXPECT_NE(blocks[0].end.raw("hash"), blocks[1].end.raw("hash"));
}

// A reader may come while the instrument writes a line: the part written so far is no record.
TEST(ReportReading, ALastLineCutShortIsNoRecord)
{
    // The newline is what completes a record. The third line is dropped for lack of one, and so is
    // the single line below, although all its fields can be read.
    const auto records = ParseReport("block inst=3 n=0 samples=64 mode=2\nend inst=3 n=0\nblock inst=3 n=1 sam");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].integer("mode"), 2);
    EXPECT_EQ(records[1].tag, "end");
    EXPECT_TRUE(ParseReport("block inst=3 n=0").empty());
}

// The lambda gives the variants readable names in place of /0 and /1. They must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Variants, ProcessingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Single" : "Separate"; });

} // namespace
} // namespace InstrumentTest
