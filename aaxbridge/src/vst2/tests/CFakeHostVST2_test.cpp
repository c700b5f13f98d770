// The VST2 fake host driven through IFakeHost, with the project's own test instrument.

#include "vst2/CFakeHostVST2.h"
#include "vst2/tests/Vst2TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{

using namespace Vst2;

// Drives the host with the project's own instrument and compares what went in with what the
// instrument recorded: opcodes, parameter values, chunks, MIDI events, time information and audio.
// MakeHost sets the configuration before it loads the instrument, so the values are in place when
// the effect is created; StartedHost goes on through Init and Setup, after which blocks can be
// processed. The instrument's report is shared by these functions and the tests, and some of its
// counters go on from step to step, so a test notes a count first and then looks at the
// difference.
std::unique_ptr<IFakeHost> MakeHost(const ZephorinsTestVst2Config& config = TestInstrument::Defaults())
{
    TestInstrument::Get().Configure(&config);
    return std::make_unique<CFakeHostVST2>(nullptr, TestInstrument::Path());
}

// Setup ends by switching the effect on at the host's block size, so a test can call Process right
// away.
std::unique_ptr<IFakeHost> StartedHost(const ZephorinsTestVst2Config& config = TestInstrument::Defaults())
{
    auto host = MakeHost(config);
    host->Init();
    host->Setup();
    return host;
}

// The result is a reference to the live report: a count to compare with later has to be copied
// into a variable before the next step.
const ZephorinsTestVst2Report& Report()
{
    return TestInstrument::Get().Report();
}

// The dispatcher opcodes (with values) the instrument saw from index `from` on.
std::vector<std::pair<std::int32_t, std::intptr_t>> OpcodesFrom(std::int32_t from)
{
    std::vector<std::pair<std::int32_t, std::intptr_t>> seen;
    // The caller notes opcodeCount, acts, and passes the note as the start. With 5 noted and 9
    // reached, entries 5 to 8 come back.
    for (std::int32_t i = from; i < Report().opcodeCount; ++i)
        seen.emplace_back(Report().opcodes[i], Report().opcodeValues[i]);
    return seen;
}

// Asks for the size with a null buffer, then fetches the data with a second call. The size counts
// 60 bytes more than the payload: for 1000 bytes of state it is 1060, the buffer gets 1060 - 56 =
// 1004 bytes, and cutting to 1060 - 60 leaves the 1000. It relies on a reported size of at least
// 60, which holds once a plug-in has answered with a chunk.
std::vector<unsigned char> SaveState(IFakeHost& host)
{
    std::int32_t size = 0;
    host.GetState(size, nullptr);
    // A size of 56 or less gives an empty buffer, where the plain subtraction could wrap to a huge
    // unsigned length.
    std::vector<unsigned char> data(static_cast<std::size_t>(size > 56 ? size - 56 : 0), 0);
    host.GetState(size, data.data());
    data.resize(static_cast<std::size_t>(size - 60));
    return data;
}

// The reverse of SaveState: 1000 payload bytes are announced as 1060. An empty payload would be
// announced as 60, a size the host does not pass on to the plug-in.
void RestoreState(IFakeHost& host, const std::vector<unsigned char>& payload)
{
    // The AAX chunk gives 4 readable bytes more than the payload (size counts 60, header 56).
    std::vector<unsigned char> room(payload);
    room.resize(payload.size() + 4, 0);
    host.SetState(static_cast<std::uint32_t>(payload.size() + 60), room.data());
}

} // namespace

TEST(CFakeHostVST2Identity, AnswersTheInstrumentsIdentity)
{
    // Neither Init nor Setup is called: these four answers are available as soon as the host is
    // constructed.
    auto host = MakeHost();
    EXPECT_EQ(host->GetVendor(), "Veltrix");
    EXPECT_EQ(host->GetUniqueID(), 0x5A547632);
    EXPECT_EQ(host->GetParameterCount(), 4);
    EXPECT_EQ(host->GetVersion(), "V1.2.3");
}

