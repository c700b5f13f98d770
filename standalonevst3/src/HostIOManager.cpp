#include "standalonevst3/src/HostIOManager.h"

#include "standalonevst3/src/CommandLine.h"
#include "standalonevst3/src/MidiInputSlot.h"
#include "standalonevst3/src/PreferencesFile.h"
#include "standalonevst3/src/StandaloneNames.h"
#include "standalonevst3/src/Vst3Host.h"
#include "standalonevst3/src/Vst3Plugin.h"

#include "basictools/Log.h"

#include <cstring>
#include <thread>
#include <unordered_set>

namespace Veltrix
{
namespace Standalone
{

using namespace Names;

void HostIOManager::MidiDinCallback::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    mOwner.mClockSourceId.store(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(source)));
    mOwner.handleIncomingMidiMessage(source, message);
}

HostIOManager::HostIOManager(Vst3Host* host, bool setFormat) : mHost(host)
{
    mCurrentSetup.sampleRate = 0;
    mCurrentSetup.bufferSize = 0;
    mMidiBuffer.Reset(44100.f);
    if (mHost != nullptr)
        mHost->Clock().SetClockInputIdentity(&mClockSourceId);

    VLOG_SITE("init", kLogDebug, "");
    const CommandLineOptions& options = mHost->Options();
    MidiPorts::MidiPortBackendOptions portOptions;
    portOptions.audioDeviceType = options.deviceType.toStdString();
    mMidiPorts = MidiPorts::CreateMidiPortBackend(portOptions);

    mAudioDeviceManager.addAudioCallback(this);
    LoadPreferences();

    if (options.sampleRate > 0.f)
        mPreferredSampleRate = options.sampleRate;
    else if (mPreferredSampleRate == 0.f)
        mPreferredSampleRate = 44100.f;
    if (options.blockSize > 0)
        mPreferredBufferSize = options.blockSize;
    else if (mPreferredBufferSize == 0)
        mPreferredBufferSize = 512;
    if (options.deviceType.isNotEmpty())
        mPreferredDeviceType = options.deviceType;
    if (options.outputDeviceName.isNotEmpty())
        mPreferredOutputName = options.outputDeviceName;
    if (options.inputDeviceName.isNotEmpty())
        mPreferredInputName = options.inputDeviceName;

    if (!InitializeAudioDeviceSetup())
        VLOG_SITE("init", kLogError, "Connection between processor audio and device audio failed");
    mClosedByChange.store(!HasOpenDevice());

    if (setFormat)
        mHost->SetProcessFormat(static_cast<float>(mCurrentSetup.sampleRate), mCurrentSetup.bufferSize);
}

HostIOManager::~HostIOManager()
{
    // The worker is a base: it must stop before the members it reads are destroyed.
    WorkerThread::Stop();
    {
        std::lock_guard<std::mutex> lock(mMidiOutputsMutex);
        mMidiOutputs.clear();
    }
    // Shutdown has normally run; closing again keeps every MIDI thread out of the members below.
    CloseMidiInputs();
    mDeviceReopen.stopTimer();
    mAudioDeviceManager.removeAudioCallback(this);
    mAudioDeviceManager.closeAudioDevice();
    mDeviceStateCheck.cancelPendingUpdate();
    mMidiThroughQueue.reset();
    mMidiOutQueue.reset();
}

void HostIOManager::LoadPreferences()
{
    VLOG_IN("init");
    juce::PropertiesFile* prefs = mHost != nullptr ? mHost->GetPreferences() : nullptr;
    if (prefs == nullptr)
        return;
    const juce::StringPairArray& all = prefs->getAllProperties();
    if (all.size() == 0)
        return;

    auto value = [&all](const char* key) {
        const int index = all.getAllKeys().indexOf(key, false);
        return index >= 0 ? all.getAllValues()[index] : juce::String();
    };

    mPreferredDeviceType = value(kPrefOutputType);
    mPreferredOutputName = value(kPrefOutputName);
    mPreferredInputName = value(kPrefInputName);
    const int rate = CommandLine::LeadingInteger(value(kPrefOutputSampleRate));
    mPreferredSampleRate = rate == 0 ? -1.f : static_cast<float>(rate);
    const int size = CommandLine::LeadingInteger(value(kPrefOutputBufferSize));
    mPreferredBufferSize = size == 0 ? -1 : size;
    mPreferredOutputChannels.parseString(value(kPrefOutputChannels), 10);
    mPreferredInputChannels.parseString(value(kPrefInputChannels), 10);
    if (mPreferredOutputChannels.isNegative())
        mPreferredOutputChannels.clear();
    if (mPreferredInputChannels.isNegative())
        mPreferredInputChannels.clear();

    // One pass over the keys, then one look-up per device: linear in the size of the file.
    const std::unordered_set<std::string> enabledNames = EnabledMidiInputNames(all);
    for (const auto& device : GetMidiInputs())
        SetMidiInputEnabledByName(device.name, enabledNames.count(device.name) != 0, true, false);

    if (mAudioDeviceManager.getCurrentAudioDevice() == nullptr)
        mAudioDeviceManager.setAudioDeviceSetup(juce::AudioDeviceManager::AudioDeviceSetup(), true);
    VLOG_OUT("init");
}

