/*
 * Lays out one text in a box and paints it, with font, colour, case, rotation and glow each taken
 * from the drawable or inherited from its parents. InitFromXML or the setters fill the optional
 * members, and the getters resolve them along the parent chain. Paint and MeasureText both go
 * through LayoutText, so a measured text is broken and cut by the same rules as a drawn one.
 * LayoutText applies the case mode, builds the font with GetDrawFont and then places the glyphs by
 * the layout mode. The attribute table exposes the same accessors under their XML names, with mode
 * pairs such as multiline and fitted sharing one stored value.
 */
#include "graphics/TextDrawable.h"

#include "graphics/AttributeText.h"

#include "Utils/XMLUtils.h"
#include "VColour.h"
#include "VFont.h"

#include "basictools/Exception.h"
#include "basictools/xml_tools.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
// Degrees to the radians the rotation is stored in (the factor XML values have always used).
constexpr float kDegreesToRadians = 0.017453294f;

// GetText returns a reference, so its fallback needs a string that outlives the call.
const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

// Texts from XML need not be valid UTF-8, and the framework's decoder reads past the end of
// malformed sequences: such bytes are taken one by one as Latin-1 characters instead.
juce::String ToJuceString(const std::string& text)
{
    // The decoder takes its byte count as an int, so a longer text must not reach the narrowing
    // cast; it goes through the bytewise loop below.
    if (text.size() < static_cast<std::size_t>(INT_MAX) && juce::CharPointer_UTF8::isValidString(text.data(), static_cast<int>(text.size())))
        return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    // One malformed sequence sends the whole text through this path, so valid multi-byte
    // characters in it are split too: the bytes C3 A9 become U+00C3 and U+00A9. The cast through
    // unsigned char keeps bytes from 0x80 up from turning into negative character codes.
    juce::String result;
    for (const char c : text)
        result += juce::String::charToString(static_cast<juce::juce_wchar>(static_cast<unsigned char>(c)));
    return result;
}

std::string_view NodeName(const rapidxml::xml_node<>* element)
{
    // The length is passed because rapidxml names need not be zero-terminated. The view points
    // into the parsed document and lasts no longer than that.
    return element != nullptr ? std::string_view(element->name(), element->name_size()) : std::string_view();
}

const XMLUtils::Attribute* Find(std::string_view name, std::string_view prefix, const rapidxml::xml_node<>* element,
                                const rapidxml::xml_node<>* fallback)
{
    return XMLUtils::GetPrefixedAttribute(name, prefix, element, fallback);
}

// Reads a pair of exclusive mode flags: neither present leaves mode as it is; one present gives
// its mode when true, 0 when false; both true throws.
void ReadExclusiveModes(std::optional<int>& mode, const XMLUtils::Attribute* first, const XMLUtils::Attribute* second, int firstMode,
                        int secondMode, const char* firstName, const char* secondName, std::string_view nodeName, const BasicShared& context)
{
    if (first == nullptr && second == nullptr)
        return;
    // An absent flag counts as false here, so a pair with one member present is decided by that
    // member alone.
    const bool a = first != nullptr && GetBoolAttribute(first, nodeName, context.numericConstants);
    const bool b = second != nullptr && GetBoolAttribute(second, nodeName, context.numericConstants);
    if (a && b)
        VELTRIX_THROW(std::string("[TextDrawable] Attributes ") + firstName + " and " + secondName + " are exclusive.");
    // A lone "false" still stores 0 rather than leaving the mode unset. With
    // text-multiline="false" the drawable holds single line as its own value, and a parent's
    // fitted mode no longer shows through.
    mode = a ? firstMode : (b ? secondMode : 0);
}
} // namespace

TextDrawable::TextDrawable(std::string title) : IDrawable(std::move(title)) {}
TextDrawable::~TextDrawable() = default;

