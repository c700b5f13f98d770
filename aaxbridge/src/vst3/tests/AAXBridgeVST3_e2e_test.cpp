// End to end: the release bridge library, loaded by the test AAX host from an install tree in
// which it finds the real test instrument, plays the instrument: parameters exposed as AAX
// parameters, host automation and MIDI reaching the processor, the master bypass mirrored to the
// instrument's bypass parameter, the plug-in state chunk surviving two processes, and the editor
// in the host's window with its timer and X connection handler on the host's GUI run loop.

#include "aaxbridge/src/vst3/tests/Vst3TestSupport.h"
#include "aaxbridge/tests/RunProgram.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateXServer.h"

#include "AAXTestInstance.h"
#include "AAXTestLibrary.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

using namespace vst3test;
namespace fs = std::filesystem;

namespace
{

// root/lib/aaxbridge.so beside root/lib/x64/<product>.vst3 (a bundle whose shared object is the
// test instrument's), where the bridge's resource lookup finds it.
class InstallTree
{
public:
    InstallTree()
    {
        mRoot = fs::temp_directory_path() / ("vst3bridge-e2e-" + std::to_string(getpid()));
        fs::remove_all(mRoot);
        const fs::path lib = mRoot / "lib";
        const fs::path binary = lib / "x64" / "Sylvandor ZEPHORINS.vst3" / "Contents" / "x86_64-linux";
        fs::create_directories(binary);
        fs::copy_file(AAXBRIDGE_LIBRARY, lib / "aaxbridge.so");
        fs::create_symlink(VST3_TEST_INSTRUMENT_SO, binary / "Sylvandor ZEPHORINS.so");
    }
    ~InstallTree() { fs::remove_all(mRoot); }

    std::string Library() const { return (mRoot / "lib" / "aaxbridge.so").string(); }
    fs::path Root() const { return mRoot; }

private:
    fs::path mRoot;
};

// Most cases play without the instrument's editor.
AAXTestInstanceOptions WithoutEditor()
{
    AAXTestInstanceOptions options;
    options.createGUI = false;
    return options;
}

// The largest absolute sample of a channel.
float Peak(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

// The host's real-time thread for the cases that act from other threads while audio plays: ten
// blocks of silence a call, with `midi` in the first block of each call, until Stop().
class BackgroundPlayer
{
public:
    BackgroundPlayer(AAXTestInstance& instance, std::vector<AAX_CMidiPacket> midi = {})
        : mThread([this, &instance, midi = std::move(midi)] {
            const std::vector<float> input(64 * 10, 0.0f);
            while (!mStop.load())
                instance.Process({input, input}, 10, midi);
        })
    {
    }
    ~BackgroundPlayer() { Stop(); }

    void Stop()
    {
        mStop.store(true);
        if (mThread.joinable())
            mThread.join();
    }

private:
    std::atomic<bool> mStop{false}; // written by the test's thread, read by the player
    std::thread mThread;
};

class BridgeVST3EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!AAXBRIDGE_VENDOR_MATCHES)
            VELTRIX_SKIP_MISSING() << "the bridge's expected vendor differs from the test instrument's vendor in this build";
        Report::Clear();
        mTree = std::make_unique<InstallTree>();
        ASSERT_TRUE(mLibrary.Load(mTree->Library())) << mLibrary.Error();
        ASSERT_EQ(mLibrary.Register(), AAX_SUCCESS);
    }

    std::unique_ptr<InstallTree> mTree;
    AAXTestLibrary mLibrary;
};

