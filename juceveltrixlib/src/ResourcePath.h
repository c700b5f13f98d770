#pragma once
// How the UI library turns a resource name written in a UI description into something the file
// system understands. Descriptions were written on Windows and may separate folders with "\";
// every name that the image manager or the font registry receives passes through
// ToResourceName exactly once, at its entry, so nothing further down sees a "\".
//
// Threads: pure functions, any thread.

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib
{
// The name with every "\" turned into "/".
std::string ToResourceName(std::string_view name);

// True when the name is absolute by the platform's rule (a leading "/" here).
bool IsAbsoluteResourcePath(std::string_view path);

// The juce::File of a path, relative paths taken from the current working folder (juce::File
// itself only accepts absolute paths and complains in debug builds otherwise).
juce::File ResourceFile(const std::string& path);

// The extension of the last component (from its last "." on), or the empty text.
std::string ResourceExtension(std::string_view path);
// The path without ResourceExtension.
std::string WithoutResourceExtension(std::string_view path);
} // namespace Veltrix::JuceVeltrixLib