TEST(CFakeHostVST2Identity, VersionTextFromTheVendorVersionBytes)
{
    // The version holds one number per byte, highest first; leading zero bytes are dropped and the
    // rest joined with dots. 0x10100 has the bytes 0, 1, 1, 0 and gives V1.1.0, while 0x01000000
    // keeps its three lower zeros. 7 leaves one number, and 0 leaves no text at all.
    const struct
    {
        std::int32_t version;
        const char* text;
    } cases[] = {{0, ""}, {0x010203, "V1.2.3"}, {0x10100, "V1.1.0"}, {0x01000000, "V1.0.0.0"}, {7, "V7"},
                 {0x0A0B0C0D, "V10.11.12.13"}};
    for (const auto& c : cases)
    {
        auto config = TestInstrument::Defaults();
        config.vendorVersion = c.version;
        auto host = MakeHost(config);
        EXPECT_EQ(host->GetVersion(), c.text) << std::hex << c.version;
    }
}

TEST(CFakeHostVST2Identity, WithoutPluginEveryOperationAnswersItsEmptyValue)
{
    // Three ways to end up without a plug-in: an empty path, a path with no file, and a file that
    // is not a shared library.
    for (const std::string& path : {std::string(), std::string("/nonexistent/Nothing.so"), std::string("/etc/hostname")})
    {
        CFakeHostVST2 host(nullptr, path);
        host.Init();
        host.Setup();
        EXPECT_EQ(host.GetVendor(), "") << path;
        EXPECT_EQ(host.GetVersion(), "");
        EXPECT_EQ(host.GetUniqueID(), -1);
        // With -1 as the count, a loop from 0 up to it does not run.
        EXPECT_EQ(host.GetParameterCount(), -1);
        std::string name;
        float value = 0.0f;
        bool automatable = false;
        EXPECT_FALSE(host.GetParameterInfo(0, name, value, automatable));
        // An arbitrary start value that has to come back unchanged: without a plug-in GetState
        // does not touch the size, so a caller should set it before the call.
        std::int32_t size = 12345;
        host.GetState(size, nullptr);
        EXPECT_EQ(size, 12345);
        TestBlock block(64);
        host.Process(block.Context());
        // The block's own marker is still there, so Process returned without writing to the
        // output.
        EXPECT_EQ(block.Out(0)[0], TestBlock::kMarker);
        EXPECT_EQ(host.TimerWakeup(), 0);
        host.Quit();
    }
}

TEST(CFakeHostVST2Callback, AnswersThePluginWhileItIsCreated)
{
    auto host = MakeHost();
    // Neither Init nor Setup has run, so the answers in the report were given while the host was
    // being constructed.
    EXPECT_EQ(Report().hostVersion, 2400);
    EXPECT_EQ(Report().hostVersionWithoutEffect, 2400);
    EXPECT_STREQ(Report().hostVendor, "Veltrix AAX Bridge");
    EXPECT_STREQ(Report().hostProduct, "Veltrix AAX Bridge");
    EXPECT_EQ(Report().hostBlockSizeAtCreation, CFakeHostVST2::kMaxBlockSize);
}