TEST_F(BridgeVST3EndToEnd, PlaysTheInstrument)
{
    AAXTestInstanceOptions options = WithoutEditor();
    options.blockSize = 128;
    AAXTestInstance instance(mLibrary, options);
    ASSERT_NE(instance.Parameters(), nullptr);
    EXPECT_EQ(instance.ParameterIDs(), (std::vector<std::string>{"MasterBypassID", "0", "1", "2", "5", "6", "7", "8"}));

    ASSERT_EQ(instance.HostSetParameter("7", 0.625), AAX_SUCCESS);
    instance.DrainDataModel();
    instance.Transport().mTempo = 133.0;
    instance.Transport().mNumerator = 3;
    instance.Transport().mPlaying = true;
    instance.Transport().mTicks = 960000 * 3;
    const std::vector<float> silence(128 * 2, 0.0f);
    const auto outputs = instance.Process({silence, silence}, 2, {Packet(17, 0x90, 69, 127), Packet(30, 0xB0, 1, 127)});
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    bool automation = false;
    for (const auto& param : blocks[0].params)
        automation = automation || (param.integer("id", -1) == 7 && param.integer("offset", -1) == 0 && param.real("value") == 0.625);
    EXPECT_TRUE(automation) << "host automation reaches the first block at offset 0";
    bool cc = false;
    for (const auto& param : blocks[0].params)
        cc = cc || (param.integer("id", -1) == 7 && param.integer("offset", -1) == 30 && param.real("value") == 1.0);
    EXPECT_TRUE(cc) << "a MIDI controller reaches the processor through the instrument's MIDI mapping";
    EXPECT_EQ(blocks[0].context.integer("state", -1), 0x2602);
    EXPECT_DOUBLE_EQ(blocks[0].context.real("tempo"), 133.0);
    EXPECT_EQ(blocks[0].context.integer("signum", -1), 3);
    EXPECT_DOUBLE_EQ(blocks[0].context.real("music"), 3.0);
    EXPECT_DOUBLE_EQ(blocks[0].context.real("rate"), 48000.0);
    ASSERT_EQ(blocks[0].events.size(), 1u);
    EXPECT_EQ(blocks[0].events[0].integer("offset", -1), 17);
    EXPECT_EQ(blocks[0].events[0].integer("pitch", -1), 69);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_GT(Peak(outputs[0]), 0.0f) << "the note sounds";
}

TEST_F(BridgeVST3EndToEnd, MasterBypassIsMirroredToTheInstrumentsBypass)
{
    AAXTestInstance instance(mLibrary, WithoutEditor());
    ASSERT_EQ(instance.HostSetParameter("MasterBypassID", 1.0), AAX_SUCCESS);
    instance.DrainDataModel();
    const std::vector<float> silence(64, 0.0f);
    instance.Process({silence, silence}, 1);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
    ASSERT_EQ(blocks.size(), 1u);
    bool bypass = false;
    for (const auto& param : blocks[0].params)
        bypass = bypass || (param.integer("id", -1) == TI::kParamBypass && param.real("value") == 1.0);
    EXPECT_TRUE(bypass) << "the master bypass reaches the instrument's bypass parameter";
}

// A plug-in whose factory creates it only for IComponent (as plug-ins made with DPF do).
TEST_F(BridgeVST3EndToEnd, PlaysAPluginWhoseFactoryCreatesItOnlyForIComponent)
{
    setenv(TI::kModeEnvironmentVariable, TI::kModeComponentOnly, 1);
    {
        AAXTestInstance instance(mLibrary, WithoutEditor());
        EXPECT_EQ(instance.ParameterIDs(), (std::vector<std::string>{"MasterBypassID", "0", "1", "2", "5", "6", "7", "8"}));
        const std::vector<float> silence(64 * 2, 0.0f);
        const auto outputs = instance.Process({silence, silence}, 2, {Packet(3, 0x90, 69, 127)});
        const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(2);
        ASSERT_EQ(blocks.size(), 2u);
        ASSERT_EQ(blocks[0].events.size(), 1u);
        ASSERT_EQ(outputs.size(), 2u);
        EXPECT_GT(Peak(outputs[0]), 0.0f) << "the note sounds";
        EXPECT_FALSE(TI::FilterReport(Report::Records(), "create-refused").empty());
    }
    unsetenv(TI::kModeEnvironmentVariable);
}