const AttributeTable& TextDrawable::GetStaticAttributeTable()
{
    // Built once, on the first call, and shared by all instances; the rows hold member pointers,
    // not values, so they work for any TextDrawable.
    static const AttributeTable table = [] {
        using T = TextDrawable;
        AttributeTable t("text-drawable");
        t.Add("text", MakeAttributeRow(kAttributeText, std::string(), &T::GetText, &T::SetText));
        t.Add("text-ellipsize", MakeAttributeRow(kAttributeFlag, false, &T::GetEllipsize, &T::SetEllipsize));
        t.Add("text-font", MakeAttributeRow(kAttributeText, std::string("<Sans-Serif>"), &T::GetFontName, &T::SetFontName));
        t.Add("text-fontsize", MakeAttributeRow(kAttributeReal, 14.0, &T::GetFontSize, &T::SetFontSize));
        t.Add("text-color", MakeAttributeRow(kAttributeColour, juce::Colour(0x00FFFFFF), &T::GetColour, &T::SetColour));
        // The row is built in a local first so that its parser can be replaced: a text such as
        // "lt" has to become flags, which a plain integer row would not accept as letters.
        AttributeDescriptor justify = MakeAttributeRow(kAttributeInt, 36, &T::GetJustification, &T::SetJustification);
        justify.parser = [](std::string_view text, std::string_view name) { return AttributeValue(GetJustificationFromAttribute(text, name)); };
        t.Add("text-justify", std::move(justify));
        t.Add("text-rotate", MakeAttributeRow(kAttributeReal, 0.0, &T::GetRotation, &T::SetRotation));
        t.Add("text-rotate-style", MakeAttributeRow(kAttributeInt, 0, &T::GetRotationStyle, &T::SetRotationStyle));
        // This row and "text-fitted" write the same stored layout mode, so setting one to true
        // turns the other off. The uppercase and lowercase rows share the case mode in the same
        // way.
        t.Add("text-multiline", MakeAttributeRow(kAttributeFlag, false, &T::GetMultiline, &T::SetMultiline));
        t.Add("text-fitted", MakeAttributeRow(kAttributeFlag, false, &T::GetFitted, &T::SetFitted));
        t.Add("text-fitted-max-lines", MakeAttributeRow(kAttributeInt, 1000, &T::GetFittedMaxLines, &T::SetFittedMaxLines));
        t.Add("text-fitted-max-amount", MakeAttributeRow(kAttributeReal, 0.0, &T::GetFittedMaxSqueeze, &T::SetFittedMaxSqueeze));
        t.Add("text-uppercase", MakeAttributeRow(kAttributeFlag, false, &T::GetUppercase, &T::SetUppercase));
        t.Add("text-lowercase", MakeAttributeRow(kAttributeFlag, false, &T::GetLowercase, &T::SetLowercase));
        t.Add("text-char-spacing", MakeAttributeRow(kAttributeReal, 0.0, &T::GetCharacterSpacing, &T::SetCharacterSpacing));
        t.Add("text-glow", MakeAttributeRow(kAttributeFlag, false, &T::GetGlow, &T::SetGlow));
        t.Add("text-underline", MakeAttributeRow(kAttributeFlag, false, &T::GetUnderline, &T::SetUnderline));
        return t;
    }();
    return table;
}

const AttributeTable& TextDrawable::GetAttributeTable() const { return GetStaticAttributeTable(); }

// ---- accessors ----------------------------------------------------------------------------------

