// The VST2 build of the bridge end to end: release-form bridge libraries (the real VST2 fake
// host) driven through the test AAX host, with the project's test VST2 instrument and with
// Debian's Kars, Nekobi (dpf-plugins-vst) and ZynAddSubFX (zynaddsubfx-vst). Each library's
// identity constants match its plug-in; the plug-in file sits in the library's resource folder.

#include "BridgeTestSupport.h"
#include "RunProgram.h"
#include "TemporaryHome.h"
#include "vst2/VST2Abi.h"
#include "vst2/tests/Vst2TestSupport.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateXServer.h"

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
const AAX_CTypeID kControls = AAX_FourCC("elck");
const AAX_CTypeID kState = AAX_FourCC("SZph");

std::vector<unsigned char> ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs the aax_testhost program with these arguments; answers its exit code (-1: no exit).
int RunTestHost(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{AAX_TESTHOST_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(all);
}

// The plug-in file where a release library looks first: its resource folder.
void InstallPlugin(const InstallTree& tree, const std::string& pluginFile)
{
    const fs::path target = tree.root / "bin" / "x64" / "Sylvandor ZEPHORINS.so";
    fs::create_directories(target.parent_path());
    fs::create_symlink(pluginFile, target);
}

// Loads and registers a release library (it has no test hooks).
std::unique_ptr<AAXTestLibrary> LoadRelease(const InstallTree& tree)
{
    auto host = std::make_unique<AAXTestLibrary>();
    EXPECT_TRUE(host->Load(tree.library.string())) << host->Error();
    EXPECT_EQ(host->Symbol("AAXBridgeTest_SetSearchRoots"), nullptr);
    EXPECT_EQ(host->Register(), AAX_SUCCESS);
    return host;
}

std::string NameOf(AAXTestInstance& instance, const std::string& id)
{
    std::string name;
    instance.OnDataModel([&] { return instance.Parameters()->GetParameterName(id.c_str(), &name); });
    return name;
}

std::int32_t ChunkSizeField(const std::vector<unsigned char>& chunk)
{
    std::int32_t size = 0;
    if (chunk.size() >= 4)
        std::memcpy(&size, chunk.data(), 4);
    return size;
}

// The chunk with its header as the host keeps it and data at offset 56.
std::vector<unsigned char> StateChunk(const std::vector<unsigned char>& data, std::int32_t sizeField)
{
    std::vector<unsigned char> chunk(static_cast<std::size_t>(kAAX_ChunkHeaderSize) + data.size(), 0);
    auto* header = reinterpret_cast<AAX_SPlugInChunk*>(chunk.data());
    header->fSize = sizeField;
    header->fChunkID = kState;
    if (!data.empty())
        std::memcpy(chunk.data() + kAAX_ChunkHeaderSize, data.data(), data.size());
    return chunk;
}

bool AnyGarbage(const std::vector<std::vector<float>>& outputs)
{
    for (const auto& channel : outputs)
        for (float s : channel)
            if (s == 12345.0f || !std::isfinite(s))
                return true;
    return false;
}

// A tree with the release library of the test instrument and the instrument in its resources;
// the instrument's configuration back at its defaults.
struct TestInstrumentTree
{
    explicit TestInstrumentTree(const std::string& tag = "") : tree(AAXBRIDGE_VST2_TESTINSTRUMENT_LIBRARY, tag)
    {
        TestInstrument::Get().Configure(nullptr);
        InstallPlugin(tree, VST2_TEST_INSTRUMENT);
    }
    ~TestInstrumentTree() { TestInstrument::Get().Configure(nullptr); }
    InstallTree tree;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The project's test VST2 instrument

TEST(Vst2EndToEnd, TestInstrumentParametersAreExposedAndForwarded)
{
    TestInstrumentTree t;
    auto host = LoadRelease(t.tree);
    AAXTestInstance instance(*host);
    TestInstrument& plugin = TestInstrument::Get();
    EXPECT_EQ(plugin.Report().blockSize, 1024);  // the fake host's longest block
    EXPECT_EQ(plugin.Report().sampleRate, 48000.0f);

    ASSERT_EQ(instance.ParameterIDs(), (std::vector<std::string>{"MasterBypassID", "0", "1", "2", "3"}));
    struct Expected
    {
        const char* id;
        const char* name;
        double value;
    };
    for (const Expected& e : {Expected{"0", "Gain", 0.5}, Expected{"1", "Cutoff", 0.25},
                              Expected{"2", "Resonance", 0.75}, Expected{"3", "Mode", 0.0}})
    {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(NameOf(instance, e.id), e.name);
        EXPECT_DOUBLE_EQ(instance.ParameterValue(e.id), e.value);
    }

    // The host moves a control: the plug-in's parameter follows at once.
    EXPECT_EQ(instance.HostSetParameter("1", 0.625), AAX_SUCCESS);
    EXPECT_FLOAT_EQ(plugin.Report().params[1], 0.625f);
    EXPECT_EQ(plugin.Report().lastSetParameterIndex, 1);
    // An id the plug-in does not have never reaches it.
    const std::int32_t calls = plugin.Report().setParameterCalls;
    EXPECT_NE(instance.HostSetParameter("9", 0.5), AAX_SUCCESS);
    EXPECT_EQ(plugin.Report().setParameterCalls, calls);

    // The plug-in automates from its editor: the host's control follows, delivered queued.
    instance.RunOnGUI([&] { plugin.Automate(2, 0.125f); });
    instance.DrainDataModel();
    EXPECT_DOUBLE_EQ(instance.ParameterValue("2"), 0.125);
    EXPECT_FLOAT_EQ(plugin.Report().params[2], 0.125f);
    const auto automation = instance.AutomationCalls();
    EXPECT_NE(std::find(automation.begin(), automation.end(), "set 2 0.125"), automation.end());
}

TEST(Vst2EndToEnd, TestInstrumentStateRoundTripsAcrossTwoProcesses)
{
    TestInstrumentTree t;
    const fs::path a = t.tree.root / "A", b = t.tree.root / "B";
    fs::create_directories(a);
    fs::create_directories(b);
    const std::string lib = t.tree.library.string();
    ASSERT_EQ(RunTestHost({"--library", lib, "--set", "0=0.875", "--set", "3=1", "--save", a.string()}), 0);
    ASSERT_EQ(RunTestHost({"--library", lib, "--restore", a.string(), "--save", b.string()}), 0);
    for (const char* name : {"elck.chunk", "SZph.chunk"})
    {
        SCOPED_TRACE(name);
        const auto saved = ReadBytes(a / name);
        ASSERT_GE(saved.size(), 60u);
        EXPECT_EQ(saved, ReadBytes(b / name));
    }

    // The state chunk: 60 + n, then the plug-in's own chunk of n bytes.
    const auto state = ReadBytes(b / "SZph.chunk");
    ASSERT_EQ(ChunkSizeField(state), 1000 + 60);
    ASSERT_GE(state.size(), 56u + 12u + 16u);
    EXPECT_EQ(std::memcmp(state.data() + 56, "ZTV2", 4), 0);
    float params[4];
    std::memcpy(params, state.data() + 56 + 12, sizeof params);
    EXPECT_FLOAT_EQ(params[0], 0.875f);
    EXPECT_FLOAT_EQ(params[1], 0.25f);
    EXPECT_FLOAT_EQ(params[2], 0.75f);
    EXPECT_FLOAT_EQ(params[3], 1.0f);

    // Restored here as well: the plug-in gets its chunk of n bytes, the controls their values.
    auto host = LoadRelease(t.tree);
    AAXTestInstance instance(*host);
    ASSERT_EQ(instance.SetChunk(kControls, ReadBytes(b / "elck.chunk")), AAX_SUCCESS);
    instance.DrainDataModel();
    ASSERT_EQ(instance.SetChunk(kState, state), AAX_SUCCESS);
    const ZephorinsTestVst2Report& report = TestInstrument::Get().Report();
    EXPECT_EQ(report.chunksRestored, 1);
    EXPECT_EQ(report.lastSetChunkSize, 1000);
    EXPECT_FLOAT_EQ(report.params[0], 0.875f);
    EXPECT_FLOAT_EQ(report.params[3], 1.0f);
    EXPECT_DOUBLE_EQ(instance.ParameterValue("0"), 0.875);
    EXPECT_DOUBLE_EQ(instance.ParameterValue("3"), 1.0);
    EXPECT_EQ(instance.GetChunk(kState), state);
}

TEST(Vst2EndToEnd, TestInstrumentMidiInAndOutThroughTheMidiNodes)
{
    TestInstrumentTree t;
    auto host = LoadRelease(t.tree);
    AAXTestInstance instance(*host);
    const std::vector<AAX_CMidiPacket> midi = {
        MidiPacket(5, {0x90, 60, 100}),
        MidiPacket(9, {0xF0, 0x7E, 0x7F, 0x09}),  // a sysex fragment: no MIDI event
        MidiPacket(20, {0xB0, 7, 64}),
    };
    const auto out = instance.Process({}, 8, midi);
    const ZephorinsTestVst2Report& report = TestInstrument::Get().Report();
    ASSERT_EQ(report.midiSeenCount, 2);
    struct Seen
    {
        std::int32_t delta;
        unsigned char bytes[3];
    };
    const Seen expected[] = {{5, {0x90, 60, 100}}, {20, {0xB0, 7, 64}}};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(report.midiSeen[i].deltaFrames, expected[i].delta);
        EXPECT_EQ(std::memcmp(report.midiSeen[i].data, expected[i].bytes, 3), 0);
    }
    // The held note sounds on both outputs.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_GT(Rms(out[0]), 0.1);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_FALSE(AnyGarbage(out));

    // The plug-in's echo (an octave up) reaches the MIDI output node; its sysex does not.
    EXPECT_GE(report.sentSysexCount, 1);
    const auto& posted = instance.PostedMIDI();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].mLength, 3u);
    EXPECT_EQ(posted[0].mData[0], 0x90);
    EXPECT_EQ(posted[0].mData[1], 72);
    EXPECT_EQ(posted[0].mData[2], 100);
    EXPECT_EQ(posted[0].mTimestamp, 5u);

    // Note off: silence, and its echo follows.
    instance.Process({}, 2, {MidiPacket(0, {0x80, 60, 0})});
    const auto silent = instance.Process({}, 2);
    EXPECT_EQ(Rms(silent[0]), 0.0);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].mData[0], 0x80);
    EXPECT_EQ(posted[1].mData[1], 72);
}

