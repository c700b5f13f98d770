/*
 * Runs the instrument as a program of its own: it loads the module, wraps the plug-in, opens its
 * window, connects it to the audio and MIDI devices and carries out the commands it sends back.
 * Control goes from init() through commandLineRun() to run(), and quit() takes everything down.
 * Audio blocks pass through ProcessBlock, while format and bus changes first hold the audio thread
 * off with two shared atomics, mReady and mInsideProcessing. Methods that need the plug-in or the
 * I/O manager test for it, since either can be absent.
 */
#include "standalonevst3/src/Vst3Host.h"

#include "standalonevst3/src/HostIOManager.h"
#include "standalonevst3/src/DeviceSelector.h"
#include "standalonevst3/src/HostWindow.h"
#include "standalonevst3/src/PluginLoading.h"
#include "standalonevst3/src/PreferencesFile.h"
#include "standalonevst3/src/PreferencesFolder.h"
#include "standalonevst3/src/ProductLookAndFeel.h"
#include "standalonevst3/src/SideChannelData.h"
#include "standalonevst3/src/StandaloneNames.h"
#include "standalonevst3/src/StateFile.h"
#include "standalonevst3/src/Vst3Plugin.h"
#include "standalonevst3/src/Vst3PluginEditor.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"

#include "vst3hosting/juce/JuceEventLoop.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <iostream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace Veltrix
{
namespace Standalone
{

using namespace Names;
using namespace Steinberg;
using namespace Steinberg::Vst;

// Holds one sine period with a peak of 0.8: a period of 4 gives about 0, 0.8, 0 and -0.8. A period
// of 0 or less gives an empty table, which ProcessBlock tests for before it takes a remainder by
// the table's size.
std::unique_ptr<TestTable> BuildTestTable(int period)
{
    auto table = std::make_unique<TestTable>();
    if (period <= 0)
        return table;
    table->samples.resize(static_cast<std::size_t>(period));
    constexpr float kAmplitude = 0.8f;
    for (int i = 0; i < period; ++i)
        table->samples[static_cast<std::size_t>(i)] =
            static_cast<float>(std::sin(2.0 * M_PI * i / period) * kAmplitude);
    return table;
}

namespace
{

std::uint8_t LevelByte(float level)
{
    // Scaling by 128 makes 0.5 the MIDI value 64; 1.0 would become 128, which does not fit in
    // seven bits and is held at 127.
    const int value = static_cast<int>(level * 128.f);
    return static_cast<std::uint8_t>(std::min(127, std::max(0, value)));
}

// Limits the channel to 0 to 15 so that the sum with a status byte stays in its message type: 0x90
// + 16 would be 0xA0, another kind of message.
std::uint8_t ChannelNibble(int channel)
{
    return static_cast<std::uint8_t>(std::min(15, std::max(0, channel)));
}

} // namespace

// Answers how many of the three bytes form the message, or 0 when the event has no MIDI form here.
// Bytes past that count are not written, so the caller has to go by the answer.
int EventToMidiBytes(const Event& event, std::uint8_t bytes[3])
{
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        bytes[0] = static_cast<std::uint8_t>(0x90 + ChannelNibble(event.noteOn.channel));
        bytes[1] = static_cast<std::uint8_t>(event.noteOn.pitch & 0x7F);
        bytes[2] = LevelByte(event.noteOn.velocity);
        return 3;
    case Event::kNoteOffEvent:
        bytes[0] = static_cast<std::uint8_t>(0x80 + ChannelNibble(event.noteOff.channel));
        bytes[1] = static_cast<std::uint8_t>(event.noteOff.pitch & 0x7F);
        bytes[2] = LevelByte(event.noteOff.velocity);
        return 3;
    case Event::kPolyPressureEvent:
        bytes[0] = static_cast<std::uint8_t>(0xA0 + ChannelNibble(event.polyPressure.channel));
        bytes[1] = static_cast<std::uint8_t>(event.polyPressure.pitch & 0x7F);
        bytes[2] = LevelByte(event.polyPressure.pressure);
        return 3;
    case Event::kLegacyMIDICCOutEvent:
    {
        const auto& cc = event.midiCCOut;
        const std::uint8_t channel = ChannelNibble(cc.channel);
        if (cc.controlNumber <= 127)
        {
            bytes[0] = static_cast<std::uint8_t>(0xB0 + channel);
            bytes[1] = cc.controlNumber;
            bytes[2] = static_cast<std::uint8_t>(cc.value & 0x7F);
            return 3;
        }
        // Control numbers above 127 are the kit's codes for messages that are no controllers.
        // Channel pressure has a single data byte, hence the length of 2.
        if (cc.controlNumber == kAfterTouch)
        {
            bytes[0] = static_cast<std::uint8_t>(0xD0 + channel);
            bytes[1] = static_cast<std::uint8_t>(cc.value & 0x7F);
            return 2;
        }
        if (cc.controlNumber == kPitchBend)
        {
            bytes[0] = static_cast<std::uint8_t>(0xE0 + channel);
            // MIDI sends the low seven bits of a bend first: the data bytes 0 and 64 mean 0 + 64 *
            // 128 = 8192, the centre position.
            bytes[1] = static_cast<std::uint8_t>(cc.value & 0x7F);
            bytes[2] = static_cast<std::uint8_t>(cc.value2 & 0x7F);
            return 3;
        }
        if (cc.controlNumber == kCtrlPolyPressure)
        {
            // Here value holds the note and value2 its pressure, in the order in which MIDI sends
            // them.
            bytes[0] = static_cast<std::uint8_t>(0xA0 + channel);
            bytes[1] = static_cast<std::uint8_t>(cc.value & 0x7F);
            bytes[2] = static_cast<std::uint8_t>(cc.value2 & 0x7F);
            return 3;
        }
        return 0; // program change, quarter frame and above: no message
    }
    default:
        return 0;
    }
}

Vst3Host::Vst3Host() = default;

// After quit() most of these members are empty already and the steps do nothing. Otherwise the
// plug-in is terminated and its reference dropped before the module goes, because its code lives
// in that module. The event loop goes last, as quit() leaves it running.
Vst3Host::~Vst3Host()
{
    mTestTable.reset();
    mIOManager.reset();
    mWindow.reset();
    if (mPlugin)
        mPlugin->term();
    mPlugin = nullptr;
    mModule.reset();
    mPreferences.reset();
    mEventLoop.reset();
}

// Has to run before commandLineRun(). It chooses the preferences folder, examines the file there,
// opens the preferences and takes the tempo from them. The mFirstStart flag settled here is read
// at the end of run(), which then may open the settings dialog.
void Vst3Host::init()
{
    // The kit's timers and the editor's run loop run on this (the message) thread.
    if (!mEventLoop)
        mEventLoop = std::make_unique<JuceEventLoop>(true);

    const std::string resources = Resources::GetInstance()->ResourcesFolder();
    const PreferencesFolder choice = ChoosePreferencesFolder(resources);
    mPreferencesFolder = choice.folder;
    if (choice.perUser)
        VLOG_SITE("init", kLogNotice, "Preferences folder (per user, the installation's is not writable): " << mPreferencesFolder);
    else
        VLOG_SITE("init", kLogNotice, "Preferences folder: " << mPreferencesFolder);
    for (const std::string& copied : choice.copiedFromInstallation)
        VLOG_SITE("init", kLogNotice, "Copied from the installation's preferences folder: " << copied);

    const std::string path = mPreferencesFolder + kPreferencesFile;
    // Stays true for a missing file and for something that is no regular file; the other two
    // states clear it.
    mFirstStart = true;
    // The framework reads the file only after it was looked at: it never opens a FIFO, and never
    // parses a file too large or too deep for it.
    juce::File preferencesFile(path);
    const PreferencesFileCheck check = CheckPreferencesFile(path);
    switch (check.state)
    {
    case PreferencesFileState::Missing:
    case PreferencesFileState::NotAFile:
    {
        VLOG("init", kLogNotice,
             "[STANDALONE]" << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " [" << __func__ << "] "
                            << "FIRST START - Cannot find Standalone pref file - " << path);
        if (check.state == PreferencesFileState::NotAFile)
        {
            // Not a file the preferences can be read from or written to: none are kept this run.
            VLOG_SITE("init", kLogWarning, "Not a regular file, the preferences are not saved: " << path);
            preferencesFile = juce::File();
            break;
        }
        // O_EXCL creates the file only where nothing exists, so a file that a second running
        // instance made in the meantime is left alone. A failure here is not fatal, the start goes
        // on.
        const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0644);
        if (created >= 0)
            ::close(created);
        break;
    }
    case PreferencesFileState::Unreadable:
    {
        // As for any corrupt preferences file: the program starts with defaults. The file is kept
        // for the user under another name, so that the settings of this run can be saved.
        mFirstStart = false;
        // Once the old file has moved, path is free again and preferencesFile can keep pointing to
        // it.
        const std::string kept = KeepRejectedCopy(path, kRejectedStateSuffix);
        VLOG_SITE("init", kLogError,
                  "Standalone pref file unreadable (" << check.reason << "), starting with defaults - " << path
                      << (kept.empty() ? std::string(" - it cannot be moved aside, the preferences are not saved")
                                       : " - kept as " + kept));
        if (kept.empty())
            preferencesFile = juce::File();
        break;
    }
    case PreferencesFileState::Readable:
        mFirstStart = false;
        break;
    }

    // The file is passed explicitly below, so the name and folder options that JUCE would build a
    // path from stay empty.
    juce::PropertiesFile::Options options;
    options.applicationName = {};
    options.filenameSuffix = {};
    options.folderName = {};
    options.osxLibrarySubFolder = {};
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A changed value is written by a timer about three seconds later, which gathers quick changes
    // into one save.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    mPreferences = std::make_unique<juce::PropertiesFile>(preferencesFile, options);

    if (mPreferences->containsKey(kPrefTempo))
    {
        const auto tempo = static_cast<float>(mPreferences->getDoubleValue(kPrefTempo));
        // The warning prints the stored text instead of the parsed number, because text that is
        // not a number reads as 0.
        if (!mClock.SetTempo(tempo))
            VLOG_SITE("init", kLogWarning, "Tempo preference ignored: " << mPreferences->getValue(kPrefTempo).toStdString());
    }

    ApplyProductLookAndFeel(kProductName);
}