const std::string& TextDrawable::GetText() const
{
    // The chain is walked by hand so that a reference to the holder's string can be returned
    // without a copy. The walk ends at the first parent that is not a TextDrawable. An own empty
    // text counts as set and hides a parent's text. The reference holds only until the drawable
    // that owns the string changes its text.
    for (const TextDrawable* d = this; d != nullptr; d = dynamic_cast<const TextDrawable*>(d->GetParent()))
        if (d->m_text)
            return *d->m_text;
    return EmptyText();
}
// The copy is made before the member is touched, so the view may point into the text being
// replaced.
void TextDrawable::SetText(std::string_view text) { StoreAttribute(m_text, std::string(text)); }
bool TextDrawable::GetEllipsize() const { return InheritedValue(*this, &TextDrawable::m_ellipsize, false); }
void TextDrawable::SetEllipsize(bool ellipsize) { StoreAttribute(m_ellipsize, ellipsize); }
juce::Font TextDrawable::GetFont() const { return InheritedValue(*this, &TextDrawable::m_font, juce::Font(14.0f, juce::Font::plain)); }
void TextDrawable::SetFont(const juce::Font& font) { StoreAttribute(m_font, font); }
// The fallback is multiplied here because it stands for a scaled result: with nothing stored and a
// scale factor of 2 the size is 28.
float TextDrawable::GetFontSize() const { return InheritedSize(*this, &TextDrawable::m_fontSize, 14.0f * GetScaleFactor()); }
void TextDrawable::SetFontSize(float size) { StoreSize(m_fontSize, size); }
bool TextDrawable::GetUnderline() const { return InheritedValue(*this, &TextDrawable::m_underline, false); }
void TextDrawable::SetUnderline(bool underline) { StoreAttribute(m_underline, underline); }
float TextDrawable::GetCharacterSpacing() const { return InheritedValue(*this, &TextDrawable::m_characterSpacing, 0.0f); }
void TextDrawable::SetCharacterSpacing(float spacing) { StoreAttribute(m_characterSpacing, spacing); }
juce::Colour TextDrawable::GetColour() const { return InheritedValue(*this, &TextDrawable::m_colour, juce::Colour(0x00000000)); }
void TextDrawable::SetColour(juce::Colour colour) { StoreAttribute(m_colour, colour); }
bool TextDrawable::GetGlow() const { return InheritedValue(*this, &TextDrawable::m_glow, false); }
void TextDrawable::SetGlow(bool glow) { StoreAttribute(m_glow, glow); }
// 36 is horizontallyCentred (4) plus verticallyCentred (32).
int TextDrawable::GetJustification() const { return InheritedValue(*this, &TextDrawable::m_justification, 36); }
void TextDrawable::SetJustification(int flags) { StoreAttribute(m_justification, flags); }
int TextDrawable::GetCaseMode() const { return InheritedValue(*this, &TextDrawable::m_caseMode, 0); }
void TextDrawable::SetCaseMode(int mode) { StoreAttribute(m_caseMode, mode); }
float TextDrawable::GetRotation() const { return InheritedValue(*this, &TextDrawable::m_rotation, 0.0f); }
// Takes radians and stores them unchanged; the conversion from degrees happens in InitFromXML.
void TextDrawable::SetRotation(float radians) { StoreAttribute(m_rotation, radians); }
int TextDrawable::GetRotationStyle() const { return InheritedValue(*this, &TextDrawable::m_rotationStyle, 0); }
void TextDrawable::SetRotationStyle(int style) { StoreAttribute(m_rotationStyle, style); }
int TextDrawable::GetLayoutMode() const { return InheritedValue(*this, &TextDrawable::m_layoutMode, 0); }
void TextDrawable::SetLayoutMode(int mode) { StoreAttribute(m_layoutMode, mode); }
int TextDrawable::GetFittedMaxLines() const { return InheritedValue(*this, &TextDrawable::m_fittedMaxLines, 1000); }
void TextDrawable::SetFittedMaxLines(int lines) { StoreAttribute(m_fittedMaxLines, lines); }
float TextDrawable::GetFittedMaxSqueeze() const { return InheritedValue(*this, &TextDrawable::m_fittedMaxSqueeze, 0.0f); }
void TextDrawable::SetFittedMaxSqueeze(float squeeze) { StoreAttribute(m_fittedMaxSqueeze, squeeze); }

std::string TextDrawable::GetFontName() const { return VFont::GetInstance()->GetFontName(GetFont()); }
void TextDrawable::SetFontName(std::string_view name) { SetFont(VFont::GetInstance()->GetFont(std::string(name))); }

juce::Font TextDrawable::GetDrawFont() const
{
    // The stored font's own height is replaced by the font size, so a height passed to SetFont has
    // no effect on drawing.
    juce::Font font = GetFont().withHeight(GetFontSize());
    // The spacing is a fraction of the height: 0.1 at height 20 adds 2 units per glyph. A spacing
    // of 0 leaves whatever kerning the stored font carries.
    if (const float spacing = GetCharacterSpacing(); spacing != 0.0f)
        font = font.withExtraKerningFactor(spacing);
    // The attribute can only add the underline: a stored font that is itself underlined stays so
    // when this is false.
    if (GetUnderline())
        font.setUnderline(true);
    return font;
}

std::string TextDrawable::GetDisplayText() const { return ApplyCaseMode(GetText(), GetCaseMode()); }

std::string TextDrawable::ApplyCaseMode(std::string_view text, int caseMode)
{
    std::string result(text);
    if (caseMode != kCaseUpper && caseMode != kCaseLower)
        return result;
    // The C locale's mapping, on unsigned byte values: only ASCII letters change, so the bytes of
    // multi-byte UTF-8 characters stay intact whatever locale the process runs in.
    for (char& c : result)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (caseMode == kCaseUpper && byte >= 'a' && byte <= 'z')
            c = static_cast<char>(byte - 'a' + 'A');
        else if (caseMode == kCaseLower && byte >= 'A' && byte <= 'Z')
            c = static_cast<char>(byte - 'A' + 'a');
    }
    return result;
}

