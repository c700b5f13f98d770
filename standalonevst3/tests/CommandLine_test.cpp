// The command-line walk in-process: options, results and the exact texts on each stream.

#include "standalonevst3/src/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using Veltrix::Standalone::CommandLine;
using Veltrix::Standalone::CommandLineOptions;

// Compared character for character, the final line break included; the full help is expected to
// begin with this same text.
const std::string kUsage =
    "usage: \"Sylvandor ZEPHORINS\" [--help|-h] [--plugin-path path] [-r rate] [-s size] [--list] "
    "[--device type output_name [input_name] ] [-t periodspls] [--vrc]\n";

// Everything one parse leaves behind, copied out so that a test can check it after the parser and
// its streams are gone.
struct Walk
{
    int result;
    CommandLineOptions options;
    std::string out;
    std::string err;
};

// Each call has a new parser, new streams and default options, so nothing carries over from one
// walk to the next. The lambda stands in for the real device listing, which makes the text of
// --list the same on every machine.
Walk WalkTokens(const juce::String& text)
{
    std::ostringstream out, err;
    CommandLine parser(out, err, [](std::ostream& e) { e << "Type \"JACK\" :\n"; });
    Walk walk{};
    walk.result = parser.Parse(text, walk.options);
    walk.out = out.str();
    walk.err = err.str();
    return walk;
}

// The message is held without the "Error: " prefix and the line break, which the test adds.
struct ErrorCase
{
    const char* text;
    const char* message;
};