TEST(Vst2EndToEnd, TestInstrumentReadsTheTransport)
{
    TestInstrumentTree t;
    auto host = LoadRelease(t.tree);
    AAXTestInstance instance(*host);
    struct Case
    {
        double tempo;
        std::int32_t numerator, denominator;
        bool playing;
        std::int64_t ticks, sample;
        double ppq;
    };
    const Case cases[] = {
        {140.0, 7, 8, true, 960000 * 4, 96000, 4.0},
        {90.5, 3, 4, false, 480000, 12345, 0.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tempo);
        AAXTestTransport& transport = instance.Transport();
        transport.mTempo = c.tempo;
        transport.mNumerator = c.numerator;
        transport.mDenominator = c.denominator;
        transport.mPlaying = c.playing;
        transport.mTicks = c.ticks;
        transport.mSample = c.sample;
        instance.Process({}, 1);
        const ZephorinsTestVst2Report& report = TestInstrument::Get().Report();
        EXPECT_EQ(report.timeAsked, 1);
        EXPECT_DOUBLE_EQ(report.timeTempo, c.tempo);
        EXPECT_EQ(report.timeSigNumerator, c.numerator);
        EXPECT_EQ(report.timeSigDenominator, c.denominator);
        EXPECT_DOUBLE_EQ(report.timePpqPos, c.ppq);
        EXPECT_DOUBLE_EQ(report.timeSamplePos, static_cast<double>(c.sample));
        EXPECT_DOUBLE_EQ(report.timeSampleRate, 48000.0);
        EXPECT_EQ((report.timeFlags & Vst2::kVstTransportPlaying) != 0, c.playing);
        EXPECT_NE(report.timeFlags & Vst2::kVstPpqPosValid, 0);
        EXPECT_NE(report.timeFlags & Vst2::kVstTempoValid, 0);
    }
}

