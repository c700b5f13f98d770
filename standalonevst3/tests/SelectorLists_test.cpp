// The settings dialog's selector lists on a real JACK device (a private dummy server with four
// capture and three playback channels) and real JACK MIDI sources, driven by real clicks on a
// private Xvfb: each list's rows, which rows an input channel set lights, that a click changes the
// channels the device has in force, that a MIDI row opens its source and shows what the I/O
// manager reports, and the preferences written to the file on disk.

#include "standalonevst3/src/ChannelSelectorLists.h"
#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/MidiDeviceSelectorList.h"
#include "standalonevst3/src/Vst3Host.h"

#include "midiports/tests/JackTestClient.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateJackServer.h"
#include "testsupport/PrivateXServer.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <jack/jack.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace Veltrix::Standalone;
using Veltrix::MidiPorts::Testing::JackTestClient;
using Veltrix::TestSupport::PrivateJackServer;
using Veltrix::TestSupport::PrivateXServer;

// The display the lists' window opens on, for the whole program (it ends with the main thread).
class DisplayEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        PrivateXServer::Options options;
        options.exportDisplay = true;
        mServer = std::make_unique<PrivateXServer>(options);
        if (!mServer->Start(&mError))
            mServer.reset();
    }
    void TearDown() override { mServer.reset(); }
    static bool Running() { return sInstance->mServer != nullptr; }
    static const std::string& Error() { return sInstance->mError; }
    static DisplayEnvironment* sInstance;

private:
    std::unique_ptr<PrivateXServer> mServer;
    std::string mError;
};
DisplayEnvironment* DisplayEnvironment::sInstance =
    static_cast<DisplayEnvironment*>(testing::AddGlobalTestEnvironment(new DisplayEnvironment));

juce::BigInteger Mask(std::initializer_list<int> channels)
{
    juce::BigInteger mask;
    for (int channel : channels)
        mask.setBit(channel);
    return mask;
}

std::vector<int> SelectedRows(const SelectorList& list)
{
    std::vector<int> rows;
    for (int row = 0; row < list.GetNumRows(); ++row)
        if (list.GetRow(row)->IsSelected())
            rows.push_back(row);
    return rows;
}

std::vector<juce::String> Captions(const SelectorList& list)
{
    std::vector<juce::String> captions;
    for (int row = 0; row < list.GetNumRows(); ++row)
        captions.push_back(list.GetRow(row)->GetCaption().getText());
    return captions;
}

// Runs the message loop until the condition holds (bounded).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

class SelectorLists : public testing::Test
{
protected:
    static PrivateJackServer::Options ServerOptions(int captureChannels)
    {
        PrivateJackServer::Options options;
        options.exportAsDefault = true;
        options.captureChannels = captureChannels;
        options.playbackChannels = 3;
        return options;
    }

    explicit SelectorLists(int inputs = 4) : captureChannels(inputs), server(ServerOptions(inputs)) {}

