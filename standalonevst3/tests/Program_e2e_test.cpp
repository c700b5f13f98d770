// The real program in a temporary installation tree, under a private Xvfb, against a private JACK
// server (dummy back end), with the test instrument.

#include "ProgramFixture.h"

#include "testplugins/vst3instrument/TestReport.h"
#include "testsupport/PrivateJackServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>
#include <vector>

// After the test framework: Xlib's macros (None, Bool) would rename its names.
#include <X11/Xlib.h>

namespace
{

using namespace StandaloneE2E;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ServersEnvironment);

// Counts the top-level windows mapped on the private display from its construction on, so that
// a window shown and gone again before the program exited is seen too.
class MappedWindowWatch
{
public:
    MappedWindowWatch() : mDisplay(XOpenDisplay(nullptr))
    {
        if (mDisplay == nullptr)
            return;
        XSelectInput(mDisplay, DefaultRootWindow(mDisplay), SubstructureNotifyMask);
        XSync(mDisplay, False);
    }
    ~MappedWindowWatch()
    {
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
    }
    MappedWindowWatch(const MappedWindowWatch&) = delete;
    MappedWindowWatch& operator=(const MappedWindowWatch&) = delete;

    bool ok() const { return mDisplay != nullptr; }
    int Mapped()
    {
        XSync(mDisplay, False);
        while (XPending(mDisplay) > 0)
        {
            XEvent event{};
            XNextEvent(mDisplay, &event);
            mMapped += event.type == MapNotify ? 1 : 0;
        }
        return mMapped;
    }

private:
    Display* mDisplay;
    int mMapped = 0;
};

TEST(Program, HelpPrintsTheFullUsageAndQuitsWithoutWindow)
{
    InstallTree tree;
    // The shipped log.conf: the console, so the usage stays on stdout.
    std::system(("cp '" VELTRIX_INSTALL_TREE "/data/resources/log.conf' '" + tree.root + "/data/resources/'").c_str());
    MappedWindowWatch windows;
    ASSERT_TRUE(windows.ok());
    Program program(tree, {"--help"});
    const RunResult run = program.Wait(20);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("usage: \"Sylvandor ZEPHORINS\" [--help|-h]"), std::string::npos);
    EXPECT_NE(run.out.find("--testsignal,-t\tplays a test signal"), std::string::npos);
    EXPECT_NE(run.out.find("Vst3Host::quit done"), std::string::npos);
    EXPECT_EQ(windows.Mapped(), 0) << "a window was shown";
}

TEST(Program, ListShowsTheJackDeviceOnStderr)
{
    InstallTree tree;
    Program program(tree, {"--list"});
    const RunResult run = program.Wait(20);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("Type \"JACK\" :\n  OUTPUTS:\n    \"system\"\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Type \"ALSA\" :"), std::string::npos);
}

struct ModuleFailure
{
    const char* name;
    std::string pluginPath;
    const char* failSwitch;
    const char* text;
};