bool TextDrawable::IsInvisible() const
{
    // The negated comparison also treats a NaN font size as invisible. The box plays no part in
    // this test.
    return GetText().empty() || !(GetFontSize() > 0.0f) || GetColour().getAlpha() == 0;
}

// ---- layout -------------------------------------------------------------------------------------

int TextDrawable::CountLines(const juce::GlyphArrangement& glyphs)
{
    // Tops are cut to whole numbers, so small differences within a line do not count: tops 0, 0,
    // 14.2, 14.7 and 28 give 3 lines. Sorting is needed because unique merges only neighbours. An
    // empty arrangement gives 0.
    std::vector<int> tops;
    tops.reserve(static_cast<std::size_t>(glyphs.getNumGlyphs()));
    for (const juce::PositionedGlyph& glyph : glyphs)
        tops.push_back(static_cast<int>(glyph.getTop())); // baseline minus the font's ascent
    std::sort(tops.begin(), tops.end());
    return static_cast<int>(std::unique(tops.begin(), tops.end()) - tops.begin());
}

void TextDrawable::LayoutMultiline(juce::GlyphArrangement& glyphs, const juce::String& text, const juce::Font& font,
                                   juce::Rectangle<float> box, juce::Justification justification, bool ellipsis)
{
    // The first baseline is put at y = 0, not in the box; the shift at the end does the vertical
    // placing, which is why only the horizontal flags are passed here.
    glyphs.addJustifiedText(font, text, box.getX(), 0.0f, box.getWidth(), juce::Justification(justification.getOnlyHorizontalFlags()));

    if (ellipsis && glyphs.getNumGlyphs() > 0)
    {
        const int count = glyphs.getNumGlyphs();
        // The glyphs are not yet at the box's y, so the overflow is measured from the top of the
        // first glyph. With a box 30 high and lines of 14, the lines end at 14, 28 and 42, and the
        // overflow is the first glyph of the third line.
        const float top = glyphs.getGlyph(0).getTop();
        int overflow = -1;
        for (int i = 0; i < count; ++i)
            if (glyphs.getGlyph(i).getBottom() > top + box.getHeight())
            {
                overflow = i;
                break;
            }
        // At index 0 even the first line is taller than the box; there is no fitting line to end
        // with dots, and the glyphs stay uncut.
        if (overflow > 0)
        {
            // The last kept glyph has to end left of this point for the dots to fit: a right edge
            // of 100 and dots 12 wide give 88.
            const float limit = box.getRight() - std::ceil(font.getStringWidthFloat("..."));
            int kept = -1;
            // When the last fitting line is short enough, the dots follow it directly. Otherwise
            // the search goes back to a whitespace that ends before the limit, possibly on an
            // earlier line.
            if (glyphs.getGlyph(overflow - 1).getRight() < limit)
                kept = overflow;
            else
                for (int i = overflow - 1; i >= 0; --i)
                    if (glyphs.getGlyph(i).isWhitespace() && glyphs.getGlyph(i).getRight() < limit)
                    {
                        // The whitespace itself is the first glyph removed, so the dots sit right
                        // after the word before it.
                        kept = i;
                        break;
                    }
            if (kept > 0)
            {
                // Also with a single kept glyph: the overflowing lines would otherwise draw below
                // the box.
                glyphs.removeRangeOfGlyphs(kept, -1);
                // Taken by value because adding the dots can reallocate the glyph array. Reusing
                // its baseline keeps the dots on the same line.
                const juce::PositionedGlyph last = glyphs.getGlyph(kept - 1);
                glyphs.addLineOfText(font, "...", last.getRight(), last.getBaselineY());
            }
            else
            {
                // No word break leaves room for "...": the lines that fit stay, without ellipsis,
                // and the overflow goes.
                glyphs.removeRangeOfGlyphs(overflow, -1);
            }
        }
    }

    juce::Rectangle<float> bounds;
    bool any = false;
    for (const juce::PositionedGlyph& glyph : glyphs)
    {
        const float height = glyph.getBounds().getHeight(); // the glyph's font height
        // Glyphs without width or height must not stretch the measured block.
        if (!(glyph.getRight() - glyph.getLeft() > 0.0f) || !(height > 0.0f))
            continue;
        const juce::Rectangle<float> r(glyph.getLeft(), glyph.getTop(), glyph.getRight() - glyph.getLeft(), height);
        bounds = any ? bounds.getUnion(r) : r;
        any = true;
    }
    // Top is the case with no further shift. For a box at y 10 with height 50 and a block with top
    // -11 and height 28, dy is 21; bottom adds 22 and centred adds 11. A block taller than the box
    // gets a negative addition, so centred text sticks out equally at both ends.
    float dy = box.getY() - bounds.getY();
    if (justification.testFlags(juce::Justification::bottom))
        dy += box.getHeight() - bounds.getHeight();
    else if (justification.testFlags(juce::Justification::verticallyCentred))
        dy += (box.getHeight() - bounds.getHeight()) * 0.5f;
    glyphs.moveRangeOfGlyphs(0, -1, 0.0f, dy);
}

