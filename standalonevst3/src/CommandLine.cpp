/*
 * Walks the command-line tokens from left to right, fills the options struct and tells the caller
 * by its return code whether to run. An option that takes values moves the index past them, so the
 * loop always resumes at the next unread token. Help, the device list and errors end the walk at
 * once: options already read stay in the struct, later tokens are not looked at. Unknown tokens
 * give a warning and are skipped. Usage text goes to the output stream; errors, warnings and the
 * device list go to the error stream.
 */
#include "standalonevst3/src/CommandLine.h"

#include "standalonevst3/src/StandaloneNames.h"

#include "basictools/Log.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Veltrix
{
namespace Standalone
{

using namespace Names;

namespace
{

// A token with a leading dash counts as the next option, not as a value, so "-r -5" reports a
// missing rate rather than a bad one. A quoted value still carries its quote here, so it may begin
// with a dash inside the quotes.
bool ValueMissing(const juce::StringArray& tokens, int next)
{
    return next >= tokens.size() || tokens[next].startsWith("-");
}

// The whole token must match, so "--list=x" is an unknown argument. Options without a short form
// leave shortName null.
bool Is(const juce::String& token, const char* longName, const char* shortName = nullptr)
{
    return token == longName || (shortName != nullptr && token == shortName);
}

} // namespace

// The streams are kept by reference and must outlive this object. The lister may be empty; Parse
// tests it before the call.
CommandLine::CommandLine(std::ostream& out, std::ostream& err, DeviceLister lister)
    : mOut(out), mErr(err), mLister(std::move(lister))
{
}

// Reads up to the first character that is not part of the number: "48000Hz" gives 48000, "44100.5"
// gives 44100. Text without a leading number gives 0, which Parse refuses for rate and buffer size
// and takes as off for the test signal.
int CommandLine::LeadingInteger(const juce::String& text)
{
    const std::string s = text.toStdString();
    errno = 0;
    const long value = std::strtol(s.c_str(), nullptr, 10);
    // Where long is wider than int, "3000000000" would wrap in the cast; here it becomes INT_MAX.
    // Where both have the same width, strtol already stops at the limits.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void CommandLine::PrintUsage(std::ostream& out, bool full)
{
    out << "usage: \"" << kProductName << "\" [--help|-h] [--plugin-path path]"
        << " [-r rate] [-s size] [--list] [--device type output_name [input_name] ] [-t periodspls] [--vrc]\n";
    if (!full)
        return;
    out << "\n";
    out << kOptHelp << ", " << kOptHelpShort << "\tshow this help message and exit.\n";
    out << kOptPluginPath << "\tpath to the plugin to open.\n";
    out << kOptRate << ", " << kOptRateShort << "\tset the sample rate. Can be changed later in Audio Midi Settings.\n";
    out << kOptBufferSize << ", " << kOptBufferSizeShort
        << " set the buffer size. Can be changed later in Audio Midi Settings.\n";
    out << kOptList << ", " << kOptListShort << "\tlist available audio devices and exit.\n";
    out << kOptDevice << ", " << kOptDeviceShort << "\tuse the audio device with this type and name (see --list).\n";
    out << "\t\tif name is not given, use a default device for the type.\n";
    out << kOptTestSignal << "," << kOptTestSignalShort
        << "\tplays a test signal instead of the plugin sound, with periodspls samples per period for the sinus signal.\n";
    out << kOptRemoteControl
        << "\t\tactivate Veltrix Remote Control. Listen to interprocess commands sent to server \"" << kProductName
        << ".control\".\n";
}

int CommandLine::commandLineError(const juce::String& message)
{
    VLOG_SITE("init", kLogError, message.toStdString());
    mErr << "Error: " << message.toStdString() << "\n";
    // Flushed before the usage goes to the other stream, so the error comes first when both end up
    // on one terminal.
    mErr.flush();
    PrintUsage(mOut, false);
    mOut.flush();
    // The fixed result lets Parse end the walk by returning this call directly.
    return 1;
}

void CommandLine::ListAudioDevices(std::ostream& err)
{
    // Serves just to create the device types; no device is opened on it.
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes(types);
    for (auto* type : types)
    {
        // JUCE requires a scan before the names of a type can be asked for.
        type->scanForDevices();
        err << "Type \"" << type->getTypeName().toStdString() << "\" :\n";
        err << "  OUTPUTS:\n";
        // The argument selects the direction: false lists outputs, true lists inputs.
        for (const auto& name : type->getDeviceNames(false))
            err << "    \"" << name.toStdString() << "\"\n";
        err << "  INPUTS:\n";
        for (const auto& name : type->getDeviceNames(true))
            err << "    \"" << name.toStdString() << "\"\n";
    }
    err.flush();
}

int CommandLine::Parse(const juce::String& text, CommandLineOptions& options)
{
    juce::StringArray tokens;
    // Spaces inside double quotes do not split a token, so paths and device names may contain
    // them. The quote characters stay in the token, which is why text values go through unquoted()
    // below.
    tokens.addTokens(text, " ", "\"");

    for (int i = 0; i < tokens.size(); ++i)
    {
        const juce::String token = tokens[i];
        if (Is(token, kOptPluginPath))
        {
            if (ValueMissing(tokens, i + 1))
                return commandLineError(juce::String(kOptPluginPath) + " expects a path.");
            options.pluginPath = tokens[i + 1].unquoted().toStdString();
            VLOG_SITE("init", kLogDebug, "HOST --plugin-path option with: " << options.pluginPath);
            ++i;
        }
        else if (Is(token, kOptRate, kOptRateShort))
        {
            if (ValueMissing(tokens, i + 1))
                return commandLineError(juce::String(kOptRate) + " expects a sample rate value.");
            const float rate = static_cast<float>(LeadingInteger(tokens[i + 1]));
            // Refuses zero and text that has no leading number, which also reads as 0.
            if (!(rate > 0.f))
                return commandLineError("bad sample rate: " + tokens[i + 1]);
            options.sampleRate = rate;
            VLOG_SITE("init", kLogDebug, "HOST " << kOptRate << " " << rate);
            options.deviceOptionsGiven = true;
            ++i;
        }
        else if (Is(token, kOptBufferSize, kOptBufferSizeShort))
        {
            if (ValueMissing(tokens, i + 1))
                return commandLineError(juce::String(kOptBufferSize) + " expects a buffer size value.");
            const int size = LeadingInteger(tokens[i + 1]);
            if (size < 1)
                return commandLineError("bad buffer size: " + tokens[i + 1]);
            options.blockSize = size;
            VLOG_SITE("init", kLogDebug, "HOST " << kOptBufferSize << " " << size);
            options.deviceOptionsGiven = true;
            ++i;
        }
        else if (Is(token, kOptList, kOptListShort))
        {
            if (mLister)
                mLister(mErr);
            // Ends the walk with the same code as an error, so the host does not start after
            // listing.
            return 1;
        }
        else if (Is(token, kOptDevice, kOptDeviceShort))
        {
            // Type and output name are both required; only the input name after them is optional.
            if (ValueMissing(tokens, i + 1) || ValueMissing(tokens, i + 2))
                return commandLineError(juce::String(kOptDevice) + " expects a device type (ex: \"ALSA\") and a device name (ex:\"ALSA Default Output\")");
            options.deviceType = tokens[i + 1].unquoted();
            options.outputDeviceName = tokens[i + 2].unquoted();
            i += 2;
            // A third value is taken as the input name unless it is absent or starts with a dash.
            // In "--device ALSA Out -r 48000" the "-r" is left for the next turn of the loop, and
            // inputDeviceName stays as it was.
            if (!ValueMissing(tokens, i + 1))
            {
                options.inputDeviceName = tokens[i + 1].unquoted();
                ++i;
            }
            mErr << "Output: \"" << options.outputDeviceName.toStdString() << "\"\n";
            mErr << "Input: \"" << options.inputDeviceName.toStdString() << "\"\n";
            mErr.flush();
            options.deviceOptionsGiven = true;
        }
        else if (Is(token, kOptTestSignal, kOptTestSignalShort))
        {
            // A period above the bound would make the table allocation unbounded: it is refused
            // like a missing value. 0 (or no number) switches the test signal off.
            const int period = ValueMissing(tokens, i + 1) ? 0 : LeadingInteger(tokens[i + 1]);
            // The missing value is tested again because it was turned into 0 above, which would
            // otherwise read as a given 0. The bound itself is allowed: 1048576 passes, 1048577 is
            // refused.
            if (ValueMissing(tokens, i + 1) || period > kMaxTestPeriod)
                return commandLineError(juce::String(kOptTestSignal) + " expects a periodsamples value");
            options.testPeriod = period;
            options.testSignal = period > 0;
            ++i;
        }
        else if (Is(token, kOptRemoteControl))
        {
            // Takes no value, so the index is not moved here.
            options.remoteControl = true;
        }
        else if (Is(token, kOptHelp, kOptHelpShort))
        {
            PrintUsage(mOut, true);
            mOut.flush();
            return 1;
        }
        else
        {
            // Not fatal: the walk goes on, and a value following an unknown option gets a warning
            // of its own.
            const juce::String message = "Unknown argument : " + token;
            VLOG_SITE("init", kLogWarning, message.toStdString());
            mErr << "Warning: " << message.toStdString() << "\n";
            mErr.flush();
        }
    }
    return 0;
}

} // namespace Standalone
} // namespace Veltrix
