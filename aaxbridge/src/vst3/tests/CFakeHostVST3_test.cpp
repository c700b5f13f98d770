// The VST3 fake host through IFakeHost, on the real test instrument bundle: identity, parameter
// exposure, automation and MIDI reaching the processor at the right block and offset, MIDI
// output, transport, bypass, state, the call order of the VST3 life cycle, offline switching.

#include "aaxbridge/src/vst3/tests/Vst3TestSupport.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <chrono>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

using namespace vst3test;
using Steinberg::Vst::IEditController;

namespace
{

// Report and OwnerRecorder are reached through static calls, so what one test records would still
// be there for the next. SetUp runs before the test body builds its Instance, so each test starts
// with empty records and with the controller flag and sample rate that the life cycle checks count
// on. The table-driven suites below inherit this reset.
class FakeHostVST3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Report::Clear();
        OwnerRecorder::Get().Clear();
        OwnerRecorder::Get().hasController = true;
        OwnerRecorder::Get().sampleRate = 48000.0;
    }
};

// Returns the first point for the id in one reported block, or null when the block has none. The
// pointer refers into block.params, so the caller must keep the vector of blocks alive while using
// it.
const TI::ReportRecord* FindParam(const TI::ReportBlock& block, std::int64_t id)
{
    for (const TI::ReportRecord& record : block.params)
        if (record.integer("id", -1) == id)
            return &record;
    return nullptr;
}

// Finds the first record at or after from with this tag and instance; an empty key leaves the
// value out of the match. A miss gives records.size(), not -1, so in a chain of "less than" checks
// a missing record compares greater than every found one and the check fails.
std::size_t IndexOf(const std::vector<TI::ReportRecord>& records, std::int64_t inst, const std::string& tag,
                    const std::string& key = "", const std::string& value = "", std::size_t from = 0)
{
    for (std::size_t i = from; i < records.size(); ++i)
        if (records[i].tag == tag && records[i].inst() == inst && (key.empty() || records[i].raw(key) == value))
            return i;
    return records.size();
}

TEST_F(FakeHostVST3, IdentityComesFromTheFactoryAndTheAudioModuleClass)
{
    Instance instance;
    CFakeHostVST3& host = instance.Host();
    EXPECT_EQ(host.GetVendor(), VST3_TEST_INSTRUMENT_VENDOR);
    EXPECT_FALSE(host.GetVersion().empty());
    EXPECT_EQ(host.GetUniqueID(), 0);
    // The bridge must list hidden parameters too: this is the instrument's full count, and whether
    // a parameter is shown is answered separately by GetParameterInfo.
    EXPECT_EQ(host.GetParameterCount(), static_cast<int>(TI::kNumParameters));
}

// GetParameterInfo answers two things at once: the return value says whether the parameter is
// exposed, while the name, default and automatable outputs are filled in either way. The loop
// therefore checks the outputs for the hidden Peak and Attack as well.
TEST_F(FakeHostVST3, ExposureFollowsReadOnlyAndTheNotExposedBit)
{
    Instance instance;
    CFakeHostVST3& host = instance.Host();
    // The test instrument's parameters as the AAX side must see them, written out here: the
    // read-only Peak and Attack (which carries the not-exposed bit) are hidden; Release carries
    // only the not-scanned bit and stays exposed; every parameter but Peak can be automated.
    struct Expected
    {
        const char* name;
        bool exposed;
        bool automatable;
        float defaultValue;
    };
    const Expected expected[] = {
        {"Gain", true, true, 0.8f},        {"Bypass", true, true, 0.0f},      {"Program", true, true, 0.0f},
        {"Peak", false, false, 0.0f},      {"Attack", false, true, 0.05f},    {"Release", true, true, 0.1f},
        {"Pitch Bend", true, true, 0.5f},  {"Brightness", true, true, 0.0f},  {"Pressure", true, true, 0.0f},
    };
    // An assertion rather than an expectation, because the loop pairs table rows with parameter
    // indexes; with another count the rows would no longer line up.
    ASSERT_EQ(host.GetParameterCount(), static_cast<int>(std::size(expected)));
    for (int index = 0; index < static_cast<int>(std::size(expected)); ++index)
    {
        const Expected& e = expected[index];
        SCOPED_TRACE(e.name);
        std::string name;
        // No row has a default of -1, so an output that was left untouched shows up as a mismatch.
        float value = -1.0f;
        bool automatable = false;
        EXPECT_EQ(host.GetParameterInfo(index, name, value, automatable), e.exposed);
        EXPECT_EQ(name, e.name);
        EXPECT_FLOAT_EQ(value, e.defaultValue);
        EXPECT_EQ(automatable, e.automatable);
    }
    std::string name;
    float value = 0.0f;
    bool automatable = false;
    // The table has nine rows, indexes 0 to 8, so index 9 is the first one past the end and must
    // be refused.
    EXPECT_FALSE(host.GetParameterInfo(static_cast<int>(std::size(expected)), name, value, automatable));
}