// Looks up x64/<product name>.vst3 in the resource folders. When it is not found,
// mOptions.pluginPath keeps its value and only the log tells.
bool Vst3Host::SetDefaultVst3PluginPath()
{
    const std::string name = std::string(kPluginFolder) + kProductName + kPluginExtension;
    VLOG("description", kLogNotice, "Standalone 64 bits");
    std::string path;
    if (Resources::GetInstance()->GetFilePath(name, path))
    {
        mOptions.pluginPath = path;
        return true;
    }
    VLOG_SITE("init", kLogError, "Failed to find " << name);
    return false;
}

int Vst3Host::commandLineRun(const juce::String& commandLine)
{
    // The default goes in before parsing so that the options can override it; its answer is
    // ignored because a path may still come from the command line.
    SetDefaultVst3PluginPath();
    CommandLine parser(std::cout, std::cerr, &CommandLine::ListAudioDevices);
    const int result = parser.Parse(commandLine, mOptions);
    // Any result but 0 makes the application quit, so this is also the way out for command lines
    // that should not start the instrument.
    if (result != 0)
        return result;
    return run();
}

// Gives run() one way out for start-up failures. The -1 makes the application quit, and whatever
// was built by then is released in quit().
int Vst3Host::FailRun(const std::string& reason)
{
    if (!reason.empty())
        VLOG("init", kLogError, reason);
    VLOG("init", kLogError, "HOST returning -1...");
    return -1;
}

