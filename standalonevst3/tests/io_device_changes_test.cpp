// Device changes at run time on a real JACK device (a private dummy server): each change answers
// the value in force, the host gets the format in force, a server restarted with another period
// is taken up, and a driver without devices leaves processing off.

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/Vst3Host.h"

#include "testsupport/PrivateJackServer.h"

#include "basictools/Log.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace
{

using namespace Veltrix::Standalone;
using Veltrix::TestSupport::PrivateJackServer;

PrivateJackServer::Options ServerOptions()
{
    PrivateJackServer::Options options;
    options.exportAsDefault = true;
    return options;
}

class DeviceChanges : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        host.MutableOptions().deviceType = "JACK";
        io = std::make_unique<HostIOManager>(&host, true);
        ASSERT_TRUE(io->HasOpenDevice());
        ASSERT_TRUE(host.IsReady());
    }
    void TearDown() override
    {
        if (io)
            io->Shutdown();
        io.reset();
        server.Stop();
    }
    juce::ScopedJuceInitialiser_GUI juce;
    PrivateJackServer server{ServerOptions()};
    Vst3Host host;
    std::unique_ptr<HostIOManager> io;
};

TEST_F(DeviceChanges, SizeAndRateTheDeviceCannotTakeAnswerTheValuesInForce)
{
    EXPECT_EQ(io->GetBufferSize(), 256);
    // JACK runs at the server's one size and rate: the answer is what is in force, never the ask.
    EXPECT_EQ(io->SetNewBufferSize(1024), 256);
    EXPECT_EQ(io->SetNewSampleRate(44100), 48000);
    EXPECT_TRUE(host.IsReady());
    EXPECT_EQ(host.GetBlockSize(), 256);
    EXPECT_EQ(host.GetSampleRate(), 48000.f);
    EXPECT_EQ(io->SetDeviceIOs("system"), juce::String("system"));
    EXPECT_TRUE(host.IsReady());
    io->PlayTestSound(); // on the open device: no crash, processing goes on
    EXPECT_TRUE(io->HasOpenDevice());
}

TEST_F(DeviceChanges, UnknownDriverKeepsTheTypeAndADriverWithoutDevicesStopsProcessing)
{
    EXPECT_EQ(io->SetNewDeviceType("No Such Driver"), juce::String("JACK"));
    EXPECT_TRUE(host.IsReady());
    // ALSA lists no device on this machine: failure, and the plug-in stays suspended.
    const juce::String result = io->SetNewDeviceType("ALSA");
    if (io->HasOpenDevice())
        GTEST_SKIP() << "this machine has an ALSA device";
    EXPECT_EQ(result, juce::String());
    EXPECT_FALSE(host.IsReady());
    // Back on JACK: processing resumes with the format in force.
    EXPECT_EQ(io->SetNewDeviceType("JACK"), juce::String("JACK"));
    EXPECT_TRUE(host.IsReady());
    EXPECT_EQ(host.GetBlockSize(), 256);
}

// The JACK server is restarted with another period while the program runs: its audio and MIDI
// clients lose their server, and the next change opens the device on the new one.
TEST_F(DeviceChanges, AServerRestartedWithAnotherPeriodIsTakenUpByTheNextChange)
{
    std::string error;
    ASSERT_TRUE(server.Restart(512, 48000, &error)) << error;
    // The server keeps its name for the clients: the device reopens on the new one.
    const juce::String device = io->SetDeviceIOs("system");
    EXPECT_EQ(device, juce::String("system"));
    EXPECT_EQ(io->GetBufferSize(), 512);
    EXPECT_EQ(host.GetBlockSize(), 512);
    EXPECT_TRUE(host.IsReady());
}

// The audio server dies while the device plays (SIGKILL, no orderly shut-down): the program runs
// on and logs the loss once, with no audio; once a server answers again under that name, the next
// device change opens the device on it and blocks run again.
TEST_F(DeviceChanges, AServerThatDiesIsLoggedAndTheNextChangeComesBackOnItsSuccessor)
{
    const std::string folder = std::filesystem::temp_directory_path() / ("veltrix-device-loss-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string logPath = folder + "/program.log";
    std::ofstream(folder + "/log.conf") << "OutputFile " << logPath << "\nExtendedFilename 0\ninit debug\n";
    CLog::GetInstance()->Init(folder + "/log.conf");
    const auto readLog = [&] {
        std::ifstream in(logPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Blocks run: the block clock moves on.
    const auto blocksRun = [&] {
        const double before = io->GetMidiBuffer().GetBlockStartTime();
        for (int i = 0; i < 100; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            if (io->GetMidiBuffer().GetBlockStartTime() != before)
                return true;
        }
        return false;
    };
    const auto logged = [&](const std::string& text) {
        for (int i = 0; i < 250; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            if (readLog().find(text) != std::string::npos)
                return true;
        }
        return false;
    };
    const std::string lost = "HOST Audio device [type : JACK, name:system] stopped by itself";
    ASSERT_TRUE(blocksRun());
    EXPECT_EQ(readLog().find(lost), std::string::npos);

    server.Kill();
    EXPECT_TRUE(logged(lost)) << readLog();
    EXPECT_FALSE(io->HasOpenDevice());
    EXPECT_FALSE(blocksRun());

    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    EXPECT_EQ(io->SetDeviceIOs("system"), juce::String("system"));
    EXPECT_TRUE(io->HasOpenDevice());
    EXPECT_TRUE(host.IsReady());
    EXPECT_TRUE(blocksRun()) << "the device came back on the new server";
    const std::string log = readLog();
    EXPECT_EQ(log.find(lost), log.rfind(lost)) << "the loss is logged once";

    CLog::GetInstance()->Init("");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The audio server dies and comes back with another period, and nobody changes the device: the
// device opens again by itself on the new server, the plug-in gets the new block size before any
// block reaches it, and the settings panel's flag is raised.
TEST_F(DeviceChanges, ALostDeviceOpensAgainOnItsServerWithTheNewPeriod)
{
    const auto runUntil = [](const std::function<bool()>& condition) {
        for (int i = 0; i < 500 && !condition(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return condition();
    };
    const auto blocksRun = [&] {
        const double before = io->GetMidiBuffer().GetBlockStartTime();
        return runUntil([&] { return io->GetMidiBuffer().GetBlockStartTime() != before; });
    };
    ASSERT_TRUE(blocksRun());
    io->mDeviceChanged.store(false);

    server.Kill();
    // Lost: the plug-in waits suspended, and no device opens without a server.
    ASSERT_TRUE(runUntil([&] { return !io->HasOpenDevice() && !host.IsReady(); }));
    for (int i = 0; i < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(500); // a few attempts to reopen
    EXPECT_FALSE(io->HasOpenDevice());
    EXPECT_FALSE(io->mDeviceChanged.load());

    std::string error;
    ASSERT_TRUE(server.Restart(512, 48000, &error)) << error;
    EXPECT_TRUE(runUntil([&] { return io->HasOpenDevice() && host.IsReady(); })) << "the device came back by itself";
    EXPECT_EQ(io->GetBufferSize(), 512);
    EXPECT_EQ(host.GetBlockSize(), 512);
    EXPECT_TRUE(io->mDeviceChanged.load());
    EXPECT_TRUE(blocksRun());
}

} // namespace