TEST_F(FakeHostVST3, ScanFindsBypassProgramParameterAndMidiMap)
{
    Instance instance;
    EXPECT_EQ(instance.Host().GetBypassParameterID(), static_cast<int>(TI::kParamBypass));
    // The same ID is needed in two forms, as a number and as its decimal text, and both must
    // agree.
    EXPECT_EQ(instance.Host().GetBypassParameterIDString(), std::to_string(TI::kParamBypass));
    CVST3Loader& loader = instance.Loader();
    // The instrument's assignment table names no channel, so all 16 channels must give the same
    // program parameter and the same controller map.
    for (int channel = 0; channel < 16; ++channel)
    {
        SCOPED_TRACE(channel);
        EXPECT_EQ(loader.GetProgramChangeParameter(channel), static_cast<int>(TI::kParamProgram));
        // A step count is one less than the number of values: the program cases further down
        // expect program 3 as 3/7, which means seven steps for eight programs.
        EXPECT_EQ(loader.GetProgramChangeStepCount(channel), TI::kNumPrograms - 1);
        const Steinberg::int32* map = loader.GetMidiMap(channel);
        ASSERT_NE(map, nullptr);
        // Built from the instrument's own table, then compared over the whole map: a controller
        // without an entry must read -1, so a stray assignment is caught as well as a missing one.
        std::map<int, int> expected;
        for (const TI::MidiAssignment& assignment : TI::kMidiAssignments)
            expected[assignment.controller] = static_cast<int>(assignment.parameter);
        for (int controller = 0; controller < CVST3Loader::kMidiMapEntries; ++controller)
        {
            const auto found = expected.find(controller);
            EXPECT_EQ(map[controller], found == expected.end() ? -1 : found->second) << "controller " << controller;
        }
    }
}

TEST_F(FakeHostVST3, LifeCycleFollowsTheVst3CallOrder)
{
    {
        // The inner scope destroys the instance before the records are examined, because terminate
        // is reported only during tear-down.
        Instance instance;
        instance.Process(64);
        Report::WaitForBlocks(1);
    }
    std::vector<TI::ReportRecord> records;
    // The predicate copies the records it was given, so the checks below work on the very snapshot
    // in which terminate was found.
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        records = all;
        return IndexOf(all, Report::ProcessorInst(all), "terminate") < all.size();
    }));
    const std::int64_t processor = Report::ProcessorInst(records);
    const std::int64_t controller = Report::ControllerInst(records);
    ASSERT_GE(processor, 0);
    ASSERT_GE(controller, 0);
    // Both objects report initialize, so the order checks can tell them apart only if their
    // instance numbers differ.
    ASSERT_NE(processor, controller) << "the instrument has a separate controller";

    const std::size_t init = IndexOf(records, processor, "initialize");
    const std::size_t controllerInit = IndexOf(records, controller, "initialize");
    const std::size_t handler = IndexOf(records, controller, "handler", "present", "1");
    const std::size_t connect = IndexOf(records, processor, "connect");
    const std::size_t componentState = IndexOf(records, controller, "component-state");
    const std::size_t setup = IndexOf(records, processor, "setup");
    const std::size_t active = IndexOf(records, processor, "active", "state", "1");
    const std::size_t processing = IndexOf(records, processor, "processing", "state", "1");
    // The search starts at the activation, so an inactive state reported earlier cannot be
    // mistaken for the one at shutdown.
    const std::size_t inactive = IndexOf(records, processor, "active", "state", "0", active);
    const std::size_t terminate = IndexOf(records, processor, "terminate");
    // This anchors the chain below. Terminate is known to be in the list, and each step must lie
    // strictly before the next, so if all comparisons hold then none of the steps can be missing.
    ASSERT_LT(terminate, records.size());
    EXPECT_EQ(records[init].raw("host"), TI::EncodeReportText("Veltrix AAX Bridge"));
    EXPECT_LT(init, controllerInit);
    EXPECT_LT(controllerInit, handler);
    EXPECT_LT(handler, connect);
    EXPECT_LT(connect, componentState);
    EXPECT_LT(componentState, setup);
    EXPECT_LT(setup, active) << "setupProcessing comes before setActive(true)";
    EXPECT_LT(active, processing);
    EXPECT_LT(processing, inactive);
    EXPECT_LT(inactive, terminate);
    // Mode 0 is kRealtime in VST3; the offline test below expects 2 in the same field.
    EXPECT_EQ(records[setup].integer("mode", -1), 0);
    EXPECT_EQ(records[setup].integer("size", -1), 0);
    // The set-up announces the loader's fixed maximum and not the 64 samples played here; longer
    // AAX blocks are cut to fit it, as the split test shows.
    EXPECT_EQ(records[setup].integer("max", -1), CVST3Loader::kMaxBlockSize);
    EXPECT_DOUBLE_EQ(records[setup].real("rate"), 48000.0);

    const std::vector<TI::ReportBlock> blocks = TI::CollectReportBlocks(records, processor);
    ASSERT_EQ(blocks.size(), 1u);
    // Each block reports the state the processor was in when it ran, which shows that processing
    // happened between activation and shutdown and not merely that the calls were made.
    EXPECT_EQ(blocks[0].block.integer("active", -1), 1);
    EXPECT_EQ(blocks[0].block.integer("processing", -1), 1);
}

TEST_F(FakeHostVST3, APluginThatIsItsOwnControllerIsInitialisedOnceAndNotConnected)
{
    {
        Instance instance(true, VST3_TEST_INSTRUMENT_SINGLE_BUNDLE);
        EXPECT_EQ(instance.Host().GetParameterCount(), static_cast<int>(TI::kNumParameters));
        instance.Process(64, {Packet(0, 0x90, 60, 100)});
        Report::WaitForBlocks(1);
    }
    std::vector<TI::ReportRecord> records;
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        records = all;
        return !TI::FilterReport(all, "terminate").empty();
    }));
    const std::int64_t single = Report::ProcessorInst(records);
    // One initialize call: the single component reports its processor part and its controller
    // part; a second call would add two more (and fail).
    const auto initialize = TI::FilterReport(records, "initialize", single);
    EXPECT_EQ(initialize.size(), 2u);
    for (const auto& record : initialize)
        EXPECT_EQ(record.raw("result"), "ok");
    EXPECT_EQ(TI::FilterReport(records, "handler", single).size(), 2u) << "set, then cleared";
    // Processor and controller are one object here, so there are no two sides to connect.
    EXPECT_TRUE(TI::FilterReport(records, "connect", single).empty());
    // The same doubling as for initialize: one terminate call is reported once by each part.
    EXPECT_EQ(TI::FilterReport(records, "terminate", single).size(), 2u);
}