TEST(Vst2EndToEnd, TestInstrumentEditorInTheHostWindowWithIdleCalls)
{
    Veltrix::TestSupport::PrivateXServer server;
    if (!server.Start())
        VELTRIX_SKIP_MISSING() << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);
    const Window hostWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0);
    XMapWindow(display, hostWindow);
    XSync(display, False);
    auto children = [&] {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        XSync(display, False);
        if (XQueryTree(display, hostWindow, &root, &parent, &list, &count) == 0)
            return 0u;
        if (list != nullptr)
            XFree(list);
        return count;
    };
    {
        TestInstrumentTree t;
        auto host = LoadRelease(t.tree);
        AAXTestInstance instance(*host);
        const ZephorinsTestVst2Report& report = TestInstrument::Get().Report();
        for (int round = 1; round <= 2; ++round)  // open, close, open again
        {
            SCOPED_TRACE(round);
            instance.OpenView(AAX_eViewContainer_Type_X11, reinterpret_cast<void*>(static_cast<std::uintptr_t>(hostWindow)));
            EXPECT_EQ(report.editorOpens, round);
            EXPECT_EQ(report.editorParent, static_cast<std::uintptr_t>(hostWindow));
            EXPECT_NE(report.editorWindow, 0u);
            EXPECT_EQ(children(), 1u);
            EXPECT_EQ(report.canDoCockosAsked, round);
            const AAX_Point size = instance.ViewSize();
            EXPECT_EQ(size.horz, 400.0f);
            EXPECT_EQ(size.vert, 300.0f);

            const std::int32_t idles = report.editorIdles;
            for (int i = 0; i < 5; ++i)
                instance.GUITimer();
            EXPECT_EQ(report.editorIdles, idles + 5);
            // The editor's X events are handled in its idle calls.
            EXPECT_GT(report.editorXEvents, 0);
            // The first timer after opening gives the host the editor's size; a resize request
            // from the editor reaches the view container.
            instance.RunOnGUI([] { TestInstrument::Get().SizeWindow(500, 350); });
            const auto calls = instance.ViewContainer()->Calls();
            EXPECT_EQ(calls, (std::vector<std::string>{"SetViewSize 400x300", "SetViewSize 500x350"}));

            instance.CloseView();
            EXPECT_EQ(report.editorCloses, round);
            EXPECT_EQ(report.editorWindow, 0u);
            EXPECT_EQ(children(), 0u);
        }
    }
    XDestroyWindow(display, hostWindow);
    XCloseDisplay(display);
}

