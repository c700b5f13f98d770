#pragma once
// A check of font file bytes before they reach juce::Typeface::createSystemTypefaceFor. On Linux
// JUCE hands the bytes to FreeType and dereferences the face without checking that FreeType
// accepted them, so an empty, truncated or foreign file (an HTML page saved as .ttf) would crash
// the process instead of failing.
//
// Threads: any thread (each call uses its own FreeType library instance).

#include <cstddef>

namespace Veltrix::JuceVeltrixLib
{
// True when FreeType opens face 0 of the bytes and the face has a character map JUCE can select
// (a Unicode one, or at least one map).
bool IsLoadableFontData(const void* data, std::size_t size);
} // namespace Veltrix::JuceVeltrixLib