TEST_F(FakeHostVST3, WithoutAaxControllerTheRateIs44100)
{
    // This has to come before the instance is built. No block is played in this test, so the
    // set-up record it waits for, with its rate, comes from construction alone.
    OwnerRecorder::Get().hasController = false;
    Instance instance;
    std::vector<TI::ReportRecord> records;
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        records = TI::FilterReport(all, "setup");
        return !records.empty();
    }));
    EXPECT_DOUBLE_EQ(records.back().real("rate"), 44100.0);
}

TEST_F(FakeHostVST3, HostChangesReachTheNextBlockAtOffsetZero)
{
    Instance instance;
    instance.Process(128);
    // These changes carry no time of their own, so they wait in the queue and are handed over at
    // the first sample of the next block, whichever block that is.
    instance.Host().AddInputChangeForProcessing(TI::kParamGain, 0.25);
    instance.Host().AddInputChangeForProcessing(TI::kParamBrightness, 0.75);
    instance.Process(128);
    instance.Process(128);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(3);
    ASSERT_EQ(blocks.size(), 3u);
    // The first block ran before anything was queued, so a point here would mean that defaults are
    // being sent as changes.
    EXPECT_TRUE(blocks[0].params.empty());
    ASSERT_NE(FindParam(blocks[1], TI::kParamGain), nullptr);
    EXPECT_EQ(FindParam(blocks[1], TI::kParamGain)->integer("offset", -1), 0);
    EXPECT_DOUBLE_EQ(FindParam(blocks[1], TI::kParamGain)->real("value"), 0.25);
    ASSERT_NE(FindParam(blocks[1], TI::kParamBrightness), nullptr);
    EXPECT_DOUBLE_EQ(FindParam(blocks[1], TI::kParamBrightness)->real("value"), 0.75);
    EXPECT_TRUE(blocks[2].params.empty()) << "a change is delivered once";
}

// The processor's output parameter (the read-only Peak, the peak of each block) reaches the
// controller: the instance thread's timer brings it the value of the last block played.
TEST_F(FakeHostVST3, OutputParametersReachTheControllerOnTheInstanceTimer)
{
    // Passing true gives the instance its own timer, which this test depends on; no other step
    // here moves the processor's output value to the controller.
    Instance instance(true);
    CVST3Loader& loader = instance.Loader();
    // Reads the controller's Peak on the instance thread and under the controller lock. The lambda
    // writes to a local by reference and that local is returned straight afterwards, so this
    // relies on Run finishing the call before it returns.
    const auto peakOfController = [&] {
        double value = -1.0;
        instance.Thread()->Run([&] {
            auto lock = loader.LockController();
            value = loader.GetController()->getParamNormalized(TI::kParamPeak);
        });
        return value;
    };
    // The lambda starts from -1, so an exact 0 proves that the controller was really asked and
    // that nothing has arrived yet.
    EXPECT_EQ(peakOfController(), 0.0);
    double lastPeak = 0.0;
    for (int b = 0; b < 4; ++b)
    {
        // The note is sent once and must keep sounding through all four blocks (1024 samples),
        // because the peak of the last block is the value compared.
        if (b == 0)
            instance.Process(256, {Packet(0, 0x90, 69, 127)});
        else
            instance.Process(256);
        float peak = 0.f;
        for (const auto& channel : instance.Block().out)
            for (std::size_t i = 0; i < 256 && i < channel.size(); ++i)
                peak = std::max(peak, std::fabs(channel[i]));
        // A normalised parameter cannot exceed 1, so a louder block must be compared as 1.
        // Overwriting the variable on each pass leaves the peak of the last block.
        lastPeak = std::min(1.0, static_cast<double>(peak));
    }
    ASSERT_GT(lastPeak, 0.0) << "the note made no sound";
    // The 50 ms timer of the instance thread drains the processor's changes.
    double seen = 0.0;
    // Waits for at most 100 steps of 20 ms, about two seconds or some forty timer periods, and
    // stops as soon as the value matches, so a slow machine does not fail the test.
    for (int i = 0; i < 100 && std::fabs(seen - lastPeak) > 1e-6; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seen = peakOfController();
    }
    EXPECT_NEAR(seen, lastPeak, 1e-6);
}

TEST_F(FakeHostVST3, QueueKeepsTwiceTheParameterCountThenTheLatestValue)
{
    Instance instance;
    instance.Process(64);
    // With nine parameters the ring holds 18 changes. The loop below queues 28, with values 0.00
    // to 0.27, so ten arrive when it is already full.
    const int capacity = 2 * static_cast<int>(TI::kNumParameters);
    // capacity changes of Gain fill the ring; further ones must keep the latest value.
    for (int i = 0; i < capacity + 10; ++i)
        instance.Host().AddInputChangeForProcessing(TI::kParamGain, i / 100.0);
    instance.Process(64);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_FALSE(blocks[1].params.empty());
    // Only the last point is checked: it must be 27/100, the newest value. How many of the older
    // ones are delivered is left open, but dropping the newest would leave the parameter at a
    // stale value.
    EXPECT_DOUBLE_EQ(blocks[1].params.back().real("value"), (capacity + 9) / 100.0);
}

// One block's worth of MIDI and the single parameter point it should become. When parameter is -1,
// the offset and value columns are not looked at.
struct MidiCase
{
    const char* name;
    std::vector<AAX_CMidiPacket> packets;
    std::int64_t parameter; // -1: no parameter point expected
    std::int64_t offset;
    double value;
};

