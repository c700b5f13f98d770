// The VST3 fake host on plug-ins made differently from the project's instrument: parameter ids
// that are not their indexes (JUCE-made plug-ins hash them), translated both ways by the table of
// the parameter scan, and a factory that creates the plug-in only for IComponent (DPF-made ones).
// Both are modes of the test instrument (VELTRIX_TEST_INSTRUMENT_MODE).

#include "aaxbridge/src/vst3/tests/Vst3TestSupport.h"

#include "basictools/Log.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vst3test;

namespace
{

class FakeHostVST3Mode : public ::testing::Test
{
protected:
    // The mode is set in the fixture's constructor, before SetUp and the test body, so it is in
    // place when the body builds its Instance. The destructor unsets it for the tests that follow.
    explicit FakeHostVST3Mode(const char* mode) { setenv(TI::kModeEnvironmentVariable, mode, 1); }
    ~FakeHostVST3Mode() override { unsetenv(TI::kModeEnvironmentVariable); }
    void SetUp() override
    {
        Report::Clear();
        // The recorder is shared by the whole process, so its calls and the settings a test relies
        // on are set again for each test.
        OwnerRecorder::Get().Clear();
        OwnerRecorder::Get().hasController = true;
        OwnerRecorder::Get().sampleRate = 48000.0;
    }
};

class HashedIds : public FakeHostVST3Mode
{
protected:
    HashedIds() : FakeHostVST3Mode(TI::kModeHashedIds) {}
};

class ComponentOnly : public FakeHostVST3Mode
{
protected:
    ComponentOnly() : FakeHostVST3Mode(TI::kModeComponentOnly) {}
};

// The point the processor saw for parameter `index` (named by index in the report), under the
// id the plug-in gave it (its "tag"); null when none.
const TI::ReportRecord* FindParam(const TI::ReportBlock& block, std::uint32_t index)
{
    // Both fields must agree: a point for the right index under a wrong plug-in id counts as not
    // found. The index must be below the size of the id table, and the pointer returned refers
    // into block.params, so the block has to outlive it.
    for (const TI::ReportRecord& record : block.params)
        if (record.integer("id", -1) == index && record.integer("tag", -1) == TI::kHashedParameterIds[index])
            return &record;
    return nullptr;
}

} // namespace

TEST_F(HashedIds, TheScanTableTranslatesIndexesAndIdsBothWays)
{
    Instance instance;
    CVST3Loader& loader = instance.Loader();
    // Fatal on a mismatch, because the loop below reads the id table by index up to this count.
    ASSERT_EQ(instance.Host().GetParameterCount(), TI::kNumParameters);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(TI::kNumParameters); ++i)
    {
        Steinberg::Vst::ParamID id = 0;
        ASSERT_TRUE(loader.GetParameterIdOfIndex(static_cast<Steinberg::int32>(i), id)) << i;
        EXPECT_EQ(id, TI::kHashedParameterIds[i]);
        EXPECT_EQ(loader.GetParameterIndexOfId(TI::kHashedParameterIds[i]), static_cast<Steinberg::int32>(i));
    }
    // Ids that are another parameter's index, or nobody's.
    EXPECT_EQ(loader.GetParameterIndexOfId(8), static_cast<Steinberg::int32>(TI::kParamPeak));
    // 7 is the index of Brightness but the id of no parameter. The answer must be -1, which shows
    // that the lookup does not fall back to treating an id as an index.
    EXPECT_EQ(loader.GetParameterIndexOfId(7), -1);
    Steinberg::Vst::ParamID id = 0;
    // Valid indexes run from 0 to kNumParameters - 1, so the first one past the end and -1 are
    // both refused.
    EXPECT_FALSE(loader.GetParameterIdOfIndex(TI::kNumParameters, id));
    EXPECT_FALSE(loader.GetParameterIdOfIndex(-1, id));
    // The bypass is named by its index on the AAX side.
    EXPECT_EQ(instance.Host().GetBypassParameterID(), static_cast<std::int32_t>(TI::kParamBypass));
    EXPECT_EQ(instance.Host().GetBypassParameterIDString(), "1");

    // Parameter info by index: the right parameter's name and value.
    std::string name;
    // The start value differs from the expected 0.5, so a call that leaves it untouched is
    // noticed.
    float value = 0.0f;
    bool automatable = false;
    ASSERT_TRUE(instance.Host().GetParameterInfo(TI::kParamPitchBend, name, value, automatable));
    EXPECT_EQ(name, "Pitch Bend");
    EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(HashedIds, AutomationMidiAndBypassReachTheRightParameter)
{
    Instance instance;
    IFakeHost& host = instance.Host();
    // The two calls take separate ways: SetParameterValue goes to the controller, which is read
    // back at the end, and AddInputChangeForProcessing queues a point for the next processed
    // block.
    host.SetParameterValue(TI::kParamBrightness, 0.625);
    host.AddInputChangeForProcessing(TI::kParamBrightness, 0.625);
    host.AddInputChangeForProcessing(static_cast<std::uint32_t>(host.GetBypassParameterID()), 1.0);
    // CC 7 is the instrument's Gain through its MIDI mapping (which answers the plug-in's ids).
    instance.Process(64, {Packet(30, 0xB0, 7, 127)});
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    const TI::ReportRecord* brightness = FindParam(blocks[0], TI::kParamBrightness);
    ASSERT_NE(brightness, nullptr) << "host automation reaches Brightness under its id";
    EXPECT_DOUBLE_EQ(brightness->real("value"), 0.625);
    const TI::ReportRecord* bypass = FindParam(blocks[0], TI::kParamBypass);
    ASSERT_NE(bypass, nullptr);
    EXPECT_DOUBLE_EQ(bypass->real("value"), 1.0);
    const TI::ReportRecord* gain = FindParam(blocks[0], TI::kParamGain);
    ASSERT_NE(gain, nullptr) << "the MIDI controller reaches Gain";
    // The point keeps the MIDI packet's time: sample 30 of the 64-sample block.
    EXPECT_EQ(gain->integer("offset", -1), 30);
    EXPECT_EQ(blocks[0].params.size(), 3u) << "nothing reaches another parameter";

    std::string name;
    float value = 0.0f;
    bool automatable = false;
    ASSERT_TRUE(host.GetParameterInfo(TI::kParamBrightness, name, value, automatable));
    // 0.625 is 5/8 and exact as a float, so the float answer loses nothing.
    EXPECT_FLOAT_EQ(value, 0.625f) << "the controller's value of the right parameter";
}

