#pragma once
// The test instrument's report file: what the instrument saw, for end-to-end tests on the host
// side. No VST3 SDK dependency; include it from any test.
//
// Switches (environment variables, read by the instrument module only):
//   VELTRIX_TEST_INSTRUMENT_REPORT  path of the report file. The module opens it once, in append
//                                   mode, at the first line it writes; tests truncate it between
//                                   scenarios. Unset: no report, no writer thread.
//   VELTRIX_TEST_INSTRUMENT_SCRIPT  path of the side-channel script (see TestScript.h in src/).
//   VELTRIX_TEST_INSTRUMENT_FAIL    comma-separated failure switches: "create" (the factory
//                                   creates no audio class), "no-audio-class" (the audio class is
//                                   listed with category "Disabled Module Class"), "initialize"
//                                   (the component's initialize answers kResultFalse),
//                                   "controller-initialize", "controller-get-state" (the
//                                   controller's getState answers kResultFalse), "view"
//                                   (createView answers null), "process-throw" (read at each
//                                   activation: process throws std::runtime_error).
//
// Format: text, one record per line, "<tag> key=value key=value ...". Keys and values hold no
// blanks. Text values are percent-encoded: every byte outside [A-Za-z0-9._~/:+-] is written as
// "%XX" (two upper-case hex digits), so the empty text is an empty value ("text="). Integers are
// decimal; reals are printed with 17 significant digits ("%.17g"), so they read back bit-exact.
// Every record carries inst=<n>: the number of the object that wrote it, counted from 1 in the
// process (a processor, a controller, a single component and a view each get their own; a
// single component writes both its processor and its controller records with its one number).
//
// Object life:
//   create       inst class=processor|controller|single
//   initialize   inst host=<IHostApplication name, empty without one> result=ok|false
//   terminate    inst
//   connect      inst result=ok|false        disconnect inst
//   handler      inst present=0|1            (setComponentHandler)
//   bus-activate inst type=<0 audio,1 event> dir=<0 in,1 out> index state=0|1 result=ok|false
//   arrangement  inst ins outs out0=<speaker arrangement of output 0> result=ok|false
//   setup        inst mode size max rate result=ok|false   (setupProcessing)
//   active       inst state=0|1              processing inst state=0|1
//   state-get    inst who=component|controller result=ok|false bytes
//   state-set    inst who=component|controller result=ok|false bytes=<bytes read>
//   component-state inst result=ok|false bytes  (setComponentState on the controller)
//   param-set    inst id value               (controller setParamNormalized, value changed)
//   program-values inst from=message|direct  (controller values reached the processor)
//   about        inst check=0|1              (IEditController2::openAboutBox)
//   restart      inst flags result           (restartComponent the instrument asked for)
// Processing, per process call of a processor (n counts its calls from 0):
//   block        inst n samples mode size events points active processing
//   context      inst n present=0|1 state rate tempo music bar samplepos signum sigden
//                cyclestart cycleend continuous systemtime
//   event        inst n type offset bus flags ppq and by type: note-on (0): channel pitch
//                velocity noteid tuning length; note-off (1): channel pitch velocity noteid
//                tuning; poly pressure (3): channel pitch pressure noteid; others nothing more
//   param        inst n id offset value      (one per point of the input parameter changes)
//   out-event    inst n type offset and as event, or for legacy CC (65535): channel control
//                value value2
//   out-param    inst n id offset value
//   end          inst n peak hash=<FNV-1a 64 of the output samples' bits, hex> channels
//                dropped=<report records lost so far because the queue was full>
// Side channel:
//   host         inst target=controller|view present=0|1      (SetStandaloneHost)
//   notify       inst kind and by kind: 0,1,2: text; 3: tempo synced; others: data=null|set
//   action       inst trigger text=<the script line's action>
//   command      inst code trigger            (sent to IStandaloneHost::HandleHostCommand)
//   script-error inst line text
// Editor view (inst is the view's number, owner the controller's):
//   view-create  inst owner
//   view-frame   inst present=0|1
//   view-attached inst parent type result=ok|false runloop=0|1 fd=ok|false timer=ok|false
//   view-removed inst
//   view-timer   inst tick                   (the first 10 ticks and every tick that runs actions)
//   view-fd      inst events expose
//   view-draw    inst width height
//   view-resize  inst width height result=ok|false   (the view asked its frame)
//   view-onsize  inst width height

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace Veltrix
{
namespace TestInstrument
{

inline constexpr const char* kReportEnvironmentVariable = "VELTRIX_TEST_INSTRUMENT_REPORT";
inline constexpr const char* kScriptEnvironmentVariable = "VELTRIX_TEST_INSTRUMENT_SCRIPT";
inline constexpr const char* kFailEnvironmentVariable = "VELTRIX_TEST_INSTRUMENT_FAIL";
// Test modes, a comma-separated list read when an object is created:
//   "component-only"  the factory creates the audio class only for IComponent (as plug-ins made
//                     with DPF do); hosts must ask the component for IAudioProcessor;
//   "hashed-ids"      parameter ids are not indexes (InstrumentParameters.h);
//   "audio-input"     the audio class also has a stereo main input bus (its samples are ignored),
//                     as an effect-like instrument has, so that hosts offer input channels.
inline constexpr const char* kModeEnvironmentVariable = "VELTRIX_TEST_INSTRUMENT_MODE";
inline constexpr const char* kModeComponentOnly = "component-only";
inline constexpr const char* kModeHashedIds = "hashed-ids";
inline constexpr const char* kModeAudioInput = "audio-input";

inline std::string EncodeReportText(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '~' || c == '/' || c == ':' || c == '+' || c == '-';
        if (plain)
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

inline std::string DecodeReportText(const std::string& text)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0)
        {
            out += static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

struct ReportRecord
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> fields;

    bool has(const std::string& key) const
    {
        for (const auto& field : fields)
            if (field.first == key)
                return true;
        return false;
    }
    // The raw (still encoded) value; empty when absent.
    std::string raw(const std::string& key) const
    {
        for (const auto& field : fields)
            if (field.first == key)
                return field.second;
        return std::string();
    }
    std::string text(const std::string& key) const { return DecodeReportText(raw(key)); }
    std::int64_t integer(const std::string& key, std::int64_t fallback = 0) const
    {
        const std::string value = raw(key);
        return value.empty() ? fallback : std::strtoll(value.c_str(), nullptr, 10);
    }
    double real(const std::string& key, double fallback = 0.0) const
    {
        const std::string value = raw(key);
        return value.empty() ? fallback : std::strtod(value.c_str(), nullptr);
    }
    std::int64_t inst() const { return integer("inst", -1); }
};

inline ReportRecord ParseReportLine(const std::string& line)
{
    ReportRecord record;
    std::istringstream in(line);
    in >> record.tag;
    std::string token;
    while (in >> token)
    {
        const std::size_t eq = token.find('=');
        if (eq == std::string::npos)
            record.fields.emplace_back(token, std::string());
        else
            record.fields.emplace_back(token.substr(0, eq), token.substr(eq + 1));
    }
    return record;
}

inline std::vector<ReportRecord> ParseReport(const std::string& content)
{
    std::vector<ReportRecord> records;
    // Only whole lines: a reader that comes while the instrument writes sees the last line cut
    // short (a block record without its later fields, say).
    std::istringstream in(content.substr(0, content.rfind('\n') + 1));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            records.push_back(ParseReportLine(line));
    return records;
}

inline std::vector<ReportRecord> ReadReportFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return ParseReport(content.str());
}

// The records with this tag (and this instance when inst >= 0), in file order.
inline std::vector<ReportRecord> FilterReport(const std::vector<ReportRecord>& records, const std::string& tag,
                                              std::int64_t inst = -1)
{
    std::vector<ReportRecord> out;
    for (const ReportRecord& record : records)
        if (record.tag == tag && (inst < 0 || record.inst() == inst))
            out.push_back(record);
    return out;
}

// One process call as the report tells it.
struct ReportBlock
{
    ReportRecord block;
    ReportRecord context;
    ReportRecord end;
    std::vector<ReportRecord> events;
    std::vector<ReportRecord> params;
    std::vector<ReportRecord> outEvents;
    std::vector<ReportRecord> outParams;
};

// The blocks of one processor instance (every instance when inst < 0), in call order.
inline std::vector<ReportBlock> CollectReportBlocks(const std::vector<ReportRecord>& records, std::int64_t inst = -1)
{
    std::vector<ReportBlock> blocks;
    for (const ReportRecord& record : records)
    {
        if (inst >= 0 && record.inst() != inst)
            continue;
        if (record.tag == "block")
        {
            blocks.emplace_back();
            blocks.back().block = record;
            continue;
        }
        if (blocks.empty() || record.inst() != blocks.back().block.inst() ||
            record.integer("n", -1) != blocks.back().block.integer("n", -2))
            continue;
        ReportBlock& current = blocks.back();
        if (record.tag == "context")
            current.context = record;
        else if (record.tag == "end")
            current.end = record;
        else if (record.tag == "event")
            current.events.push_back(record);
        else if (record.tag == "param")
            current.params.push_back(record);
        else if (record.tag == "out-event")
            current.outEvents.push_back(record);
        else if (record.tag == "out-param")
            current.outParams.push_back(record);
    }
    return blocks;
}

} // namespace TestInstrument
} // namespace Veltrix
