#pragma once
// Conversions between the UTF-8 text the UI library keeps in its descriptions and files and the
// wide (UTF-16) form of a file-system path that the case checker walks and the preset records
// store. Shared by the image manager, the case checker and the preset data model.
//
// wchar_t is 32 bits on Linux, so the wide form is std::u16string, converted with a checked
// converter of our own (std::wstring_convert is deprecated and not UTF-16 here).

#include <string>

namespace Veltrix::JuceVeltrixLib
{
using WidePath = std::u16string;

// The path's text with every "\" turned into "/", as UTF-8. Unpaired surrogates raise
// std::range_error, the standard conversion error.
std::string WidePathToUtf8(const WidePath& path);

// The UTF-8 text as a wide path, separators unchanged. Malformed UTF-8 (bad lead or continuation
// bytes, overlong forms, surrogates, code points past U+10FFFF, truncated sequences) raises
// std::range_error.
WidePath Utf8ToWidePath(const std::string& text);
} // namespace Veltrix::JuceVeltrixLib