TEST(Vst2EndToEnd, IdentityMismatchGivesTheWarningAndNoPlugin)
{
    struct Case
    {
        const char* what;
        const char* vendor;         // of the test instrument; null: Kars in place of it
        std::int32_t uniqueID;
        bool enabled;
        const char* warning;
    };
    const Case cases[] = {
        {"matching", "Veltrix", 0x5A547632, true, nullptr},
        {"vendor in upper case", "VELTRIX", 0x5A547632, true, nullptr},
        {"unique id 0", "Veltrix", 0, true, nullptr},
        {"other vendor", "Veltrix Audio", 0x5A547632, false, "WARNING !!! Plugins not enabled, coming from veltrix audio"},
        {"other unique id", "Veltrix", 0x12345678, false,
         "WARNING !!! AAX Plugins product ID different of VST unique id \n[LOG] ## VSTUniqueID = 305419896\n"
         "[LOG] ## cWrapper_ProductID = 1515484722"},
        {"another plug-in", nullptr, 0, false, "WARNING !!! Plugins not enabled, coming from falktx"},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstallTree tree(AAXBRIDGE_VST2_TESTINSTRUMENT_LIBRARY, std::to_string(row++));
        ZephorinsTestVst2Config config = TestInstrument::Defaults();
        if (c.vendor == nullptr)
        {
            struct stat st{};
            if (stat("/usr/lib/vst/Kars-vst.so", &st) != 0)
                continue;  // dpf-plugins-vst is not installed (see the README's test set-up)
            InstallPlugin(tree, "/usr/lib/vst/Kars-vst.so");
        }
        else
        {
            std::snprintf(config.vendor, sizeof config.vendor, "%s", c.vendor);
            config.uniqueID = c.uniqueID;
            InstallPlugin(tree, VST2_TEST_INSTRUMENT);
        }
        TestInstrument::Get().Configure(&config);
        {
            auto host = LoadRelease(tree);
            AAXTestInstance instance(*host);
            EXPECT_EQ(instance.ParameterIDs().size(), c.enabled ? 5u : 1u);
            const auto out = instance.Process({}, 2, {MidiPacket(0, {0x90, 60, 100})});
            EXPECT_EQ(Rms(out[0]) > 0.0, c.enabled);
            EXPECT_FALSE(AnyGarbage(out));
        }
        TestInstrument::Get().Configure(nullptr);
        const std::string log = tree.Log();
        if (c.warning != nullptr)
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("WARNING !!!"), std::string::npos) << log;
        if (c.vendor != nullptr)
        {
            // A refused effect is never opened.
            const ZephorinsTestVst2Report& report = TestInstrument::Get().Report();
            const bool opened = std::find(report.opcodes, report.opcodes + report.opcodeCount, Vst2::effOpen) !=
                                report.opcodes + report.opcodeCount;
            EXPECT_EQ(opened, c.enabled);
        }
    }
}

