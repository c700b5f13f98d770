/*
 * Turns a line of text into one HandleHostCommand call on the standalone host. The first token is
 * the command code, and the code decides how the remaining tokens become a payload: a name, raw
 * bytes, a number, a route list or null. Payloads are locals, so their pointers hold only until
 * the call returns. False means the text was rejected before the host was called; true says only
 * that the call was made.
 */
#include "HostCommand.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace Veltrix
{
namespace TestInstrument
{

using namespace JuceVeltrixLib;

bool SendHostCommand(IStandaloneHost& host, const std::string& arguments, std::int32_t& code, std::string& error)
{
    std::istringstream in(arguments);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    if (tokens.empty())
    {
        error = "cmd needs a code";
        return false;
    }
    char* end = nullptr;
    // Base 0 accepts several notations: "16", "0x10" and "020" all give 16.
    code = static_cast<std::int32_t>(std::strtol(tokens[0].c_str(), &end, 0));
    // The first test catches a token without digits, the second one with trailing characters, such
    // as "12x".
    if (end == tokens[0].c_str() || *end != '\0')
    {
        error = "bad command code";
        return false;
    }
    const std::vector<std::string> args(tokens.begin() + 1, tokens.end());
    // Handled before the switch, so a script can send a null payload with any code, even one that
    // normally carries data.
    if (args.size() == 1 && args[0] == "null")
    {
        host.HandleHostCommand(code, nullptr);
        return true;
    }
    // A missing or non-numeric argument reads as 0 and is not an error.
    auto number = [&](std::size_t i) { return i < args.size() ? std::strtod(args[i].c_str(), nullptr) : 0.0; };
    switch (code)
    {
    case kOpenAudioMidiSettings:
    case kClearMidiExclusions:
        host.HandleHostCommand(code, nullptr);
        return true;
    case kEnableMidiInput:
    case kOpenMidiOutput:
    case kExcludeMidiInput:
    case kExcludeMidiOutput:
    case kSetMidiClockSource:
    {
        if (args.empty())
        {
            // Only the clock source may come without a name, which is sent as null; the other
            // device commands need one.
            if (code != kSetMidiClockSource)
            {
                error = "device name missing";
                return false;
            }
            host.HandleHostCommand(code, nullptr);
            return true;
        }
        // The local string gives the host a writable, terminated buffer.
        std::string name = DecodeReportText(args[0]);
        host.HandleHostCommand(code, &name[0]);
        return true;
    }
    case kSendMidiMessage:
    {
        std::vector<std::uint8_t> bytes;
        // Bytes are read as hex with or without a prefix: "90 3c 7f" becomes 144, 60, 127.
        for (const std::string& arg : args)
            bytes.push_back(static_cast<std::uint8_t>(std::strtoul(arg.c_str(), nullptr, 16)));
        SendMidiMessageData message{static_cast<std::int64_t>(bytes.size()), bytes.data()};
        host.HandleHostCommand(code, &message);
        return true;
    }
    case kSetMidiOutputsEnabled:
    case kSetFollowMidiTransport:
    case kSetMidiChannelFilter:
    {
        std::uint8_t byte = static_cast<std::uint8_t>(number(0));
        host.HandleHostCommand(code, &byte);
        return true;
    }
    case kRefreshMidiDevices:
    {
        // A single argument sets the first flag and leaves the second at 0.
        std::uint8_t flags[2] = {static_cast<std::uint8_t>(number(0)), static_cast<std::uint8_t>(number(1))};
        host.HandleHostCommand(code, flags);
        return true;
    }
    case kSetTempo:
    {
        float tempo = static_cast<float>(number(0));
        host.HandleHostCommand(code, &tempo);
        return true;
    }
    case kSetMidiThroughRoutes:
    {
        std::vector<MidiThroughRoute> routes;
        for (const std::string& arg : args)
        {
            const std::size_t arrow = arg.find('>');
            if (arrow == std::string::npos)
            {
                // One malformed route rejects the whole command, including routes already parsed.
                error = "route needs input>output";
                return false;
            }
            // Zeroing the struct and copying one character less than each field holds keeps both
            // names terminated; longer names are cut.
            MidiThroughRoute route = {};
            const std::string input = DecodeReportText(arg.substr(0, arrow));
            const std::string output = DecodeReportText(arg.substr(arrow + 1));
            std::strncpy(route.input, input.c_str(), sizeof route.input - 1);
            std::strncpy(route.output, output.c_str(), sizeof route.output - 1);
            routes.push_back(route);
        }
        // Without arguments the host gets a count of 0 and a null list.
        MidiThroughRoutesData data{static_cast<std::int64_t>(routes.size()), routes.empty() ? nullptr : routes.data()};
        host.HandleHostCommand(code, &data);
        return true;
    }
    default:
    {
        if (args.empty())
        {
            host.HandleHostCommand(code, nullptr);
            return true;
        }
        // Codes not listed above take one integer, parsed as a double and truncated, so "2.9" is
        // sent as 2.
        std::int32_t value = static_cast<std::int32_t>(number(0));
        host.HandleHostCommand(code, &value);
        return true;
    }
    }
}

} // namespace TestInstrument
} // namespace Veltrix