// Builds the parts in order of need: module, instance, wrapper, saved state, editor window, I/O
// manager, process format, and finally the links from controller and view back to this host. A
// failure up to the wrapper's init() ends the start with -1. A failed I/O manager is only logged,
// and the instrument then runs without devices.
int Vst3Host::run()
{
    VLOG_SITE("init", kLogInfo, "");
    mPlugin = nullptr;
    mModule = std::make_unique<PluginModule>();
    mConfig = {};
    try
    {
        IPluginFactory* factory = LoadPluginFactory(*mModule, mOptions.pluginPath.c_str());
        std::string refusal;
        if (!CreatePluginInstance(factory, mConfig, refusal))
            return FailRun("Plug-in refused - " + refusal + " - Path = " + mOptions.pluginPath);
    }
    catch (const std::exception& e)
    {
        return FailRun(e.what());
    }

    mPlugin = owned(new Vst3Plugin(mConfig, this));
    // The wrapper holds the processor and controller references now.
    mConfig.processor = nullptr;
    mConfig.controller = nullptr;
    if (!mPlugin->init())
        return FailRun("Plug-in refused - " + mPlugin->getInitRefusal() + " - Path = " + mOptions.pluginPath);
    // The state is restored before the editor is requested and before SetProcessFormat lets audio
    // through.
    mPlugin->LoadState();

    // Without a launch policy std::async may use another thread or wait until get() is called, so
    // the manager's constructor must not depend on running on the message thread. The window can
    // be made in the meantime.
    auto building = std::async([this] { return std::make_unique<HostIOManager>(this, false); });

    auto* editor = dynamic_cast<Vst3PluginEditor*>(mPlugin->getEditor());
    if (editor != nullptr)
    {
        VLOG("init", kLogDebug, "HOST Create HostWindow");
        mWindow = std::make_unique<HostWindow>(this, kProductName);
        VLOG("init", kLogDebug, "HOST Setting Plugin Window");
        editor->_open(mWindow.get());
    }

    try
    {
        // get() waits for the construction to finish and rethrows an exception from it here.
        mIOManager = building.get();
    }
    catch (const std::exception& e)
    {
        VLOG_SITE("init", kLogError, "I/O manager not built: " << e.what());
    }

    // The table exists before processing starts: the audio thread never sees it change.
    if (mOptions.testSignal)
        mTestTable = BuildTestTable(mOptions.testPeriod);

    // With a valid format this raises mReady, and from then on ProcessBlock may hand blocks to the
    // plug-in.
    if (mIOManager)
        SetProcessFormat(static_cast<float>(mIOManager->GetSampleRate()), mIOManager->GetBufferSize());

    IEditController* controller = mPlugin->getController();
    // The casts ask whether the controller offers these interfaces. A controller without them is
    // accepted without a message, whereas a view without its notifier is logged as an error below.
    if (auto* notifier = dynamic_cast<JuceVeltrixLib::StandaloneHostNotifier*>(controller))
        notifier->SetStandaloneHost(this);
    if (auto* listener = dynamic_cast<JuceVeltrixLib::IStandaloneHostListener*>(controller))
    {
        // The controller has to be registered before the broadcast, or it would miss the
        // remote-control notification.
        AddListener(listener);
        if (mOptions.remoteControl)
        {
            char empty[1] = {0};
            Broadcast(JuceVeltrixLib::kEnableRemoteControl, empty);
        }
    }
    // Without an editor the view is null, the cast below gives null too, and the error is logged.
    IPlugView* view = editor != nullptr ? editor->getView() : nullptr;
    if (auto* viewNotifier = dynamic_cast<JuceVeltrixLib::StandaloneHostNotifier*>(view))
        viewNotifier->SetStandaloneHost(this);
    else
        VLOG("init", kLogError, "The PluginView should inherit StandaloneHostNotifier so that the Host can register on it");

    // The first start opens the settings once the start-up has finished and the window and the
    // instrument's view are on screen, not from inside the start-up (its modal loop would hold it).
    if (mFirstStart && !mOptions.deviceOptionsGiven)
    {
        // The posted call holds only a weak reference. It does nothing if the token has gone, or
        // if quit() has set the pointer inside it to null.
        std::weak_ptr<Vst3Host*> alive = mAliveToken;
        juce::MessageManager::callAsync([alive] {
            const auto token = alive.lock();
            if (token && *token != nullptr)
                (*token)->OpenSettingsDialog();
        });
    }
    return 0;
}

