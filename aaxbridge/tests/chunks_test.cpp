// The 'elck' and 'SZph' chunks: round trip across two processes, and damaged chunks.

#include "BridgeTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <random>

namespace
{
// A file that can't be opened gives an empty vector rather than an error. Two missing files would
// therefore compare equal, so the callers check a size or emptiness before they compare contents.
std::vector<unsigned char> ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The result is the wait status of a shell, not a plain exit code. Only 0 is meaningful here: the
// program ran and exited with 0. The shell also splits the text, which is why the tests put paths
// in single quotes.
int RunCommand(const std::string& command)
{
    return std::system(command.c_str());
}
} // namespace

// The first process sets three values, saves and renders. The second gets only the saved folder,
// so equal chunks and equal audio mean the chunks alone carried the state across.
TEST(BridgeChunks, RoundTripAcrossTwoProcesses)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=Gain|1|a\nparam=Offset|0|a\nparam=Tone|0.5|a\n"));
    fs::create_directories(tree.root / "A");
    fs::create_directories(tree.root / "B");
    const std::string program = AAX_TESTHOST_PROGRAM;
    const std::string lib = "--library '" + tree.library.string() + "' --roots '' ";
    ASSERT_EQ(RunCommand(program + " " + lib + "--set 0=0.25 --set 1=0.125 --set 2=0.75 --save '" + (tree.root / "A").string() +
                  "' --audio-out '" + (tree.root / "a.raw").string() + "'"),
              0);
    ASSERT_EQ(RunCommand(program + " " + lib + "--restore '" + (tree.root / "A").string() + "' --save '" +
                  (tree.root / "B").string() + "' --audio-out '" + (tree.root / "b.raw").string() + "'"),
              0);
    for (const char* name : {"elck.chunk", "SZph.chunk"})
    {
        SCOPED_TRACE(name);
        const auto a = ReadBytes(tree.root / "A" / name);
        ASSERT_GE(a.size(), 60u);
        EXPECT_EQ(a, ReadBytes(tree.root / "B" / name));
    }
    const auto szph = ReadBytes(tree.root / "A" / "SZph.chunk");
    std::int32_t size = 0;
    std::memcpy(&size, szph.data(), 4);
    EXPECT_EQ(size, 60 + 24);  // 60 + L, L = three doubles
    // The text starts at byte 24 of the header and is read up to its terminating zero. The
    // temporary vector lives until the end of the full expression, so the pointer stays valid
    // while the string is built. The loop above has already asserted at least 60 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ReadBytes(tree.root / "A" / "elck.chunk").data()) + 24),
              "Complete Controls State");
    const auto audioA = ReadBytes(tree.root / "a.raw");
    EXPECT_FALSE(audioA.empty());
    EXPECT_EQ(audioA, ReadBytes(tree.root / "b.raw"));
}

TEST(BridgeChunks, RestoringBothChunksLeavesTheInstanceProcessing)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=Gain|1|a\nparam=Offset|0|a\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    const AAX_CTypeID elck = AAX_FourCC("elck"), szph = AAX_FourCC("SZph");
    instance.HostSetParameter("1", 0.25);
    const auto controls = instance.GetChunk(elck);
    const auto state = instance.GetChunk(szph);
    ASSERT_FALSE(controls.empty());
    // 56 header bytes, a 4-byte length and two doubles: 56 + 4 + 16 = 76.
    ASSERT_EQ(state.size(), 76u);
    // Moves the offset away from the saved 0.25. If neither chunk restored it, the block below
    // would give 0.5 * 1 + 0 = 0.5 instead of 0.5 * 1 + 0.25 = 0.75.
    instance.HostSetParameter("1", 0.0);
    EXPECT_EQ(instance.SetChunk(elck, controls), AAX_SUCCESS);
    EXPECT_EQ(instance.SetChunk(szph, state), AAX_SUCCESS);
    instance.DrainDataModel();
    const auto in = Constant(64, 0.5f);
    EXPECT_FLOAT_EQ(instance.Process({in, in}, 1)[0][0], 0.75f);  // processed, with the restored offset

    const std::string log = tree.Log();
    const std::string s = std::to_string(szph), e = std::to_string(elck);
    const std::string lines[] = {
        "AAXBridge_Parameters::GetChunk IN " + s + " size = ",
        "AAXBridge_Parameters::GetChunk OUT " + s + " size = 76",
        "AAXBridge_Parameters::SetChunk IN " + e + " size = " + std::to_string(controls.size()),
        "AAXBridge_Parameters::SetChunk IN " + s + " size = 76",
        "AAXBridge_Parameters::SetChunk OUT " + s + " size = 76",
    };
    // Each search starts where the previous line was found, so the lines must appear in this
    // order, with other log text allowed between them. The assertion leaves the test before npos
    // could serve as a start position.
    std::size_t at = 0;
    for (const std::string& line : lines)
    {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
}

