#pragma once

#include "public.sdk/source/common/memorystream.h"

#include <string>

namespace Veltrix
{
namespace Standalone
{

// The controller state file: exactly the bytes that the controller's getState wrote, no header.

// Reads a regular file whole into the stream (position left at 0). False for a missing file, a
// folder or anything but a regular file, and for a short read.
bool ReadStateFile(const std::string& path, Steinberg::MemoryStream& stream);

// Writes the stream's bytes (from its start to its position) to a temporary file in the same
// folder, checks the write and the close, then renames it over path: a failed write leaves the
// previous file untouched and answers false.
bool WriteStateFile(Steinberg::MemoryStream& stream, const std::string& path);

// Moves the file at path aside for the user, to the first name of path + suffix, path + suffix +
// ".2", ".3", ... (up to kMaxRejectedCopies) at which nothing exists yet: an earlier copy, or a
// folder of that name, is never replaced. Answers the name used, or the empty text when the file
// could not be moved (errno tells why; EEXIST when every name is taken).
inline constexpr int kMaxRejectedCopies = 100;
std::string KeepRejectedCopy(const std::string& path, const std::string& suffix);

} // namespace Standalone
} // namespace Veltrix
