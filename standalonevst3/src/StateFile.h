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

} // namespace Standalone
} // namespace Veltrix
