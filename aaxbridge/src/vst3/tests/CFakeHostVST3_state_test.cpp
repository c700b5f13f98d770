// The controller state through IFakeHost: the byte layout (32-bit length + the controller's
// bytes), a round trip across two processes byte for byte, malformed states refused, and the
// values MIDI input changed reaching the controller (and so the state) through the queues.

#include "aaxbridge/src/vst3/tests/Vst3TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace vst3test;

namespace
{

// These names carry the two file paths through exec to the child process. The test that reads them
// skips itself when either is unset.
constexpr const char* kStateInVariable = "VST3BRIDGE_STATE_IN";
constexpr const char* kStateOutVariable = "VST3BRIDGE_STATE_OUT";

class FakeHostVST3State : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Report::Clear();
        OwnerRecorder::Get().Clear();
        OwnerRecorder::Get().hasController = true;
    }
};

// The state data (what follows the chunk header) as GetState gives it.
std::vector<unsigned char> SaveState(IFakeHost& host)
{
    // Saving takes two calls: the first, with null data, answers the size, and the second fills
    // the buffer. The size counts the chunk header, but the header is not written to the data, so
    // the buffer is smaller by that much.
    std::int32_t size = 0;
    host.GetState(size, nullptr);
    EXPECT_GE(size, CFakeHostVST3::kStateOverhead);
    std::vector<unsigned char> data(static_cast<size_t>(size - CFakeHostVST3::kChunkHeaderSize));
    // This argument goes both ways: in, the room available, counted with the header; out, the size
    // of the state.
    std::int32_t room = size;
    host.GetState(room, data.data());
    EXPECT_EQ(room, size);
    return data;
}

std::uint32_t Length(const std::vector<unsigned char>& data)
{
    // Little-endian, whatever the machine: bytes 2C 01 00 00 give 0x12C, which is 300. The caller
    // must make sure that there are four bytes.
    return std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16) |
           (std::uint32_t{data[3]} << 24);
}

// The instrument's own state bytes: "ZTIS", version, count, then (id, double) entries.
std::map<std::uint32_t, double> DecodeInstrumentState(const unsigned char* bytes, size_t size)
{
    // Too few bytes or a wrong tag give an empty map. If an id came twice, the later value would
    // win.
    std::map<std::uint32_t, double> values;
    if (size < 12 || std::memcmp(bytes, "ZTIS", 4) != 0)
        return values;
    std::uint32_t count = 0;
    std::memcpy(&count, bytes + 8, 4);
    // Entries of 12 bytes follow a 12-byte head, so entry 1 has its id at 24 and its value at 28.
    // The second condition stops at a cut-off entry: 40 bytes with a count of 3 yield two, as the
    // third would end at 48.
    for (std::uint32_t i = 0; i < count && 12 + (i + 1) * 12 <= size; ++i)
    {
        std::uint32_t id = 0;
        double value = 0;
        // Copied with memcpy because the doubles are not aligned to 8 bytes in this layout.
        std::memcpy(&id, bytes + 12 + i * 12, 4);
        std::memcpy(&value, bytes + 16 + i * 12, 8);
        values[id] = value;
    }
    return values;
}