// Shuts the devices down first, while the plug-in still exists, then saves the state, which has to
// happen before term(). Listeners are dropped and posted calls cut off before the plug-in goes,
// and the module is unloaded only after the last reference here is released. Members are null
// afterwards, so later calls that test them return early.
void Vst3Host::quit()
{
    VLOG("exit", kLogNotice, "In : " << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " [" << __func__ << "] ");
    if (mIOManager)
        mIOManager->Shutdown();
    if (mPlugin)
    {
        mPlugin->SaveState();
        if (auto* editor = mPlugin->getEditor())
            editor->_close();
    }
    // The set holds pointers to objects of the instrument's module, so it must be empty before
    // that module is unloaded.
    listeners.clear();
    *mAliveToken = nullptr; // notifications still posted find no host
    // The controller holds the wrapper (component handler, host context): releasing our
    // reference alone would never terminate processor and controller before the unload.
    if (mPlugin)
        mPlugin->term();
    mPlugin = nullptr;
    mIOManager.reset();
    mModule.reset();
    mWindow.reset();
    mPreferences.reset();
    ReleaseProductLookAndFeel();
    VLOG("exit", kLogNotice, "Vst3Host::quit done");
}

void Vst3Host::OpenSettingsDialog()
{
    // Counts each request, including those that show nothing because the window or the manager is
    // absent or a dialog is open already.
    ++mSettingsDialogRequests;
    VLOG_SITE("gui", kLogDebug, "settings dialog requested");
    if (!mWindow || !mIOManager)
        return;
    // ShowDialog gets a plain pointer and returns after the dialog has closed; the panel stays
    // owned here and outlives it.
    auto panel = std::make_unique<DeviceSelector>(this, mIOManager.get(), juce::String());
    panel->SetResizeMode(JuceVeltrixLib::DeclarativeUI::SmartComponent::kResizeDesktopScaled);
    // A request while the dialog is open shows nothing, and the dialog that is open tells the
    // instrument when it closes: no notification for this one.
    if (!mWindow->ShowDialog(panel.get()))
        return;
    VLOG_SITE("gui", kLogDebug, "settings dialog closed");
    // Tested only now, since other messages are handled while the dialog is open. The controller
    // is told directly, not through Broadcast.
    if (mPlugin)
        if (auto* listener = dynamic_cast<JuceVeltrixLib::IStandaloneHostListener*>(mPlugin->getController()))
            listener->OnHostNotification(JuceVeltrixLib::kAudioMidiSettingsClosed, nullptr);
}

