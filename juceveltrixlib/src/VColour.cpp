/*
 * Keeps a palette of named interface colours and parses colour texts from XML attributes.
 * ParseColour is the centre: it recognises a mix of two colours, then a constant with an alpha
 * percentage, then a plain constant or literal, and it calls itself for the two parts of a mix.
 * Constants and string substitutions come from the BasicShared context, not from the palette,
 * which only GetColour and SetColour use. Malformed colour text throws, whereas an unknown name in
 * GetColour is logged and answered with a visible colour.
 */
#include "VColour.h"

#include "basictools/Exception.h"
#include "basictools/Log.h"
#include "basictools/stlutils/utils.h"

#include <cmath>
#include <cstdlib>
#include <regex>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kSourceFile = "juceveltrixlib/src/VColour.cpp";

struct PaletteEntry
{
    const char* name;
    juce::uint32 argb;
};

// Values are ARGB with alpha in the top byte, so 0x00FFFFFF is fully transparent white. The
// constructor copies these into the palette, and SetColour accepts only names already there.
constexpr PaletteEntry kDefaultPalette[] = {
    {"combobox-text", 0xFFFFFFFF},
    {"combobox-bg", 0xFF050505},
    {"popupmenu-bg", 0xFF2E3033},
    {"popupmenu-active-bg", 0xFF1B1C1F},
    {"popupmenu-text", 0xFFF0F0F0},
    {"popupmenu-active-text", 0xFFFFFFFF},
    {"popupmenu-separator-color", 0xFFF0F0F0},
    {"popupmenu-header-color", 0xFFF0F0F0},
    {"scrollbar-bg", 0x00FFFFFF},
    {"scrollbar-thumb", 0xFF878584},
    {"label-passive", 0xFF7AACDE},
    {"label-active-blue", 0xFFBFDFFF},
    {"label-active-orange", 0xFFFF9900},
    {"bg-darkblue", 0xFF0F1D2A},
    {"zarno-darkgrey", 0xFF1A1A1A},
    {"zarno-grey", 0xFFD1D1D1},
    {"zarno-blue", 0xFF008FF7},
    {"sc-default-text", 0xFF000000},
    {"sc-hover", 0x00FFFFFF},
    {"window-bg", 0xFF27272D},
    {"window-title-text", 0xFFB3B3B3},
    {"window-title-text-inactive", 0xFFB3B3B3},
    {"window-title-bg", 0xFF111015},
};

// Removes one pair of braces: "{accent}" gives "accent" and "{{a}}" gives "{a}". The size test
// comes first because front and back are undefined on an empty view.
std::string_view StripBraces(std::string_view name)
{
    if (name.size() >= 2 && name.front() == '{' && name.back() == '}')
        return name.substr(1, name.size() - 2);
    return name;
}

// Reads the leading decimal number of text the way std::stof does (leading blanks skipped,
// trailing characters ignored), from a terminated copy; nullopt when no number starts it.
// An overflowing value reads as +-infinity instead of throwing, so it clamps like any other.
std::optional<float> ReadLeadingFloat(std::string_view text)
{
    const std::string copy(text);
    char* end = nullptr;
    const float value = std::strtof(copy.c_str(), &end);
    if (end == copy.c_str())
        return std::nullopt;
    return value;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Valid only for characters that IsHexDigit accepts; anything else falls into the last case and
// yields a meaningless number.
juce::uint32 HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<juce::uint32>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<juce::uint32>(c - 'a' + 10);
    return static_cast<juce::uint32>(c - 'A' + 10);
}

const std::regex& MixExpression()
{
    // Compiled once, on first use. The first group is greedy, so the text splits at its last two
    // commas: "mix(mix(red,blue,0.5),white,0.25)" gives "mix(red,blue,0.5)", "white" and "0.25".
    // The amount takes no blanks around it and needs a digit after any point.
    static const std::regex expression(R"(mix\((.*),(.*),([+-]?([0-9]*[.])?[0-9]+)\))", std::regex::ECMAScript);
    return expression;
}
} // namespace

VColour::VColour()
{
    for (const PaletteEntry& entry : kDefaultPalette)
        m_palette.emplace(entry.name, juce::Colour(entry.argb));
}

juce::Colour VColour::GetColour(std::string_view name) const
{
    auto it = m_palette.find(name);
    if (it != m_palette.end())
        return it->second;
    VLOG_SITE("gui", kLogError, "Colour " << name << " not found.");
    // Opaque red, so that a missing name shows on screen while drawing continues.
    return juce::Colour(0xFFFF0000);
}

void VColour::SetColour(const std::string& name, juce::Colour colour)
{
    auto it = m_palette.find(name);
    // A new name is refused rather than added, so a misspelt override fails at once.
    if (it == m_palette.end())
        throw CException("Colour " + name + " not defined.", "Veltrix::JuceVeltrixLib::VColour::SetColour", __LINE__);
    it->second = colour;
}