TEST(Program, ModuleFailuresAreLoggedAndTheProgramQuits)
{
    InstallTree tree;
    WriteFile(tree.root + "/not-a-library.so", "plain text, not ELF");
    const std::string bundle = tree.root + "/data/x64/Sylvandor ZEPHORINS.vst3";
    const ModuleFailure cases[] = {
        {"missing file", tree.root + "/missing.vst3", "", "File not found - Path = "},
        {"not a library", tree.root + "/not-a-library.so", "", "Library not loaded - Path = "},
        {"no GetPluginFactory", "/lib/x86_64-linux-gnu/libm.so.6", "", "Function not loaded - funname = GetPluginFactory ERROR "},
        {"no Audio Module Class", bundle, "no-audio-class", "Plug-in refused - no class of category \"Audio Module Class\""},
        {"no processor", bundle, "create", "Plug-in refused - the factory created class "},
        {"failing initialize", bundle, "initialize", "Plug-in refused - the component's initialize failed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(tree.logPath(), "");
        MappedWindowWatch windows;
        ASSERT_TRUE(windows.ok());
        Program program(tree, {"--plugin-path", c.pluginPath, "-r", "48000"},
                        {{"VELTRIX_TEST_INSTRUMENT_FAIL", c.failSwitch}});
        const RunResult run = program.Wait(30);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0);
        if (c.text[0] != '\0')
        {
            EXPECT_NE(run.log.find(c.text), std::string::npos) << run.log;
        }
        EXPECT_NE(run.log.find("| init        | error   | HOST returning -1..."), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
        EXPECT_EQ(windows.Mapped(), 0) << "a window was shown";
    }
}

// Plug-ins made with DPF create their component only when asked for IComponent, as the VST3
// documentation has hosts ask: the program asks for IAudioProcessor first, then for IComponent.
TEST(Program, RunsAPluginWhoseFactoryCreatesItOnlyForIComponent)
{
    InstallTree tree;
    Program program(tree, {"-r", "48000"}, {{"VELTRIX_TEST_INSTRUMENT_MODE", "component-only"}});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    const RunResult run = program.Interrupt(20);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.log.find("HOST returning -1..."), std::string::npos) << run.log;
    const std::string report = ReadFile(tree.reportPath());
    const std::size_t refused = report.find("create-refused inst=0 class=processor");
    const std::size_t created = report.find("create inst=1 class=processor");
    ASSERT_NE(refused, std::string::npos) << report;
    ASSERT_NE(created, std::string::npos) << report;
    EXPECT_LT(refused, created) << "IAudioProcessor is asked for first";
    EXPECT_NE(report.find("processing inst=1 state=0"), std::string::npos) << "the processor ran: " << report;
    EXPECT_NE(report.find("create inst=2 class=controller"), std::string::npos) << report;
    EXPECT_NE(run.log.find("HOST Create HostWindow"), std::string::npos) << "the controller's editor: " << run.log;
}

// A JACK client of the test that records the first output port of the program.
class Recorder
{
public:
    explicit Recorder(std::size_t samples) : mSamples(samples, 0.f)
    {
        mClient = jack_client_open("e2e-recorder", JackNoStartServer, nullptr);
        if (mClient == nullptr)
            return;
        mPort = jack_port_register(mClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(mClient, &Recorder::Process, this);
        jack_activate(mClient);
    }
    ~Recorder()
    {
        if (mClient != nullptr)
            jack_client_close(mClient);
    }
    bool ConnectTo(const std::string& clientPrefix)
    {
        if (mClient == nullptr)
            return false;
        const char** ports = jack_get_ports(mClient, (clientPrefix + ".*").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        if (ports == nullptr)
            return false;
        const bool ok = ports[0] != nullptr && jack_connect(mClient, ports[0], jack_port_name(mPort)) == 0;
        jack_free(ports);
        return ok;
    }
    void Start() { mRecording.store(true); }
    bool Full() const { return mCount.load() >= mSamples.size(); }
    const std::vector<float>& Samples() const { return mSamples; }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        auto* recorder = static_cast<Recorder*>(self);
        if (!recorder->mRecording.load())
            return 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(recorder->mPort, frames));
        std::size_t count = recorder->mCount.load();
        for (jack_nframes_t i = 0; i < frames && count < recorder->mSamples.size(); ++i)
            recorder->mSamples[count++] = in[i];
        recorder->mCount.store(count);
        return 0;
    }
    jack_client_t* mClient = nullptr;
    jack_port_t* mPort = nullptr;
    std::vector<float> mSamples;
    std::atomic<std::size_t> mCount{0};
    std::atomic<bool> mRecording{false};
};

TEST(Program, TestSignalIsAContinuousSineOnTheJackOutput)
{
    InstallTree tree;
    Program program(tree, {"-t", "100", "-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    Recorder recorder(48000);
    ASSERT_TRUE(Eventually(10, [&] { return recorder.ConnectTo("JUCEJack"); })) << "no output port of the program";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    recorder.Start();
    ASSERT_TRUE(Eventually(10, [&] { return recorder.Full(); }));
    const RunResult run = program.Interrupt(20);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);

    const auto& s = recorder.Samples();
    float peak = 0.f;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.8f, 0.01f);
    // Period 100, across every block boundary (blocks of 256): the signal repeats exactly.
    std::size_t mismatches = 0;
    for (std::size_t k = 0; k + 100 < s.size(); ++k)
        mismatches += std::fabs(s[k + 100] - s[k]) > 1e-5f;
    EXPECT_EQ(mismatches, 0u);
    // And it is the sine of the table: s[k]^2 + s[k+25]^2 = 0.64.
    for (std::size_t k = 0; k + 25 < s.size(); k += 997)
        EXPECT_NEAR(s[k] * s[k] + s[k + 25] * s[k + 25], 0.64f, 1e-4f) << k;
    EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
    // Built with ThreadSanitizer, the program reports races on stderr.
    EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
}

