// Blocks through the process procedure on the test host's real-time thread.

#include "BridgeTestSupport.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
// Runs audio blocks through a loaded bridge library whose plug-in is a small script, and judges
// the result by output samples, journal and log. A test builds an install tree, puts the script in
// it, loads the host, creates instances and only then processes. Ramp supplies inputs in which
// every sample differs from its neighbour, so a shifted or swapped copy shows up. The threaded
// test restores state from the test thread while a second thread keeps processing.
std::vector<float> Ramp(std::size_t n, float start)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = start + static_cast<float>(i) * 0.001f;
    return v;
}
} // namespace

TEST(BridgeProcess, BypassTable)
{
    // Plug-in: out = in * 0.5 + 0.25 while it processes.
    const std::string plain = "param=Gain|0.5|a\nparam=Offset|0.25|a\n";
    // Parameters count from 0, so bypass=2 points at the third one, Bypass, after Gain and Offset.
    const std::string withBypass = plain + "param=Bypass|0|a\nbypass=2\n";
    // The two ranges don't overlap (0.1 to 0.163 and -0.3 to -0.237), so a copy taken from the
    // wrong input can't match.
    const auto in0 = Ramp(64, 0.1f), in1 = Ramp(64, -0.3f);
    const std::vector<float> none;
    struct Case
    {
        const char* what;
        std::string plugin;
        std::int32_t inStem, outStem;
        double bypass;
        bool secondInput;
        // Expected outputs: 'p' processed, '0' copy of input 0, '1' copy of input 1, 'z' zeros.
        std::string expected;
    };
    const Case cases[] = {
        {"bypass off", plain, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 0, true, "pp"},
        {"bypass on, stereo", plain, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 1, true, "01"},
        {"bypass on, null input 1", plain, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 1, false, "0z"},
        {"bypass on, mono in stereo out", plain, AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo, 1, true, "00"},
        {"bypass on, mono in mono out", plain, AAX_eStemFormat_Mono, AAX_eStemFormat_Mono, 1, true, "0"},
        {"bypass on, plug-in bypass parameter", withBypass, AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 1, true, "pp"},
        {"no plug-in, bypass off", "", AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 0, true, "zz"},
        {"no plug-in, bypass on", "", AAX_eStemFormat_Stereo, AAX_eStemFormat_Stereo, 1, true, "zz"},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY, std::to_string(row++));
        // An empty script installs nothing. Those rows expect zeros even with bypass on, not a
        // copy of the input.
        if (!c.plugin.empty())
            tree.InstallInResources(tree.Plugin(c.plugin));
        auto host = tree.Load();
        AAXTestInstanceOptions options;
        options.inputStem = c.inStem;
        options.outputStem = c.outStem;
        AAXTestInstance instance(*host, options);
        instance.HostSetParameter("MasterBypassID", c.bypass);
        const auto out = instance.Process({in0, c.secondInput ? in1 : none}, 1);
        // Must stop the test on a mismatch, because the loops below index c.expected by output
        // channel.
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t ch = 0; ch < out.size(); ++ch)
        {
            // Matters for 'p' only; the copy cases name their input directly.
            const std::vector<float>& input = ch == 0 || c.inStem == AAX_eStemFormat_Mono ? in0 : in1;
            for (std::size_t i = 0; i < 64; ++i)
            {
                float want = 0.0f;
                switch (c.expected[ch])
                {
                // For example, in0[0] = 0.1 gives 0.1 * 0.5 + 0.25 = 0.3.
                case 'p': want = input[i] * 0.5f + 0.25f; break;
                case '0': want = in0[i]; break;
                case '1': want = in1[i]; break;
                default: want = 0.0f; break;
                }
                // Compared exactly, without a tolerance: a bypassed channel must be a true copy.
                // ASSERT ends the test at the first wrong sample instead of reporting all 64.
                ASSERT_EQ(out[ch][i], want) << "channel " << ch << " sample " << i;
            }
        }
        if (c.plugin.empty())
        {
            EXPECT_EQ(CountOf(tree.Journal(), "load"), 0);
        }
    }
}

TEST(BridgeProcess, ExceptionEndsTheBatch)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=Gain|1|a\nparam=Offset|0|a\nthrow=Process\n"));
    auto host = tree.Load();
    AAXTestInstance first(*host), second(*host);
    // Both instances use the same throwing plug-in, so processing the second as well would log the
    // message twice. A count of 1 shows that the call ended early.
    AAXTestInstance::ProcessBatch({&first, &second});
    // The first context's exception ends the call: the second is not processed.
    EXPECT_EQ(CountOf(tree.Log(), "Exception in Process - scripted failure in Process"), 1);
}

TEST(BridgeProcess, ExceptionInTheSecondOfThreeLeavesTheThirdUnprocessed)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    // The #2 counts Process calls across all instances: the first instance makes call 1 and
    // succeeds, the second makes call 2 and throws.
    tree.InstallInResources(tree.Plugin("param=Gain|1|a\nparam=Offset|0|a\nthrow=Process#2\n"));
    auto host = tree.Load();
    {
        // The scope ends before the journal is read, because the block counts are written when the
        // instances are deleted.
        AAXTestInstance first(*host), second(*host), third(*host);
        AAXTestInstance::ProcessBatch({&first, &second, &third});
    }
    const std::string journal = tree.Journal();
    // Blocks each instance processed, in the order the instances were deleted (third first).
    std::vector<std::string> blocks;
    for (auto pos = journal.find("delete blocks="); pos != std::string::npos; pos = journal.find("delete blocks=", pos + 1))
        blocks.push_back(journal.substr(pos + 14, journal.find(' ', pos + 14) - pos - 14));
    EXPECT_EQ(blocks, (std::vector<std::string>{"0", "0", "1"})) << journal;
    EXPECT_EQ(CountOf(tree.Log(), "Exception in Process - scripted failure in Process"), 1);
}

TEST(BridgeProcess, RestoreNeverRunsBesideABlock)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    // Gain 1 and Offset 0 make the output equal the input, so the last block must return its 0.5.
    tree.InstallInResources(tree.Plugin("param=Gain|1|a\nparam=Offset|0|a\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    const auto state = instance.GetChunk(AAX_FourCC("SZph"));
    ASSERT_FALSE(state.empty());
    std::atomic<bool> stop{false};
    // Nothing between here and the join may leave the test early, which is why the loop below uses
    // EXPECT and not ASSERT: destroying a thread that is still joinable terminates the program.
    std::thread audio([&] {
        const auto in = Constant(64, 0.5f);
        while (!stop.load())
            instance.Process({in, in}, 4);
    });
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(instance.SetChunk(AAX_FourCC("SZph"), state), AAX_SUCCESS);
    stop.store(true);
    // Joined before the journal is read and before this thread calls Process itself.
    audio.join();
    EXPECT_EQ(CountOf(tree.Journal(), "SetState L=16"), 40);
    EXPECT_EQ(CountOf(tree.Journal(), "overlap"), 0);
    // Processing goes on after the restores.
    EXPECT_FLOAT_EQ(instance.Process({Constant(64, 0.5f), Constant(64, 0.5f)}, 1)[0][0], 0.5f);
}