bool HostIOManager::HasAudioInputDevice(const juce::String& name)
{
    auto* type = mAudioDeviceManager.getCurrentDeviceTypeObject();
    if (type == nullptr)
        return false;
    return type->getDeviceNames(true).contains(name);
}

bool HostIOManager::HasOpenDevice()
{
    auto* device = mAudioDeviceManager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen();
}

bool HostIOManager::InitializeAudioDeviceSetup()
{
    VLOG_IN("init");
    VLOG("init", kLogDebug, "HOST First try with preferred options...");

    mAudioDeviceManager.getAvailableDeviceTypes(); // creates and scans the types when needed
    if (mPreferredDeviceType.isNotEmpty())
        mAudioDeviceManager.setCurrentAudioDeviceType(mPreferredDeviceType, true);

    juce::String defaultName;
    if (auto* type = mAudioDeviceManager.getCurrentDeviceTypeObject())
    {
        const auto names = type->getDeviceNames(false);
        const int index = type->getDefaultDeviceIndex(false);
        if (index >= 0 && index < names.size())
            defaultName = names[index];
    }

    juce::AudioDeviceManager::AudioDeviceSetup options;
    options.outputDeviceName = mPreferredOutputName;
    options.inputDeviceName = mPreferredInputName.isNotEmpty() ? mPreferredInputName : options.outputDeviceName;
    if (!HasAudioInputDevice(options.inputDeviceName))
        options.inputDeviceName = {};
    options.sampleRate = mPreferredSampleRate;
    options.bufferSize = mPreferredBufferSize;
    if (!mPreferredOutputChannels.isZero())
    {
        options.outputChannels = mPreferredOutputChannels;
        options.useDefaultOutputChannels = false;
    }
    if (!mPreferredInputChannels.isZero())
    {
        options.inputChannels = mPreferredInputChannels;
        options.useDefaultInputChannels = false;
    }

    auto keepFormat = [this] {
        auto* device = mAudioDeviceManager.getCurrentAudioDevice();
        mCurrentSetup.bufferSize = device->getCurrentBufferSizeSamples();
        mCurrentSetup.sampleRate = device->getCurrentSampleRate();
    };

    if (TryDeviceSetup(defaultName, &options))
    {
        keepFormat();
        return true;
    }

    VLOG("init", kLogWarning, "HOST Second try with default device...");
    if (mAudioDeviceManager.getCurrentAudioDeviceType() == kPrimaryDeviceType
        && mAudioDeviceManager.getCurrentAudioDevice() == nullptr)
    {
        VLOG("init", kLogWarning,
             "HOST Type " << kPrimaryDeviceType << " but no device : restart to " << kFallbackDeviceType
                          << " default audio type");
        mAudioDeviceManager.setCurrentAudioDeviceType(kFallbackDeviceType, true);
    }
    if (TryDeviceSetup({}, nullptr))
    {
        keepFormat();
        return true;
    }
    VLOG("init", kLogWarning, "HOST Unable to connect to audio device. Aborting...");
    return false;
}

bool HostIOManager::TryDeviceSetup(const juce::String& preferredDefaultName,
                                   const juce::AudioDeviceManager::AudioDeviceSetup* options)
{
    juce::String error = mAudioDeviceManager.initialise(0, 2, nullptr, false, preferredDefaultName, options);
    // JUCE answers an empty error also when no device opened (a type without devices, or
    // channel masks that leave nothing): that is a failure here.
    if (error.isEmpty() && !HasOpenDevice())
        error = "no device open";
    if (error.isNotEmpty())
    {
        VLOG("init", kLogWarning,
             "HOST Device initialize failed for " << (options != nullptr ? options->outputDeviceName.toStdString() : std::string("default"))
                                                  << ": ret=" << error.toStdString());
        return false;
    }
    auto* device = mAudioDeviceManager.getCurrentAudioDevice();
    VLOG("init", kLogNotice,
         "HOST Device [type : " << mAudioDeviceManager.getCurrentAudioDeviceType().toStdString()
                                << ", name:" << device->getName().toStdString() << "] successfully initialised");
    VLOG("init", kLogNotice,
         "HOST Sample Rate: " << device->getCurrentSampleRate() << "Buffer Size: " << device->getCurrentBufferSizeSamples());
    return true;
}