std::optional<juce::Colour> ParseColourLiteral(std::string_view text)
{
    // The framework reads past the end of malformed UTF-8, and no colour name is malformed text:
    // such bytes go straight to the hexadecimal test (which refuses them).
    if (juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())))
    {
        const juce::String name = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
        const juce::Colour named = juce::Colours::findColourForName(name, juce::Colours::white);
        // White doubles as the answer for an unknown name, so a white result counts only when the
        // text really is "white"; otherwise the hexadecimal test follows.
        if (named != juce::Colours::white || text == "white")
            return named;
    }

    // The "#" or "0x" is optional: "#102030", "0x102030" and "102030" read the same.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '#')
        digits.remove_prefix(1);
    else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    // Exactly six or eight digits: the value is built in 32 bits and can never be wider.
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    juce::uint32 value = 0;
    for (char c : digits)
    {
        if (!IsHexDigit(c))
            return std::nullopt;
        // Each digit moves the earlier ones up four bits: "1", "0", "2" gives 0x1, 0x10, 0x102.
        value = (value << 4) | HexValue(c);
    }
    // Six digits carry no alpha and become opaque: "102030" gives 0xFF102030. With eight, the
    // first two are the alpha.
    if (digits.size() == 6)
        value |= 0xFF000000u;
    return juce::Colour(value);
}

juce::Colour ParseColourLiteralOrThrow(std::string_view text)
{
    if (auto colour = ParseColourLiteral(text))
        return *colour;
    throw CException("Attribute color malformed " + std::string(text), kSourceFile, __LINE__);
}

std::optional<juce::Colour> FindColourConstant(const BasicShared& context, std::string_view name)
{
    const std::string_view bare = StripBraces(name);
    // The name as written is tried before any substitution, so an exact match wins.
    if (auto it = context.colourConstants.find(bare); it != context.colourConstants.end())
        return it->second;
    const std::string substituted = context.dollarBraces ? stlutils::expand_known_constants(bare, context.stringConstants)
                                                         : stlutils::replace_constants(bare, context.stringConstants);
    // Braces are stripped again because the substituted text may itself be a name in braces.
    if (auto it = context.colourConstants.find(StripBraces(substituted)); it != context.colourConstants.end())
        return it->second;
    return std::nullopt;
}

juce::Colour ParseColour(const BasicShared& context, std::string_view text)
{
    if (text.empty())
        throw CException("Attribute color empty", kSourceFile, __LINE__);

    // Tested before the slash, so a part may carry its own alpha, as in "mix(a/50,b,0.5)". Text
    // containing "mix" anywhere must have the complete mix form or it throws.
    if (text.find("mix") != std::string_view::npos)
    {
        std::match_results<std::string_view::const_iterator> match;
        if (!std::regex_match(text.begin(), text.end(), match, MixExpression()))
            throw CException("Attribute color malformed " + std::string(text) +
                                 ". Expecting color formated as mix(colorA,colorB,amountOfB).",
                             kSourceFile, __LINE__);
        // Gives a group as a view into text without copying, so it is valid only as long as text
        // is.
        const auto group = [&](std::size_t i) {
            return match[i].matched ? text.substr(static_cast<std::size_t>(match.position(i)), static_cast<std::size_t>(match.length(i)))
                                    : std::string_view();
        };
        // Each part may be anything ParseColour accepts, including another mix; an empty part
        // throws as an empty colour.
        const juce::Colour a = ParseColour(context, group(1));
        const juce::Colour b = ParseColour(context, group(2));
        float amount = ReadLeadingFloat(group(3)).value_or(0.0f);
        if (!(amount >= 0.0f)) // below 0, or NaN
            amount = 0.0f;
        else if (amount > 1.0f)
            amount = 1.0f;
        // The amount is the share of b: 0 gives a, 1 gives b.
        return a.interpolatedWith(b, amount);
    }

    if (text.find('/') != std::string_view::npos)
    {
        const std::vector<std::string> parts = stlutils::split(text, "/");
        if (parts.size() != 2)
            throw CException("Attribute color malformed " + std::string(text) +
                                 ". Expecting color formated as COLOR_NAME/alpha_value.",
                             kSourceFile, __LINE__);
        // Only a constant may stand before the slash: "#FF0000/50" throws unless a constant has
        // that name.
        const std::optional<juce::Colour> constant = FindColourConstant(context, parts[0]);
        if (!constant)
            throw CException(parts[0] + " is not a valid color constant name.", kSourceFile, __LINE__);
        // Characters after the number are ignored, so "50%" reads as 50.
        const std::optional<float> read = ReadLeadingFloat(parts[1]);
        if (!read)
            throw CException("invalid stof argument", kSourceFile, __LINE__);
        float percent = *read;
        if (!(percent >= 0.0f)) // below 0, or NaN: fully transparent
            percent = 0.0f;
        else if (percent > 100.0f)
            percent = 100.0f;
        // The percentage scales the constant's own alpha instead of replacing it: alpha 200 at 50
        // percent gives 100. Limiting to 255 keeps the narrowing to eight bits from wrapping.
        const float alpha = static_cast<float>(constant->getAlpha()) * percent * 0.01f;
        return constant->withAlpha(static_cast<juce::uint8>(juce::jmin(255, juce::roundToInt(alpha))));
    }

    // Constants come before literals, so a constant named "red" overrides the built-in colour.
    if (auto constant = FindColourConstant(context, text))
        return *constant;
    if (auto literal = ParseColourLiteral(text))
        return *literal;
    // Last attempt: the substituted text must be a literal, and the exception quotes that text
    // rather than the original.
    return ParseColourLiteralOrThrow(SubstituteStringConstants(context, text));
}

juce::Colour ParseColourAttribute(const rapidxml::xml_attribute<>* attribute, const BasicShared& context)
{
    if (attribute == nullptr)
        throw CException("Attribute color empty - should be tested before calling function", kSourceFile, __LINE__);
    // Passes pointer and length, since the value may lack a terminator.
    return ParseColour(context, std::string_view(attribute->value(), attribute->value_size()));
}
} // namespace Veltrix::JuceVeltrixLib