// TEST_P needs a fixture class that carries the parameter type; deriving from FakeHostVST3 keeps
// the per-test reset.
class MidiToParameters : public FakeHostVST3, public ::testing::WithParamInterface<MidiCase>
{
};

TEST_P(MidiToParameters, ReachTheProcessorAtTheirOffset)
{
    const MidiCase& c = GetParam();
    Instance instance;
    // Every row plays 256 samples, so valid offsets run from 0 to 255; the row with time stamp
    // 1000 must therefore land on 255 instead of being lost or passed on out of range.
    instance.Process(256, c.packets);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    if (c.parameter < 0)
    {
        // The whole list must be empty, so a message that wrongly moved some other parameter fails
        // too.
        EXPECT_TRUE(blocks[0].params.empty());
        return;
    }
    const TI::ReportRecord* point = FindParam(blocks[0], c.parameter);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->integer("offset", -1), c.offset);
    // The tolerance is far finer than float precision, so a value that passed through a float on
    // its way would generally fail.
    EXPECT_NEAR(point->real("value"), c.value, 1e-12);
}

// Controller and pressure values are divided by 127. Pitch bend joins two 7-bit bytes, low one
// first: 0x00 and 0x40 give 64 * 128 = 8192 out of 16383, and 0x7F twice gives 16383, which is
// 1.0. Data bytes lose their top bit, so controller 0x87 acts as 7. Program 7 is the last of seven
// steps and gives 1.0, while program 8 has no step and must produce no point instead of being
// clamped.
INSTANTIATE_TEST_SUITE_P(
    Table, MidiToParameters,
    ::testing::Values(
        MidiCase{"cc7_gain", {Packet(100, 0xB0, 7, 64)}, TI::kParamGain, 100, 64 / 127.0},
        MidiCase{"cc1_brightness_channel5", {Packet(3, 0xB5, 1, 127)}, TI::kParamBrightness, 3, 1.0},
        MidiCase{"cc_unmapped", {Packet(10, 0xB0, 5, 64)}, -1, 0, 0.0},
        MidiCase{"cc_data_byte_masked", {Packet(10, 0xB0, 0x87, 64)}, TI::kParamGain, 10, 64 / 127.0},
        MidiCase{"pitch_bend_bottom", {Packet(5, 0xE0, 0, 0)}, TI::kParamPitchBend, 5, 0.0},
        MidiCase{"pitch_bend_top", {Packet(6, 0xE0, 0x7F, 0x7F)}, TI::kParamPitchBend, 6, 1.0},
        MidiCase{"pitch_bend_centre", {Packet(7, 0xE3, 0x00, 0x40)}, TI::kParamPitchBend, 7, 8192 / 16383.0},
        MidiCase{"channel_pressure", {Packet(8, 0xD0, 100, 0)}, TI::kParamPressure, 8, 100 / 127.0},
        MidiCase{"program_3", {Packet(20, 0xC0, 3, 0)}, TI::kParamProgram, 20, 3 / 7.0},
        MidiCase{"program_at_step_count", {Packet(21, 0xC0, 7, 0)}, TI::kParamProgram, 21, 1.0},
        MidiCase{"program_above_step_count", {Packet(22, 0xC0, 8, 0)}, -1, 0, 0.0},
        MidiCase{"system_message_ignored", {Packet(0, 0xF8, 0, 0)}, -1, 0, 0.0},
        MidiCase{"timestamp_past_block_clamped", {Packet(1000, 0xB0, 7, 1)}, TI::kParamGain, 255, 1 / 127.0}),
    [](const ::testing::TestParamInfo<MidiCase>& info) { return std::string(info.param.name); });

// One packet and the VST3 event it should turn into. The type numbers are those of VST3: 0 for
// note-on, 1 for note-off and 3 for poly pressure; flag 1 is kIsLive.
struct NoteCase
{
    const char* name;
    AAX_CMidiPacket packet;
    std::int64_t type;
    std::int64_t channel;
    std::int64_t pitch;
    double velocity; // or pressure
    std::int64_t flags;
};

class MidiToEvents : public FakeHostVST3, public ::testing::WithParamInterface<NoteCase>
{
};

TEST_P(MidiToEvents, ReachTheProcessorAsVst3Events)
{
    const NoteCase& c = GetParam();
    Instance instance;
    instance.Process(256, {c.packet});
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    // Exactly one event, so a packet that is translated twice, or into two kinds of event, fails
    // here.
    ASSERT_EQ(blocks[0].events.size(), 1u);
    const TI::ReportRecord& event = blocks[0].events[0];
    EXPECT_EQ(event.integer("type", -1), c.type);
    EXPECT_EQ(event.integer("offset", -1), static_cast<std::int64_t>(c.packet.mTimestamp));
    EXPECT_EQ(event.integer("bus", -1), 0);
    EXPECT_EQ(event.integer("flags", -1), c.flags);
    EXPECT_EQ(event.integer("channel", -1), c.channel);
    EXPECT_EQ(event.integer("pitch", -1), c.pitch);
    // Poly pressure reports its amount under another key. VST3 events hold both amounts as float,
    // hence the wider tolerance than for parameter points.
    EXPECT_NEAR(event.real(c.type == 3 ? "pressure" : "velocity"), c.velocity, 1e-6);
    // The fallback is 0 here, not -1 as elsewhere: -1 is the expected value (no note ID assigned),
    // so a missing field must not look like a pass.
    EXPECT_EQ(event.integer("noteid", 0), -1);
}