// The instrument changes its buses thirty times from its editor's timer (restartComponent
// kIoChanged), and its MIDI controller assignment, while the program plays at 64 frames and MIDI
// arrives through the side channel: the instrument is never processed while inactive, processing
// goes on, and under ThreadSanitizer nothing races.
TEST(Program, InstrumentBusChangesWhilePlayingAtSixtyFourFramesNeverReachAnInactiveInstrument)
{
    Veltrix::TestSupport::PrivateJackServer::Options options;
    options.periodFrames = 64;
    Veltrix::TestSupport::PrivateJackServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;

    InstallTree tree;
    constexpr int kRestarts = 30;
    std::ostringstream script;
    for (int i = 0; i < kRestarts; ++i)
    {
        const int tick = 3 + 2 * i;
        script << "timer:" << tick << ": restart 2\n";
        script << "timer:" << tick << ": cmd 3 90 3C 64\n";
        script << "timer:" << tick + 1 << ": cmd 3 B0 07 " << std::hex << (i * 4) << std::dec << "\n";
        script << "timer:" << tick + 1 << ": cmd 3 80 3C 00\n";
        if (i % 5 == 0)
            script << "timer:" << tick + 1 << ": restart 32\n";
    }
    const std::string scriptPath = tree.root + "/script.txt";
    WriteFile(scriptPath, script.str());

    Program program(tree, {"-r", "48000"},
                    {{Veltrix::TestInstrument::kScriptEnvironmentVariable, scriptPath}, {"JACK_DEFAULT_SERVER", server.Name()}});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 30)) << ReadFile(tree.logPath());
    auto restarts = [&] {
        int count = 0;
        for (const auto& record : Veltrix::TestInstrument::ReadReportFile(tree.reportPath()))
            count += record.tag == "restart" && record.integer("flags", -1) == 2;
        return count;
    };
    EXPECT_TRUE(Eventually(60, [&] { return restarts() >= kRestarts; })) << "restarts seen: " << restarts();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // blocks after the last change
    const RunResult run = program.Interrupt(30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);

    const auto blocks = Veltrix::TestInstrument::CollectReportBlocks(Veltrix::TestInstrument::ReadReportFile(tree.reportPath()));
    ASSERT_GT(blocks.size(), 100u);
    std::size_t inactive = 0;
    for (const auto& block : blocks)
        inactive += block.block.integer("active", -1) != 1 || block.block.integer("processing", -1) != 1;
    EXPECT_EQ(inactive, 0u) << "of " << blocks.size() << " blocks, processed while the instrument was inactive";
    EXPECT_EQ(blocks.back().block.integer("samples", -1), 64);
    EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
    // Built with ThreadSanitizer, the program reports races on stderr.
    EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
}

