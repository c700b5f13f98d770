/*
 * Converts paths between UTF-16 and UTF-8 one code point at a time, in both directions through a
 * char32_t. Each loop validates its input before using it and throws on the first malformed unit,
 * so a caller gets a complete result or none. Only the direction towards UTF-8 changes the text,
 * by replacing backslashes.
 */
#include "Utils/WidePath.h"

#include <stdexcept>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
// Expects a valid scalar value: surrogates are not checked here, the caller has already combined
// or refused them.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out += static_cast<char>(cp);
    }
    else if (cp < 0x800)
    {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

[[noreturn]] void ConversionError(const char* what)
{
    throw std::range_error(what);
}
} // namespace

std::string WidePathToUtf8(const WidePath& path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        char32_t cp = path[i];
        if (cp >= 0xD800 && cp <= 0xDBFF)
        {
            // The length test must come first, because the two tests after it read the next unit.
            if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF)
                ConversionError("WidePathToUtf8: unpaired high surrogate");
            // Each half carries ten bits: D83C DFB9 gives 0x10000 + (0x3C << 10) + 0x3B9 =
            // U+1F3B9.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        }
        else if (cp >= 0xDC00 && cp <= 0xDFFF)
        {
            ConversionError("WidePathToUtf8: unpaired low surrogate");
        }
        else if (cp == u'\\')
        {
            cp = u'/';
        }
        AppendUtf8(out, cp);
    }
    return out;
}

WidePath Utf8ToWidePath(const std::string& text)
{
    WidePath out;
    out.reserve(text.size());
    const auto byteAt = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char lead = byteAt(i);
        char32_t cp = 0;
        size_t length = 0;
        // Smallest code point that needs this sequence length; a smaller result means an overlong
        // form.
        char32_t minimum = 0;
        if (lead < 0x80)
        {
            cp = lead;
            length = 1;
        }
        else if ((lead & 0xE0) == 0xC0)
        {
            cp = lead & 0x1F;
            length = 2;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            cp = lead & 0x0F;
            length = 3;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            cp = lead & 0x07;
            length = 4;
            minimum = 0x10000;
        }
        else
        {
            ConversionError("Utf8ToWidePath: invalid lead byte");
        }
        // Checked before the continuation loop, which would otherwise read past the end of the
        // text.
        if (i + length > text.size())
            ConversionError("Utf8ToWidePath: truncated sequence");
        for (size_t k = 1; k < length; ++k)
        {
            const unsigned char next = byteAt(i + k);
            if ((next & 0xC0) != 0x80)
                ConversionError("Utf8ToWidePath: invalid continuation byte");
            cp = (cp << 6) | (next & 0x3F);
        }
        // C0 AF decodes to 0x2F, below the two-byte minimum 0x80, so a "/" cannot arrive in a
        // second spelling.
        if (cp < minimum)
            ConversionError("Utf8ToWidePath: overlong sequence");
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            ConversionError("Utf8ToWidePath: not a Unicode scalar value");
        if (cp < 0x10000)
        {
            out += static_cast<char16_t>(cp);
        }
        else
        {
            // The reverse of the pairing in WidePathToUtf8: U+1F3B9 leaves 0xF3B9, which splits
            // into 0x3C and 0x3B9, giving D83C DFB9.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        }
        i += length;
    }
    return out;
}
} // namespace Veltrix::JuceVeltrixLib