// Parameter ids that are not indexes: the AAX parameters keep their index names, and host
// automation, the master bypass, the plug-in's own edits and a restored state each reach the
// parameter of that index.
TEST_F(BridgeVST3EndToEnd, ParameterIdsThatAreNotIndexesReachTheRightParameter)
{
    setenv(TI::kModeEnvironmentVariable, TI::kModeHashedIds, 1);
    {
        AAXTestInstance instance(mLibrary, WithoutEditor());
        EXPECT_EQ(instance.ParameterIDs(), (std::vector<std::string>{"MasterBypassID", "0", "1", "2", "5", "6", "7", "8"}));
        EXPECT_NEAR(instance.ParameterValue("0"), TI::kParameters[TI::kParamGain].defaultNormalized, 1e-6);
        EXPECT_NEAR(instance.ParameterValue("6"), TI::kParameters[TI::kParamPitchBend].defaultNormalized, 1e-6);

        ASSERT_EQ(instance.HostSetParameter("7", 0.625), AAX_SUCCESS);
        ASSERT_EQ(instance.HostSetParameter("MasterBypassID", 1.0), AAX_SUCCESS);
        instance.DrainDataModel();
        const std::vector<float> silence(64, 0.0f);
        instance.Process({silence, silence}, 1);
        std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
        ASSERT_EQ(blocks.size(), 1u);
        auto pointOf = [](const TI::ReportBlock& block, std::uint32_t index) -> const TI::ReportRecord* {
            for (const auto& param : block.params)
                if (param.integer("id", -1) == index && param.integer("tag", -1) == TI::kHashedParameterIds[index])
                    return &param;
            return nullptr;
        };
        ASSERT_NE(pointOf(blocks[0], TI::kParamBrightness), nullptr) << "automation of \"7\" reaches Brightness";
        EXPECT_DOUBLE_EQ(pointOf(blocks[0], TI::kParamBrightness)->real("value"), 0.625);
        ASSERT_NE(pointOf(blocks[0], TI::kParamBypass), nullptr) << "the master bypass reaches the instrument's bypass";
        EXPECT_EQ(blocks[0].params.size(), 2u) << "nothing reaches another parameter";

        // The state: saved, changed, restored; the AAX parameters follow the restored values.
        const std::vector<unsigned char> chunk = instance.GetChunk(AAX_FourCC("SZph"));
        ASSERT_GT(chunk.size(), 60u);
        ASSERT_EQ(instance.HostSetParameter("7", 0.125), AAX_SUCCESS);
        instance.DrainDataModel();
        ASSERT_EQ(instance.SetChunk(AAX_FourCC("SZph"), chunk), AAX_SUCCESS);
        instance.DrainDataModel();
        EXPECT_NEAR(instance.ParameterValue("7"), 0.625, 1e-6);
        EXPECT_NEAR(instance.ParameterValue("0"), TI::kParameters[TI::kParamGain].defaultNormalized, 1e-6);
    }
    unsetenv(TI::kModeEnvironmentVariable);
}

std::vector<unsigned char> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