TEST(CFakeHostVST2Callback, NullEffectAndUnknownOpcodesAnswerZero)
{
    // The version is the one question here that is answered without an effect, since a plug-in may
    // ask it before its entry function has returned one.
    EXPECT_EQ(CFakeHostVST2::staticHostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    const std::int32_t needHost[] = {audioMasterAutomate, audioMasterGetTime, audioMasterProcessEvents,
                                     audioMasterSizeWindow, audioMasterGetSampleRate, 23, 42, -5};
    // A zeroed effect that belongs to no host; the callback must answer 0 for it just as for a
    // null pointer.
    AEffect orphan{};
    for (std::int32_t opcode : needHost)
    {
        EXPECT_EQ(CFakeHostVST2::staticHostCallback(nullptr, opcode, 0, 0, nullptr, 0.0f), 0) << opcode;
        EXPECT_EQ(CFakeHostVST2::staticHostCallback(&orphan, opcode, 0, 0, nullptr, 0.0f), 0) << opcode;
    }
}

TEST(CFakeHostVST2Lifecycle, InitSetupQuitSendTheOpcodesInOrder)
{
    auto host = MakeHost();
    // Counting starts here, so whatever the creation sent stays out of the comparison.
    const std::int32_t atStart = Report().opcodeCount;
    host->Init();
    // The block size is set while the effect is still off, and the program is chosen after
    // effMainsChanged with 1 has switched it on.
    const std::vector<std::pair<std::int32_t, std::intptr_t>> init = {
        {effOpen, 0}, {effSetBlockSize, CFakeHostVST2::kMaxBlockSize}, {effMainsChanged, 1}, {effSetProgram, 0}};
    EXPECT_EQ(OpcodesFrom(atStart), init);

    const std::int32_t afterInit = Report().opcodeCount;
    host->Setup();
    // Init left the effect on, so Setup switches it off, changes rate and block size, and switches
    // it on again; VST2 wants these changes made while the effect is off. The rate travels in the
    // opcode's float argument, so the value recorded beside effSetSampleRate is 0.
    const std::vector<std::pair<std::int32_t, std::intptr_t>> setup = {
        {effMainsChanged, 0}, {effSetSampleRate, 0}, {effSetBlockSize, CFakeHostVST2::kMaxBlockSize},
        {effMainsChanged, 1}};
    EXPECT_EQ(OpcodesFrom(afterInit), setup);
    EXPECT_FLOAT_EQ(Report().sampleRate, 44100.0f);  // no AAX controller here

    const std::int32_t afterSetup = Report().opcodeCount;
    host->Quit();
    // The effect is switched off before it is closed, and after effClose it no longer exists.
    const std::vector<std::pair<std::int32_t, std::intptr_t>> quit = {{effMainsChanged, 0}, {effClose, 0}};
    EXPECT_EQ(OpcodesFrom(afterSetup), quit);
    // The effect is gone: later calls must not reach it.
    EXPECT_EQ(host->GetUniqueID(), -1);
    // The two extra opcodes are the pair that Quit sent; GetUniqueID added none.
    EXPECT_EQ(Report().opcodeCount, afterSetup + 2);
}

TEST(CFakeHostVST2Parameters, ExposesEveryParameterWithItsNameAndValue)
{
    auto host = StartedHost();
    const char* names[] = {"Gain", "Cutoff", "Resonance", "Mode"};
    const float values[] = {0.5f, 0.25f, 0.75f, 0.0f};
    for (std::int32_t i = 0; i < 4; ++i)
    {
        std::string name;
        // Starts outside the range of 0 to 1, so a value that was never written cannot match.
        float value = -1.0f;
        bool automatable = false;
        ASSERT_TRUE(host->GetParameterInfo(i, name, value, automatable));
        EXPECT_EQ(name, names[i]);
        EXPECT_FLOAT_EQ(value, values[i]);
        EXPECT_TRUE(automatable);
    }
    // The change takes effect at once: no block is processed before the host and the instrument
    // both show 0.8.
    host->AddInputChangeForProcessing(1, 0.8);
    std::string name;
    float value = 0.0f;
    bool automatable = false;
    ASSERT_TRUE(host->GetParameterInfo(1, name, value, automatable));
    EXPECT_FLOAT_EQ(value, 0.8f);
    EXPECT_FLOAT_EQ(Report().params[1], 0.8f);
    host->Quit();
}

TEST(CFakeHostVST2Parameters, UnknownIdsNeverReachThePlugin)
{
    auto host = StartedHost();
    const std::int32_t calls = Report().setParameterCalls;
    // With four parameters, 4 is the first id past the end. The others cover -1, far values and
    // both ends of the signed range.
    for (std::int32_t id : {-1, 4, 5, 1000, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000)})
    {
        std::string name = "unchanged";
        float value = 3.0f;
        bool automatable = false;
        EXPECT_FALSE(host->GetParameterInfo(id, name, value, automatable)) << id;
        EXPECT_EQ(name, "unchanged");
        // The id is unsigned here, so -1 arrives as 4294967295; the range check has to refuse it
        // in this form too.
        host->AddInputChangeForProcessing(static_cast<std::uint32_t>(id), 0.5);
    }
    EXPECT_EQ(Report().setParameterCalls, calls);
    host->Quit();
}