// The channel is the low half of the status byte, so 0x8F is a note-off on channel 15. Data bytes
// are cut to seven bits: 0xC0 becomes pitch 0x40 and 0xFF becomes 127, a pressure of 1.0. A
// note-on with velocity 0 must stay a note-on, and a packet marked immediate must come out with
// the live flag.
INSTANTIATE_TEST_SUITE_P(
    Table, MidiToEvents,
    ::testing::Values(NoteCase{"note_on", Packet(10, 0x90, 60, 100), 0, 0, 60, 100 / 127.0, 0},
                      NoteCase{"note_on_velocity_0_stays_on", Packet(11, 0x92, 61, 0), 0, 2, 61, 0.0, 0},
                      NoteCase{"note_off", Packet(12, 0x8F, 62, 64), 1, 15, 62, 64 / 127.0, 0},
                      NoteCase{"poly_pressure", Packet(13, 0xA1, 0xC0, 0xFF), 3, 1, 0x40, 1.0, 0},
                      NoteCase{"immediate_is_live", Packet(14, 0x90, 63, 1, true), 0, 0, 63, 1 / 127.0, 1}),
    [](const ::testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

TEST_F(FakeHostVST3, LongBlocksAreSplitWithEventsAndPointsRebased)
{
    Instance instance;
    // 1000 samples make three pieces of 256 and one of 232. The controller change at 300 belongs
    // to the second piece, at 300 - 256 = 44, and the note at 700 to the third, at 700 - 512 =
    // 188.
    instance.Process(1000, {Packet(300, 0xB0, 7, 10), Packet(700, 0x90, 64, 90)});
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(4);
    ASSERT_EQ(blocks.size(), 4u);
    const std::int64_t sizes[] = {256, 256, 256, 232};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(blocks[static_cast<size_t>(i)].block.integer("samples", -1), sizes[i]);
    EXPECT_TRUE(blocks[0].params.empty());
    ASSERT_NE(FindParam(blocks[1], TI::kParamGain), nullptr);
    EXPECT_EQ(FindParam(blocks[1], TI::kParamGain)->integer("offset", -1), 300 - 256);
    ASSERT_EQ(blocks[2].events.size(), 1u);
    EXPECT_EQ(blocks[2].events[0].integer("offset", -1), 700 - 512);
    // Guards against an event being repeated in a piece after its own.
    EXPECT_TRUE(blocks[3].events.empty());
    // The pieces carry the project time of their first sample.
    EXPECT_EQ(blocks[2].context.integer("samplepos", -1) - blocks[0].context.integer("samplepos", -1), 512);
    // The plug-in wrote every sample of the AAX block.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 1000; ++s)
            ASSERT_NE(instance.Block().out[c][static_cast<size_t>(s)], 12345.0f) << "channel " << c << " sample " << s;
}

TEST_F(FakeHostVST3, OutputEventsLeaveThroughTheMidiOutputNode)
{
    Instance instance;
    // Gain 64/127 is echoed as CC 7, the note as itself; the second block is split at 256.
    instance.Process(128, {Packet(5, 0xB0, 7, 64), Packet(9, 0x91, 60, 100)});
    // Sample 290 lies in the second piece at offset 34. On the way out 256 has to be added again,
    // or the host would see the note-off too early.
    instance.Process(300, {Packet(290, 0x81, 60, 0)});
    // Taken after both blocks, so the list shows the order across them: two packets from the first
    // and one from the second.
    const std::vector<AAX_CMidiPacket> posted = instance.Block().midiOut.TakePosted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].mTimestamp, 5u);
    EXPECT_EQ(posted[0].mData[0], 0xB0);
    EXPECT_EQ(posted[0].mData[1], 7);
    // The value makes a full round trip: 64 goes in as 64/127 and must come back as exactly 64,
    // not 63 through truncation.
    EXPECT_EQ(posted[0].mData[2], 64);
    EXPECT_EQ(posted[1].mTimestamp, 9u);
    EXPECT_EQ(posted[1].mData[0], 0x91);
    EXPECT_EQ(posted[1].mData[1], 60);
    EXPECT_EQ(posted[1].mData[2], 100);
    EXPECT_EQ(posted[2].mTimestamp, 290u) << "offsets of a split block are the AAX block's";
    EXPECT_EQ(posted[2].mData[0], 0x81);
}

// One transport position to be copied into the process context. Ticks count 960000 to the quarter
// note, as the division in the test shows.
struct TransportCase
{
    const char* name;
    double tempo;
    std::int32_t numerator;
    std::int32_t denominator;
    bool playing;
    std::int64_t ticks;
    std::int64_t samples;
};

class TransportToContext : public FakeHostVST3, public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(TransportToContext, FillsTheProcessContext)
{
    const TransportCase& c = GetParam();
    Instance instance;
    TestTransport& transport = instance.Block().transport;
    transport.tempo = c.tempo;
    transport.numerator = c.numerator;
    transport.denominator = c.denominator;
    transport.playing = c.playing;
    transport.ticks = c.ticks;
    transport.sampleLocation = c.samples;
    // Deliberately different from the recorder's 48000, so the context rate can only be right if
    // it is taken from the block itself.
    instance.Block().sampleRate = 44100.0f;
    instance.Process(128);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    const TI::ReportRecord& context = blocks[0].context;
    EXPECT_EQ(context.integer("present", -1), 1);
    // In VST3's state flags, 0x2600 says that the musical time (0x200), the tempo (0x400) and the
    // time signature (0x2000) are valid; kPlaying adds 2.
    EXPECT_EQ(context.integer("state", -1), c.playing ? 0x2602 : 0x2600);
    EXPECT_DOUBLE_EQ(context.real("rate"), 44100.0);
    EXPECT_DOUBLE_EQ(context.real("tempo"), c.tempo);
    EXPECT_EQ(context.integer("signum", -1), c.numerator);
    EXPECT_EQ(context.integer("sigden", -1), c.denominator);
    EXPECT_DOUBLE_EQ(context.real("music"), static_cast<double>(c.ticks) / 960000.0);
    EXPECT_EQ(context.integer("samplepos", -1), c.samples);
    // The bar position is not among the fields flagged as valid, so it must stay at zero; the
    // fallback of -1 keeps a missing field from passing.
    EXPECT_EQ(context.real("bar", -1.0), 0.0);
    EXPECT_EQ(context.integer("systemtime", -1), 0);
}