TEST_F(HashedIds, EditorEditsReachTheAAXParameterOfTheirIndex)
{
    Instance instance;
    CVST3Loader& loader = instance.Loader();
    // The block before the edits lets start-up calls happen, and Clear then drops them from the
    // recorder. It also makes the edits land in the second block, blocks[1].
    instance.Process(64);
    OwnerRecorder::Get().Clear();
    const Steinberg::Vst::ParamID pitchBend = TI::kHashedParameterIds[TI::kParamPitchBend];
    // The loader is called as the plug-in's controller would call its component handler, with the
    // plug-in's id and not the index.
    loader.beginEdit(pitchBend);
    loader.performEdit(pitchBend, 0.25);
    loader.endEdit(pitchBend);
    // An id of no parameter (here the index of one) reaches no AAX parameter.
    loader.beginEdit(TI::kParamBrightness);
    loader.performEdit(TI::kParamBrightness, 0.75);
    loader.endEdit(TI::kParamBrightness);
    instance.Process(64);

    const std::vector<OwnerCall> calls = OwnerRecorder::Get().CallsBut("latency");
    // The known id accounts for four calls, indexes 0 to 3, and the unknown one for three, indexes
    // 4 to 6. Latency calls are filtered out because they do not belong to the edits.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].what, "touch");
    EXPECT_EQ(calls[0].id, "6");
    EXPECT_EQ(calls[2].what, "set");
    EXPECT_EQ(calls[2].id, "6");
    EXPECT_EQ(calls[2].value, 0.25);
    EXPECT_EQ(calls[3].what, "release");
    EXPECT_EQ(calls[3].id, "6");
    for (std::size_t i = 4; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].what, "forward") << "the unknown id: only the echo guard, no AAX parameter";

    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    const TI::ReportRecord* point = FindParam(blocks[1], TI::kParamPitchBend);
    ASSERT_NE(point, nullptr);
    EXPECT_DOUBLE_EQ(point->real("value"), 0.25);
}

TEST_F(HashedIds, RestoredStateSetsTheAAXParameterOfEachIndex)
{
    Instance instance;
    IFakeHost& host = instance.Host();
    host.SetParameterValue(TI::kParamBrightness, 0.625);
    host.SetParameterValue(TI::kParamGain, 0.125);
    std::int32_t size = 0;
    // With null data the call just answers the size. That size counts the 56-byte chunk header and
    // the 4-byte length, so a state with any content is larger than 60.
    host.GetState(size, nullptr);
    ASSERT_GT(size, 60);
    std::vector<unsigned char> state(static_cast<std::size_t>(size));
    host.GetState(size, state.data());
    // Both values are moved away from the saved ones, so the restore has to change them back to
    // pass.
    host.SetParameterValue(TI::kParamBrightness, 0.1);
    host.SetParameterValue(TI::kParamGain, 0.9);
    OwnerRecorder::Get().Clear();
    host.SetState(static_cast<std::uint32_t>(size), state.data());

    // -1 lies outside the normalized range of 0 to 1, so a parameter the restore never set is told
    // apart from one set to 0.
    double brightness = -1.0;
    double gain = -1.0;
    for (const OwnerCall& call : OwnerRecorder::Get().Calls())
    {
        if (call.what == "set" && call.id == "7")
            brightness = call.value;
        if (call.what == "set" && call.id == "0")
            gain = call.value;
    }
    EXPECT_DOUBLE_EQ(brightness, 0.625);
    EXPECT_DOUBLE_EQ(gain, 0.125);
}