// The host answers a float, so 0.42 comes back slightly off as a double. Callers compare with a
// tolerance of 1e-6.
double ControllerValue(IFakeHost& host, std::int32_t index)
{
    std::string name;
    float value = -1;
    bool automatable = false;
    host.GetParameterInfo(index, name, value, automatable);
    return value;
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    // A file that is missing reads as an empty vector, which the callers' checks then catch.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(FakeHostVST3State, LayoutIsTheLengthThenTheControllerState)
{
    Instance instance(false);
    instance.Host().SetParameterValue(TI::kParamGain, 0.3);
    const std::vector<unsigned char> data = SaveState(instance.Host());
    ASSERT_GE(data.size(), 4u);
    // The stored length does not count its own four bytes.
    EXPECT_EQ(Length(data), data.size() - 4);
    const std::map<std::uint32_t, double> values = DecodeInstrumentState(data.data() + 4, data.size() - 4);
    ASSERT_EQ(values.count(TI::kParamGain), 1u);
    EXPECT_DOUBLE_EQ(values.at(TI::kParamGain), 0.3);
}

TEST_F(FakeHostVST3State, TooLittleRoomWritesNothingAndAnswersTheSize)
{
    Instance instance(false);
    std::int32_t size = 0;
    instance.Host().GetState(size, nullptr);
    // The buffer is filled with 0xEE so that a write of other bytes shows up.
    std::vector<unsigned char> data(static_cast<size_t>(size), 0xEE);
    // One byte short is the tightest case of too little room. The argument must still come back as
    // the full size, so a caller can allocate and try again.
    std::int32_t room = size - 1;
    instance.Host().GetState(room, data.data());
    EXPECT_EQ(room, size);
    for (unsigned char byte : data)
        ASSERT_EQ(byte, 0xEE);
}

// The second process of the round trip: restores the state it is given and saves it again.
TEST_F(FakeHostVST3State, ChildRestoresAndSavesAgain)
{
    const char* in = std::getenv(kStateInVariable);
    const char* out = std::getenv(kStateOutVariable);
    if (in == nullptr || out == nullptr)
        GTEST_SKIP() << "runs as the second process of the round trip";
    const std::vector<unsigned char> stored = ReadFile(in);
    ASSERT_GE(stored.size(), 4u);
    Instance instance(false);
    // The stored data has no chunk header, but SetState expects a size that includes it, so it is
    // added here.
    instance.Host().SetState(static_cast<std::uint32_t>(stored.size() + CFakeHostVST3::kChunkHeaderSize), stored.data());
    WriteFile(out, SaveState(instance.Host()));
}

TEST_F(FakeHostVST3State, RoundTripAcrossTwoProcessesIsByteForByte)
{
    std::vector<unsigned char> saved;
    {
        // The first instance ends with this block, so it is gone before the process forks.
        Instance instance(false);
        instance.Host().SetParameterValue(TI::kParamGain, 0.3125);
        // 0.6 and 4/7 have no exact binary form, so a trip through float anywhere would change the
        // saved bytes and break the comparison.
        instance.Host().SetParameterValue(TI::kParamBrightness, 0.6);
        instance.Host().SetParameterValue(TI::kParamProgram, 4.0 / 7.0);
        saved = SaveState(instance.Host());
    }
    const std::string base = Report::Path();
    const std::string inPath = base + ".state-in";
    const std::string outPath = base + ".state-out";
    WriteFile(inPath, saved);
    // An output file left by an earlier run could otherwise pass for the child's result.
    std::remove(outPath.c_str());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Set after the fork, so the parent's environment stays as it was. The child also gets a
        // report file of its own and does not write into the parent's.
        setenv(kStateInVariable, inPath.c_str(), 1);
        setenv(kStateOutVariable, outPath.c_str(), 1);
        const std::string childReport = base + ".child";
        setenv(TI::kReportEnvironmentVariable, childReport.c_str(), 1);
        // The test program runs itself again with a filter for the one test, so the state is
        // restored by a fresh process that shares no memory with this one.
        execl("/proc/self/exe", "aaxbridge_vst3_tests", "--gtest_filter=FakeHostVST3State.ChildRestoresAndSavesAgain",
              static_cast<char*>(nullptr));
        // Reached just when execl fails. _exit skips the exit handlers and stream buffers copied
        // from the parent, and 127 fails the status check below.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::vector<unsigned char> restored = ReadFile(outPath);
    // A child that skipped its test would also exit with 0, but it would write no file, and the
    // empty result would differ here.
    EXPECT_EQ(restored, saved);
    // Needed because the check above does not stop the test: with fewer than four bytes, size() -
    // 4 would wrap around.
    ASSERT_GE(restored.size(), 4u);
    std::map<std::uint32_t, double> values = DecodeInstrumentState(restored.data() + 4, restored.size() - 4);
    EXPECT_DOUBLE_EQ(values[TI::kParamGain], 0.3125);
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    std::remove((base + ".child").c_str());
}

struct BadStateCase
{
    // Becomes part of the test's name, so it must be unique in the table and use just letters,
    // digits and underscores.
    const char* name;
    // 0xFFFFFFFF is a marker for "the true size of the valid state", which is known once the test
    // has saved one.
    std::uint32_t size;       // the chunk size handed to SetState
    // 64 bits wide so that a stored length of 0xFFFFFFFF stays distinct from -1.
    std::int64_t storedLength; // -1: keep the valid one
    bool nullData;
};

class RefusedStates : public FakeHostVST3State, public ::testing::WithParamInterface<BadStateCase>
{
};

TEST_P(RefusedStates, LeaveTheControllerAlone)
{
    const BadStateCase& c = GetParam();
    Instance instance(false);
    std::vector<unsigned char> valid;
    {
        // The valid state holds 0.9 while the controller is left at 0.42, so a refused state that
        // was applied after all would show as a change.
        instance.Host().SetParameterValue(TI::kParamGain, 0.9);
        valid = SaveState(instance.Host());
        instance.Host().SetParameterValue(TI::kParamGain, 0.42);
    }
    std::vector<unsigned char> bytes = valid;
    // Padded with zeros to at least 64 bytes, so the cuts made below have bytes to take.
    bytes.resize(std::max<size_t>(bytes.size(), 64), 0);
    if (c.storedLength >= 0)
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(static_cast<std::uint64_t>(c.storedLength) >> (8 * i));
    const std::uint32_t size = c.size == 0xFFFFFFFFu ? static_cast<std::uint32_t>(valid.size() + 56) : c.size;
    // The buffer holds exactly what the size promises, so a read past it is a real overrun.
    std::vector<unsigned char> exact(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), size > 56 ? size - 56 : 0));
    instance.Host().SetState(size, c.nullData ? nullptr : exact.data());
    EXPECT_NEAR(ControllerValue(instance.Host(), TI::kParamGain), 0.42, 1e-6);
    // The value alone could stay the same by chance. The report shows, in addition, that the
    // controller was never handed a state.
    const auto records = Report::Records();
    EXPECT_TRUE(TI::FilterReport(records, "state-set", Report::ControllerInst(records)).empty());
}