TEST(CFakeHostVST2State, ChunkSizeCountsTheHeaderAndRoundTrips)
{
    auto host = StartedHost();
    std::int32_t size = 0;
    host->GetState(size, nullptr);
    // The instrument's state is 1000 bytes long, and the chunk size counts 60 more.
    EXPECT_EQ(size, 1060);

    host->AddInputChangeForProcessing(0, 0.125);
    host->AddInputChangeForProcessing(3, 1.0);
    const std::vector<unsigned char> saved = SaveState(*host);
    ASSERT_EQ(saved.size(), 1000u);
    // Moved again after saving, so the values checked below can come only from the restored chunk.
    host->AddInputChangeForProcessing(0, 0.9);
    host->AddInputChangeForProcessing(3, 0.2);

    RestoreState(*host, saved);
    EXPECT_EQ(Report().lastSetChunkSize, 1000);
    EXPECT_EQ(Report().chunksRestored, 1);
    EXPECT_FLOAT_EQ(Report().params[0], 0.125f);
    EXPECT_FLOAT_EQ(Report().params[3], 1.0f);
    host->Quit();
}

TEST(CFakeHostVST2State, ChunkGoesToThePluginWithZeroBytesAfterItsData)
{
    // Plug-ins that keep their state as texts read it with strlen: whatever follows the data in
    // the caller's buffer, the plug-in meets zeros right after it, and the size stays the data's.
    auto host = StartedHost();
    const std::vector<unsigned char> saved = SaveState(*host);
    ASSERT_EQ(saved.size(), 1000u);
    for (unsigned char after : {0x58, 0xFF, 0x00})
    {
        std::vector<unsigned char> room(saved);
        // The 16 extra bytes can be read but are not announced: the size given below stays 1000 +
        // 60.
        room.resize(saved.size() + 16, after);
        const std::int32_t restored = Report().chunksRestored;
        host->SetState(static_cast<std::uint32_t>(saved.size() + 60), room.data());
        EXPECT_EQ(Report().lastSetChunkSize, 1000) << int(after);
        // The caller's buffer may hold 0x58 or 0xFF at this place, so the host cannot just pass
        // the caller's data on as it is.
        EXPECT_EQ(Report().lastSetChunkBytesAfter[0], 0) << int(after);
        EXPECT_EQ(Report().lastSetChunkBytesAfter[1], 0) << int(after);
        EXPECT_EQ(Report().chunksRestored, restored + 1) << int(after);
    }
    EXPECT_EQ(SaveState(*host), saved);  // nothing saved changes
    host->Quit();
}

TEST(CFakeHostVST2State, WritesNothingWhenTheCallersRoomIsTooSmall)
{
    auto host = StartedHost();
    // The buffer is larger than the size announced below, so a wrong write would show up inside it
    // and not run past its end.
    std::vector<unsigned char> data(2000, 0xAB);
    std::int32_t size = 1059;  // one byte short of the state's chunk size
    host->GetState(size, data.data());
    // The size goes both ways: it comes in as the room available and goes out as the size needed,
    // so a caller can try again with 1060.
    EXPECT_EQ(size, 1060);
    for (unsigned char b : data)
        ASSERT_EQ(b, 0xAB);
    host->Quit();
}