TEST(Vst2EndToEnd, EffectIsSwitchedOnAndOffAlternately)
{
    // effMainsChanged is a switch: a suspend of a suspended effect (or a resume of a running one)
    // is out of protocol; DPF plug-ins such as Kars and Nekobi assert on it ("fIsActive").
    // Debug logging of "bundle" adds the check sequence to Init, which ends suspended.
    for (const bool checkSequence : {false, true})
    {
        SCOPED_TRACE(checkSequence ? "with the check sequence" : "without the check sequence");
        TestInstrumentTree t(checkSequence ? "debug" : "plain");
        if (!checkSequence)
            WriteText(t.tree.root / "bin" / "log.conf",
                      "OutputFile " + t.tree.log.string() + "\nExtendedFilename 0\nfakehost debug\nparameters debug\n");
        auto host = LoadRelease(t.tree);
        {
            AAXTestInstance instance(*host);
            instance.Process({}, 1);
        }
        const ZephorinsTestVst2Report& report = TestInstrument::Get().Report();
        std::vector<std::intptr_t> switches;
        for (std::int32_t i = 0; i < report.opcodeCount; ++i)
            if (report.opcodes[i] == Vst2::effMainsChanged)
                switches.push_back(report.opcodeValues[i]);
        ASSERT_FALSE(switches.empty());
        EXPECT_EQ(switches.front(), 1);
        EXPECT_EQ(switches.back(), 0);
        for (std::size_t i = 1; i < switches.size(); ++i)
            EXPECT_NE(switches[i] != 0, switches[i - 1] != 0) << "switch " << i << " repeats " << switches[i];
    }
}

// ---------------------------------------------------------------------------------------------
// Real VST2 instruments that no one here wrote

namespace
{
struct DebianInstrument
{
    const char* name;
    const char* library;  // the bridge library built for it
    const char* plugin;
    const char* vendor;   // as the plug-in reports it
    std::int32_t uniqueID;
    int outputs;
};

const DebianInstrument kDebianInstruments[] = {
    {"Kars", AAXBRIDGE_VST2_KARS_LIBRARY, "/usr/lib/vst/Kars-vst.so", "falktx", 0x444b7273, 1},
    {"Nekobi", AAXBRIDGE_VST2_NEKOBI_LIBRARY, "/usr/lib/vst/Nekobi-vst.so", "sean bolton, falktx", 0x444e656b, 1},
    {"ZynAddSubFX", AAXBRIDGE_VST2_ZYNADDSUBFX_LIBRARY, "/usr/lib/vst/ZynAddSubFX.so", "zynaddsubfx team",
     0x5a415346, 2},
};

class Vst2EndToEndDebian : public ::testing::TestWithParam<DebianInstrument>
{
protected:
    // ZynAddSubFX writes into the home folder: this process and the test hosts it starts get
    // a folder of ours.
    static void SetUpTestSuite() { s_home.Enter("/tmp/aaxe2e_homeXXXXXX"); }
    static void TearDownTestSuite() { s_home.Leave(); }