// The sizes count the 56-byte header. Size 59 leaves 3 bytes, less than a whole length field. Size
// 67 leaves 11: four for the length and 7 of state, so a stored length of 8 is one too many.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStates,
    ::testing::Values(BadStateCase{"size_0", 0, -1, false}, BadStateCase{"size_59", 59, -1, false},
                      BadStateCase{"length_past_size", 0xFFFFFFFFu, 100000, false},
                      BadStateCase{"length_one_past_size", 60 + 7, 8, false},
                      BadStateCase{"length_huge", 0xFFFFFFFFu, 0xFFFFFFFF, false},
                      BadStateCase{"null_data", 200, -1, true}),
    [](const ::testing::TestParamInfo<BadStateCase>& info) { return std::string(info.param.name); });

TEST_F(FakeHostVST3State, AValidStateWithSpareRoomIsRestored)
{
    Instance instance(false);
    instance.Host().SetParameterValue(TI::kParamGain, 0.9);
    std::vector<unsigned char> valid = SaveState(instance.Host());
    instance.Host().SetParameterValue(TI::kParamGain, 0.1);
    // The stored length, not the chunk size, says where the state ends, so 16 extra bytes behind
    // it must not matter.
    valid.resize(valid.size() + 16, 0);
    instance.Host().SetState(static_cast<std::uint32_t>(valid.size() + 56), valid.data());
    EXPECT_NEAR(ControllerValue(instance.Host(), TI::kParamGain), 0.9, 1e-6);
}

TEST_F(FakeHostVST3State, ARestoreDropsChangesQueuedBeforeIt)
{
    Instance instance(false);
    const std::vector<unsigned char> valid = SaveState(instance.Host());
    // This makes block 0. The 0.77 queued next must be missing from block 1 because the restore
    // came between. The 0.55 in block 2 shows that the queue still works afterwards.
    instance.Process(64);
    instance.Host().AddInputChangeForProcessing(TI::kParamGain, 0.77);
    instance.Host().SetState(static_cast<std::uint32_t>(valid.size() + 56), valid.data());
    instance.Process(64);
    instance.Host().AddInputChangeForProcessing(TI::kParamGain, 0.55);
    instance.Process(64);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(3);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_TRUE(blocks[1].params.empty());
    ASSERT_EQ(blocks[2].params.size(), 1u);
    EXPECT_DOUBLE_EQ(blocks[2].params[0].real("value"), 0.55);
}