int RunTestHost(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{AAX_TESTHOST_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(all);
}

TEST_F(BridgeVST3EndToEnd, StateChunkSurvivesTwoProcessesByteForByte)
{
    const fs::path first = mTree->Root() / "first";
    const fs::path second = mTree->Root() / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    ASSERT_EQ(RunTestHost({"--library", mTree->Library(), "--set", "0=0.3125", "--set", "7=0.75", "--blocks", "4", "--save",
                           first.string()}),
              0);
    ASSERT_EQ(RunTestHost({"--library", mTree->Library(), "--restore", first.string(), "--blocks", "4", "--save",
                           second.string()}),
              0);
    const std::vector<unsigned char> saved = ReadAll(first / "SZph.chunk");
    const std::vector<unsigned char> restored = ReadAll(second / "SZph.chunk");
    ASSERT_GT(saved.size(), 60u);
    EXPECT_EQ(saved, restored);
    // The controls chunk keeps its layout; its values may differ in the last bits, since the
    // restored instrument reports its values (restartComponent) in double precision where the
    // first run's AAX parameters started from single-precision defaults.
    EXPECT_EQ(ReadAll(first / "elck.chunk").size(), ReadAll(second / "elck.chunk").size());
}

// A test's private display: the server (DISPLAY points at it until it stops, then has its old
// value back), the test's connection and window on it, and the instrument script, all undone in
// the destructor however the test ends.
struct PrivateDisplay
{
    PrivateDisplay() : server(ExportingOptions()) {}
    ~PrivateDisplay()
    {
        if (display != nullptr)
        {
            if (window != 0)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        unsetenv(TI::kScriptEnvironmentVariable);
        if (!script.empty())
            std::remove(script.c_str());
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    static Veltrix::TestSupport::PrivateXServer::Options ExportingOptions()
    {
        Veltrix::TestSupport::PrivateXServer::Options options;
        options.exportDisplay = true;
        return options;
    }

    Veltrix::TestSupport::PrivateXServer server;
    Display* display = nullptr;
    Window window = 0;
    std::string script;
};

// The editor in the test host's X11 window, through the bridge's GUI object.
TEST_F(BridgeVST3EndToEnd, EditorOpensInTheHostWindowAndResizes)
{
    PrivateDisplay x;
    if (!x.server.Start())
        VELTRIX_SKIP_MISSING() << "Xvfb did not start";
    x.script = Report::Path() + ".e2e-script";
    const std::string& script = x.script;
    std::ofstream(script, std::ios::trunc) << "attached: resize 420 310\n"
                                              "timer:3: edit 7 0.25\n";
    setenv(TI::kScriptEnvironmentVariable, script.c_str(), 1);

    Display* const display = x.display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = x.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    {
        AAXTestInstance instance(mLibrary);
        ASSERT_NE(instance.GUI(), nullptr);
        instance.OpenView(AAX_eViewContainer_Type_X11, reinterpret_cast<void*>(window));
        std::vector<TI::ReportRecord> records;
        ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
            records = all;
            return !TI::FilterReport(all, "action").empty() && TI::FilterReport(all, "action").size() >= 2;
        })) << "the editor's timer runs on the host's GUI thread";
        const auto attached = TI::FilterReport(records, "view-attached");
        ASSERT_EQ(attached.size(), 1u);
        EXPECT_EQ(attached[0].text("type"), "X11EmbedWindowID");
        EXPECT_EQ(attached[0].raw("result"), "ok");
        EXPECT_EQ(attached[0].raw("timer"), "ok");
        EXPECT_EQ(attached[0].raw("fd"), "ok") << "the host's GUI run loop takes the editor's X connection handler";

        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XSync(display, False);
        XQueryTree(display, window, &root, &parent, &children, &count);
        if (children != nullptr)
            XFree(children);
        EXPECT_EQ(count, 1u) << "the editor is a child of the host's window";

        const std::vector<std::string> calls = instance.ViewContainer()->Calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SetViewSize 420x310"), calls.end());
        const AAX_Point size = instance.ViewSize();
        EXPECT_EQ(size.horz, 400.0f);
        EXPECT_EQ(size.vert, 300.0f);

        // The editor's edit: one touch, the value, one release, and the processor sees it once.
        instance.DrainDataModel();
        const std::vector<std::string> automation = instance.AutomationCalls();
        EXPECT_EQ(std::count_if(automation.begin(), automation.end(),
                                [](const std::string& call) { return call.rfind("touch 7", 0) == 0; }),
                  1);
        EXPECT_EQ(std::count_if(automation.begin(), automation.end(),
                                [](const std::string& call) { return call.rfind("release 7", 0) == 0; }),
                  1);
        Report::Clear();
        const std::vector<float> silence(64 * 3, 0.0f);
        instance.Process({silence, silence}, 3);
        const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(3);
        int points = 0;
        for (const auto& block : blocks)
            for (const auto& param : block.params)
                points += param.integer("id", -1) == 7 ? 1 : 0;
        EXPECT_EQ(points, 1);

        Report::Clear();
        instance.CloseView();
        EXPECT_TRUE(Report::WaitFor([](const std::vector<TI::ReportRecord>& all) {
            return !TI::FilterReport(all, "view-removed").empty();
        }));
    }
}