    void SetUp() override
    {
        struct stat st{};
        if (stat(GetParam().plugin, &st) != 0)
            VELTRIX_SKIP_MISSING() << GetParam().plugin << " is not installed (see the README's test set-up)";
        m_tree = std::make_unique<InstallTree>(GetParam().library);
        InstallPlugin(*m_tree, GetParam().plugin);
    }

    static AAXTestInstanceOptions Options()
    {
        AAXTestInstanceOptions options;
        options.blockSize = 512;
        options.createGUI = false;
        return options;
    }

    // A note held for about half a second: the outputs.
    static std::vector<std::vector<float>> PlayNote(AAXTestInstance& instance)
    {
        return instance.Process({}, 48, {MidiPacket(0, {0x90, 60, 110})});
    }

    static TemporaryHome s_home;
    std::unique_ptr<InstallTree> m_tree;
};

TemporaryHome Vst2EndToEndDebian::s_home;
} // namespace

TEST_P(Vst2EndToEndDebian, LoadsWithItsParametersNamed)
{
    auto host = LoadRelease(*m_tree);
    EXPECT_EQ(host->Description().effectName, "Sylvandor ZEPHORINS");
    AAXTestInstance instance(*host, Options());
    const auto ids = instance.ParameterIDs();
    ASSERT_GT(ids.size(), 1u) << m_tree->Log();
    EXPECT_EQ(ids.front(), "MasterBypassID");
    for (std::size_t i = 1; i < ids.size(); ++i)
    {
        EXPECT_EQ(ids[i], std::to_string(i - 1));
        EXPECT_FALSE(NameOf(instance, ids[i]).empty()) << ids[i];
        const double value = instance.ParameterValue(ids[i]);
        EXPECT_GE(value, 0.0) << ids[i];
        EXPECT_LE(value, 1.0) << ids[i];
    }
    const std::string log = m_tree->Log();
    EXPECT_EQ(log.find("WARNING !!!"), std::string::npos);
    EXPECT_NE(log.find("## Unique ID: " + std::to_string(GetParam().uniqueID)), std::string::npos);
    std::string vendor = log.substr(log.find("## Vendor   : ") + 14);
    vendor = vendor.substr(0, vendor.find('\n'));
    for (char& ch : vendor)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(vendor, GetParam().vendor);
}

TEST_P(Vst2EndToEndDebian, NotesInGiveSoundOnThePluginsOutputs)
{
    auto host = LoadRelease(*m_tree);
    AAXTestInstance instance(*host, Options());
    const auto out = PlayNote(instance);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(AnyGarbage(out));
    EXPECT_GT(Rms(out[0]), 1e-4);
    if (GetParam().outputs > 1)
        EXPECT_GT(Rms(out[1]), 1e-4);
    else
        EXPECT_EQ(Rms(out[1]), 0.0);  // the host output the plug-in does not have is silent
}