// The waltz row has 2400000 ticks, which is 2.5 quarter notes. The last row uses a single tick, so
// any rounding to whole quarters or larger steps would show.
INSTANTIATE_TEST_SUITE_P(Table, TransportToContext,
                         ::testing::Values(TransportCase{"stopped", 120.0, 4, 4, false, 0, 0},
                                           TransportCase{"playing_waltz", 93.5, 3, 4, true, 960000 * 5 / 2, 123456},
                                           TransportCase{"playing_seven_eight", 200.0, 7, 8, true, 1, 9}),
                         [](const ::testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

TEST_F(FakeHostVST3, BypassParameterReachesTheProcessor)
{
    Instance instance;
    instance.Process(64, {Packet(0, 0x90, 69, 127)});
    // Bypass takes the same queue as any other change: the plug-in has its own bypass parameter
    // and must receive the 1.0 itself. The ID is -1 when there is no bypass, so the cast is only
    // meaningful because this instrument has one.
    instance.Host().AddInputChangeForProcessing(static_cast<std::uint32_t>(instance.Host().GetBypassParameterID()), 1.0);
    instance.Process(64);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_NE(FindParam(blocks[1], TI::kParamBypass), nullptr);
    EXPECT_DOUBLE_EQ(FindParam(blocks[1], TI::kParamBypass)->real("value"), 1.0);
}

TEST_F(FakeHostVST3, EditorEditsGoToTheOwnerAndOnceToTheProcessor)
{
    Instance instance;
    CVST3Loader& loader = instance.Loader();
    instance.Process(64);
    // Dropped after the first block, so that the list compared below holds only what the drag
    // causes.
    OwnerRecorder::Get().Clear();
    // What the instrument's editor does on a drag.
    loader.beginEdit(TI::kParamBrightness);
    loader.performEdit(TI::kParamBrightness, 0.4);
    // Two edits before the next block: the owner must see both, while the processor's first point
    // for that block is already the later value, 0.5.
    loader.performEdit(TI::kParamBrightness, 0.5);
    loader.endEdit(TI::kParamBrightness);
    instance.Process(64);
    instance.Process(64);

    // Latency calls are filtered out because they are not part of the gesture and would upset the
    // fixed positions checked below.
    const std::vector<OwnerCall> calls = OwnerRecorder::Get().CallsBut("latency");
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].what, "touch");
    EXPECT_EQ(calls[0].id, "7");
    EXPECT_EQ(calls[1].what, "forward");
    // The gesture is enclosed by two forward calls, 0 right after the touch and 1 after the
    // release, so their order relative to touch and release matters.
    EXPECT_EQ(calls[1].value, 0.0);
    EXPECT_EQ(calls[2].what, "set");
    EXPECT_EQ(calls[3].what, "set");
    EXPECT_EQ(calls[3].value, 0.5);
    EXPECT_EQ(calls[4].what, "release");
    EXPECT_EQ(calls[5].what, "forward");
    EXPECT_EQ(calls[5].value, 1.0);

    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(3);
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_NE(FindParam(blocks[1], TI::kParamBrightness), nullptr);
    EXPECT_DOUBLE_EQ(FindParam(blocks[1], TI::kParamBrightness)->real("value"), 0.5);
    // The edit must not come back in a later block, neither as a repeat nor as an echo from the
    // owner's side.
    EXPECT_EQ(FindParam(blocks[2], TI::kParamBrightness), nullptr);
}

TEST_F(FakeHostVST3, RestartComponentFlags)
{
    Instance instance;
    CVST3Loader& loader = instance.Loader();
    instance.Process(64);
    OwnerRecorder::Get().Clear();

    // With no flag set there is nothing to do, and the plug-in is told so.
    EXPECT_EQ(loader.restartComponent(0), Steinberg::kResultFalse);
    EXPECT_EQ(loader.restartComponent(Steinberg::Vst::kParamValuesChanged), Steinberg::kResultOk);
    // Collected in call order, so the comparison below also fixes the order; IDs 3 and 4, Peak and
    // Attack, are missing because they are hidden.
    std::vector<std::string> ids;
    for (const OwnerCall& call : OwnerRecorder::Get().Calls())
        if (call.what == "set")
            ids.push_back(call.id);
    // Every exposed parameter, and only those.
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2", "5", "6", "7", "8"}));

    OwnerRecorder::Get().Clear();
    EXPECT_EQ(loader.restartComponent(Steinberg::Vst::kParamTitlesChanged), Steinberg::kResultOk);
    // A title change must cause one refresh and nothing else: no values are sent again.
    ASSERT_EQ(OwnerRecorder::Get().Calls().size(), 1u);
    EXPECT_EQ(OwnerRecorder::Get().Calls()[0].what, "refresh");

    EXPECT_EQ(loader.restartComponent(Steinberg::Vst::kMidiCCAssignmentChanged), Steinberg::kResultOk);
    ASSERT_NE(loader.GetMidiMap(0), nullptr);
    // The map is fetched again after the change and must still lead controller 7 to Gain, so the
    // rescan may not leave it empty.
    EXPECT_EQ(loader.GetMidiMap(0)[7], static_cast<int>(TI::kParamGain));

    // Removes the activations reported when the instance was built; otherwise the first active
    // record below would be a switch to 1 instead of the deactivation.
    Report::Clear();
    EXPECT_EQ(loader.restartComponent(Steinberg::Vst::kIoChanged | Steinberg::Vst::kLatencyChanged), Steinberg::kResultOk);
    instance.Process(64);
    std::vector<TI::ReportRecord> records;
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        records = all;
        // An end record shows that a block has been reported in full, so the block checks below do
        // not run on half a report.
        return !TI::FilterReport(all, "end").empty();
    }));
    // The buses changed while the component was inactive, and it plays again afterwards.
    const std::vector<TI::ReportRecord> active = TI::FilterReport(records, "active");
    ASSERT_GE(active.size(), 2u);
    EXPECT_EQ(active[0].integer("state", -1), 0);
    EXPECT_EQ(active.back().integer("state", -1), 1);
    EXPECT_FALSE(TI::FilterReport(records, "bus-activate").empty());
    const std::vector<TI::ReportRecord> blocks = TI::FilterReport(records, "block");
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back().integer("active", -1), 1);
    EXPECT_EQ(blocks.back().integer("processing", -1), 1);
}