    void SetUp() override
    {
        if (!DisplayEnvironment::Running())
            VELTRIX_SKIP_MISSING() << "Xvfb did not start: " << DisplayEnvironment::Error();
        std::string error;
        if (!server.Start(&error))
            VELTRIX_SKIP_MISSING() << "jackd did not start: " << error;
        // The server's device for output and input, as from the command line (a first start
        // without preferences opens the default output alone).
        host.MutableOptions().deviceType = "JACK";
        host.MutableOptions().outputDeviceName = "system";
        host.MutableOptions().inputDeviceName = "system";
        io = std::make_unique<HostIOManager>(&host, true);
        ASSERT_TRUE(io->HasOpenDevice());
        ASSERT_EQ(Device()->getInputChannelNames().size(), captureChannels);

        folder = std::filesystem::temp_directory_path() / ("veltrix-selector-lists-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        prefsFile = juce::File(folder + "/standalone.pref");
        prefsFile.deleteFile();
        preferences = std::make_unique<juce::PropertiesFile>(prefsFile, juce::PropertiesFile::Options());

        Veltrix::TestSupport::IgnoreXErrors();
        window.setSize(400, 400);
        window.addToDesktop(0);
        window.setVisible(true);
    }

    void TearDown() override
    {
        window.removeAllChildren();
        window.removeFromDesktop();
        if (io)
            io->Shutdown();
        io.reset();
        server.Stop();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // The list in the window with every row showing.
    void Show(SelectorList& list)
    {
        window.addAndMakeVisible(list);
        list.refreshItems();
        list.placeWithRows(0, 0, SelectorListItem::kHeight * list.GetNumRows() + 2);
    }

    // A real left click (press and release) on the row's caption, through the window's peer.
    void Click(SelectorList& list, int row)
    {
        ASSERT_NE(list.GetRow(row), nullptr) << "row " << row;
        juce::Component& caption = list.GetRow(row)->GetCaption();
        juce::ComponentPeer* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto at = window.getLocalPoint(&caption, caption.getLocalBounds().getCentre()).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at,
                               juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time + 1);
    }

    // The device's channels, set as the device manager's own set-up.
    void SetChannels(const juce::BigInteger& inputs, const juce::BigInteger& outputs)
    {
        auto setup = io->mAudioDeviceManager.getAudioDeviceSetup();
        setup.inputChannels = inputs;
        setup.outputChannels = outputs;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        ASSERT_EQ(io->mAudioDeviceManager.setAudioDeviceSetup(setup, true), juce::String());
        ASSERT_EQ(Device()->getActiveInputChannels(), inputs);
        ASSERT_EQ(Device()->getActiveOutputChannels(), outputs);
    }

    juce::AudioIODevice* Device() { return io->mAudioDeviceManager.getCurrentAudioDevice(); }

    // The value of a key in the file as written on disk.
    juce::String OnDisk(const juce::String& key)
    {
        juce::PropertiesFile reread(prefsFile, juce::PropertiesFile::Options());
        return reread.getValue(key, "<absent>");
    }

    juce::ScopedJuceInitialiser_GUI juce;
    int captureChannels;
    PrivateJackServer server;
    Vst3Host host;
    std::unique_ptr<HostIOManager> io;
    std::string folder;
    juce::File prefsFile;
    std::unique_ptr<juce::PropertiesFile> preferences;
    juce::Component window;
};

class SelectorListsOddInputs : public SelectorLists
{
protected:
    SelectorListsOddInputs() : SelectorLists(3) {}
};

// --- pair captions ------------------------------------------------------------------------------

TEST(ChannelPairName, SplitsOnlyAtABlankIgnoringCase)
{
    const struct
    {
        const char* first;
        const char* second;
        const char* caption;
    } cases[] = {
        {"Out 1", "Out 2", "Out 1 + 2"},
        {"Speaker L", "Speaker R", "Speaker L + R"},
        {"A", "B", "A + B"},
        {"input 10", "input 11", "input 10 + 11"},
        {"playback_1", "playback_2", "playback_1 + playback_2"}, // JACK's names: no blank, no split
        {"OUT 1", "out 2", "OUT 1 + 2"},
        {"Out 1", "Out 1", "Out 1 + 1"},    // the shared part is shorter than the whole first name
        {" Line 1 ", "Line 2 ", "Line 1 + Line 2"},
        {"", "B", " + B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(makeChannelPairName(c.first, c.second), juce::String(c.caption)) << c.first << " / " << c.second;
}

// --- output channels ----------------------------------------------------------------------------

TEST_F(SelectorLists, OutputPairsOfAThreeChannelDeviceAndTheirClicks)
{
    SetChannels(Mask({0, 1}), Mask({0, 1}));
    OutputChanSelectorList list("Output channels viewport", io.get(), preferences.get());
    Show(list);
    EXPECT_EQ(Captions(list), (std::vector<juce::String>{"playback_1 + playback_2", "playback_3"}));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{0});

    // The only pair on stays on, and nothing is written.
    Click(list, 0);
    EXPECT_EQ(Device()->getActiveOutputChannels(), Mask({0, 1}));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{0});
    EXPECT_EQ(OnDisk("OutputChannels"), "<absent>");

    // Another row: that row alone.
    Click(list, 1);
    EXPECT_EQ(Device()->getActiveOutputChannels(), Mask({2}));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{1});
    EXPECT_EQ(OnDisk("OutputChannels"), "4");

