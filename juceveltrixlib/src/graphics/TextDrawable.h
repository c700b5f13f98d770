#pragma once
// Draws one text inside its box: the text part of every composite drawable (VDrawable) and so of
// every UI component.
//
// Attributes (own values optional, inherited from a parent TextDrawable, see IDrawable), with the
// value a getter yields when nothing on the chain holds one:
//   text                ""                      row "text"
//   ellipsize           false                   row "text-ellipsize"
//   font                juce::Font(14), plain   row "text-font" (the registered name, VFont)
//   font size           14 x scale factor, stored unscaled   row "text-fontsize"
//   underline           false                   row "text-underline"
//   character spacing   0 (extra kerning, a fraction of the height)   row "text-char-spacing"
//   colour              0x00000000              row "text-color" (row default 0x00FFFFFF)
//   glow                false                   row "text-glow"
//   justification       36 (centred), juce::Justification flags   row "text-justify"
//   case mode           0 as written, 1 upper, 2 lower   rows "text-uppercase", "text-lowercase"
//   rotation            0 radians               row "text-rotate"
//   rotation style      0 about the box centre, 1 about its top-left   row "text-rotate-style"
//   layout mode         0 single line, 1 multi-line, 2 fitted   rows "text-multiline", "text-fitted"
//   fitted max lines    1000                    row "text-fitted-max-lines"
//   fitted max squeeze  0 (the framework's default minimum horizontal scale)
//                                               row "text-fitted-max-amount"
// Table "text-drawable". Writing false to one of the mode (case) rows sets mode 0 whatever it was.
//
// No layout is kept between calls: every Draw and MeasureText lays the text out anew.
//
// Threads: UI thread only.