TEST_F(ComponentOnly, ThePluginIsCreatedForIComponentAndPlays)
{
    Instance instance;
    ASSERT_NE(instance.Loader().GetProcessor(), nullptr);
    ASSERT_NE(instance.Loader().GetController(), nullptr);
    EXPECT_EQ(instance.Host().GetParameterCount(), TI::kNumParameters);
    // A note-on (0x90) for note 69 at velocity 127, at sample 5. Its arrival as an event shows
    // that the component obtained through IComponent also processes.
    instance.Process(64, {Packet(5, 0x90, 69, 127)});
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].events.size(), 1u);
    EXPECT_EQ(blocks[0].events[0].integer("pitch", -1), 69);
    const std::vector<TI::ReportRecord> records = Report::Records();
    ASSERT_FALSE(TI::FilterReport(records, "create-refused").empty()) << "IAudioProcessor was asked for first";
}

TEST_F(ComponentOnly, ARefusedPluginLogsTheStepThatRefusedIt)
{
    // The process id in the name keeps test runs in parallel from sharing these files.
    const std::string base = "/tmp/vst3refusal_" + std::to_string(getpid());
    {
        // The inner block closes the stream, so the configuration is fully written before logging
        // is started from it.
        std::ofstream conf(base + ".conf");
        conf << "OutputFile " << base << ".log\nExtendedFilename 0\nLogRotate 0\nfakehost debug\nbundle debug\n";
    }
    InitBridgeLogging(base + ".conf");
    // The name is asked of the logger while it is running, since it is gone once logging is
    // released.
    const std::string logName = CLog::GetInstance()->GetOutputFileName();
    setenv(TI::kFailEnvironmentVariable, "create", 1);
    {
        // The instance lives inside the block, so it is destroyed while the failure setting and
        // the log are still in place, and messages from its teardown can reach the log as well.
        Instance instance;
        EXPECT_EQ(instance.Loader().GetProcessor(), nullptr);
        // Without a plug-in the count is -1, which differs from a plug-in with 0 parameters.
        EXPECT_EQ(instance.Host().GetParameterCount(), -1);
    }
    unsetenv(TI::kFailEnvironmentVariable);
    ReleaseBridgeLogging();
    std::ifstream in(logName);
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Plug-in refused - the factory created class "), std::string::npos) << text;
    EXPECT_NE(text.find("neither for IAudioProcessor nor for IComponent"), std::string::npos) << text;
    std::remove((base + ".conf").c_str());
    std::remove(logName.c_str());
}

TEST_F(HashedIds, MouseGesturesOfTheEditorNameTheAAXParameterOfTheirIndex)
{
    Instance instance(false);
    TestViewContainer container;
    container.ptr = nullptr; // no window: no editor, the container is kept
    instance.Host().CreateGUI(&container);
    Veltrix::IAAXHost& side = instance.Host();
    // The editor names the parameter by the plug-in's id, while the container must receive the
    // index as text: "6" for Pitch Bend.
    side.OnParameterMouseEvent(TI::kHashedParameterIds[TI::kParamPitchBend], Veltrix::IAAXHost::kMouseDown);
    side.OnParameterMouseEvent(TI::kHashedParameterIds[TI::kParamPitchBend], Veltrix::IAAXHost::kMouseUp);
    side.OnParameterMouseEvent(TI::kParamBrightness, Veltrix::IAAXHost::kMouseDown); // an id of no parameter
    ASSERT_EQ(container.mouseCalls.size(), 2u);
    EXPECT_EQ(container.mouseCalls[0].kind, "down");
    EXPECT_EQ(container.mouseCalls[0].id, "6");
    EXPECT_EQ(container.mouseCalls[1].kind, "up");
    EXPECT_EQ(container.mouseCalls[1].id, "6");
    // The container is declared after the instance and so destroyed before it. Closing here makes
    // the host forget the container while it still exists.
    instance.Host().CloseGUI();
}