TEST_P(Vst2EndToEndDebian, SavedStateRestoresTheParameterValues)
{
    // Process 1 moves some parameters and saves; process 2 restores and saves again.
    const fs::path a = m_tree->root / "A", b = m_tree->root / "B";
    fs::create_directories(a);
    fs::create_directories(b);
    std::vector<std::pair<std::string, double>> moved;
    {
        auto host = LoadRelease(*m_tree);
        AAXTestInstance instance(*host, Options());
        const auto ids = instance.ParameterIDs();
        for (std::size_t i = 1; i < ids.size() && moved.size() < 6; ++i)
        {
            const double value = instance.ParameterValue(ids[i]);
            moved.emplace_back(ids[i], value < 0.5 ? 0.75 : 0.25);
        }
    }
    ASSERT_FALSE(moved.empty());
    std::vector<std::string> first{"--library", m_tree->library.string(), "--save", a.string()};
    for (const auto& [id, value] : moved)
    {
        first.push_back("--set");
        first.push_back(id + "=" + std::to_string(value));
    }
    ASSERT_EQ(RunTestHost(first), 0);
    ASSERT_EQ(RunTestHost({"--library", m_tree->library.string(), "--restore", a.string(), "--save", b.string()}), 0);
    const auto controls = ReadBytes(a / "elck.chunk");
    const auto state = ReadBytes(a / "SZph.chunk");
    ASSERT_GE(state.size(), 60u);
    EXPECT_EQ(controls, ReadBytes(b / "elck.chunk"));
    EXPECT_EQ(state, ReadBytes(b / "SZph.chunk"));

    // Restored into an instance here: the controls have the values process 1 set, and the
    // plug-in's state saved again is the one restored.
    auto host = LoadRelease(*m_tree);
    AAXTestInstance instance(*host, Options());
    ASSERT_EQ(instance.SetChunk(kControls, controls), AAX_SUCCESS);
    instance.DrainDataModel();
    ASSERT_EQ(instance.SetChunk(kState, state), AAX_SUCCESS);
    for (const auto& [id, value] : moved)
        EXPECT_NEAR(instance.ParameterValue(id), value, 1e-6) << id << " " << NameOf(instance, id);
    EXPECT_EQ(instance.GetChunk(kState), state);
    EXPECT_GT(Rms(PlayNote(instance)[0]), 1e-4);
}

TEST_P(Vst2EndToEndDebian, GarbageChunksCrashNothing)
{
    auto host = LoadRelease(*m_tree);
    AAXTestInstance instance(*host, Options());
    const auto before = instance.GetChunk(kState);
    ASSERT_GE(before.size(), 60u);
    std::uint32_t seed = 987654321u;
    auto garbage = [&seed](std::size_t n) {
        std::vector<unsigned char> bytes(n);
        for (unsigned char& byte : bytes)
        {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<unsigned char>(seed >> 24);
        }
        return bytes;
    };
    // Random data of many lengths with a well-formed header, then random whole chunks.
    for (std::size_t n : {0u, 3u, 4u, 5u, 12u, 100u, 4096u, 70000u})
    {
        SCOPED_TRACE(n);
        const auto data = garbage(n);
        const AAX_Result result = instance.SetChunk(kState, StateChunk(data, static_cast<std::int32_t>(56 + n)));
        EXPECT_EQ(result == AAX_SUCCESS, n >= 4);
        instance.SetChunk(kControls, StateChunk(data, static_cast<std::int32_t>(56 + n)));
        instance.DrainDataModel();
    }
    // Random whole chunks: header fields too, but the size field telling the chunk's real size
    // (a host keeps each chunk in a buffer of the size it records).
    for (int round = 0; round < 4; ++round)
    {
        auto chunk = garbage(60 + 97 * static_cast<std::size_t>(round));
        reinterpret_cast<AAX_SPlugInChunk*>(chunk.data())->fSize = static_cast<std::int32_t>(chunk.size());
        instance.SetChunk(kState, chunk);
        instance.SetChunk(kControls, chunk);
        instance.DrainDataModel();
    }
    // A saved state cut short.
    std::vector<unsigned char> cut(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(60 + (before.size() - 60) / 2));
    reinterpret_cast<AAX_SPlugInChunk*>(cut.data())->fSize = static_cast<std::int32_t>(cut.size());
    instance.SetChunk(kState, cut);

    // Still an instrument: it plays, and its parameters are still sane.
    const auto out = PlayNote(instance);
    EXPECT_FALSE(AnyGarbage(out));
    EXPECT_GT(Rms(out[0]), 1e-4);
    for (const std::string& id : instance.ParameterIDs())
    {
        const double value = instance.ParameterValue(id);
        EXPECT_TRUE(value >= 0.0 && value <= 1.0) << id << " " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, Vst2EndToEndDebian, ::testing::ValuesIn(kDebianInstruments),
                         [](const ::testing::TestParamInfo<DebianInstrument>& info) { return std::string(info.param.name); });
