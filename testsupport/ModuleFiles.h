#pragma once
// Damaged copies of plug-in modules for the tests of the loaders' file checks.

#include <string>

namespace Veltrix::TestSupport
{
// Cuts the ELF file at `path` to `fraction` of the end of its last loaded segment (an interrupted
// copy). Cutting by the file's size is not enough: in Debug and sanitizer builds the debug
// sections behind the segments are most of the file, and a cut there leaves every segment whole.
// Throws std::runtime_error when the file is not a 64-bit ELF file or has no loaded segment.
void CutInsideLoadedSegments(const std::string& path, double fraction);
} // namespace Veltrix::TestSupport