void HostIOManager::Shutdown()
{
    // Every input is closed (not only unregistered): no MIDI thread reaches the manager afterwards.
    CloseMidiInputs();
    mDeviceReopen.stopTimer(); // nothing opens a device for a program that is quitting
    mAudioDeviceManager.removeAudioCallback(this);
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (mInAudioCallback.load() && juce::Time::getMillisecondCounterHiRes() - start < 100.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (mHost != nullptr)
        mHost->StopProcessing();
}

void HostIOManager::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    mMidiBuffer.Reset(static_cast<float>(device->getCurrentSampleRate()));
    if (device->getCurrentSampleRate() > 0.0)
        mSecondsPerSample.store(1.0 / device->getCurrentSampleRate());
    // The JUCE JACK device and the MIDI ports' client are clients of the same (the default) server.
    mBlockClockFromServer.store(device->getTypeName() == kPrimaryDeviceType && mMidiPorts != nullptr
                                && mMidiPorts->GetKind() == MidiPorts::MidiPortBackendKind::kJack);
    if (device == mAudioDeviceManager.getCurrentAudioDevice() && mCurrentSetup.sampleRate != 0
        && mCurrentSetup.bufferSize != 0 && mHost != nullptr && mHost->IsReady()
        && (device->getCurrentSampleRate() != mCurrentSetup.sampleRate
            || device->getCurrentBufferSizeSamples() != mCurrentSetup.bufferSize))
    {
        mCurrentSetup.sampleRate = device->getCurrentSampleRate();
        mCurrentSetup.bufferSize = device->getCurrentBufferSizeSamples();
        mDeviceChanged.store(true);
        mHost->SetProcessFormat(static_cast<float>(mCurrentSetup.sampleRate), mCurrentSetup.bufferSize);
    }
}

void HostIOManager::audioDeviceStopped()
{
    mInAudioCallback.store(false);
    // Also the JACK device's own stop when its server has gone (libjack's thread).
    mDeviceStateCheck.triggerAsyncUpdate();
}

void HostIOManager::audioDeviceError(const juce::String&)
{
    // Once per failure of the device, which then stops: the message itself would have to be
    // copied here, so the check reads the device's own last error instead.
    mDeviceErrorReported.store(true);
    mDeviceStateCheck.triggerAsyncUpdate();
}

void HostIOManager::CheckDeviceState()
{
    auto* device = mAudioDeviceManager.getCurrentAudioDevice();
    const std::string name = device != nullptr ? device->getName().toStdString() : std::string();
    if (mDeviceErrorReported.exchange(false))
        VLOG("init", kLogWarning,
             "HOST Audio device error [type : " << mAudioDeviceManager.getCurrentAudioDeviceType().toStdString()
                                                << ", name:" << name << "]: "
                                                << (device != nullptr ? device->getLastError().toStdString() : std::string()));
    if (device == nullptr || device->isOpen() || mClosedByChange || mLossLogged)
        return;
    mLossLogged = true;
    VLOG("init", kLogWarning,
         "HOST Audio device [type : " << mAudioDeviceManager.getCurrentAudioDeviceType().toStdString() << ", name:" << name
                                      << "] stopped by itself (its audio server may have gone): no audio until it opens again");
    // The plug-in waits suspended: a device that comes back may run at another size or rate, and
    // no block may reach the plug-in before it has been given that format.
    BeginDeviceChange();
    mLostSetup = mAudioDeviceManager.getAudioDeviceSetup();
    mDeviceReopen.startTimer(1000);
}

void HostIOManager::TryReopenLostDevice()
{
    // A change of the user's opened a device, or chose to leave none open: nothing to bring back.
    if (HasOpenDevice() || mClosedByChange.load())
    {
        mDeviceReopen.stopTimer();
        return;
    }
    // The lost device has no server connection left: a new device object is made. A failed
    // attempt leaves no device, and the next tick tries again.
    mAudioDeviceManager.closeAudioDevice();
    ReopenMidiPortsOnNewServer();
    if (mAudioDeviceManager.setAudioDeviceSetup(mLostSetup, false).isNotEmpty() || !HasOpenDevice())
        return;
    mDeviceReopen.stopTimer();
    EndDeviceChange();
    mDeviceChanged.store(true);
    VLOG("init", kLogNotice,
         "HOST Audio device [type : " << mAudioDeviceManager.getCurrentAudioDeviceType().toStdString() << ", name:"
                                      << mAudioDeviceManager.getCurrentAudioDevice()->getName().toStdString()
                                      << "] open again: buffer size " << mCurrentSetup.bufferSize << " sample rate "
                                      << mCurrentSetup.sampleRate);
}

