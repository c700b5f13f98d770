#pragma once
// Colours of the UI library: the process-wide named palette and the colour-value grammar.
//
// The palette (VColour) holds 23 named colours with built-in defaults; the look-and-feel file may
// redefine them (SetColour) and drawing code reads them by name (GetColour). No other name is
// ever added. The look-and-feel singleton releases the palette on destruction, so the next
// GetInstance starts from the defaults again.
//
// The grammar (ParseColour) turns the text of a colour attribute into a juce::Colour, in this
// order of forms:
//   mix(A,B,amount)   A interpolated towards B; amount clamped to 0..1 (NaN gives 0)
//   NAME/percent      a colour constant with its alpha scaled by percent (clamped to 0..100)
//   NAME or {NAME}    a colour constant of the load context (text constants substituted)
//   red, #RRGGBB, 0xAARRGGBB, RRGGBB ...  a framework colour name or a 6/8-digit hex literal
//   otherwise         text constants are substituted and the result must be a literal.
// The grammar never consults the palette. Every malformed value throws Veltrix::CException.
//
// Threads: the palette is built under the singleton mutex; reads and writes of its colours are
// UI (message) thread only and unlocked. The grammar keeps no state but a compiled regex.

#include "DeclarativeUI/UIBuilderUtils.h"

#include "basictools/Singleton.h"

#include <juce_graphics/juce_graphics.h>
#include <rapidxml/rapidxml.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib
{
class VColour : public CSingleton<VColour>
{
public:
    // The palette colour; a name outside the palette logs "Colour <name> not found." (gui,
    // error) and gives opaque red.
    juce::Colour GetColour(std::string_view name) const;

    // Replaces a palette colour; a name outside the palette throws "Colour <name> not defined."
    // and changes nothing.
    void SetColour(const std::string& name, juce::Colour colour);

    const std::map<std::string, juce::Colour, std::less<>>& GetPalette() const noexcept { return m_palette; }

private:
    friend class CSingleton<VColour>;
    VColour();

    std::map<std::string, juce::Colour, std::less<>> m_palette; // UI thread
};

// The colour-value grammar above over the context's colour and text constants.
juce::Colour ParseColour(const BasicShared& context, std::string_view text);

// The reader entry point: a null attribute throws "Attribute color empty - should be tested
// before calling function"; otherwise ParseColour of its value (no value reads as "").
juce::Colour ParseColourAttribute(const rapidxml::xml_attribute<>* attribute, const BasicShared& context);

// A colour constant by name: braces around the name are dropped; when the name is no constant,
// text constants are substituted into it (unknown "${x}" stay) and it is looked up once more.
std::optional<juce::Colour> FindColourConstant(const BasicShared& context, std::string_view name);

// A framework colour name ("white" only in exactly that spelling) or a hexadecimal literal with
// an optional "#", "0x" or "0X": six digits are opaque RRGGBB, eight are AARRGGBB.
std::optional<juce::Colour> ParseColourLiteral(std::string_view text);

// ParseColourLiteral, or throw "Attribute color malformed " + text.
juce::Colour ParseColourLiteralOrThrow(std::string_view text);
} // namespace Veltrix::JuceVeltrixLib