void TextDrawable::LayoutText(juce::GlyphArrangement& glyphs, const std::string& text, bool allowEllipsis) const
{
    glyphs.clear();
    const juce::Font font = GetDrawFont();
    const juce::Rectangle<float> box = GetBounds();
    const juce::Justification justification(GetJustification());
    const bool ellipsis = allowEllipsis && GetEllipsize();
    // The case mode works on the UTF-8 bytes, so it has to run before the conversion.
    const juce::String display = ToJuceString(ApplyCaseMode(text, GetCaseMode()));

    switch (GetLayoutMode())
    {
    case kLayoutMultiLine:
        LayoutMultiline(glyphs, display, font, box, justification, ellipsis);
        return;
    // Fitted is the one mode that leaves the switch; the search for a height follows it.
    case kLayoutFitted:
        break;
    // Any value other than the two above is laid out as a single line. The line is cut at the box
    // width first, then moved as a whole into the box.
    default:
        glyphs.addCurtailedLineOfText(font, display, 0.0f, 0.0f, box.getWidth(), ellipsis);
        glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification);
        return;
    }

    const int maxLines = GetFittedMaxLines();
    const float squeeze = GetFittedMaxSqueeze();
    // Clearing is needed for each attempt because addFittedText appends. The ellipsis flag is not
    // used in this mode.
    auto layAt = [&](float height) {
        glyphs.clear();
        glyphs.addFittedText(font.withHeight(height), display, box.getX(), box.getY(), box.getWidth(), box.getHeight(), justification,
                             maxLines, squeeze);
    };
    layAt(font.getHeight());
    const float startHeight = font.getHeight();
    // At a starting height of 8 or less there is nothing to shrink, so the first layout stands
    // even with too many lines.
    if (CountLines(glyphs) <= maxLines || !(startHeight > kFittedMinimumHeight))
        return;

    // Too many lines: the font shrinks in steps of 0.1 until the text has few enough lines or the
    // height is 8 or less. Stepping one layout at a time can take about 100,000 layouts for a huge
    // font, so the step is found by bisection over the step count (the line count grows with the
    // height). Heights are stepped exactly as a one-by-one walk would compute them.
    auto heightAfter = [startHeight](int steps) {
        float h = startHeight;
        // The upper limit brings a height above 10000 down to it in the first step, which bounds
        // the number of steps.
        for (int i = 0; i < steps; ++i)
            h = juce::jlimit(0.1f, 10000.0f, h - kFittedShrinkStep);
        return h;
    };
    // Counts the steps until the height is no longer above 8: a start of 9.05 gives 11, the last
    // height being about 7.95. The early return above ensures at least one step.
    int lastStep = 0;
    for (float h = startHeight; h > kFittedMinimumHeight; ++lastStep)
        h = juce::jlimit(0.1f, 10000.0f, h - kFittedShrinkStep);
    int fails = 0;         // a step count known to leave too many lines
    int stops = lastStep;  // a step count known to stop the walk
    int laidOut = 0;
    // The answer always lies above fails and at or below stops. With lastStep 11 and 4 steps
    // needed, the tries are 5 (enough), 2 (too few), 3 (too few) and 4 (enough), and the loop ends
    // with stops at 4.
    while (stops - fails > 1)
    {
        const int mid = fails + (stops - fails) / 2;
        layAt(heightAfter(mid));
        laidOut = mid;
        if (CountLines(glyphs) <= maxLines)
            stops = mid;
        else
            fails = mid;
    }
    // The glyphs hold the most recent try, which may be a failed one. It may also be that stops
    // was never laid out, as when lastStep is 1 and the loop does not run, so the chosen height is
    // laid out here.
    if (laidOut != stops)
        layAt(heightAfter(stops));
}