// The quit releases everything the module gave: the processor and the controller are terminated
// before the module is unloaded (the controller holds the wrapper as its component handler and
// host context, so dropping the wrapper's last reference alone never ends it).
TEST(Program, QuitTerminatesTheProcessorAndTheControllerBeforeUnloading)
{
    InstallTree tree;
    Program program(tree, {"-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    const RunResult run = program.Interrupt(20);
    EXPECT_EQ(run.exitCode, 0);
    const std::string report = ReadFile(tree.reportPath());
    EXPECT_NE(report.find("processing inst=1 state=0"), std::string::npos) << report;
    EXPECT_NE(report.find("terminate inst=1"), std::string::npos) << "the processor was never terminated";
    EXPECT_NE(report.find("terminate inst=2"), std::string::npos) << "the controller was never terminated";
    EXPECT_NE(report.find("disconnect inst=1"), std::string::npos);
}

TEST(Program, TerminationRunsTheFullShutDown)
{
    // SIGTERM (session end, kill) quits as SIGINT does: state and preferences are saved.
    InstallTree tree;
    {
        Program program(tree, {});
        ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
        const RunResult run = program.Signal(SIGTERM, 20);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos) << run.log;
    }
    EXPECT_EQ(::access((tree.prefsFolder() + "standalone.pref").c_str(), F_OK), 0);
    EXPECT_FALSE(ReadFile(tree.prefsFolder() + "lastpresetc.pref").empty());
}

TEST(Program, PreferencesAndControllerStateBetweenRuns)
{
    InstallTree tree;
    const std::string prefs = tree.prefsFolder() + "standalone.pref";
    const std::string state = tree.prefsFolder() + "lastpresetc.pref";
    {
        Program first(tree, {});
        ASSERT_TRUE(first.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
        EXPECT_TRUE(first.WaitForLog("FIRST START - Cannot find Standalone pref file - " + prefs, 1));
        EXPECT_TRUE(first.WaitForLog("settings dialog requested", 5));
        EXPECT_TRUE(HasWindowTitled("Sylvandor ZEPHORINS"));
        const RunResult run = first.Interrupt(20);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.log.find("save succeeded"), std::string::npos) << run.log;
    }
    EXPECT_EQ(::access(prefs.c_str(), F_OK), 0);
    const std::string saved = ReadFile(state);
    ASSERT_FALSE(saved.empty());
    // The bytes equal what the controller's getState reported writing.
    const std::string report = ReadFile(tree.reportPath());
    EXPECT_NE(report.find("state-get inst=2 who=controller result=ok bytes=" + std::to_string(saved.size())),
              std::string::npos) << report;

    // Second start: no first start, the state goes back to setState whole.
    WriteFile(tree.reportPath(), "");
    WriteFile(tree.logPath(), "");
    {
        Program second(tree, {});
        ASSERT_TRUE(second.WaitForLog("successfully initialised", 20));
        const RunResult run = second.Interrupt(20);
        EXPECT_EQ(run.log.find("FIRST START"), std::string::npos);
        EXPECT_EQ(run.log.find("settings dialog requested"), std::string::npos);
    }
    EXPECT_NE(ReadFile(tree.reportPath()).find("state-set inst=2 who=controller result=ok bytes=" + std::to_string(saved.size())),
              std::string::npos) << ReadFile(tree.reportPath());

    // A state the controller rejects is kept as ".rejected"; the quit writes a fresh one.
    WriteFile(state, "garbage");
    WriteFile(tree.logPath(), "");
    {
        Program third(tree, {});
        ASSERT_TRUE(third.WaitForLog("successfully initialised", 20));
        const RunResult run = third.Interrupt(20);
        EXPECT_NE(run.log.find("Condition failed  => Steinberg::kResultOk== mController->setState(&stream_c)"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(state + ".rejected"), "garbage");
    EXPECT_EQ(ReadFile(state), saved);

    // A run whose wrapper failed to initialise never touches the state file.
    WriteFile(state, "keep me");
    WriteFile(tree.logPath(), "");
    {
        Program failing(tree, {}, {{"VELTRIX_TEST_INSTRUMENT_FAIL", "initialize"}});
        const RunResult run = failing.Wait(30);
        EXPECT_NE(run.log.find("HOST returning -1..."), std::string::npos);
    }
    EXPECT_EQ(ReadFile(state), "keep me");

    // Corrupt and empty preference files: defaults, no crash.
    for (const char* content : {"<PROPERTIES><VALUE name=", ""})
    {
        WriteFile(prefs, content);
        WriteFile(tree.logPath(), "");
        Program run(tree, {});
        ASSERT_TRUE(run.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
        const RunResult result = run.Interrupt(20);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.log.find("Vst3Host::quit done"), std::string::npos);
    }
}

TEST(Program, RemembersTheDeviceFromThePreferences)
{
    InstallTree tree;
    ::mkdir((tree.root + "/data/tmp").c_str(), 0755);
    WriteFile(tree.prefsFolder() + "standalone.pref",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
              "  <VALUE name=\"AudioDeviceOutputType\" val=\"JACK\"/>\n"
              "  <VALUE name=\"AudioDeviceOutputName\" val=\"system\"/>\n"
              "  <VALUE name=\"AudioDeviceOutputSampleRate\" val=\"48000\"/>\n"
              "  <VALUE name=\"Tempo\" val=\"98.5\"/>\n"
              "  <VALUE name=\"AudioDeviceOutputBufferSize\" val=\"256\"/>\n"
              "</PROPERTIES>\n");
    Program program(tree, {});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20));
    // The instrument reports the tempo from its processing; wait for it rather than for a time.
    Eventually(10, [&] { return ReadFile(tree.reportPath()).find("tempo=98.5") != std::string::npos; });
    const RunResult run = program.Interrupt(20);
    EXPECT_NE(run.log.find("HOST Device [type : JACK, name:system] successfully initialised"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("HOST Sample Rate: 48000Buffer Size: 256"), std::string::npos);
    const std::string report = ReadFile(tree.reportPath());
    EXPECT_NE(report.find("tempo=98.5"), std::string::npos) << "the instrument saw the remembered tempo";
}

// A JACK client of the test with one audio input port: an output device of the JACK device type.
class Speakers
{
public:
    explicit Speakers(const char* name)
    {
        mClient = jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
        if (mClient == nullptr)
            return;
        mPort = jack_port_register(mClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_activate(mClient);
    }
    ~Speakers()
    {
        if (mClient != nullptr)
            jack_client_close(mClient);
    }
    Speakers(const Speakers&) = delete;
    Speakers& operator=(const Speakers&) = delete;
    bool ok() const { return mPort != nullptr; }
    bool Connected() const { return jack_port_connected(mPort) > 0; }

private:
    jack_client_t* mClient = nullptr;
    jack_port_t* mPort = nullptr;
};

bool Notified(const InstallTree& tree, int kind)
{
    const std::string report = ReadFile(tree.reportPath());
    return report.find("notify inst=2 kind=" + std::to_string(kind)) != std::string::npos;
}

// The command line's --device and --vrc reach the running program: the audio goes to the named
// device (the program's output ports are connected to it, not to "system"), and the instrument
// is told to enable remote control; without them neither happens.
TEST(Program, DeviceAndRemoteControlOptionsReachTheProgram)
{
    Speakers speakers("e2e-speakers");
    ASSERT_TRUE(speakers.ok());
    {
        InstallTree tree;
        Program program(tree, {"--device", "JACK", "e2e-speakers", "--vrc", "-r", "48000"});
        ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
        EXPECT_TRUE(Eventually(10, [&] { return speakers.Connected(); })) << "nothing reaches the named device";
        EXPECT_TRUE(Eventually(10, [&] { return Notified(tree, 2); })) << ReadFile(tree.reportPath());
        const RunResult run = program.Interrupt(20);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.err.find("Output: \"e2e-speakers\"\n"), std::string::npos) << run.err;
        EXPECT_NE(run.log.find("HOST Device [type : JACK, name:e2e-speakers] successfully initialised"), std::string::npos)
            << run.log;
    }
    ASSERT_TRUE(Eventually(5, [&] { return !speakers.Connected(); }));
    {
        InstallTree tree;
        Program program(tree, {"-r", "48000"});
        ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
        // The notifications of the start-up have all been sent once the instrument processes.
        ASSERT_TRUE(Eventually(10, [&] { return ReadFile(tree.reportPath()).find("block inst=1") != std::string::npos; }));
        const RunResult run = program.Interrupt(20);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(speakers.Connected());
        EXPECT_FALSE(Notified(tree, 2)) << "remote control without --vrc";
        EXPECT_NE(run.log.find("HOST Device [type : JACK, name:system] successfully initialised"), std::string::npos);
    }
}

// The audio server dies while the program plays: the program runs on without audio, logs the
// loss once, and still quits in order (with its JACK clients' server gone) once one is back.
TEST(Program, RunsOnWhenTheAudioServerDies)
{
    InstallTree tree;
    Program program(tree, {"-r", "48000"});
    ASSERT_TRUE(program.WaitForLog("successfully initialised", 20)) << ReadFile(tree.logPath());
    ASSERT_TRUE(Eventually(10, [&] { return ReadFile(tree.reportPath()).find("block inst=1") != std::string::npos; }));

    Servers::KillJack();
    EXPECT_TRUE(program.WaitForLog("HOST Audio device [type : JACK, name:system] stopped by itself", 10))
        << ReadFile(tree.logPath());
    std::string error;
    ASSERT_TRUE(Servers::StartJack(&error)) << error;
    EXPECT_TRUE(program.Running()) << "the program ended with its audio server";

    const RunResult run = program.Interrupt(30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos) << run.log;
    const std::string lost = "stopped by itself";
    EXPECT_EQ(run.log.find(lost), run.log.rfind(lost)) << "the loss is logged once";
}

} // namespace
