// The settings panel's actions on a real JACK device (a private dummy server): each change answers
// the failure text for what is then in force, the tempo follows only a user change, and the
// preferences reach the file on disk; and the items of the buffer-size and sample-rate boxes.

#include "standalonevst3/src/DeviceSelectorActions.h"
#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/Vst3Host.h"

#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateJackServer.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Veltrix::Standalone;
using Veltrix::TestSupport::PrivateJackServer;
using Item = DeviceSelectorActions::Item;

// --- the boxes' items ---------------------------------------------------------------------------

TEST(DeviceSelectorItems, BufferSizesArePowersOfTwoOrAShortListAndTheSizeInForce)
{
    const struct
    {
        juce::Array<int> sizes;
        int current;
        double rate;
        std::vector<Item> items;
    } cases[] = {
        {{64, 96, 128, 192, 256, 512}, 192, 48000.0,
         {{1, "64 samples (1.3 ms)", false},
          {2, "128 samples (2.7 ms)", false},
          {3, "192 samples (4.0 ms)", true},
          {4, "256 samples (5.3 ms)", false},
          {5, "512 samples (10.7 ms)", false}}},
        // From 100 ms on, up to six significant digits.
        {{256, 8192}, 256, 48000.0, {{1, "256 samples (5.3 ms)", true}, {2, "8192 samples (170.667 ms)", false}}},
        // Under five sizes: every one, powers of two or not.
        {{96, 100, 300}, 100, 44100.0,
         {{1, "96 samples (2.2 ms)", false}, {2, "100 samples (2.3 ms)", true}, {3, "300 samples (6.8 ms)", false}}},
        {{1, 2, 3, 5, 6}, 4, 1000.0, {{1, "1 samples (1.0 ms)", false}, {2, "2 samples (2.0 ms)", false}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceSelectorActions::BufferSizeItems(c.sizes, c.current, c.rate), c.items)
            << "first size " << c.sizes[0];
}

TEST(DeviceSelectorItems, RatesAbove96kAreLeftOutAndKeepTheirIdsGap)
{
    EXPECT_EQ(DeviceSelectorActions::SampleRateItems({44100, 48000, 88200, 96000, 176400, 192000}, 48000.0),
              (std::vector<Item>{{1, "44100 Hz", false}, {2, "48000 Hz", true}, {3, "88200 Hz", false},
                                 {4, "96000 Hz", false}}));
    EXPECT_EQ(DeviceSelectorActions::SampleRateItems({192000, 44100.7}, 44100.0),
              (std::vector<Item>{{2, "44100 Hz", true}}));
}

// --- changes on a JACK device -------------------------------------------------------------------

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return true;
}

class DeviceSelectorActionsOnJack : public testing::Test
{
protected:
    static PrivateJackServer::Options ServerOptions()
    {
        PrivateJackServer::Options options;
        options.exportAsDefault = true;
        return options;
    }

    void SetUp() override
    {
        std::string error;
        if (!server.Start(&error))
            VELTRIX_SKIP_MISSING() << "jackd did not start: " << error;
        host.MutableOptions().deviceType = "JACK";
        io = std::make_unique<HostIOManager>(&host, true);
        ASSERT_TRUE(io->HasOpenDevice());
        folder = std::filesystem::temp_directory_path() / ("veltrix-device-actions-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        prefsFile = juce::File(folder + "/standalone.pref");
        prefsFile.deleteFile();
        // The file's own save delay (3000 ms), as the program's.
        preferences = std::make_unique<juce::PropertiesFile>(prefsFile, juce::PropertiesFile::Options());
        actions = std::make_unique<DeviceSelectorActions>(host, *io, preferences.get());
    }

    void TearDown() override
    {
        actions.reset();
        preferences.reset();
        if (io)
            io->Shutdown();
        io.reset();
        server.Stop();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    juce::String OnDisk(const juce::String& key)
    {
        juce::PropertiesFile reread(prefsFile, juce::PropertiesFile::Options());
        return reread.getValue(key, "<absent>");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    PrivateJackServer server{ServerOptions()};
    Vst3Host host;
    std::unique_ptr<HostIOManager> io;
    std::string folder;
    juce::File prefsFile;
    std::unique_ptr<juce::PropertiesFile> preferences;
    std::unique_ptr<DeviceSelectorActions> actions;
};

TEST_F(DeviceSelectorActionsOnJack, ASizeOrRateTheDeviceDoesNotTakeShowsTheFailure)
{
    // JACK runs at the server's one size and rate.
    EXPECT_EQ(actions->ChangeBufferSize("1024 samples (21.3 ms)"), juce::String(DeviceSelectorActions::kSetupFailed));
    EXPECT_EQ(io->GetBufferSize(), 256);
    EXPECT_EQ(actions->ChangeBufferSize("256 samples (5.3 ms)"), juce::String());
    EXPECT_EQ(actions->ChangeSampleRate("44100 Hz"), juce::String(DeviceSelectorActions::kSetupFailed));
    EXPECT_EQ(actions->ChangeSampleRate("48000 Hz"), juce::String());
    EXPECT_EQ(actions->ChangeDevice("system"), juce::String());
    EXPECT_TRUE(host.IsReady());
}

// A driver change that leaves no device open fails, and the way back succeeds.
TEST_F(DeviceSelectorActionsOnJack, ADriverWithoutDevicesShowsTheFailureAndJackComesBack)
{
    const juce::String outcome = actions->ChangeDriverType("ALSA");
    if (io->HasOpenDevice())
        GTEST_SKIP() << "this machine has an ALSA device";
    EXPECT_EQ(outcome, juce::String(DeviceSelectorActions::kTryAnother));
    EXPECT_FALSE(host.IsReady());

    // Without a device only the type is written, and the file's delay saves it.
    actions->SavePreferences(120.0);
    EXPECT_EQ(OnDisk("AudioDeviceOutputType"), "<absent>");
    EXPECT_TRUE(WaitFor([&] { return OnDisk("AudioDeviceOutputType") == "ALSA"; }, 10000));
    EXPECT_EQ(OnDisk("AudioDeviceOutputName"), "<absent>");

    EXPECT_EQ(actions->ChangeDriverType("JACK"), juce::String());
    EXPECT_TRUE(io->HasOpenDevice());
    EXPECT_TRUE(host.IsReady());
}

TEST_F(DeviceSelectorActionsOnJack, WithADeviceEveryKeyIsWrittenAtOnce)
{
    actions->SavePreferences(98.5);
    EXPECT_EQ(OnDisk("AudioDeviceOutputType"), "JACK");
    EXPECT_EQ(OnDisk("AudioDeviceOutputName"), "system");
    EXPECT_EQ(OnDisk("AudioDeviceOutputSampleRate"), "48000");
    EXPECT_EQ(OnDisk("Tempo"), "98.5");
    EXPECT_EQ(OnDisk("AudioDeviceOutputBufferSize"), "256");
}

// Writing the preferences, as the panel does when it opens, leaves the host's tempo alone (one
// outside the control's range included); a user change moves it unless an external clock leads.
TEST_F(DeviceSelectorActionsOnJack, OnlyAUserChangeMovesTheHostTempo)
{
    ASSERT_TRUE(host.Clock().SetTempo(250.f));
    actions->SavePreferences(240.0);
    EXPECT_EQ(host.GetTempo(), 250.f);

    ASSERT_EQ(host.Clock().GetSyncMode(), 4);
    actions->ChangeTempo(97.5);
    EXPECT_EQ(host.GetTempo(), 97.5f);
    EXPECT_FALSE(host.Clock().IsCatchUpActive());
    EXPECT_EQ(OnDisk("Tempo"), "97.5");

    // Mode 1 follows the clock input and counts as synced at once: the control does not lead.
    ASSERT_TRUE(host.Clock().SetSyncMode(1));
    ASSERT_TRUE(host.Clock().IsSynced());
    actions->ChangeTempo(130.0);
    EXPECT_EQ(host.GetTempo(), 97.5f);
    EXPECT_EQ(OnDisk("Tempo"), "130");
}

// A device name the driver does not know leaves no device open: the failure, and the server's
// own device brings processing back.
TEST_F(DeviceSelectorActionsOnJack, AnUnknownDeviceShowsTheFailureAndTheServerDeviceComesBack)
{
    EXPECT_EQ(actions->ChangeDevice("No Such Device"), juce::String(DeviceSelectorActions::kTryAnother));
    EXPECT_FALSE(io->HasOpenDevice());
    EXPECT_EQ(actions->ChangeDevice("system"), juce::String());
    EXPECT_TRUE(host.IsReady());
}

} // namespace