juce::Rectangle<float> TextDrawable::MeasureText(const std::string& text, bool allowEllipsis) const
{
    if (text.empty())
        return {};
    juce::GlyphArrangement glyphs;
    LayoutText(glyphs, text, allowEllipsis);
    // The rotation is not included, since Paint applies it to the graphics context and not to the
    // glyphs.
    return glyphs.getBoundingBox(0, -1, true);
}

void TextDrawable::Draw(juce::Graphics& g) { Paint(g); }

void TextDrawable::Paint(juce::Graphics& g) const
{
    if (IsInvisible())
        return;
    // Restores the transform and colour on return, so it has to come before the rotation is added.
    juce::Graphics::ScopedSaveState state(g);
    const std::string& text = GetText();
    const juce::Colour colour = GetColour();
    const juce::Rectangle<float> box = GetBounds();
    if (const float rotation = GetRotation(); rotation != 0.0f)
    {
        const juce::Point<float> pivot = GetRotationStyle() == kRotateAboutTopLeft ? box.getTopLeft() : box.getCentre();
        g.addTransform(juce::AffineTransform::rotation(rotation, pivot.x, pivot.y));
    }
    juce::GlyphArrangement glyphs;
    LayoutText(glyphs, text, true);
    // Painted before the text so that the text lies on top.
    if (GetGlow())
    {
        juce::Path outline;
        glyphs.createPath(outline);
        // The glow has a tenth of the text's alpha: 200 gives 20, and an alpha of 4 or less rounds
        // to 0. The cast to uint8 below selects the withAlpha that takes 0 to 255, not the float
        // one that takes 0 to 1.
        const int alpha = std::min(255, juce::roundToInt(colour.getAlpha() * 0.1f));
        const juce::DropShadow glow(colour.withAlpha(static_cast<juce::uint8>(alpha)), static_cast<int>(box.getHeight()) / 2, {0, 0});
        glow.drawForPath(g, outline);
    }
    g.setColour(colour);
    glyphs.draw(g);
}

// ---- text attributes ----------------------------------------------------------------------------

int TextDrawable::GetJustificationFromAttribute(std::string_view text, std::string_view drawableName)
{
    // Numbers are tried before letters and taken as flags directly. The clamp matters where long
    // is wider than int: a larger number is limited instead of wrapped.
    if (const std::optional<long> number = AttributeText::LeadingInteger(text))
        return static_cast<int>(std::clamp<long>(*number, INT_MIN, INT_MAX));
    const std::string name(drawableName);
    if (text.empty() || text.size() > 2)
        VELTRIX_THROW("Bad justification type for drawable " + name + ": " + AttributeText::Quoted(text) + ".");
    int horizontal = 0;
    int vertical = 0;
    int horizontalLetters = 0;
    int verticalLetters = 0;
    // Examples: "lt" gives 1 | 8 = 9, "r" gives 2 | 32 = 34, and "c" gives 36.
    for (const char letter : text)
    {
        switch (AttributeText::LowerAscii(letter))
        {
        case 'l': horizontal |= juce::Justification::left; ++horizontalLetters; break;
        case 'r': horizontal |= juce::Justification::right; ++horizontalLetters; break;
        case 'j': horizontal |= juce::Justification::horizontallyJustified; ++horizontalLetters; break;
        case 't': vertical |= juce::Justification::top; ++verticalLetters; break;
        case 'b': vertical |= juce::Justification::bottom; ++verticalLetters; break;
        // Sets and counts nothing, so an axis without a letter of its own falls to the centre
        // below: "cl" gives left and vertically centred, 33.
        case 'c': break;
        default:
            VELTRIX_THROW("Unknown justification flag '" + std::string(1, letter) + "' for drawable " + name + ": " + AttributeText::Quoted(text) + ".");
        }
    }
    // Letters are counted because the flags cannot show a repeat: "ll" sets the same bit as "l".
    if (horizontalLetters > 1)
        VELTRIX_THROW("2 horizontal flags in justification type for drawable " + name + ": " + AttributeText::Quoted(text) + ".");
    if (verticalLetters > 1)
        VELTRIX_THROW("2 vertical flags in justification type for drawable " + name + ": " + AttributeText::Quoted(text) + ".");
    if (horizontalLetters == 0)
        horizontal = juce::Justification::horizontallyCentred;
    if (verticalLetters == 0)
        vertical = juce::Justification::verticallyCentred;
    return horizontal | vertical;
}

