// Device changes at run time (driven by the settings panel): driver type, output device, buffer
// size and sample rate, each with its fall-back, and the test sound. Each operation holds the
// plug-in off while the device changes and answers the value then in force.

#include "standalonevst3/src/HostIOManager.h"

#include "standalonevst3/src/Vst3Host.h"

#include "basictools/Log.h"

namespace Veltrix
{
namespace Standalone
{

void HostIOManager::BeginDeviceChange()
{
    // Clears ready and suspends the plug-in only once no audio callback is inside it.
    if (mHost != nullptr)
        mHost->SuspendProcessing();
}

bool HostIOManager::EndDeviceChange()
{
    // Without an open device the plug-in stays suspended with ready clear: the audio callback
    // does nothing until a later change opens one.
    mClosedByChange.store(!HasOpenDevice());
    if (mClosedByChange.load())
        return false;
    mLossLogged = false; // a device is open again: its loss would be news
    auto* device = mAudioDeviceManager.getCurrentAudioDevice();
    mCurrentSetup.bufferSize = device->getCurrentBufferSizeSamples();
    mCurrentSetup.sampleRate = device->getCurrentSampleRate();
    if (mHost != nullptr)
        mHost->SetProcessFormat(static_cast<float>(mCurrentSetup.sampleRate), mCurrentSetup.bufferSize);
    return true;
}

int HostIOManager::SetNewBufferSize(int bufferSize)
{
    VLOG_SITE("init", kLogNotice, "New size = " << bufferSize);
    BeginDeviceChange();
    juce::AudioDeviceManager::AudioDeviceSetup setup = mAudioDeviceManager.getAudioDeviceSetup();
    const int previous = setup.bufferSize;
    setup.bufferSize = bufferSize;
    const juce::String error = mAudioDeviceManager.setAudioDeviceSetup(setup, true);
    if (error.isEmpty())
        VLOG("init", kLogDebug, "HOST New buffer size setted successfully");
    else
    {
        VLOG("init", kLogWarning, "HOST Failed setting new buffer size " << error.toStdString());
        setup.bufferSize = previous;
        if (mAudioDeviceManager.setAudioDeviceSetup(setup, true).isNotEmpty())
            // The line of a failed assertion, without the exception an assertion may raise: the
            // failure never leaves this function.
            VLOG("init", kLogError,
                 "assert fail  => juce::String() == mAudioDeviceManager.setAudioDeviceSetup(s,true)\nat file : "
                     << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << "\n");
    }
    // The device may have taken another size than the one asked for: answer the size in force.
    if (!EndDeviceChange())
        return previous;
    return mCurrentSetup.bufferSize;
}

int HostIOManager::SetNewSampleRate(int sampleRate)
{
    VLOG_SITE("init", kLogNotice, "New samplerate = " << sampleRate);
    BeginDeviceChange();
    juce::AudioDeviceManager::AudioDeviceSetup setup = mAudioDeviceManager.getAudioDeviceSetup();
    const double previousRate = setup.sampleRate;
    const int previousSize = setup.bufferSize;
    setup.sampleRate = sampleRate;
    auto apply = [this, &setup] {
        return mAudioDeviceManager.setAudioDeviceSetup(setup, true).isEmpty() && HasOpenDevice();
    };
    if (apply())
        VLOG("init", kLogWarning, "HOST New sample rate " << sampleRate << " setted successfully");
    else
    {
        VLOG("init", kLogWarning,
             "HOST Failed setting new sample rate " << sampleRate << " with buffer size " << previousSize);
        setup.bufferSize = 0; // the device's own choice
        if (apply())
            VLOG("init", kLogWarning,
                 "HOST New sample rate setted successfully by adapting bufferSize "
                     << mAudioDeviceManager.getCurrentAudioDevice()->getCurrentBufferSizeSamples());
        else
        {
            VLOG("init", kLogWarning,
                 "HOST Restore previous sample rate " << static_cast<int>(previousRate) << " and buffer size "
                                                      << previousSize);
            setup.sampleRate = previousRate;
            setup.bufferSize = previousSize;
            if (!apply())
            {
                VLOG("init", kLogWarning, "HOST plus de callback audio ...");
                InitializeAudioDeviceSetup();
                if (!apply())
                    VLOG("init", kLogWarning, "HOST audio device setup still failing - No more idea...");
            }
        }
    }
    if (!EndDeviceChange())
        return static_cast<int>(previousRate);
    return static_cast<int>(mCurrentSetup.sampleRate);
}

juce::String HostIOManager::SetDeviceIOs(const juce::String& outputName)
{
    VLOG_SITE("init", kLogNotice, "setDeviceOutput = " << outputName.toStdString());
    BeginDeviceChange();
    juce::AudioDeviceManager::AudioDeviceSetup setup = mAudioDeviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = outputName;
    setup.inputDeviceName = HasAudioInputDevice(outputName) ? outputName : juce::String();
    const juce::String error = mAudioDeviceManager.setAudioDeviceSetup(setup, true);
    if (error.isEmpty() && HasOpenDevice())
    {
        VLOG("init", kLogDebug, "HOST device output setted successfully");
        PrintCurrentDeviceSetup();
    }
    else
    {
        VLOG("init", kLogWarning,
             "HOST Failed setting device output " << (error.isEmpty() ? juce::String("no device open") : error).toStdString());
        setup.outputDeviceName = outputName;
        setup.inputDeviceName = outputName;
        if (mAudioDeviceManager.setAudioDeviceSetup(setup, true).isNotEmpty() || !HasOpenDevice())
            return {}; // no device: the plug-in stays suspended
    }
    if (!EndDeviceChange())
        return {};
    // The device in force, which the panel compares with the one it asked for.
    return mAudioDeviceManager.getCurrentAudioDevice()->getName();
}

juce::String HostIOManager::SetNewDeviceType(const juce::String& typeName)
{
    VLOG_SITE("init", kLogNotice, " setNewDeviceType = " << typeName.toStdString());
    BeginDeviceChange();
    const juce::String previousType = mAudioDeviceManager.getCurrentAudioDeviceType();
    mAudioDeviceManager.getAvailableDeviceTypes();
    mAudioDeviceManager.setCurrentAudioDeviceType(typeName, true);
    if (mAudioDeviceManager.getCurrentAudioDeviceType() != typeName)
    {
        mAudioDeviceManager.setCurrentAudioDeviceType(previousType, true);
        if (mAudioDeviceManager.getCurrentAudioDeviceType() != previousType)
            return {};
    }
    VLOG("init", kLogNotice, "HOST Changed device type. Connecting...");
    // A type without an open device is a failure: the plug-in stays suspended, ready clear.
    if (!EndDeviceChange())
        return {};
    return mAudioDeviceManager.getCurrentAudioDeviceType();
}

void HostIOManager::PrintCurrentDeviceSetup()
{
    auto* device = mAudioDeviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    const std::string type = mAudioDeviceManager.getCurrentAudioDeviceType().toStdString();
    VLOG_SITE("init", kLogDebug,
              "Current Audio Device Out = " << type << " : " << device->getActiveOutputChannels().toString(2).toStdString());
    VLOG_SITE("init", kLogDebug,
              "Current Audio Device In = " << type << " : " << device->getActiveInputChannels().toString(2).toStdString());
    const auto setup = mAudioDeviceManager.getAudioDeviceSetup();
    VLOG("init", kLogDebug, "buffer size: " << setup.bufferSize << " sample rate : " << setup.sampleRate);
}

void HostIOManager::PlayTestSound()
{
    if (HasOpenDevice())
        mAudioDeviceManager.playTestSound();
}

} // namespace Standalone
} // namespace Veltrix
