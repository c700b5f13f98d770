#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include <juce_core/juce_core.h>

namespace Veltrix
{
namespace Standalone
{

// What standalone.pref is before the framework's properties file reads it. The framework's XML
// parser recurses once per nesting level (a deeply nested file overflows the stack) and its key
// list grows in quadratic time, so a file is looked at first: only a regular file of sane size
// and depth is handed over.
enum class PreferencesFileState
{
    Missing,     // nothing there: a first start
    NotAFile,    // a FIFO, a folder, a device...: never opened, reported as not found
    Unreadable,  // too large or too deeply nested: read as no preferences at all
    Readable
};

struct PreferencesFileCheck
{
    PreferencesFileState state = PreferencesFileState::Missing;
    std::string reason;  // why the file is unreadable; empty otherwise
};

// The limits: a real file holds a few dozen keys, two levels deep. The framework inserts each key
// after a search through the keys before it, so the element count bounds the time to start.
inline constexpr std::size_t kMaxPreferencesFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxPreferencesDepth = 64;
inline constexpr std::size_t kMaxPreferencesElements = 2000;

// Looks at the file without blocking (O_NONBLOCK, then fstat) and without a recursive parse.
PreferencesFileCheck CheckPreferencesFile(const std::string& path, std::size_t maxBytes = kMaxPreferencesFileBytes,
                                          int maxDepth = kMaxPreferencesDepth,
                                          std::size_t maxElements = kMaxPreferencesElements);

// The shape of an XML text, scanned once from the front: the deepest element nesting and the
// number of elements (comments, CDATA, processing instructions, declarations and quoted attribute
// values do not count). The scan stops as soon as a limit is exceeded; the figure then stands one
// above its limit.
struct XmlShape
{
    int depth = 0;
    std::size_t elements = 0;
};
XmlShape ScanXmlShape(std::string_view text, int maxDepth, std::size_t maxElements);

// The names of the MIDI inputs that the preferences enable: the values of the keys whose text
// before the first "_" (the whole key when it has none) is "MidiDevice". One pass over the keys.
std::unordered_set<std::string> EnabledMidiInputNames(const juce::StringPairArray& preferences);

} // namespace Standalone
} // namespace Veltrix