void TextDrawable::InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                               std::string_view prefix, bool readBounds)
{
    // Used in error messages for boolean values; a null element gives an empty name.
    const std::string_view nodeName = NodeName(element);
    const XMLUtils::Constants& numbers = context.numericConstants;
    auto text = [&](const XMLUtils::Attribute* a) { return SubstituteStringConstants(context, XMLUtils::ValueOf(*a)); };
    // An absent attribute clears the slot, so running InitFromXML again goes back to the inherited
    // value instead of keeping an earlier one. The values are written to the members directly,
    // without the setters and their repaint request.
    auto readBool = [&](const char* name, std::optional<bool>& slot) {
        if (const auto* a = Find(name, prefix, element, fallback))
            slot = GetBoolAttribute(a, nodeName, numbers);
        else
            slot.reset();
    };
    auto readFloat = [&](const char* name, std::optional<float>& slot) {
        slot = XMLUtils::ReadFloat(name, prefix, element, fallback, numbers, kMaxFloat);
    };
    auto readInt = [&](const char* name, std::optional<int>& slot) { slot = XMLUtils::ReadInt(name, prefix, element, fallback, numbers, INT_MAX); };

    if (const auto* a = Find("text", prefix, element, fallback))
        m_text = text(a);
    else
        m_text.reset();
    readBool("text-ellipsize", m_ellipsize);
    if (const auto* a = Find("text-font", prefix, element, fallback))
        if (const std::string name = text(a); !name.empty())
            m_font = VFont::GetInstance()->GetFont(name);
    // The number is stored as read, which makes it an unscaled size: 10 in the XML reads back as
    // 20 at a scale factor of 2.
    readFloat("text-fontsize", m_fontSize);
    if (const auto* a = Find("text-color", prefix, element, fallback))
        m_colour = ParseColourAttribute(a, context);
    else
        m_colour.reset();
    if (const auto* a = Find("text-justify", prefix, element, fallback))
        if (const std::string value = text(a); !value.empty())
            m_justification = GetJustificationFromAttribute(value, "");
    readFloat("text-rotate", m_rotation);
    // Reading has just replaced or cleared the slot, so the factor is applied once to a fresh
    // value and never to an older one already in radians. 90 becomes about 1.5708.
    if (m_rotation)
        *m_rotation *= kDegreesToRadians;
    if (const auto* a = Find("text-rotate-style", prefix, element, fallback))
        if (const std::string style = text(a); !style.empty())
        {
            // The match is exact and case-sensitive.
            if (style == "left")
                m_rotationStyle = kRotateAboutTopLeft;
            else if (style == "center")
                m_rotationStyle = kRotateAboutCentre;
            else
                VELTRIX_THROW("[TextDrawable] Invalid rotation type attribute: " + style);
        }
    // Both flags are read together because they share one stored mode; read separately, the second
    // would overwrite the first and the conflict would go unnoticed.
    ReadExclusiveModes(m_layoutMode, Find("text-multiline", prefix, element, fallback), Find("text-fitted", prefix, element, fallback),
                       kLayoutMultiLine, kLayoutFitted, "text-multiline", "text-fitted", nodeName, context);
    readInt("text-fitted-max-lines", m_fittedMaxLines);
    readFloat("text-fitted-max-amount", m_fittedMaxSqueeze);
    ReadExclusiveModes(m_caseMode, Find("text-uppercase", prefix, element, fallback), Find("text-lowercase", prefix, element, fallback),
                       kCaseUpper, kCaseLower, "text-uppercase", "text-lowercase", nodeName, context);
    readFloat("text-char-spacing", m_characterSpacing);
    readBool("text-glow", m_glow);
    readBool("text-underline", m_underline);
    // Without readBounds the box is not touched.
    if (readBounds)
        InitBoundsFromXML(element, fallback, context, std::string(prefix) + "text-");
}
} // namespace Veltrix::JuceVeltrixLib