TEST(BridgeChunks, DamagedStateChunksAreRefusedWhole)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=Gain|1|a\nparam=Offset|0|a\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    const AAX_CTypeID szph = AAX_FourCC("SZph");
    const auto good = instance.GetChunk(szph);
    ASSERT_EQ(good.size(), 76u);
    // Builds a chunk of exactly `bytes` bytes from the good one, zero-filled if longer, and writes
    // `size` into its first field. `bytes` must be at least 4 to hold that field.
    auto withSize = [&](std::int32_t size, std::size_t bytes) {
        std::vector<unsigned char> c(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, good.size())));
        c.resize(bytes, 0);
        std::memcpy(c.data(), &size, 4);
        return c;
    };
    // Alters only the state length at offset 56, directly after the header; the size field still
    // says 76.
    auto withLength = [&](std::uint32_t length) {
        auto c = good;
        std::memcpy(c.data() + 56, &length, 4);
        return c;
    };
    auto withId = [&](AAX_CTypeID id) {
        auto c = good;
        std::memcpy(c.data() + 20, &id, 4);
        return c;
    };
    struct Case
    {
        const char* what;
        std::vector<unsigned char> chunk;
    };
    // The good length is 16. 1000 runs past the 76 bytes, while 8 fits but would end at 68.
    // 0xFFFFFFF0 is -16 when read as signed, and adding 60 to it in 32 bits wraps to 44, which a
    // check on the sum alone would take for a small chunk.
    const Case cases[] = {
        {"size 0", withSize(0, 56)},
        {"header only", withSize(56, 56)},
        {"size 59", withSize(59, 59)},
        {"truncated", withSize(70, 70)},
        {"length larger than the chunk", withLength(1000)},
        {"length smaller than the chunk", withLength(8)},
        {"length negative", withLength(0xFFFFFFF0u)},
        {"other chunk id", withId(AAX_FourCC("abcd"))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(instance.SetChunk(szph, c.chunk), AAX_ERROR_INCORRECT_CHUNK_SIZE);
    }
    // The fake host journals refused SetState calls as well as accepted ones, so a count of zero
    // shows that the bridge turned the chunks away before the plug-in was called.
    EXPECT_EQ(CountOf(tree.Journal(), "SetState"), 0);
    EXPECT_EQ(instance.GetChunk(szph), good);
    EXPECT_EQ(instance.SetChunk(szph, good), AAX_SUCCESS);
    EXPECT_EQ(instance.SetChunk(AAX_FourCC("what"), good), AAX_ERROR_INVALID_CHUNK_ID);
}

TEST(BridgeChunks, DamagedControlsChunksChangeNothing)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=Gain|1|a\nparam=Offset|0|a\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    const AAX_CTypeID elck = AAX_FourCC("elck");
    instance.HostSetParameter("1", 0.5);
    const auto saved = instance.GetChunk(elck);
    ASSERT_FALSE(saved.empty());
    // Differs from the saved 0.5, so a truncated chunk that was applied even in part would show in
    // the value checked after the loop.
    instance.HostSetParameter("1", 0.125);
    std::mt19937 random(1234);
    // Cuts at each length from the bare header to one byte short of the whole. The size field is
    // rewritten to match the cut, so the refusal has to come from the contents and not from a size
    // mismatch.
    for (std::size_t cut = 56; cut < saved.size(); ++cut)
    {
        auto truncated = std::vector<unsigned char>(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::int32_t size = static_cast<std::int32_t>(cut);
        std::memcpy(truncated.data(), &size, 4);
        EXPECT_NE(instance.SetChunk(elck, truncated), AAX_SUCCESS) << cut;
    }
    instance.DrainDataModel();
    EXPECT_DOUBLE_EQ(instance.ParameterValue("1"), 0.125);
    EXPECT_EQ(instance.SetChunk(elck, saved), AAX_SUCCESS);
    instance.DrainDataModel();
    EXPECT_DOUBLE_EQ(instance.ParameterValue("1"), 0.5);
}

// No plug-in file is installed in the tree. The state chunk is then the 56-byte header plus a
// 4-byte length with no data after it, and it must still be accepted when handed back.
TEST(BridgeChunks, InstanceWithoutPlugin)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    AAX_Result result = -1;
    const auto chunk = instance.GetChunk(AAX_FourCC("SZph"), &result);
    EXPECT_EQ(result, AAX_SUCCESS);
    EXPECT_EQ(chunk.size(), 60u);
    EXPECT_EQ(instance.SetChunk(AAX_FourCC("SZph"), chunk), AAX_SUCCESS);
    EXPECT_EQ(instance.GetChunk(AAX_FourCC("xxxx"), &result).size(), 0u);
    EXPECT_EQ(result, AAX_ERROR_INVALID_CHUNK_ID);
}
