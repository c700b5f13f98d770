// What the VST2 fake host writes to the bridge's log, with debug logging on: the check
// sequence, the failure texts, the parameter assertion; and nothing per block or per MIDI
// packet from the real-time path.

#include "vst2/CFakeHostVST2.h"
#include "vst2/tests/Vst2TestSupport.h"

#include "basictools/Log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

// Checks the text the host writes to the log while it loads, starts, processes and fails. SetUp
// writes a logger configuration and starts the logger with it; a test then drives its hosts and
// searches the whole log, read back through Text, for fixed phrases. The hosts live in an inner
// block, so they are destroyed and their last lines logged before Text releases the logger.
class CFakeHostVST2Log : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time from sharing a log.
        m_log = "/tmp/vst2log_" + std::to_string(getpid()) + ".log";
        m_conf = "/tmp/vst2log_" + std::to_string(getpid()) + ".conf";
        std::ofstream conf(m_conf);
        conf << "OutputFile " << m_log << "\nExtendedFilename 0\nLogRotate 0\n"
             << "bundle debug\ninit debug\nfakehost debug\nprocess debug\nmidi debug\ngui debug\n";
        // Closed first, so that the logger finds the complete configuration on disk.
        conf.close();
        InitBridgeLogging(m_conf);
        // Text and TearDown use the name the logger reports, not m_log, so they work on the file
        // it really writes.
        m_logName = CLog::GetInstance()->GetOutputFileName();
    }

    void TearDown() override
    {
        ReleaseBridgeLogging();
        std::remove(m_conf.c_str());
        std::remove(m_logName.c_str());
    }

    // The log so far (the logger is released first, so every line is on disk).
    std::string Text()
    {
        ReleaseBridgeLogging();
        std::ifstream in(m_logName);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Started again so that TearDown has a logger to release and a test could go on logging
        // after the read.
        InitBridgeLogging(m_conf);
        return text;
    }

    std::string m_log;
    std::string m_conf;
    std::string m_logName;
};

} // namespace

TEST_F(CFakeHostVST2Log, DebugLoggingRunsTheCheckSequence)
{
    // Without an output file the two absence checks at the end would hold for the wrong reason.
    ASSERT_FALSE(m_logName.empty());
    auto config = TestInstrument::Defaults();
    TestInstrument::Get().Configure(&config);
    {
        CFakeHostVST2 host(nullptr, TestInstrument::Path());
        host.Init();
        // Init itself takes the instrument through five process calls, before the test hands over
        // a block.
        EXPECT_EQ(TestInstrument::Get().Report().processCalls, 5);
        EXPECT_EQ(TestInstrument::Get().Report().maxSampleFrames, 512);
        host.Setup();
        TestBlock block(64);
        block.midiIn.Add(0, {0x90, 60, 100});
        block.midiIn.Add(1, {0x80, 60, 0});
        // One block with two packets gives the real-time path something it could log, which the
        // absence checks need.
        host.Process(block.Context());
        host.Quit();
    }
    const std::string text = Text();
    for (const char* line :
         {"HOST> Load library...", "Loaded.", "HOST> Create effect in progress...", "Audio Effect ok",
          "HOST> Create effect done", "*** This is a 64 Bit Build! ***",
          "VstIntPtr = 8 Bytes, VstInt32 = 4 Bytes, Pointer = 8 Bytes, AEffect = 192 Bytes",
          "HOST> Init check sequence...", "HOST> Gathering properties...", "Name = ZephorinsTestVst2",
          "Vendor = Veltrix", "Product = Zephorins Test Instrument", "numPrograms = 2", "numParams = 4",
          "numInputs = 0", "numOutputs = 2", "Program 0: Init", "Program 1: Bright", "Iterate Program OK",
          "Param 0: Gain[0.500,] normalized = 0.5", "Param 1: Cutoff[0.250,Hz] normalized = 0.25",
          "Iterate parameters OK", "Can do midiProgramNames", "definitely not!", "Can-Do OK",
          "HOST> Resume effect...", "HOST> Process Replacing...", "HOST> Suspend effect...", "HOST> Done...",
          "HOST> Unload library..."})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The real-time path logs nothing, not even at debug level.
    EXPECT_EQ(text.find("Push Input Event"), std::string::npos);
    // The prefix matters: the check sequence does log the same words after HOST>, so a search
    // without VST2> would find them.
    EXPECT_EQ(text.find("VST2> Process Replacing..."), std::string::npos);
}

TEST_F(CFakeHostVST2Log, MissingModuleAndBadParameterIndexAreLogged)
{
    {
        // Construction with a missing file does not throw; the failure shows in the log.
        CFakeHostVST2 missing(nullptr, "/nonexistent/Plugin.so");
        auto config = TestInstrument::Defaults();
        TestInstrument::Get().Configure(&config);
        CFakeHostVST2 host(nullptr, TestInstrument::Path());
        std::string name;
        float value = 0.0f;
        bool automatable = false;
        // The instrument has four parameters, so index 7 breaks the condition: the call returns
        // false and the log gets the condition and both numbers.
        EXPECT_FALSE(host.GetParameterInfo(7, name, value, automatable));
    }
    const std::string text = Text();
    EXPECT_NE(text.find("Library not found - Path = /nonexistent/Plugin.so"), std::string::npos);
    EXPECT_NE(text.find("VST Plugin main entry not found (/nonexistent/Plugin.so)"), std::string::npos);
    EXPECT_NE(text.find("assert fail  => 0<=inID && inID<GetParameterCount()\nat file : CFakeHostVST2.cpp:"),
              std::string::npos);
    EXPECT_NE(text.find("Bad access to parameters info\n[LOG] ## inID = 7\n[LOG] ## GetParameterCount() = 4"),
              std::string::npos);
}