TEST(CFakeHostVST2State, ShortOrGarbageStatesAreRefusedWithoutHarm)
{
    auto host = StartedHost();
    const std::int32_t opcodes = Report().opcodeCount;
    std::vector<unsigned char> garbage(4096);
    // A fixed formula, so each run feeds in the same bytes.
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    // 60 still means a payload of zero bytes, so 61 is the smallest size that gets through to the
    // plug-in.
    for (std::uint32_t size : {0u, 1u, 59u, 60u})
        host->SetState(size, garbage.data());
    host->SetState(1000, nullptr);
    EXPECT_EQ(Report().opcodeCount, opcodes);  // no effSetChunk for any of them

    // These reach the instrument, which rejects each of them itself. 1060 has the right payload
    // length of 1000 but the wrong content; the others give payloads of 1, 4, 40 and 3940 bytes.
    for (std::uint32_t size : {61u, 64u, 100u, 1060u, 4000u})
        host->SetState(size, garbage.data());
    EXPECT_EQ(Report().chunksRejected, 5);
    EXPECT_FLOAT_EQ(Report().params[0], 0.5f);
    TestBlock block(128);
    host->Process(block.Context());
    // No note is playing, so a processed block is silent, while a skipped one would still hold
    // TestBlock::kMarker.
    EXPECT_EQ(block.Out(0)[0], 0.0f);  // still processing
    host->Quit();
}

// The other process of the state test: saves the instrument's state to a file and exits.
TEST(CFakeHostVST2State, ChildProcessWritesState)
{
    const char* file = std::getenv("VST2_STATE_FILE");
    if (file == nullptr)
        GTEST_SKIP() << "runs only as the child of StateSurvivesAnotherProcess";
    auto host = StartedHost();
    // The three values are 5/16, 1/16 and 7/8, which a float holds exactly, so no rounding blurs
    // the comparison in the parent.
    host->AddInputChangeForProcessing(0, 0.3125);
    host->AddInputChangeForProcessing(1, 0.0625);
    host->AddInputChangeForProcessing(2, 0.875);
    const std::vector<unsigned char> saved = SaveState(*host);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    // A failure here makes the child exit with a status other than 0, which is what the parent
    // checks.
    ASSERT_TRUE(out.good());
    host->Quit();
}