void Vst3Host::NotifyMidiInputEnabled(const std::string& deviceName)
{
    PostMidiInputNotification(JuceVeltrixLib::kMidiInputEnabled, deviceName);
}

void Vst3Host::NotifyMidiInputDisabled(const std::string& deviceName)
{
    PostMidiInputNotification(JuceVeltrixLib::kMidiInputDisabled, deviceName);
}

// May be called from any thread. On the message thread, or when no message manager exists,
// listeners are told before this returns; from other threads the call is posted and they hear of
// it later.
void Vst3Host::PostMidiInputNotification(std::int32_t kind, const std::string& deviceName)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
    {
        // The cast only fits the parameter's type. The text belongs to the string and is valid for
        // the length of the call, so a listener must neither change it nor keep the pointer.
        Broadcast(kind, const_cast<char*>(deviceName.c_str()));
        return;
    }
    // The listener set belongs to the message thread; the name is copied for the trip.
    std::weak_ptr<Vst3Host*> alive = mAliveToken;
    juce::MessageManager::callAsync([alive, kind, deviceName] {
        const auto token = alive.lock();
        if (token && *token != nullptr)
            (*token)->Broadcast(kind, const_cast<char*>(deviceName.c_str()));
    });
}

// Answers false without a plug-in or when its controller lacks IEditController2. The argument
// false asks for the box to be opened, not merely whether there is one; true means that the
// request was passed on, as the controller's own result is not looked at.
bool Vst3Host::OpenAboutBox()
{
    if (!mPlugin)
        return false;
    FUnknownPtr<IEditController2> controller2(mPlugin->getController());
    if (!controller2)
        return false;
    controller2->openAboutBox(false);
    return true;
}

void Vst3Host::HandleHostCommand(std::int32_t command, void* data)
{
    // The caller is the instrument's module: no exception may unwind into its frames.
    try
    {
        RunHostCommand(command, data);
    }
    catch (const std::exception& e)
    {
        VLOG_SITE("midi", kLogError, "host command " << command << " failed: " << e.what());
    }
    catch (...)
    {
        VLOG_SITE("midi", kLogError, "host command " << command << " failed");
    }
}