    // Two rows on: a click on one leaves the other.
    SetChannels(Mask({0, 1}), Mask({0, 1, 2}));
    list.refreshItems();
    EXPECT_EQ(SelectedRows(list), (std::vector<int>{0, 1}));
    Click(list, 0);
    EXPECT_EQ(Device()->getActiveOutputChannels(), Mask({2}));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{1});

    // Back to the device's defaults: the preference is forgotten.
    list.resetToDefaultChannels();
    EXPECT_TRUE(io->mAudioDeviceManager.getAudioDeviceSetup().useDefaultOutputChannels);
    EXPECT_EQ(Device()->getActiveOutputChannels(), Mask({0, 1}));
    EXPECT_EQ(OnDisk("OutputChannels"), "<absent>");
}

// --- input channels -----------------------------------------------------------------------------

TEST_F(SelectorLists, FourInputsGiveFourSingleRowsThenTwoPairRows)
{
    InputChanSelectorList list("Input channels viewport", io.get(), preferences.get());
    list.refreshItems();
    EXPECT_EQ(Captions(list), (std::vector<juce::String>{"capture_1", "capture_2", "capture_3", "capture_4",
                                                         "capture_1 + capture_2", "capture_3 + capture_4"}));
    EXPECT_EQ(list.rowToFirstChannel(2), 2);
    EXPECT_EQ(list.rowToFirstChannel(4), 0);
    EXPECT_EQ(list.rowToFirstChannel(5), 2);

    // Placed with the automatic height: three rows show, the rest scroll.
    window.addAndMakeVisible(list);
    list.placeWithRows(10, 20, 0);
    EXPECT_EQ(list.getBounds(), juce::Rectangle<int>(10, 20, 200 + list.getScrollBarThickness(), 62));
    EXPECT_EQ(list.getViewedComponent()->getHeight(), 120);
    EXPECT_TRUE(list.getVerticalScrollBar().isVisible());
    EXPECT_FALSE(list.getHorizontalScrollBar().isVisible());
}

// A pair row is on only for exactly its two channels; every other set shows its single rows.
TEST_F(SelectorLists, InputRowsShowTheChannelsInForce)
{
    const struct
    {
        juce::BigInteger mask;
        std::vector<int> rows;
    } cases[] = {
        {Mask({0, 1}), {4}},
        {Mask({2, 3}), {5}},
        {Mask({1, 2}), {1, 2}}, // two channels, not a pair: the channels themselves
        {Mask({0, 2}), {0, 2}},
        {Mask({0, 3}), {0, 3}},
        {Mask({3}), {3}},
        {Mask({0, 1, 2}), {0, 1, 2}},
        {Mask({0, 1, 2, 3}), {0, 1, 2, 3}},
    };
    InputChanSelectorList list("Input channels viewport", io.get(), preferences.get());
    for (const auto& c : cases)
    {
        SetChannels(c.mask, Mask({0, 1}));
        list.refreshItems();
        EXPECT_EQ(SelectedRows(list), c.rows) << "mask " << c.mask.toString(2);
    }
}