// The editor of a plug-in whose ids are not indexes: its edit touches, sets and releases the AAX
// parameter of the edited parameter's index, and reaches the processor once under its id.
TEST_F(BridgeVST3EndToEnd, EditorEditsOfAPluginWithIdsThatAreNotIndexes)
{
    PrivateDisplay x;
    if (!x.server.Start())
        VELTRIX_SKIP_MISSING() << "Xvfb did not start";
    struct ModeGuard
    {
        ~ModeGuard() { unsetenv(TI::kModeEnvironmentVariable); }
    } modeGuard;
    setenv(TI::kModeEnvironmentVariable, TI::kModeHashedIds, 1);
    x.script = Report::Path() + ".e2e-ids-script";
    std::ofstream(x.script, std::ios::trunc) << "timer:3: edit 6 0.25\n"; // by index: Pitch Bend
    setenv(TI::kScriptEnvironmentVariable, x.script.c_str(), 1);

    x.display = XOpenDisplay(nullptr);
    ASSERT_NE(x.display, nullptr);
    x.window = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(x.display, x.window);
    XSync(x.display, False);
    const Window window = x.window;
    {
        AAXTestInstance instance(mLibrary);
        ASSERT_NE(instance.GUI(), nullptr);
        instance.OpenView(AAX_eViewContainer_Type_X11, reinterpret_cast<void*>(window));
        ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
            return !TI::FilterReport(all, "action").empty();
        })) << "the editor's timer ran its edit";
        instance.DrainDataModel();
        const std::vector<std::string> automation = instance.AutomationCalls();
        auto count = [&](const std::string& prefix) {
            return std::count_if(automation.begin(), automation.end(),
                                 [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
        };
        EXPECT_EQ(count("touch 6"), 1);
        EXPECT_EQ(count("release 6"), 1);
        EXPECT_NEAR(instance.ParameterValue("6"), 0.25, 1e-6);
        Report::Clear();
        const std::vector<float> silence(64 * 2, 0.0f);
        instance.Process({silence, silence}, 2);
        const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(2);
        int points = 0;
        for (const auto& block : blocks)
            for (const auto& param : block.params)
                points += param.integer("id", -1) == TI::kParamPitchBend &&
                                  param.integer("tag", -1) == TI::kHashedParameterIds[TI::kParamPitchBend]
                              ? 1
                              : 0;
        EXPECT_EQ(points, 1);
        instance.CloseView();
    }
}

// The tags of the records, one line each, for a failure message.
std::string Tags(const std::vector<TI::ReportRecord>& records)
{
    std::string tags;
    for (const auto& record : records)
    {
        tags += record.tag;
        for (const auto& field : record.fields)
            tags += " " + field.first + "=" + field.second;
        tags += "\n";
    }
    return tags;
}