TEST(CommandLine, ErrorsPrintTheMessageOnStderrAndTheShortUsageOnStdout)
{
    // A missing value and an unusable one have different messages: "-s -1" counts as missing
    // because the token starts with a dash, while "-s xyz" and "--buffer-size 0" are bad values.
    // For -t one message serves both, and 1048577 is the first period above the limit.
    const ErrorCase cases[] = {
        {"--plugin-path", "--plugin-path expects a path."},
        {"--plugin-path -r", "--plugin-path expects a path."},
        {"-r", "--rate expects a sample rate value."},
        {"--rate abc", "bad sample rate: abc"},
        {"-r 0", "bad sample rate: 0"},
        {"-s -1", "--buffer-size expects a buffer size value."},
        {"--buffer-size 0", "bad buffer size: 0"},
        {"-s xyz", "bad buffer size: xyz"},
        {"--device ALSA", "--device expects a device type (ex: \"ALSA\") and a device name (ex:\"ALSA Default Output\")"},
        {"-d", "--device expects a device type (ex: \"ALSA\") and a device name (ex:\"ALSA Default Output\")"},
        {"-t", "--testsignal expects a periodsamples value"},
        {"-t -5", "--testsignal expects a periodsamples value"},
        {"-t 1048577", "--testsignal expects a periodsamples value"},
        {"-t 2000000000", "--testsignal expects a periodsamples value"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Walk walk = WalkTokens(c.text);
        EXPECT_EQ(walk.result, 1);
        // The whole stream is compared, so a second message would fail too: after "--plugin-path
        // -r" the walk must end without also complaining about the rate.
        EXPECT_EQ(walk.err, std::string("Error: ") + c.message + "\n");
        EXPECT_EQ(walk.out, kUsage);
    }
}

TEST(CommandLine, ValuesAreReadIntoTheOptions)
{
    Walk walk = WalkTokens("-r 48000 -s 256");
    EXPECT_EQ(walk.result, 0);
    EXPECT_FLOAT_EQ(walk.options.sampleRate, 48000.f);
    EXPECT_EQ(walk.options.blockSize, 256);
    EXPECT_TRUE(walk.options.deviceOptionsGiven);
    EXPECT_EQ(walk.out, "");
    EXPECT_EQ(walk.err, "");

    // The double quotes keep the blank inside one token and are not part of the path. Neither
    // option here concerns the audio device, so deviceOptionsGiven stays false.
    walk = WalkTokens("--plugin-path \"/a b/c.vst3\" --vrc");
    EXPECT_EQ(walk.result, 0);
    EXPECT_EQ(walk.options.pluginPath, "/a b/c.vst3");
    EXPECT_TRUE(walk.options.remoteControl);
    EXPECT_FALSE(walk.options.deviceOptionsGiven);

    walk = WalkTokens("-t 100");
    EXPECT_TRUE(walk.options.testSignal);
    EXPECT_EQ(walk.options.testPeriod, 100);
    // The largest period accepted, one below the first refused value in the error cases.
    walk = WalkTokens("-t 1048576");
    EXPECT_EQ(walk.result, 0);
    EXPECT_EQ(walk.options.testPeriod, 1048576);
    // Zero is valid and leaves the signal off, unlike a negative period, which is an error.
    walk = WalkTokens("--testsignal 0");
    EXPECT_EQ(walk.result, 0);
    EXPECT_FALSE(walk.options.testSignal);
    EXPECT_EQ(walk.err, "");
}

TEST(CommandLine, DeviceTakesTypeOutputAndOptionalInput)
{
    Walk walk = WalkTokens("--device JACK system");
    EXPECT_EQ(walk.result, 0);
    EXPECT_EQ(walk.options.deviceType, "JACK");
    EXPECT_EQ(walk.options.outputDeviceName, "system");
    EXPECT_EQ(walk.options.inputDeviceName, "");
    // The chosen names are reported on stderr even when all went well, so text there does not by
    // itself mean failure.
    EXPECT_EQ(walk.err, "Output: \"system\"\nInput: \"\"\n");
    EXPECT_TRUE(walk.options.deviceOptionsGiven);

    // Single quotes do not group: 'in 1' splits at its blank. The first half becomes the input
    // name without its quote, the second half, 1', is an unknown token, and the walk still goes on
    // to read the rate.
    walk = WalkTokens("-d ALSA \"hw 0\" 'in 1' -r 44100");
    EXPECT_EQ(walk.result, 0);
    EXPECT_EQ(walk.options.outputDeviceName, "hw 0");
    EXPECT_EQ(walk.err, "Output: \"hw 0\"\nInput: \"in\"\n" "Warning: Unknown argument : 1'\n");
    EXPECT_FLOAT_EQ(walk.options.sampleRate, 44100.f);

    // The option after the input name must still be read as an option, not taken as part of the
    // device.
    walk = WalkTokens("-d JACK out in -s 64");
    EXPECT_EQ(walk.options.inputDeviceName, "in");
    EXPECT_EQ(walk.options.blockSize, 64);
}

TEST(CommandLine, UnknownTokensOnlyWarn)
{
    const Walk walk = WalkTokens("--bogus  -r 48000");
    EXPECT_EQ(walk.result, 0);
    // Two blanks make an empty token.
    EXPECT_EQ(walk.err, "Warning: Unknown argument : --bogus\nWarning: Unknown argument : \n");
    EXPECT_FLOAT_EQ(walk.options.sampleRate, 48000.f);
    EXPECT_EQ(walk.out, "");
}

TEST(CommandLine, HelpAndListEndTheWalk)
{
    // The bad rate after -h must never be reached, hence the empty stderr. Result 1 means that the
    // program should not go on; it is shared by errors, help and the list.
    Walk walk = WalkTokens("-h -r abc");
    EXPECT_EQ(walk.result, 1);
    EXPECT_EQ(walk.err, "");
    const std::string full = kUsage + "\n"
        "--help, -h\tshow this help message and exit.\n"
        "--plugin-path\tpath to the plugin to open.\n"
        "--rate, -r\tset the sample rate. Can be changed later in Audio Midi Settings.\n"
        "--buffer-size, -s set the buffer size. Can be changed later in Audio Midi Settings.\n"
        "--list, -l\tlist available audio devices and exit.\n"
        "--device, -d\tuse the audio device with this type and name (see --list).\n"
        "\t\tif name is not given, use a default device for the type.\n"
        "--testsignal,-t\tplays a test signal instead of the plugin sound, with periodspls samples per period for the sinus signal.\n"
        "--vrc\t\tactivate Veltrix Remote Control. Listen to interprocess commands sent to server \"Sylvandor ZEPHORINS.control\".\n";
    EXPECT_EQ(walk.out, full);
    EXPECT_EQ(WalkTokens("--help").out, full);

    // The listing goes to stderr, and stdout stays empty because no usage is printed.
    walk = WalkTokens("-l");
    EXPECT_EQ(walk.result, 1);
    EXPECT_EQ(walk.err, "Type \"JACK\" :\n");
    EXPECT_EQ(walk.out, "");
}

// Empty text gives no token at all, so there is no warning, unlike the empty token between two
// blanks.
TEST(CommandLine, EmptyTextRuns)
{
    const Walk walk = WalkTokens("");
    EXPECT_EQ(walk.result, 0);
    EXPECT_EQ(walk.err, "");
}

} // namespace