void Vst3Host::RunHostCommand(std::int32_t command, void* data)
{
    using namespace JuceVeltrixLib;
    // Null data is ignored except for the commands that carry none (0, 7) or may carry none (11);
    // the MIDI commands need the I/O manager.
    if (data == nullptr && command != kOpenAudioMidiSettings && command != kClearMidiExclusions
        && command != kSetMidiClockSource)
        return;
    // The range test relies on the numeric order of the command codes: a code added between these
    // two falls under the guard as well.
    const bool needsIO = (command >= kEnableMidiInput && command <= kRefreshMidiDevices)
                         || command == kSetMidiClockSource || command == kSetMidiThroughRoutes;
    if (needsIO && !mIOManager)
        return;

    std::string name;
    switch (command)
    {
    case kOpenAudioMidiSettings:
        OpenSettingsDialog();
        return;
    case kEnableMidiInput:
        if (ReadDeviceName(data, name))
            mIOManager->SetMidiInputEnabledByName(name, true, false, true);
        return;
    case kOpenMidiOutput:
        if (mIOManager->AreMidiOutputsEnabled() && ReadDeviceName(data, name))
            mIOManager->OpenMidiOutput(name);
        return;
    case kSendMidiMessage:
    {
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        if (!ReadSendMidiMessage(data, bytes, size))
        {
            VLOG_SITE("midi", kLogWarning, "MIDI message refused (1 to " << kMaxSendMidiBytes << " bytes)");
            return;
        }
        // Time stamps are in seconds here: a counter of 12,500 ms becomes 12.5.
        mIOManager->GetMidiBuffer().AddMessage(bytes, size, juce::Time::getMillisecondCounter() * 0.001, 0);
        return;
    }
    case kSetMidiOutputsEnabled:
        // The record is a single byte, and any value but 0 means on.
        mIOManager->SetMidiOutputsEnabled(*static_cast<const std::uint8_t*>(data) != 0);
        return;
    case kExcludeMidiInput:
        if (ReadDeviceName(data, name))
            mIOManager->ExcludeMidiInput(name);
        return;
    case kExcludeMidiOutput:
        if (ReadDeviceName(data, name))
            mIOManager->ExcludeMidiOutput(name);
        return;
    case kClearMidiExclusions:
        mIOManager->ClearMidiExclusions();
        return;
    case kRefreshMidiDevices:
    {
        // Two bytes are read, one flag each, so the sender has to supply both.
        const auto* flags = static_cast<const std::uint8_t*>(data);
        mIOManager->RefreshMidiDevices(flags[0] != 0, flags[1] != 0);
        return;
    }
    case kSetTempo:
    {
        // While the clock is synced, a tempo from the instrument is dropped without a log entry,
        // except in mode 4.
        if (mClock.IsSynced() && mClock.GetSyncMode() != 4)
            return;
        float tempo = 0.f;
        // Copied instead of read through a cast pointer, because data need not be aligned for a
        // float.
        std::memcpy(&tempo, data, sizeof(tempo));
        // A tempo that is not finite in (0, 1000] is ignored; a new one ends a running catch-up.
        if (!mClock.ChangeTempo(tempo))
            VLOG_SITE("midi", kLogWarning, "tempo ignored: " << tempo);
        return;
    }
    case kSetSyncMode:
    {
        std::int32_t mode = 0;
        std::memcpy(&mode, data, sizeof(mode));
        // Modes outside 0 to 4 leave the current one in force.
        if (mode < 0 || mode > 4)
            return;
        mClock.SetSyncMode(mode);
        return;
    }
    case kSetMidiClockSource:
        // Null clears the name of the source, while a name that cannot be read changes nothing.
        if (data == nullptr)
            mIOManager->SetMidiClockSource(nullptr, 0);
        else if (ReadDeviceName(data, name))
            mIOManager->SetMidiClockSource(name.data(), name.size());
        return;
    case kSetFollowMidiTransport:
        mClock.SetFollowTransport(*static_cast<const std::uint8_t*>(data) != 0);
        return;
    case kSetMidiThroughRoutes:
    {
        MidiThroughRoutes routes;
        if (!ReadMidiThroughRoutes(data, routes))
        {
            VLOG_SITE("midi", kLogWarning, "MIDI-through routes refused");
            return;
        }
        mIOManager->SetMidiThroughRoutes(routes);
        return; // the previous routes are destroyed here, outside the manager's lock
    }
    case kSetMidiChannelFilter:
        // 0 to 16 pass unchanged and larger bytes count as 16, so 200 acts like 16.
        SetMidiChannelFilter(std::min<std::uint8_t>(16, *static_cast<const std::uint8_t*>(data)));
        return;
    default:
        return; // unknown codes are ignored
    }
}