// With no editor open, MIDI-driven values still reach the controller on the instance timer,
// and so the saved state.
TEST_F(FakeHostVST3State, MidiValuesReachTheControllerWithoutEditor)
{
    Instance instance(true);
    instance.Process(128, {Packet(3, 0xB0, 7, 100), Packet(4, 0xC0, 5, 0)});
    ASSERT_TRUE(Report::WaitFor([](const std::vector<TI::ReportRecord>& records) {
        const auto sets = TI::FilterReport(records, "param-set", Report::ControllerInst(records));
        bool gain = false;
        bool program = false;
        for (const auto& set : sets)
        {
            // Controller 7 with 100 becomes 100/127, and program 5 becomes 5/7. The two may arrive
            // in either order, so the wait ends once both have been seen.
            gain = gain || (set.integer("id", -1) == TI::kParamGain && std::abs(set.real("value") - 100 / 127.0) < 1e-12);
            program = program || (set.integer("id", -1) == TI::kParamProgram && std::abs(set.real("value") - 5 / 7.0) < 1e-12);
        }
        return gain && program;
    }));
    std::vector<unsigned char> saved;
    // The save runs on the instance's own thread, where its timer works too, so the two do not
    // touch the controller at once.
    instance.Thread()->Run([&] { saved = SaveState(instance.Host()); });
    const std::map<std::uint32_t, double> values = DecodeInstrumentState(saved.data() + 4, saved.size() - 4);
    EXPECT_DOUBLE_EQ(values.at(TI::kParamGain), 100 / 127.0);
    EXPECT_DOUBLE_EQ(values.at(TI::kParamProgram), 5 / 7.0);
}

// Before a save the queued values are applied even when no timer ran yet.
TEST_F(FakeHostVST3State, ASaveTakesQueuedMidiValuesFirst)
{
    // No timer is run in this test, so the save itself has to bring the queued value to the
    // controller. Controller 1 at 127 gives 127/127, which is 1.0.
    Instance instance(false);
    instance.Process(128, {Packet(3, 0xB0, 1, 127)});
    const std::vector<unsigned char> saved = SaveState(instance.Host());
    const std::map<std::uint32_t, double> values = DecodeInstrumentState(saved.data() + 4, saved.size() - 4);
    EXPECT_DOUBLE_EQ(values.at(TI::kParamBrightness), 1.0);
}

// 200 controller messages in one block: the GUI timer applies each parameter once, with its
// latest value, although the ring holds 128.
TEST_F(FakeHostVST3State, GuiTimerAppliesTheLatestValueOfEachParameterOnce)
{
    Instance instance(false);
    std::vector<AAX_CMidiPacket> packets;
    for (int i = 0; i < 200; ++i)
        packets.push_back(Packet(static_cast<std::uint32_t>(i), 0xB0, 1, static_cast<unsigned char>((i * 7) % 128)));
    // Gain is sent last, behind 200 Brightness messages, so it must get through although far more
    // values came than the ring holds.
    packets.push_back(Packet(200, 0xB0, 7, 33));
    instance.Process(256, packets);
    // Waiting for the block first keeps its records from arriving after Clear and mixing with
    // those of the timer.
    Report::WaitForBlocks(1);
    Report::Clear();
    // The timer is called by hand, so the values are applied in exactly one pass.
    EXPECT_EQ(instance.Host().TimerWakeup(), 0);
    std::vector<TI::ReportRecord> sets;
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& records) {
        sets = TI::FilterReport(records, "param-set");
        return sets.size() >= 2;
    }));
    std::map<std::int64_t, std::vector<double>> byId;
    for (const auto& set : sets)
        byId[set.integer("id", -1)].push_back(set.real("value"));
    ASSERT_EQ(byId[TI::kParamBrightness].size(), 1u);
    // The last message has i = 199: 1393 % 128 is 113, so the value is 113/127.
    EXPECT_DOUBLE_EQ(byId[TI::kParamBrightness][0], ((199 * 7) % 128) / 127.0);
    ASSERT_EQ(byId[TI::kParamGain].size(), 1u);
    EXPECT_DOUBLE_EQ(byId[TI::kParamGain][0], 33 / 127.0);
    // Ascending ids.
    EXPECT_EQ(sets.front().integer("id", -1), TI::kParamGain);
}

} // namespace