TEST_F(SelectorLists, InputClicksChangeTheDeviceChannels)
{
    SetChannels(Mask({0}), Mask({0, 1}));
    InputChanSelectorList list("Input channels viewport", io.get(), preferences.get());
    Show(list);

    // A pair row: its two channels alone.
    Click(list, 5);
    EXPECT_EQ(Device()->getActiveInputChannels(), Mask({2, 3}));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{5});
    EXPECT_EQ(OnDisk("InputChannels"), "12");

    // The only row on stays on.
    Click(list, 5);
    EXPECT_EQ(Device()->getActiveInputChannels(), Mask({2, 3}));

    // A single row: that channel alone.
    Click(list, 0);
    EXPECT_EQ(Device()->getActiveInputChannels(), Mask({0}));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{0});
    EXPECT_EQ(OnDisk("InputChannels"), "1");

    // Switching one channel off a set of three leaves two that are no pair: their single rows.
    SetChannels(Mask({0, 1, 2}), Mask({0, 1}));
    list.refreshItems();
    Click(list, 0);
    EXPECT_EQ(Device()->getActiveInputChannels(), Mask({1, 2}));
    EXPECT_EQ(SelectedRows(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(OnDisk("InputChannels"), "6");

    // Off a pair set from the file: the pair row goes off with both channels.
    SetChannels(Mask({0, 1, 2, 3}), Mask({0, 1}));
    list.refreshItems();
    Click(list, 3);
    EXPECT_EQ(Device()->getActiveInputChannels(), Mask({0, 1, 2}));
}

TEST_F(SelectorListsOddInputs, ThreeInputsHaveNoPairRowsAndShowTwoChannelsOnTheirOwnRows)
{
    SetChannels(Mask({0, 1}), Mask({0, 1}));
    InputChanSelectorList list("Input channels viewport", io.get(), preferences.get());
    list.refreshItems();
    EXPECT_EQ(Captions(list), (std::vector<juce::String>{"capture_1", "capture_2", "capture_3"}));
    EXPECT_EQ(SelectedRows(list), (std::vector<int>{0, 1}));
}

// --- painting ---------------------------------------------------------------------------------

TEST_F(SelectorLists, RowsPaintTheirStripeAndTheBoxOfTheirState)
{
    const juce::Colour background(0xff1f1e24), odd(0xff36353a), on(0xff00bcfa);
    InputChanSelectorList list("Input channels viewport", io.get(), preferences.get());
    list.setSize(SelectorList::kWidth, 200);
    // Without rows only the background.
    list.placeWithRows(0, 0, 130);
    const juce::Image empty = list.createComponentSnapshot(list.getLocalBounds(), true, 1.f);
    for (int y = 0; y < empty.getHeight(); y += 7)
        for (int x = 0; x < SelectorList::kWidth; x += 7)
            ASSERT_EQ(empty.getPixelAt(x, y).getARGB(), background.getARGB()) << x << ", " << y;

    SetChannels(Mask({0}), Mask({0, 1}));
    list.refreshItems();
    list.placeWithRows(0, 0, 130);
    const juce::Image rows = list.createComponentSnapshot(list.getLocalBounds(), true, 1.f);
    if (const char* keep = std::getenv("VELTRIX_KEEP_SNAPSHOTS"))
    {
        juce::FileOutputStream out(juce::File(juce::String(keep)).getChildFile("input_rows.png"));
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(rows, out);
    }
    // Row i lies at y 1 + 20 i; its box at (8, 5) within it, 12 x 12; x 3 is left of the box.
    const auto pixel = [&](int x, int row, int y) { return rows.getPixelAt(1 + x, 1 + 20 * row + y).getARGB(); };
    EXPECT_EQ(pixel(2, 0, 10), background.getARGB());
    EXPECT_EQ(pixel(2, 1, 10), odd.getARGB());
    EXPECT_EQ(pixel(2, 2, 10), background.getARGB());
    EXPECT_EQ(pixel(2, 3, 10), odd.getARGB());
    EXPECT_EQ(pixel(14, 0, 11), on.getARGB());         // row 0 is on: the box is filled
    EXPECT_EQ(pixel(14, 1, 11), odd.getARGB());        // row 1 is off: only the outline
    EXPECT_NE(pixel(8, 1, 11), odd.getARGB());         // ...which is drawn
}

// --- MIDI inputs --------------------------------------------------------------------------------

class MidiSources
{
public:
    bool Open(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            mClients.push_back(std::make_unique<JackTestClient>());
            if (!mClients.back()->Open(name))
                return false;
        }
        return true;
    }
    JackTestClient& operator[](std::size_t i) { return *mClients[i]; }
    // Whether anything is connected to the source's MIDI output port.
    bool Connected(std::size_t i)
    {
        jack_port_t* port = jack_port_by_name(mClients[i]->GetClient(), mClients[i]->GetOutName().c_str());
        return port != nullptr && jack_port_connected(port) > 0;
    }
    void Close(std::size_t i) { mClients[i]->Close(); }

private:
    std::vector<std::unique_ptr<JackTestClient>> mClients;
};