// Gives the clock and the plug-in a new sample rate and block size, with the audio thread held off
// throughout. It must not be called between EnterProcessing and LeaveProcessing on the same
// thread, as the wait for the count to reach 0 would never end.
void Vst3Host::SetProcessFormat(float sampleRate, int blockSize)
{
    // Written as a negated comparison so that a rate that is not a number is refused too.
    if (!(sampleRate > 0.f) || blockSize <= 0)
    {
        VLOG_SITE("init", kLogWarning, "no device format to hand to the plug-in");
        return;
    }
    // Hold the audio thread off and wait for a callback that already passed its check.
    mReady.store(false);
    while (mInsideProcessing.load() != 0)
        std::this_thread::yield();

    mSampleRate.store(sampleRate);
    mBlockSize.store(blockSize);
    mClock.SetSampleRate(sampleRate);
    if (mPlugin)
    {
        // VST3 allows setupProcessing only while the component is inactive, so the bus and format
        // calls stand between suspend and resume.
        mPlugin->suspend();
        mPlugin->setupBuses();
        mPlugin->_setSampleRate(sampleRate);
        mPlugin->_setBlockSize(blockSize);
        mPlugin->setupProcessing();
        mPlugin->resume();
        // Sized here so that ProcessBlock needs no allocation. There are at least 64 entries: 2
        // channels give 64, 70 give 70.
        mInputPointers.assign(static_cast<std::size_t>(std::max(64, mPlugin->getNumInputs())), nullptr);
        mOutputPointers.assign(static_cast<std::size_t>(std::max(64, mPlugin->getNumOutputs())), nullptr);
    }
    mReady.store(true);
}

// Every true must be matched by one LeaveProcessing; after false the count is already taken back
// and LeaveProcessing must not be called.
bool Vst3Host::EnterProcessing()
{
    // Counting comes before the test. A thread that lowers mReady then either sees this count and
    // waits, or this callback sees the lowered flag and backs out; the other order would leave a
    // gap between the two.
    mInsideProcessing.fetch_add(1);
    if (mReady.load())
        return true;
    mInsideProcessing.fetch_sub(1);
    return false;
}

void Vst3Host::LeaveProcessing()
{
    mInsideProcessing.fetch_sub(1);
}

// Unlike SuspendProcessing, gives up waiting after two seconds, checking each millisecond, so
// shutting down cannot hang on the count. mReady stays down until SetProcessFormat raises it.
void Vst3Host::StopProcessing()
{
    mReady.store(false);
    // The device callback is removed already; a bounded wait covers a callback still finishing.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (mInsideProcessing.load() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (mPlugin)
        mPlugin->suspend();
}

// Waits without a limit, so it must not be called from inside a processing callback. Processing
// starts again through SetProcessFormat, which resumes the plug-in and raises mReady.
void Vst3Host::SuspendProcessing()
{
    mReady.store(false);
    // A callback past its ready test finishes its block first: never suspend under it.
    while (mInsideProcessing.load() != 0)
        std::this_thread::yield();
    if (mPlugin)
        mPlugin->suspend();
}

void Vst3Host::ChangePluginIo(const std::function<void()>& change)
{
    // The change replaces the event lists and process buffers that ProcessBlock hands the plug-in.
    const bool wasReady = mReady.exchange(false);
    while (mInsideProcessing.load() != 0)
        std::this_thread::yield();
    // Runs on the caller's thread with no block in progress, so it may replace buffers that the
    // audio thread uses.
    change();
    if (mPlugin)
    {
        // The change may have altered the channel counts, so the pointer arrays are sized anew
        // before audio returns.
        mInputPointers.assign(static_cast<std::size_t>(std::max(64, mPlugin->getNumInputs())), nullptr);
        mOutputPointers.assign(static_cast<std::size_t>(std::max(64, mPlugin->getNumOutputs())), nullptr);
    }
    // Raised only if it was up before, so a change made while processing is stopped does not start
    // it.
    if (wasReady)
        mReady.store(true);
}

