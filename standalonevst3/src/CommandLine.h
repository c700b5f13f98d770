#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <ostream>
#include <string>

namespace Veltrix
{
namespace Standalone
{

// What the command line sets on the host. The I/O manager reads the device part when it opens
// the device; the host reads the rest when it runs.
struct CommandLineOptions
{
    std::string pluginPath;          // preset with the default module path
    float sampleRate = 0.f;          // 0: not given
    int blockSize = 0;               // 0: not given
    juce::String deviceType;         // empty: not given
    juce::String outputDeviceName;
    juce::String inputDeviceName;
    bool deviceOptionsGiven = false; // rate, buffer size or device given: no first-start dialog
    bool testSignal = false;
    int testPeriod = 0;              // samples per period of the test sine
    bool remoteControl = false;
};

// The walk over the command-line tokens: fills the options, prints help, the device list, errors
// and warnings on the given streams. Message thread.
class CommandLine
{
public:
    // Writes the device list (types, outputs, inputs) to the stream.
    using DeviceLister = std::function<void(std::ostream& err)>;

    // The largest period of the test sine: the table is allocated before processing starts.
    static constexpr int kMaxTestPeriod = 1 << 20;

    CommandLine(std::ostream& out, std::ostream& err, DeviceLister lister);

    // 0: go on and run; 1: help, the device list or an error ended the walk.
    int Parse(const juce::String& text, CommandLineOptions& options);

    // The usage line; with full the option texts too.
    static void PrintUsage(std::ostream& out, bool full);

    // Logs the message, prints it as an error with the short usage; returns 1.
    int commandLineError(const juce::String& message);

    // The device list of JUCE's device types (a temporary device manager).
    static void ListAudioDevices(std::ostream& err);

    // The C library's text-to-integer reading, clamped to int instead of overflowing.
    static int LeadingInteger(const juce::String& text);

private:
    std::ostream& mOut;
    std::ostream& mErr;
    DeviceLister mLister;
};

} // namespace Standalone
} // namespace Veltrix