// The editor's X connection handler, registered through the frame's run loop, runs on the host's
// GUI run loop: an Expose the test causes is read and drawn there (the editor reads X events only
// in that handler), and closing the view takes the handler away.
TEST_F(BridgeVST3EndToEnd, EditorServesItsXConnectionOnTheHostsGUIRunLoop)
{
    PrivateDisplay x;
    if (!x.server.Start())
        VELTRIX_SKIP_MISSING() << "Xvfb did not start";
    unsetenv(TI::kScriptEnvironmentVariable);

    Display* const display = x.display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = x.window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    auto exposedAndDrawn = [](const std::vector<TI::ReportRecord>& all) {
        bool exposed = false;
        for (const auto& record : TI::FilterReport(all, "view-fd"))
            exposed = exposed || record.integer("expose", 0) > 0;
        return exposed && !TI::FilterReport(all, "view-draw").empty();
    };
    {
        AAXTestInstance instance(mLibrary);
        ASSERT_NE(instance.GUI(), nullptr);
        instance.OpenView(AAX_eViewContainer_Type_X11, reinterpret_cast<void*>(window));
        std::vector<TI::ReportRecord> records;
        ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
            records = all;
            return !TI::FilterReport(all, "view-attached").empty();
        }));
        const auto attached = TI::FilterReport(records, "view-attached");
        ASSERT_EQ(attached.size(), 1u);
        EXPECT_EQ(attached[0].raw("result"), "ok");
        EXPECT_EQ(attached[0].integer("runloop", -1), 1);
        EXPECT_EQ(attached[0].raw("fd"), "ok");

        // An Expose of the editor's window made by another client: only a live fd handler on the
        // GUI thread reads it. (The editor's first Expose is no proof: Xlib may read it into its
        // queue while the editor flushes its own requests after registering, and then the
        // descriptor never becomes readable for it. The editor is idle now, so this one stays on
        // the connection until the handler reads it.)
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XSync(display, False);
        XQueryTree(display, window, &root, &parent, &children, &count);
        ASSERT_EQ(count, 1u);
        const Window editor = children[0];
        XFree(children);
        Report::Clear();
        XClearArea(display, editor, 0, 0, 0, 0, True);
        XFlush(display);
        EXPECT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
            records = all;
            return exposedAndDrawn(all);
        })) << "the Expose reaches the editor's fd handler; the report:\n" << Tags(records);

        instance.CloseView();
        EXPECT_TRUE(Report::WaitFor([](const std::vector<TI::ReportRecord>& all) {
            return !TI::FilterReport(all, "view-removed").empty();
        }));
        Report::Clear();
        // The editor's window and connection are gone with the view; the loop goes on without the
        // handler (no call into the closed editor, no busy loop on its descriptor).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(TI::FilterReport(Report::Records(), "view-fd").empty());
        bool answered = false;
        instance.RunOnGUI([&answered] { answered = true; });
        EXPECT_TRUE(answered) << "the GUI thread still answers";
    }
}

// Ten minutes of 48 kHz audio in 64-sample blocks, with random host automation and state saves
// from the data-model thread while the real-time thread plays. Run under the sanitizers in their
// builds (no race, no leak); here it checks that every block is processed and the state stays
// readable.
TEST_F(BridgeVST3EndToEnd, SoakWithAutomationAndChunkSaves)
{
    unsetenv(TI::kScriptEnvironmentVariable);
    AAXTestInstanceOptions options = WithoutEditor();
    options.blockSize = 64;
    AAXTestInstance instance(mLibrary, options);
    constexpr int kBlocks = 48000 * 600 / 64;
    constexpr int kBlocksPerCall = 250;
    std::atomic<bool> done{false};
    std::atomic<int> played{0};
    std::thread player([&] {
        const std::vector<float> input(static_cast<size_t>(64 * kBlocksPerCall), 0.0f);
        std::vector<AAX_CMidiPacket> notes;
        for (int i = 0; i < kBlocks / kBlocksPerCall; ++i)
        {
            notes = {Packet(static_cast<std::uint32_t>(i % 64), 0x90, static_cast<unsigned char>(48 + i % 24), 100),
                     Packet(63, 0x80, static_cast<unsigned char>(48 + (i + 23) % 24), 0),
                     Packet(10, 0xB0, 1, static_cast<unsigned char>(i % 128))};
            instance.Process({input, input}, kBlocksPerCall, notes);
            played.fetch_add(kBlocksPerCall);
        }
        done.store(true);
    });
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    const char* ids[] = {"0", "2", "6", "7", "8", "MasterBypassID"};
    int saves = 0;
    while (!done.load())
    {
        const char* id = ids[next() % 6];
        const double value = (std::strcmp(id, "MasterBypassID") == 0) ? 0.0 : (next() % 1001) / 1000.0;
        EXPECT_EQ(instance.HostSetParameter(id, value), AAX_SUCCESS);
        if (next() % 8 == 0)
        {
            AAX_Result result = AAX_SUCCESS;
            const std::vector<unsigned char> chunk = instance.GetChunk(AAX_FourCC("SZph"), &result);
            EXPECT_EQ(result, AAX_SUCCESS);
            EXPECT_GT(chunk.size(), 60u);
            ++saves;
        }
    }
    player.join();
    EXPECT_EQ(played.load(), kBlocks);
    EXPECT_GT(saves, 0);
    // Still answering: a last state and a last block.
    AAX_Result result = AAX_SUCCESS;
    EXPECT_GT(instance.GetChunk(AAX_FourCC("SZph"), &result).size(), 60u);
    EXPECT_EQ(result, AAX_SUCCESS);
}

