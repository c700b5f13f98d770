#pragma once

// Path helpers over narrow texts. Each takes the separator rules to apply (the platform's own by
// default): the structure of every algorithm is the same for all rule sets.

#include "basictools/platform/Platform.h"

#include <string>

namespace Veltrix
{

using Platform::KnownFolder;
using Platform::PathRules;

// Full path of the module that holds the calling code: the program in the program, the shared
// library in a shared library. Failures are reported on standard error (the logger may not exist
// yet); the answer is then the program's path or empty.
std::string GetDyLibFullPath();

// The known folder's path; false when it cannot be had.
bool GetKnownFolderPath(KnownFolder folder, std::string& out);

// Removes every trailing separator; a text made only of separators becomes empty.
std::string TrimTrailingSeparators(const std::string& path, const PathRules& rules = Platform::NativePathRules());

// The text before the last separator after trimming (Windows rules first turn "/" into "\").
// C:\a\b\prog.exe gives C:\a\b, C:\a\b\ gives C:\a, C:\a gives C:, abc gives the empty text.
std::string GetParentFolder(const std::string& path, const PathRules& rules = Platform::NativePathRules());

// The text after the last separator character of the rules; the whole text when there is none.
std::string GetFileName(const std::string& path, const PathRules& rules = Platform::NativePathRules());

// The text before the last "." when that "." comes after the last separator, else the whole text.
std::string RemoveExtension(const std::string& path, const PathRules& rules = Platform::NativePathRules());

// From the last "." (included) when it comes after the last separator, else the whole text.
std::string GetExtension(const std::string& path, const PathRules& rules = Platform::NativePathRules());

// With Windows rules: "c:\..." becomes "C:\..."; does nothing where names have no drive letters.
void UpperCaseDriveLetter(std::string& path, const PathRules& rules = Platform::NativePathRules());

} // namespace Veltrix