#include "graphics/IDrawable.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib
{
class TextDrawable : public IDrawable
{
public:
    enum CaseMode : std::int32_t
    {
        kCaseAsWritten = 0,
        kCaseUpper = 1,
        kCaseLower = 2
    };
    enum LayoutMode : std::int32_t
    {
        kLayoutSingleLine = 0,
        kLayoutMultiLine = 1,
        kLayoutFitted = 2
    };
    enum RotationStyle : std::int32_t
    {
        kRotateAboutCentre = 0,
        kRotateAboutTopLeft = 1
    };
    // Fitted text shrinks its font by this step while it has more lines than allowed ...
    static constexpr float kFittedShrinkStep = 0.1f;
    // ... and stops once the height is not above this.
    static constexpr float kFittedMinimumHeight = 8.0f;

    explicit TextDrawable(std::string title = {});
    ~TextDrawable() override;

    const AttributeTable& GetAttributeTable() const override;
    // The table "text-drawable" (also reached through any instance).
    static const AttributeTable& GetStaticAttributeTable();

    // Draws the laid-out text (ellipsis allowed) in the colour, rotated and with the glow when
    // asked; nothing when IsInvisible.
    void Draw(juce::Graphics& g) override;
    // Draw, for callers holding the drawable as const (drawing changes no attribute).
    void Paint(juce::Graphics& g) const;
    // The "text-..." attributes (each as prefix + name) and, with readBounds, the box from
    // prefix + "text-x", "text-y", "text-w", "text-h". Most attributes are unset when absent;
    // "text-font", "text-justify", "text-rotate-style" and the mode pairs stay as they were.
    // Throws Veltrix::CException (bad justification, rotation style, exclusive pairs, numbers);
    // attributes read before the failing one keep their new values.
    void InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                     std::string_view prefix, bool readBounds) override;

    // Empty text, a font size not above 0, or a colour of alpha 0.
    bool IsInvisible() const;
    // Lays text out in the box (GetBounds) after the case mode, by the layout mode; the ellipsis
    // is used when ellipsize is on and allowEllipsis. glyphs is cleared first. Fitted text with
    // more lines than allowed shrinks its font in steps of kFittedShrinkStep down to
    // kFittedMinimumHeight; the step is found by bisection (the line count does not fall as the
    // font grows), so a huge font costs a few dozen layouts rather than one per step.
    void LayoutText(juce::GlyphArrangement& glyphs, const std::string& text, bool allowEllipsis) const;
    // The bounding box, whitespace included, of text laid out by LayoutText; the empty rectangle
    // at 0,0 for an empty text. Measures also when the text is invisible.
    juce::Rectangle<float> MeasureText(const std::string& text, bool allowEllipsis) const;
    // The font at the font size, with the character spacing as extra kerning and underlined.
    juce::Font GetDrawFont() const;
    // The text after the case mode.
    std::string GetDisplayText() const;

    // Justification flags from a number (C integer, automatic base) or one or two of the letters
    // l, r, j, t, b, c; a missing axis is centred. Throws Veltrix::CException naming drawableName.
    static int GetJustificationFromAttribute(std::string_view text, std::string_view drawableName);
    // The case mode applied byte by byte (C locale; bytes of multi-byte UTF-8 are left alone).
    static std::string ApplyCaseMode(std::string_view text, int caseMode);
    // The multi-line layout: justified lines from the box's left edge, cut after the last whole
    // word that leaves room for "..." when ellipsis is set and the text overflows the box, then
    // moved vertically into the box by the justification.
    static void LayoutMultiline(juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font,
                                juce::Rectangle<float> box, juce::Justification justification, bool ellipsis);
    // The number of lines of an arrangement: distinct integer tops of its glyphs.
    static int CountLines(const juce::GlyphArrangement& glyphs);

    // ---- typed accessors (get: own, else inherited, else the fallback; set: stored on change,
    // then a repaint request) ----
    const std::string& GetText() const;
    void SetText(std::string_view text);
    bool GetEllipsize() const;
    void SetEllipsize(bool ellipsize);
    juce::Font GetFont() const;
    void SetFont(const juce::Font& font);
    // Scaled: the stored value times the scale factor.
    float GetFontSize() const;
    void SetFontSize(float size);
    bool GetUnderline() const;
    void SetUnderline(bool underline);
    float GetCharacterSpacing() const;
    void SetCharacterSpacing(float spacing);
    juce::Colour GetColour() const;
    void SetColour(juce::Colour colour);
    bool GetGlow() const;
    void SetGlow(bool glow);
    int GetJustification() const;
    void SetJustification(int flags);
    int GetCaseMode() const;
    void SetCaseMode(int mode);
    float GetRotation() const;
    void SetRotation(float radians);
    int GetRotationStyle() const;
    void SetRotationStyle(int style);
    int GetLayoutMode() const;
    void SetLayoutMode(int mode);
    int GetFittedMaxLines() const;
    void SetFittedMaxLines(int lines);
    float GetFittedMaxSqueeze() const;
    void SetFittedMaxSqueeze(float squeeze);

    // The boolean faces of the modes (the table rows): true sets the mode, false sets 0.
    bool GetMultiline() const { return GetLayoutMode() == kLayoutMultiLine; }
    void SetMultiline(bool on) { SetLayoutMode(on ? kLayoutMultiLine : kLayoutSingleLine); }
    bool GetFitted() const { return GetLayoutMode() == kLayoutFitted; }
    void SetFitted(bool on) { SetLayoutMode(on ? kLayoutFitted : kLayoutSingleLine); }
    bool GetUppercase() const { return GetCaseMode() == kCaseUpper; }
    void SetUppercase(bool on) { SetCaseMode(on ? kCaseUpper : kCaseAsWritten); }
    bool GetLowercase() const { return GetCaseMode() == kCaseLower; }
    void SetLowercase(bool on) { SetCaseMode(on ? kCaseLower : kCaseAsWritten); }
    // The font by its registered name (VFont): the name of the font, and the font of a name.
    std::string GetFontName() const;
    void SetFontName(std::string_view name);

private:
    std::optional<std::string> m_text;
    std::optional<bool> m_ellipsize;
    std::optional<juce::Font> m_font;
    std::optional<float> m_fontSize; // unscaled
    std::optional<bool> m_underline;
    std::optional<float> m_characterSpacing;
    std::optional<juce::Colour> m_colour;
    std::optional<bool> m_glow;
    std::optional<int> m_justification;
    std::optional<int> m_caseMode;
    std::optional<float> m_rotation;
    std::optional<int> m_rotationStyle;
    std::optional<int> m_layoutMode;
    std::optional<int> m_fittedMaxLines;
    std::optional<float> m_fittedMaxSqueeze;
};
} // namespace Veltrix::JuceVeltrixLib