TEST(CFakeHostVST2State, StateSurvivesAnotherProcess)
{
    char path[] = "/tmp/vst2stateXXXXXX";
    // Creates the file to reserve a unique name. The descriptor is closed because the child opens
    // the file by its path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const pid_t child = fork();
    if (child == 0)
    {
        setenv("VST2_STATE_FILE", path, 1);
        // The child replaces itself with a fresh start of this same program, so nothing in the
        // parent's memory, the loaded instrument included, can carry the state across.
        execl("/proc/self/exe", "child", "--gtest_filter=CFakeHostVST2State.ChildProcessWritesState",
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers inherited from the parent,
        // and 127 fails the parent's status check.
        _exit(127);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    // This also catches a child that skipped its test: it would exit with 0 but leave the file
    // empty.
    ASSERT_EQ(saved.size(), 1000u);

    auto host = StartedHost();
    RestoreState(*host, saved);
    // The child never moved the fourth parameter, so its default of 0 is expected.
    const float expected[] = {0.3125f, 0.0625f, 0.875f, 0.0f};
    for (std::int32_t i = 0; i < 4; ++i)
    {
        std::string name;
        float value = -1.0f;
        bool automatable = false;
        ASSERT_TRUE(host->GetParameterInfo(i, name, value, automatable));
        EXPECT_FLOAT_EQ(value, expected[i]) << name;
    }
    host->Quit();
}

TEST(CFakeHostVST2Midi, AllPacketsOfABlockArriveInOneEventList)
{
    auto host = StartedHost();
    TestBlock block(256);
    block.midiIn.Add(0, {0x90, 60, 100});
    // The last argument is what makes this event arrive with kVstMidiEventIsRealtime set.
    block.midiIn.Add(10, {0x91, 64, 90}, true);
    block.midiIn.Add(20, {0x92, 67, 80});
    block.midiIn.Add(30, {0xF0, 0x7D, 0x01, 0x02});  // a sysex fragment: no MIDI event
    block.midiIn.Add(31, {0x45, 0x10});              // running data without status: dropped
    block.midiIn.Add(40, {0x80, 60, 64});
    block.midiIn.Add(50, {0xB0, 7, 99});
    host->Process(block.Context());

    // VST2 plug-ins expect the events of a block in one list ahead of the audio, so the packets
    // are gathered and not sent one by one.
    EXPECT_EQ(Report().lastBlockEventLists, 1);
    const struct
    {
        std::int32_t delta;
        std::int32_t flags;
        unsigned char data[3];
    } expected[] = {{0, 0, {0x90, 60, 100}},
                    {10, kVstMidiEventIsRealtime, {0x91, 64, 90}},
                    {20, 0, {0x92, 67, 80}},
                    {40, 0, {0x80, 60, 64}},
                    {50, 0, {0xB0, 7, 99}}};
    // Seven packets went in; the sysex fragment and the packet without a status byte are left out,
    // and the others keep their order.
    ASSERT_EQ(Report().midiSeenCount, 5);
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        const ZephorinsTestVst2MidiSeen& seen = Report().midiSeen[i];
        EXPECT_EQ(seen.deltaFrames, expected[i].delta) << i;
        EXPECT_EQ(seen.flags, expected[i].flags) << i;
        EXPECT_EQ(seen.byteSize, static_cast<std::int32_t>(sizeof(VstMidiEvent))) << i;
        EXPECT_EQ(std::memcmp(seen.data, expected[i].data, 3), 0) << i;
    }
    host->Quit();
}

TEST(CFakeHostVST2Midi, NotesPlayAndComeBackAsMidiOutWithoutSysex)
{
    auto host = StartedHost();
    TestBlock block(512);
    block.midiIn.Add(5, {0x90, 69, 127});
    block.midiIn.Add(7, {0x90, 72, 100});
    host->Process(block.Context());
    EXPECT_GT(Rms(block.Out(0)), 0.01);
    EXPECT_GT(Rms(block.Out(1)), 0.01);

    // The instrument echoes each note an octave up and adds one sysex event.
    EXPECT_EQ(Report().sentMidiCount, 2);
    // The sysex event does leave the instrument, so its absence among the two posted packets is
    // the host's doing.
    EXPECT_EQ(Report().sentSysexCount, 1);
    ASSERT_EQ(block.midiOut.posted.size(), 2u);
    EXPECT_EQ(block.midiOut.posted[0].mTimestamp, 5u);
    EXPECT_EQ(block.midiOut.posted[0].mLength, 3u);
    EXPECT_EQ(block.midiOut.posted[0].mData[0], 0x90);
    // An octave is 12 semitones: 69 comes back as 81 and 72 as 84, each at the sample position of
    // its note.
    EXPECT_EQ(block.midiOut.posted[0].mData[1], 81);
    EXPECT_EQ(block.midiOut.posted[1].mData[1], 84);
    EXPECT_EQ(block.midiOut.posted[1].mTimestamp, 7u);
    host->Quit();
}

// A block longer than the plug-in's block size runs in pieces: the plug-in's output events count
// from their piece, the packets from the block.
TEST(CFakeHostVST2Midi, MidiOutOfLongBlocksKeepsItsPlaceInTheBlock)
{
    auto host = StartedHost();
    TestBlock block(2 * CFakeHostVST2::kMaxBlockSize + 500);
    // One note for each of the three pieces. The last lies 7 samples into the third piece, so the
    // plug-in reports 7 and the host has to add two full pieces to get the block's position back.
    const std::uint32_t at[] = {100, 1500, 2 * CFakeHostVST2::kMaxBlockSize + 7};
    block.midiIn.Add(at[0], {0x90, 60, 100});
    block.midiIn.Add(at[1], {0x90, 62, 100});
    block.midiIn.Add(at[2], {0x90, 64, 100});
    host->Process(block.Context());
    ASSERT_EQ(block.midiOut.posted.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(block.midiOut.posted[i].mTimestamp, at[i]) << "echo " << i;
    host->Quit();
}

TEST(CFakeHostVST2Midi, PluginMidiBeforeTheFirstBlockIsDroppedAndLaterGoesToTheLastContext)
{
    auto host = StartedHost();
    EXPECT_EQ(TestInstrument::Get().SendMidi(0xB0, 1, 2), 0);  // nowhere to go yet: no crash
    TestBlock first(64);
    TestBlock second(64);
    host->Process(first.Context());
    host->Process(second.Context());
    // Sent between blocks, so the host still uses the context of the latest Process call; that
    // block has to be alive when the plug-in sends.
    TestInstrument::Get().SendMidi(0xC3, 5, 0);
    EXPECT_TRUE(first.midiOut.posted.empty());
    ASSERT_EQ(second.midiOut.posted.size(), 1u);
    EXPECT_EQ(second.midiOut.posted[0].mData[0], 0xC3);
    // 0xC3 is a program change, which has a single data byte, so the third byte given is not part
    // of the packet.
    EXPECT_EQ(second.midiOut.posted[0].mLength, 2u);
    host->Quit();
}

TEST(CFakeHostVST2Transport, TimeInformationFollowsTheTransport)
{
    const struct
    {
        bool playing;
        double tempo;
        std::int32_t num;
        std::int32_t den;
        std::int64_t ticks;
        std::int64_t sample;
    } cases[] = {{true, 120.0, 3, 4, 960000 * 5 / 2, 48000}, {false, 87.5, 7, 8, 0, 0},
                 {true, 200.0, 4, 4, 960000LL * 1000, 123456789}};
    // One host runs all the cases, so values left over from an earlier block would be noticed.
    auto host = StartedHost();
    for (const auto& c : cases)
    {
        TestBlock block(128, 2, 2, 96000.0f);
        block.transport.playing = c.playing;
        block.transport.tempo = c.tempo;
        block.transport.numerator = c.num;
        block.transport.denominator = c.den;
        block.transport.ticks = c.ticks;
        block.transport.sampleLocation = c.sample;
        host->Process(block.Context());
        // The fixed bits are expected whether or not the transport runs; only the playing bit
        // follows it.
        const std::int32_t flags = 0x2600 | (c.playing ? kVstTransportPlaying : 0);
        EXPECT_EQ(Report().timeFlags, flags);
        EXPECT_DOUBLE_EQ(Report().timeTempo, c.tempo);
        EXPECT_EQ(Report().timeSigNumerator, c.num);
        EXPECT_EQ(Report().timeSigDenominator, c.den);
        // The position is in quarter notes of 960000 ticks each: 960000 * 5 / 2 ticks become 2.5.
        EXPECT_DOUBLE_EQ(Report().timePpqPos, static_cast<double>(c.ticks) / 960000.0);
        EXPECT_DOUBLE_EQ(Report().timeSamplePos, static_cast<double>(c.sample));
        // The rate is the one of the block's context, not the 44100 that Setup passed to the
        // plug-in.
        EXPECT_DOUBLE_EQ(Report().timeSampleRate, 96000.0);
    }
    host->Quit();
}

TEST(CFakeHostVST2Audio, PluginChannelCountsAreHonoured)
{
    // Output counts below, equal to and above the two host outputs checked here, and one plug-in
    // with no channels at all.
    const struct
    {
        std::int32_t inputs;
        std::int32_t outputs;
    } cases[] = {{0, 1}, {0, 2}, {0, 4}, {2, 2}, {6, 8}, {0, 0}};
    for (const auto& c : cases)
    {
        auto config = TestInstrument::Defaults();
        config.numInputs = c.inputs;
        config.numOutputs = c.outputs;
        auto host = StartedHost(config);
        TestBlock block(300);
        block.midiIn.Add(0, {0x90, 69, 127});
        host->Process(block.Context());
        EXPECT_TRUE(block.CanaryIntact()) << c.inputs << "/" << c.outputs;
        // With one plug-in output, host output 0 carries the note and output 1 has to be cleared,
        // not left as it was.
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            if (static_cast<std::int32_t>(ch) < c.outputs)
                EXPECT_GT(Rms(block.Out(ch)), 0.01) << ch;
            else
                EXPECT_EQ(Rms(block.Out(ch)), 0.0) << "unwritten output " << ch << " of " << c.outputs;
        }
        host->Quit();
    }
}

TEST(CFakeHostVST2Audio, LongBlocksArriveInPiecesWithEventsRebased)
{
    auto host = StartedHost();
    TestBlock block(3000);
    block.midiIn.Add(2500, {0x90, 69, 127});
    block.midiIn.Add(5000, {0x80, 70, 0});  // past the block: played at its last sample
    const std::int32_t calls = Report().processCalls;
    host->Process(block.Context());
    // 3000 samples make two full pieces of kMaxBlockSize and a shorter third one.
    EXPECT_EQ(Report().processCalls - calls, 3);
    EXPECT_EQ(Report().maxSampleFrames, CFakeHostVST2::kMaxBlockSize);
    EXPECT_EQ(Report().lastSampleFrames, 3000 - 2 * CFakeHostVST2::kMaxBlockSize);
    ASSERT_EQ(Report().midiSeenCount, 2);
    // Event times count from the start of the piece they are played in, so two full pieces are
    // taken off.
    EXPECT_EQ(Report().midiSeen[0].deltaFrames, 2500 - 2 * CFakeHostVST2::kMaxBlockSize);
    // 5000 is pulled back to sample 2999, the last of the block, and then counted from the start
    // of the third piece.
    EXPECT_EQ(Report().midiSeen[1].deltaFrames, 3000 - 2 * CFakeHostVST2::kMaxBlockSize - 1);
    const std::vector<float>& out = block.Out(0);
    // The note falls in the third piece, so the two before it must be silent; an event delivered
    // too early would be heard here.
    EXPECT_EQ(Rms(std::vector<float>(out.begin(), out.begin() + 2 * CFakeHostVST2::kMaxBlockSize)), 0.0);
    EXPECT_GT(Rms(std::vector<float>(out.begin() + 2500, out.end())), 0.01);
    host->Quit();
}

TEST(CFakeHostVST2Callback, AutomateWithoutOwnerAndSizeWindowWithContainer)
{
    auto host = StartedHost();
    // The host was built with a null owner, so a valid index and one past the end get the same
    // answer.
    EXPECT_EQ(TestInstrument::Get().Automate(1, 0.5f), 0);
    EXPECT_EQ(TestInstrument::Get().Automate(99, 0.5f), 0);

    EXPECT_EQ(TestInstrument::Get().SizeWindow(640, 480), 1);  // no container yet: nothing to size
    TestViewContainer container(0);  // no window: the editor is not opened
    // With window 0 there is no place for the editor, but the host still keeps the container for
    // later size requests.
    host->CreateGUI(&container);
    EXPECT_EQ(Report().editorOpens, 0);
    EXPECT_EQ(TestInstrument::Get().SizeWindow(640, 480), 1);
    // A width of 0 is answered with 1 as well but not passed on, so the container still has just
    // the one size.
    EXPECT_EQ(TestInstrument::Get().SizeWindow(0, 480), 1);
    ASSERT_EQ(container.sizes.size(), 1u);
    EXPECT_FLOAT_EQ(container.sizes[0].horz, 640.0f);
    EXPECT_FLOAT_EQ(container.sizes[0].vert, 480.0f);
    // The container is declared after the host and so is destroyed first; closing here makes the
    // host let go of it before that.
    host->CloseGUI();
    host->Quit();
}
