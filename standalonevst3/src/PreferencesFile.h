#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The limits: a real file holds a few dozen keys, two levels deep.
inline constexpr std::size_t kMaxPreferencesFileBytes = 4 * 1024 * 1024;
inline constexpr int kMaxPreferencesDepth = 64;

// Looks at the file without blocking (O_NONBLOCK, then fstat) and without a recursive parse.
PreferencesFileCheck CheckPreferencesFile(const std::string& path, std::size_t maxBytes = kMaxPreferencesFileBytes,
                                          int maxDepth = kMaxPreferencesDepth);

// The deepest element nesting of an XML text, scanned once from the front (comments, CDATA,
// processing instructions, declarations and quoted attribute values do not count); the scan
// stops as soon as maxDepth is exceeded and then answers maxDepth + 1.
int XmlNestingDepth(std::string_view text, int maxDepth);

} // namespace Standalone
} // namespace Veltrix