void HostIOManager::ZeroOutputs(float* const* outputs, int numOutputs, int numSamples)
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(numSamples));
}

void HostIOManager::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    const int status = message.getRawDataSize() > 0 ? message.getRawData()[0] : -1;
    // Song select and tune request are not buffered; they only go through.
    if (status != 0xF3 && status != 0xF6)
        mMidiBuffer.handleIncomingMidiMessage(source, message);
    if (source != nullptr)
        PushMidiThrough(source->getName().toStdString(), message);
}

void HostIOManager::HandleRecord(const MidiMessageBuffer::Record& record, int sampleOffset)
{
    if (record.size == 0)
        return;
    HostClock& clock = mHost->Clock();
    const std::uint8_t status = record.data[0];
    switch (status)
    {
    case 0xF2:
        if (record.size >= 3)
            clock.OnSongPositionPointer(record.source, record.data[2] * 128 + record.data[1], sampleOffset);
        return;
    case 0xF8:
        clock.OnMidiClock(record.source, record.timeStamp, sampleOffset);
        return;
    case 0xFA:
        clock.OnStart(record.source);
        return;
    case 0xFB:
        clock.OnContinue(record.source);
        return;
    case 0xFC:
        clock.OnStop(record.source);
        return;
    default:
        break;
    }
    const std::uint8_t filter = mHost->GetMidiChannelFilter();
    const int channelBits = status & 0x0F;
    if (filter != 0 && channelBits != 0 && channelBits + 1 != filter)
        return;
    Vst3Plugin* plugin = mHost->GetPlugin();
    if (plugin == nullptr)
        return;
    // The conversion reads up to three bytes: give it a padded copy, never the record's tail.
    char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, record.data, std::min<std::uint32_t>(record.size, 3));
    Steinberg::Vst::Event event{};
    event.busIndex = 0;
    event.sampleOffset = sampleOffset;
    event.flags = 0;
    plugin->processMidiEvent(event, bytes);
}

void HostIOManager::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                                     int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext& context)
{
    if (mHost == nullptr || !mHost->EnterProcessing())
    {
        // Not ready: silence, never the stale device buffers.
        ZeroOutputs(outputs, numOutputs, numSamples);
        return;
    }
    if (!mInAudioCallback.load(std::memory_order_relaxed))
        mInAudioCallback.store(true);

    // The block starts at the device's own time for its first sample when there is one: on JACK
    // its cycle's first frame (the time base of the JACK MIDI input stamps), or the host time the
    // device hands over (the monotonic clock in ns). Block edges then follow the device's
    // periods, whenever this callback got to run; without either, the moment it runs.
    double blockStartMs = 0.0;
    double cycleStart = 0.0;
    if (mBlockClockFromServer.load(std::memory_order_relaxed) && mMidiPorts->GetCycleStartTime(&cycleStart))
        blockStartMs = cycleStart * 1000.0;
    else if (context.hostTimeNs != nullptr)
        blockStartMs = static_cast<double>(*context.hostTimeNs) * 1.0e-6;
    else
        blockStartMs = juce::Time::getMillisecondCounterHiRes();
    mMidiBuffer.BeginBlock(numSamples, blockStartMs);
    // The block's MIDI output is timed from the same start (the clock of MidiPortTimeNow), so that
    // on JACK its messages keep the frames the plug-in gave them.
    if (mMidiOutputsEnabled.load(std::memory_order_acquire))
    {
        mMidiOutBlockTime = blockStartMs * 0.001;
        mBlockSeconds.store(numSamples * mSecondsPerSample.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    mMidiBuffer.Drain(numSamples, [this](const MidiMessageBuffer::Record& record, int offset) {
        HandleRecord(record, offset);
    });

    if (numInputs <= 0 || inputs == nullptr)
        mInputChannels[0] = mInputChannels[1] = nullptr;
    else if (numInputs == 1)
        mInputChannels[0] = mInputChannels[1] = inputs[0];
    else
    {
        mInputChannels[0] = inputs[0];
        mInputChannels[1] = inputs[1];
    }
    mHost->ProcessBlock(mInputChannels, 2, outputs, numOutputs, numSamples);
    mHost->LeaveProcessing();

    // Queued MIDI output and MIDI through leave once per processed block.
    if (mMidiOutputsEnabled.load(std::memory_order_acquire) && mMidiPending.exchange(false))
        WorkerThread::Notify();
}

} // namespace Standalone
} // namespace Veltrix