// A plug-in that asks for a value or title refresh from inside its process call must not make
// the real-time thread take the controller's lock or reach the AAX parameters: the instance
// timer does it after the block, once.
TEST_F(FakeHostVST3, RestartComponentInsideAProcessCallIsAppliedByTheTimer)
{
    Instance instance(false); // no timer of its own: this test drives it
    CVST3Loader& loader = instance.Loader();
    instance.Process(64);
    OwnerRecorder::Get().Clear();
    // Lists the IDs of one kind of owner call in call order; for refresh only the number of
    // entries is of interest.
    auto calls = [](const std::string& what) {
        std::vector<std::string> ids;
        for (const OwnerCall& call : OwnerRecorder::Get().Calls())
            if (call.what == what)
                ids.push_back(call.id);
        return ids;
    };

    ASSERT_TRUE(loader.BeginBlock()); // this thread is now the one inside a block
    // The plug-in gets its answer at once, although at this point the work has only been noted
    // down.
    EXPECT_EQ(loader.restartComponent(Steinberg::Vst::kParamValuesChanged | Steinberg::Vst::kParamTitlesChanged),
              Steinberg::kResultOk);
    loader.EndBlock();
    EXPECT_TRUE(calls("set").empty()) << "nothing reached the owner from the real-time thread";
    EXPECT_TRUE(calls("refresh").empty());

    // Calls the timer handler by hand, after EndBlock, so this thread no longer counts as being
    // inside a block and may do the pending work.
    loader.onTimer(nullptr);
    EXPECT_EQ(calls("set"), (std::vector<std::string>{"0", "1", "2", "5", "6", "7", "8"}));
    EXPECT_EQ(calls("refresh").size(), 1u);

    OwnerRecorder::Get().Clear();
    // A second tick with no new request in between shows that the first one cleared what was
    // pending.
    loader.onTimer(nullptr);
    EXPECT_TRUE(calls("set").empty()) << "applied once";
    EXPECT_TRUE(calls("refresh").empty());
}

TEST_F(FakeHostVST3, OfflineModeGivesMode2InSetupAndEveryBlock)
{
    Instance instance;
    instance.Process(64);
    // VST3 fixes the process mode in the set-up, so switching means another setupProcessing call,
    // and the plug-in must be active again before the next block.
    instance.Host().SetOfflineMode(true);
    instance.Process(64);
    instance.Process(64);
    instance.Host().SetOfflineMode(false);
    instance.Process(64);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(4);
    ASSERT_EQ(blocks.size(), 4u);
    const std::int64_t modes[] = {0, 2, 2, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(blocks[static_cast<size_t>(i)].block.integer("mode", -1), modes[i]) << "block " << i;
        EXPECT_EQ(blocks[static_cast<size_t>(i)].block.integer("active", -1), 1);
    }
    const std::vector<TI::ReportRecord> setups = TI::FilterReport(Report::Records(), "setup");
    // One set-up from construction and one for each switch. The second offline block must not add
    // another.
    ASSERT_EQ(setups.size(), 3u);
    EXPECT_EQ(setups[1].integer("mode", -1), 2);
    EXPECT_EQ(setups[2].integer("mode", -1), 0);
}

// A plug-in whose process() throws: the exception goes on to the process callback (which logs
// it), the block's outputs are silence instead of the host's old buffers, and the block has ended,
// so the next set-up change runs at once.
TEST_F(FakeHostVST3, APluginThatThrowsInProcessLeavesSilenceAndTheSetUpFree)
{
    setenv(TI::kFailEnvironmentVariable, "process-throw", 1);
    Instance instance;
    unsetenv(TI::kFailEnvironmentVariable); // read at activation: the next one processes again
    // The exception has to travel all the way through to the caller; swallowing it in the host
    // would hide the failure.
    EXPECT_THROW(instance.Process(64), std::runtime_error);
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<float>& out = instance.Block().out[c];
        // Only the 64 samples of this block are checked, as nothing is promised about the rest of
        // the buffer.
        EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 64, [](float v) { return v == 0.0f; }))
            << "output " << c << " kept the host's buffer";
    }
    const auto start = std::chrono::steady_clock::now();
    instance.Host().SetOfflineMode(true);
    // Had the exception left the block marked as running, the switch would wait out the full
    // timeout; half of it separates the two outcomes clearly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, CVST3Loader::kBlockInFlightTimeout / 2)
        << "the set-up change waited for a block that had ended";
    const std::vector<TI::ReportRecord> setups = TI::FilterReport(Report::Records(), "setup");
    ASSERT_FALSE(setups.empty());
    EXPECT_EQ(setups.back().integer("mode", -1), 2) << "the offline set-up did not run";
    instance.Process(64);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
    // Exactly one block: the call that threw does not count as a completed one, so this is the
    // block played after the switch.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].block.integer("mode", -1), 2);
}