// Fills every non-null output channel for count frames, with the plug-in's sound, the test signal
// or silence. The caller's channel counts may differ from the plug-in's in either direction.
void Vst3Host::ProcessBlock(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                            int count)
{
    if (outputs == nullptr)
        numOutputs = 0;
    if (count <= 0)
        return;
    int written = 0;
    // The relaxed load orders nothing by itself; protection against a change of format comes from
    // the count taken in EnterProcessing.
    if (mReady.load(std::memory_order_relaxed) && mPlugin && mPlugin->getSampleSize() == kSample32)
    {
        const int pluginInputs = std::min<int>(mPlugin->getNumInputs(), static_cast<int>(mInputPointers.size()));
        const int pluginOutputs = std::min<int>(mPlugin->getNumOutputs(), static_cast<int>(mOutputPointers.size()));
        // Plug-in channels that the device lacks get null: with 4 plug-in inputs and 2 device
        // inputs, entries 2 and 3 are null, and _processReplacing has to cope with that.
        for (int c = 0; c < pluginInputs; ++c)
            mInputPointers[static_cast<std::size_t>(c)] =
                (inputs != nullptr && c < numInputs) ? const_cast<float*>(inputs[c]) : nullptr;
        for (int c = 0; c < pluginOutputs; ++c)
            mOutputPointers[static_cast<std::size_t>(c)] = c < numOutputs ? outputs[c] : nullptr;
        mPlugin->_processReplacing(mInputPointers.data(), mOutputPointers.data(), count);
        // With 2 plug-in outputs and 8 device outputs this is 2, and the loop at the end silences
        // channels 2 to 7.
        written = std::min(pluginOutputs, numOutputs);

        // The plug-in has processed the block already; the test signal then overwrites its output
        // on the written channels.
        if (mOptions.testSignal && mTestTable && mOptions.testPeriod > 0 && !mTestTable->samples.empty())
        {
            const std::uint64_t size = mTestTable->samples.size();
            const float* table = mTestTable->samples.data();
            for (int c = 0; c < written; ++c)
            {
                float* out = outputs[c];
                if (out == nullptr)
                    continue;
                // With a table of 100 samples, a phase of 90 and 64 frames, frames 0 to 9 read
                // samples 90 to 99 and frame 10 starts again at 0.
                for (int j = 0; j < count; ++j)
                    out[j] = table[(static_cast<std::uint64_t>(j) + mTestTable->phase) % size];
            }
            // Moves on once per block, after all channels, so they carry the same signal and the
            // next block continues it: (90 + 64) % 100 = 54.
            mTestTable->phase = (mTestTable->phase + static_cast<std::uint64_t>(count)) % size;
        }
    }
    // Channels the plug-in did not write are silent, never the device's stale buffers.
    for (int c = written; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<std::size_t>(count));
}

void Vst3Host::SendPluginEventsToMidi(IEventList* events)
{
    // Audio thread: the queue push copies at most 3 bytes into the message's own storage; the
    // I/O manager's callback wakes the "MIDI Output" worker after the block. Each message carries
    // the time of its frame in the block, so that the outputs keep the events' spacing.
    if (!mIOManager || events == nullptr || !mIOManager->AreMidiOutputsEnabled())
        return;
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i)
    {
        Event event{};
        // An event that cannot be fetched is skipped, and the remaining ones are still sent.
        if (events->getEvent(i, event) != kResultOk)
            continue;
        std::uint8_t bytes[3] = {0, 0, 0};
        const int size = EventToMidiBytes(event, bytes);
        // Events without a MIDI form, such as a program change, have size 0 and are dropped. The
        // size also keeps the unused third byte of a channel-pressure message from being sent.
        if (size > 0)
            mIOManager->QueueMidiOutput(juce::MidiMessage(bytes, size, mIOManager->GetMidiOutputTime(event.sampleOffset)));
    }
}

} // namespace Standalone
} // namespace Veltrix