// The host's offline notifications while its real-time thread plays: the instrument is set up
// again between blocks, never during one, and plays in the mode of the last notification.
TEST_F(BridgeVST3EndToEnd, OfflineNotificationsDuringProcessing)
{
    AAXTestInstance instance(mLibrary, WithoutEditor());
    BackgroundPlayer player(instance, {Packet(3, 0x90, 60, 80)});
    for (int i = 0; i < 20; ++i)
    {
        const AAX_CTypeID type = (i % 2 == 0) ? AAX_eNotificationEvent_EnteringOfflineMode : AAX_eNotificationEvent_ExitingOfflineMode;
        EXPECT_EQ(instance.Notify(type, nullptr, 0), AAX_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_EQ(instance.Notify(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0), AAX_SUCCESS);
    Report::Clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    player.Stop();
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(1);
    ASSERT_FALSE(blocks.empty());
    for (const auto& block : blocks)
    {
        EXPECT_EQ(block.block.integer("mode", -1), 2);
        EXPECT_EQ(block.block.integer("active", -1), 1);
        EXPECT_EQ(block.block.integer("processing", -1), 1);
    }
}

// The bridge reports the instrument's latency with every block's buffers, on the real-time
// thread, while the host reads it from its own threads.
TEST_F(BridgeVST3EndToEnd, LatencyReportedWhileProcessingIsReadFromOtherThreads)
{
    AAXTestInstance instance(mLibrary, WithoutEditor());
    BackgroundPlayer player(instance);
    std::int32_t latency = -1;
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_EQ(instance.GetSignalLatency(&latency), AAX_SUCCESS);
        EXPECT_EQ(latency, 0) << "the instrument reports no latency";
        std::this_thread::yield();
    }
    player.Stop();
}

// A plug-in that throws in process(): its blocks are silence, not the host's old buffers, and the
// next reconfiguration (entering offline mode) returns at once.
TEST_F(BridgeVST3EndToEnd, APluginThatThrowsInProcessGivesSilenceAndLeavesTheHostFree)
{
    setenv(TI::kFailEnvironmentVariable, "process-throw", 1);
    AAXTestInstance instance(mLibrary, WithoutEditor());
    const std::vector<float> input(64 * 4, 0.5f);
    const std::vector<std::vector<float>> outputs = instance.Process({input, input}, 4);
    for (std::size_t c = 0; c < outputs.size(); ++c)
        for (float v : outputs[c])
            ASSERT_EQ(v, 0.0f) << "output " << c;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(instance.Notify(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0), AAX_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
        << "the offline notification waited for a block that had ended";
    unsetenv(TI::kFailEnvironmentVariable);
}

} // namespace