int RowOf(const SelectorList& list, const std::string& caption)
{
    for (int row = 0; row < list.GetNumRows(); ++row)
        if (list.GetRow(row)->GetCaption().getText() == juce::String(caption))
            return row;
    return -1;
}

TEST_F(SelectorLists, MidiRowsOpenTheirSourcesAndNumberTheEnabledOnesInTheFile)
{
    MidiSources sources;
    ASSERT_TRUE(sources.Open({"selA", "selB", "selC"}));
    const std::string a = sources[0].GetOutName(), b = sources[1].GetOutName(), c = sources[2].GetOutName();
    // Older keys: a longer selection, one whose number no row can reach, and keys of another stem.
    preferences->setValue("MidiDevice_3", "old");
    preferences->setValue("MidiDevice_99999999999999999999", "older");
    preferences->setValue("MidiDevices", "kept");
    preferences->setValue("MidiDevice_0", "kept");

    MidiDeviceSelectorList list("midi devies wiewport", io.get(), preferences.get());
    Show(list);
    const int rowA = RowOf(list, a), rowB = RowOf(list, b), rowC = RowOf(list, c);
    ASSERT_GE(rowA, 0);
    ASSERT_GE(rowB, 0);
    ASSERT_GE(rowC, 0);
    EXPECT_TRUE(SelectedRows(list).empty());

    Click(list, rowA);
    Click(list, rowC);
    EXPECT_TRUE(io->IsMidiInputEnabled(a));
    EXPECT_FALSE(io->IsMidiInputEnabled(b));
    EXPECT_TRUE(io->IsMidiInputEnabled(c));
    EXPECT_TRUE(WaitFor([&] { return sources.Connected(0) && sources.Connected(2); }));
    EXPECT_FALSE(sources.Connected(1));
    EXPECT_EQ(SelectedRows(list), (rowA < rowC ? std::vector<int>{rowA, rowC} : std::vector<int>{rowC, rowA}));
    const juce::String first(rowA < rowC ? a : c), second(rowA < rowC ? c : a);
    EXPECT_EQ(OnDisk("MidiDevice_1"), first);
    EXPECT_EQ(OnDisk("MidiDevice_2"), second);
    EXPECT_EQ(OnDisk("MidiDevice_3"), "");
    EXPECT_EQ(OnDisk("MidiDevice_99999999999999999999"), "");
    EXPECT_EQ(OnDisk("MidiDevices"), "kept");
    EXPECT_EQ(OnDisk("MidiDevice_0"), "kept");

    // Off again: the source is let go and the numbering closes up.
    Click(list, rowA);
    EXPECT_FALSE(io->IsMidiInputEnabled(a));
    EXPECT_TRUE(WaitFor([&] { return !sources.Connected(0); }));
    EXPECT_EQ(SelectedRows(list), std::vector<int>{rowC});
    EXPECT_EQ(OnDisk("MidiDevice_1"), juce::String(c));
    EXPECT_EQ(OnDisk("MidiDevice_2"), "");
}

// A source that went away after the list was built cannot be opened: its row stays off and the
// file does not name it.
TEST_F(SelectorLists, AMidiRowShowsWhatTheIOManagerHasOpenNotWhatWasAsked)
{
    MidiSources sources;
    ASSERT_TRUE(sources.Open({"selGone"}));
    const std::string gone = sources[0].GetOutName();
    MidiDeviceSelectorList list("midi devies wiewport", io.get(), preferences.get());
    Show(list);
    const int row = RowOf(list, gone);
    ASSERT_GE(row, 0);
    sources.Close(0);

    Click(list, row);
    EXPECT_FALSE(io->IsMidiInputEnabled(gone));
    EXPECT_FALSE(list.GetRow(row)->IsSelected());
    EXPECT_EQ(OnDisk("MidiDevice_1"), "<absent>");

    // Listed again, the source is no longer there.
    list.refreshItems();
    EXPECT_EQ(RowOf(list, gone), -1);
}

} // namespace