// A block that never ends (a plug-in stuck in process) holds a set-up change off for a bounded
// time only: the change is skipped and the thread goes on; once the block ends, changes run again.
TEST_F(FakeHostVST3, ASetUpChangeGivesUpOnABlockThatNeverEnds)
{
    Instance instance;
    CVST3Loader& loader = instance.Loader();
    // Beginning a block without ending it stands in for the stuck plug-in; no audio needs to run.
    ASSERT_TRUE(loader.BeginBlock());
    bool ran = false;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loader.Reconfigure([&] { ran = true; }));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(ran) << "the change ran under a block in flight";
    // The lower bound proves that the block was given its full time before the change was dropped.
    // The upper bound adds three seconds of slack for a busy machine but still catches an endless
    // wait.
    EXPECT_GE(waited, CVST3Loader::kBlockInFlightTimeout);
    EXPECT_LT(waited, CVST3Loader::kBlockInFlightTimeout + std::chrono::seconds(3));
    loader.EndBlock();
    EXPECT_TRUE(loader.Reconfigure([&] { ran = true; }));
    EXPECT_TRUE(ran);
    // BeginBlock succeeds only while processing is not held off, so this shows that neither the
    // abandoned change nor the completed one left the hold in place.
    ASSERT_TRUE(loader.BeginBlock()) << "processing stayed held off";
    loader.EndBlock();
}

TEST_F(FakeHostVST3, MonoInputArrangesTheBuses)
{
    struct Case
    {
        std::int32_t outputStem;
        std::int32_t mode;
    };
    // Stem value 1 must give channel mode 0 and a mono output bus, 0x10002 mode 2 and a stereo
    // one.
    for (const Case& c : {Case{1, 0}, Case{0x10002, 2}})
    {
        SCOPED_TRACE(c.outputStem);
        // SetUp runs once per test, not once per round, so without this the second round could be
        // satisfied by the arrangement of the first.
        Report::Clear();
        Instance instance;
        EXPECT_TRUE(instance.Host().ApplyMonoInput(c.outputStem));
        EXPECT_EQ(instance.Host().GetChannelMode(), c.mode);
        instance.Process(64);
        std::vector<TI::ReportRecord> arrangements;
        ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
            arrangements = TI::FilterReport(all, "arrangement");
            return !arrangements.empty() && !TI::FilterReport(all, "end").empty();
        }));
        // The last arrangement is the one in force; building the instance may already have
        // reported others before the mono input was applied.
        EXPECT_EQ(arrangements.back().integer("out0", -1),
                  c.mode == 0 ? static_cast<std::int64_t>(Steinberg::Vst::SpeakerArr::kMono)
                              : static_cast<std::int64_t>(Steinberg::Vst::SpeakerArr::kStereo));
    }
}

// The module's factory counts references: whether or not Init ran, a fake host gives back every
// reference it took (the module stays mapped through the test's own load of it).
TEST_F(FakeHostVST3, FactoryReferencesAreGivenBackWithAndWithoutInit)
{
    Steinberg::Vst::PluginModule module;
    ASSERT_TRUE(module.load(InstrumentBundle())) << module.getError();
    Steinberg::IPluginFactory* factory = module.getFactory();
    // addRef returns the new count, so the baseline includes this one temporary reference. The
    // check in the loop measures in the same way, and the two agree only if the host's own
    // references add up to nothing.
    const Steinberg::uint32 baseline = factory->addRef();
    factory->release();
    for (const bool init : {false, true})
    {
        SCOPED_TRACE(init ? "with Init" : "without Init");
        {
            // The extra scope destroys the host before the count is taken, since references may be
            // held until the destructor has run.
            CFakeHostVST3 host(nullptr, InstrumentBundle());
            if (init)
            {
                host.Init();
                host.Quit();
            }
        }
        EXPECT_EQ(factory->addRef(), baseline);
        factory->release();
    }
}

TEST_F(FakeHostVST3, WithoutPluginEverythingAnswersEmpty)
{
    // The path leads nowhere, so no plug-in gets loaded, yet the host object exists and every call
    // below must still return an answer.
    Instance instance(false, "/nonexistent/ZephorinsTestInstrument.vst3");
    CFakeHostVST3& host = instance.Host();
    EXPECT_EQ(host.GetVendor(), "");
    EXPECT_EQ(host.GetVersion(), "");
    // -1 says that there is no plug-in, which callers can tell apart from a plug-in with zero
    // parameters.
    EXPECT_EQ(host.GetParameterCount(), -1);
    std::string name;
    float value = 0;
    bool automatable = false;
    EXPECT_FALSE(host.GetParameterInfo(0, name, value, automatable));
    EXPECT_EQ(host.GetBypassParameterID(), -1);
    // The block still has to be played: without a plug-in to write the outputs, the host must fill
    // them itself or old buffer contents would be heard.
    instance.Process(32);
    EXPECT_EQ(instance.Block().out[0][0], 0.0f) << "an instance without plug-in outputs silence";
    std::int32_t size = 0;
    // A null buffer asks for the size alone, which comes back through the first argument.
    host.GetState(size, nullptr);
    EXPECT_EQ(size, 60);
    unsigned char data[8];
    std::memset(data, 0xAB, sizeof data);
    size = 64;
    host.GetState(size, data);
    EXPECT_EQ(size, 60);
    EXPECT_EQ(std::memcmp(data, "\0\0\0\0", 4), 0) << "a defined length without controller";
    host.SetState(64, data);
    host.CloseGUI();
}

} // namespace
