// The text drawable: justification and XML grammar, case mapping, the three layouts measured
// against the same JUCE font's metrics, drawing (invisible text, glow, rotation) into images.

#include "VFont.h"
#include "graphics/TextDrawable.h"
#include "graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Veltrix::JuceVeltrixLib;
using namespace GraphicsTest;

namespace
{
// Expected widths, ascents and line heights in these tests come from this font, and Prepare hands
// the same one to the drawable, so both sides measure with one typeface.
juce::Font TestFont(float height)
{
    return juce::Font("DejaVu Sans", height, juce::Font::plain);
}

// A drawable with a deterministic font, opaque colour and a box.
void Prepare(TextDrawable& text, const std::string& s, juce::Rectangle<float> box, float size = 20.0f)
{
    text.SetFont(TestFont(size));
    // GetDrawFont reports the drawable's font size as its height, so the size is set explicitly as
    // well as the font. Otherwise the drawable could lay out at another height than the font the
    // test measures with.
    text.SetFontSize(size);
    text.SetColour(juce::Colours::black);
    text.SetText(s);
    text.SetBounds(box);
}

// Rebuilds a string from the characters of the laid-out glyphs. It shows what was really placed
// after curtailing, wrapping and the ellipsis, which the drawable's stored text cannot tell.
juce::String DisplayedText(const juce::GlyphArrangement& glyphs)
{
    juce::String s;
    for (const juce::PositionedGlyph& g : glyphs)
        s += juce::String::charToString(g.getCharacter());
    return s;
}

// The fitted shrink done one step at a time: the reference the bisection must agree with.
void LinearFitted(juce::GlyphArrangement& glyphs, const TextDrawable& t, const juce::String& text)
{
    // Starting from the drawable's own draw font keeps its style, spacing and underline the same
    // on both sides, so only the height varies during the walk.
    const juce::Font font = t.GetDrawFont();
    const juce::Rectangle<float> box = t.GetBounds();
    float h = font.getHeight();
    // addFittedText appends to the arrangement, so each try has to clear the glyphs of the
    // previous height first. Without that CountLines would count old and new lines together.
    auto lay = [&] {
        glyphs.clear();
        glyphs.addFittedText(font.withHeight(h), text, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                             juce::Justification(t.GetJustification()), t.GetFittedMaxLines(), t.GetFittedMaxSqueeze());
    };
    lay();
    // The height is tested before the step, so the last step may land just below 8 but not a full
    // 0.1 below it. The walk ends at the first height whose line count fits, or at that floor.
    while (TextDrawable::CountLines(glyphs) > t.GetFittedMaxLines() && h > 8.0f)
    {
        // The step is subtracted from the running value, so float rounding builds up step by step.
        // The fitted test compares glyph bounds exactly; computing start - n * 0.1 here instead
        // could give slightly different heights and break it.
        h = juce::jlimit(0.1f, 10000.0f, h - 0.1f);
        lay();
    }
}
} // namespace

TEST(TextJustification, NumbersAndLetters)
{
    struct Case
    {
        const char* text;
        int flags;
    };
    // The flags are JUCE's: left 1, right 2, horizontally centred 4, top 8, bottom 16, vertically
    // centred 32, justified 64. "bl" is therefore 16 + 1 = 17, and an axis without a letter is
    // centred, so "L" gives 1 + 32 = 33. Numbers are taken as the flags themselves, with 0x read
    // as hexadecimal and a leading 0 as octal: "010" is 8.
    for (const Case& c : {Case{"36", 36}, {"0x21", 33}, {"0", 0}, {"c", 36}, {"cc", 36}, {"bl", 17}, {"L", 33}, {"tr", 10},
                          {"j", 64 | 32}, {"010", 8}})
        EXPECT_EQ(TextDrawable::GetJustificationFromAttribute(c.text, "lbl"), c.flags) << c.text;

    EXPECT_EQ(MessageOf([] { TextDrawable::GetJustificationFromAttribute("x", "lbl"); }),
              "Unknown justification flag 'x' for drawable lbl: \"x\".");
    // Three letters are refused for their number alone. The text also holds both t and b, yet the
    // message is not the one about two vertical flags, so the length check comes first.
    EXPECT_EQ(MessageOf([] { TextDrawable::GetJustificationFromAttribute("ltb", "lbl"); }),
              "Bad justification type for drawable lbl: \"ltb\".");
    EXPECT_EQ(MessageOf([] { TextDrawable::GetJustificationFromAttribute("", "lbl"); }), "Bad justification type for drawable lbl: \"\".");
    // Two letters for the same axis contradict each other and are refused, while a repeated "cc"
    // in the table above is accepted as plain centring.
    EXPECT_EQ(MessageOf([] { TextDrawable::GetJustificationFromAttribute("lr", "lbl"); }),
              "2 horizontal flags in justification type for drawable lbl: \"lr\".");
    EXPECT_EQ(MessageOf([] { TextDrawable::GetJustificationFromAttribute("tb", "lbl"); }),
              "2 vertical flags in justification type for drawable lbl: \"tb\".");
}

TEST(TextCase, ByteMappingLeavesMultiByteCharactersIntact)
{
    // The literal is split after \xA9 because a hex escape swallows every hex digit that follows
    // it, and the next letter, f, is one.
    const std::string accented = "Pr\xC3\xA9" "f\xC3\xA9rences \xC3\x89t\xC3\xA9";
    // Only the ASCII letters change. The two bytes of the accented e pass through, so it stays
    // small among capitals here, and the capital one stays a capital in the lower-case result
    // below.
    EXPECT_EQ(TextDrawable::ApplyCaseMode(accented, TextDrawable::kCaseUpper), "PR\xC3\xA9" "F\xC3\xA9RENCES \xC3\x89T\xC3\xA9");
    EXPECT_EQ(TextDrawable::ApplyCaseMode(accented, TextDrawable::kCaseLower), "pr\xC3\xA9" "f\xC3\xA9rences \xC3\x89t\xC3\xA9");
    EXPECT_EQ(TextDrawable::ApplyCaseMode(accented, TextDrawable::kCaseAsWritten), accented);
    std::string allBytes;
    // Byte 0 is left out, so byte b sits at index b - 1 in the string and in the mapped result.
    for (int b = 1; b < 256; ++b)
        allBytes += static_cast<char>(b);
    const std::string upper = TextDrawable::ApplyCaseMode(allBytes, TextDrawable::kCaseUpper);
    // Checks each byte value: 'a' (97) must become 65, while bytes outside a to z come back
    // unchanged. The cast to unsigned char is needed because plain char may be signed and would
    // turn bytes above 127 into negative numbers.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(static_cast<unsigned char>(upper[b - 1]), (b >= 'a' && b <= 'z') ? b - 32 : b) << b;

    TextDrawable text;
    text.SetText("Mix");
    text.SetLowercase(true);
    EXPECT_EQ(text.GetDisplayText(), "mix");
    text.SetUppercase(false); // false on either case row means "as written"
    EXPECT_EQ(text.GetCaseMode(), TextDrawable::kCaseAsWritten);
    // The original spelling comes back, so the case mode is applied when the display text is read
    // and does not alter the stored text.
    EXPECT_EQ(text.GetDisplayText(), "Mix");
}

TEST(TextTable, RowsFallbacksAndScaledSize)
{
    const AttributeTable& table = TextDrawable::GetStaticAttributeTable();
    EXPECT_EQ(table.GetName(), "text-drawable");
    // Pins the size of the table. Whoever adds or removes a row has to change this count as well.
    EXPECT_EQ(table.GetRows().size(), 17u);
    EXPECT_EQ(table.Find("text-color").defaultValue, AttributeValue(juce::Colour(0x00FFFFFF)));
    EXPECT_EQ(table.Find("text-justify").parser("bl", "").AsInt(), 17);

    TextDrawable text;
    // A row's default value and the value an unset drawable reports are two different things: the
    // row above says transparent white, the getter answers transparent black.
    EXPECT_EQ(table.Find("text-color").getter(text).AsColour(), juce::Colour(0x00000000));
    EXPECT_EQ(text.GetJustification(), 36);
    EXPECT_EQ(text.GetFittedMaxLines(), 1000);
    EXPECT_FLOAT_EQ(text.GetFontSize(), 14.0f);
    EXPECT_FLOAT_EQ(text.GetFont().getHeight(), 14.0f);

    FixedScale scale(2.0f);
    text.SetScaleSource(&scale);
    // The scale is applied on reading: the unset size of 14 is reported as 14 * 2 = 28.
    EXPECT_FLOAT_EQ(text.GetFontSize(), 28.0f);
    // The row's setter takes a size that is already scaled and divides it before storing: 30 at
    // scale 2 is kept as 15. It therefore reads back as 30 now and as 15 once the factor drops to
    // 1.
    table.Find("text-fontsize").setter(text, 30.0);
    EXPECT_FLOAT_EQ(text.GetFontSize(), 30.0f);
    scale.factor = 1.0f;
    EXPECT_FLOAT_EQ(text.GetFontSize(), 15.0f);

    table.Find("text-fitted").setter(text, true);
    EXPECT_EQ(text.GetLayoutMode(), TextDrawable::kLayoutFitted);
    table.Find("text-multiline").setter(text, false); // false sets single line whatever the mode was
    EXPECT_EQ(text.GetLayoutMode(), TextDrawable::kLayoutSingleLine);

    // Inheritance and repaint on change only.
    TextDrawable parent;
    parent.SetText("from parent");
    parent.SetColour(juce::Colours::red);
    TextDrawable child;
    // The child has no text or colour of its own yet, so its getters answer with the parent's
    // values.
    child.SetParent(&parent);
    CountingRepaintHandler handler;
    child.SetRepaintHandler(&handler);
    EXPECT_EQ(table.Find("text").getter(child).AsString(), "from parent");
    EXPECT_EQ(child.GetColour(), juce::Colours::red);
    // The child already shows red through its parent, and the two identical calls together may ask
    // for one repaint only. Setting a value it already holds must stay silent.
    child.SetColour(juce::Colours::red);
    child.SetColour(juce::Colours::red);
    EXPECT_EQ(handler.requests.size(), 1u);
}

TEST(TextXml, ReadsEveryAttributeAndRefusesBadOnes)
{
    Context context;
    // Gives the XML expression "big - 6" a value, so text-fontsize evaluates to 30 - 6 = 24.
    context.numericConstants["big"] = 30.0;
    Doc doc(R"(<label text="Gain" text-ellipsize="true" text-font="DejaVu Serif" text-fontsize="big - 6" text-color="#FF102030"
                 text-justify="tl" text-rotate="90" text-rotate-style="left" text-fitted="true" text-fitted-max-lines="2"
                 text-fitted-max-amount="0.7" text-uppercase="1" text-char-spacing="0.1" text-glow="true" text-underline="true"
                 text-x="5" text-y="6" text-w="50" text-h="20"/>)");
    TextDrawable text;
    FixedScale scale(2.0f);
    text.SetScaleSource(&scale);
    text.InitFromXML(doc.Root(), nullptr, context, "", true);
    EXPECT_EQ(text.GetText(), "Gain");
    EXPECT_TRUE(text.GetEllipsize());
    EXPECT_EQ(text.GetFont().getTypefaceName(), "DejaVu Serif");
    // Unlike the table setter, the XML reader does not divide by the scale: the 24 is stored and
    // comes back as 24 * 2.
    EXPECT_FLOAT_EQ(text.GetFontSize(), 48.0f); // stored as written, read scaled
    EXPECT_EQ(text.GetColour(), juce::Colour(0xFF102030));
    // "tl" is top 8 plus left 1.
    EXPECT_EQ(text.GetJustification(), 9);
    // The attribute is written in degrees but held in radians, so 90 becomes half of pi.
    // EXPECT_FLOAT_EQ allows for the last digits of the literal.
    EXPECT_FLOAT_EQ(text.GetRotation(), 1.5707965f);
    EXPECT_EQ(text.GetRotationStyle(), TextDrawable::kRotateAboutTopLeft);
    EXPECT_EQ(text.GetLayoutMode(), TextDrawable::kLayoutFitted);
    EXPECT_EQ(text.GetFittedMaxLines(), 2);
    EXPECT_FLOAT_EQ(text.GetFittedMaxSqueeze(), 0.7f);
    EXPECT_EQ(text.GetCaseMode(), TextDrawable::kCaseUpper);
    EXPECT_FLOAT_EQ(text.GetCharacterSpacing(), 0.1f);
    EXPECT_TRUE(text.GetGlow());
    EXPECT_TRUE(text.GetUnderline());
    EXPECT_EQ(text.GetBounds(), juce::Rectangle<float>(5, 6, 50, 20));
    EXPECT_FLOAT_EQ(TextDrawable::GetStaticAttributeTable().Find("text-rotate").getter(text).AsFloat(), 1.5707965f);
    // The draw font brings separate attributes together: the scaled size as its height, the
    // character spacing as extra kerning, and the underline.
    const juce::Font draw = text.GetDrawFont();
    EXPECT_FLOAT_EQ(draw.getHeight(), 48.0f);
    EXPECT_FLOAT_EQ(draw.getExtraKerningFactor(), 0.1f);
    EXPECT_TRUE(draw.isUnderlined());

    // An element without them unsets the plain attributes; font, justification, rotation style and
    // the modes stay as they were.
    Doc empty("<label/>");
    text.InitFromXML(empty.Root(), nullptr, context, "", false);
    EXPECT_EQ(text.GetText(), "");
    EXPECT_FALSE(text.GetGlow());
    EXPECT_FLOAT_EQ(text.GetRotation(), 0.0f);
    EXPECT_EQ(text.GetFont().getTypefaceName(), "DejaVu Serif");
    EXPECT_EQ(text.GetJustification(), 9);
    EXPECT_EQ(text.GetRotationStyle(), TextDrawable::kRotateAboutTopLeft);
    EXPECT_EQ(text.GetLayoutMode(), TextDrawable::kLayoutFitted);

    // Prefixed lookups with a fallback element; the mode pairs.
    Doc pair(R"(<b hover-text-multiline="true" hover-text-fitted="false" hover-text-lowercase="false"/>)");
    Doc fallback(R"(<d hover-text="from template"/>)");
    // The prefix applies to both elements. The first has no hover-text, so the text comes from the
    // fallback element's hover-text.
    text.InitFromXML(pair.Root(), fallback.Root(), context, "hover-", false);
    EXPECT_EQ(text.GetText(), "from template");
    // The drawable was still in fitted mode from the first element. A pair of one true and one
    // false is allowed, and the true one decides the mode.
    EXPECT_EQ(text.GetLayoutMode(), TextDrawable::kLayoutMultiLine);
    // The upper-case mode also survived from the first element; an explicit false on the
    // lower-case attribute is enough to clear it.
    EXPECT_EQ(text.GetCaseMode(), TextDrawable::kCaseAsWritten);

    struct Bad
    {
        const char* xml;
        const char* message;
    };
    // The exclusive pairs are refused because both attributes are true; the true and false pair
    // above was accepted. In the last message nothing stands between "drawable" and the colon
    // because the drawable has no name.
    for (const Bad& bad : {Bad{R"(<l text-rotate-style="right"/>)", "[TextDrawable] Invalid rotation type attribute: right"},
                           {R"(<l text-multiline="true" text-fitted="1"/>)", "[TextDrawable] Attributes text-multiline and text-fitted are exclusive."},
                           {R"(<l text-uppercase="true" text-lowercase="true"/>)",
                            "[TextDrawable] Attributes text-uppercase and text-lowercase are exclusive."},
                           {R"(<l text-justify="q"/>)", "Unknown justification flag 'q' for drawable : \"q\"."}})
    {
        Doc d(bad.xml);
        TextDrawable t;
        EXPECT_EQ(MessageOf([&] { t.InitFromXML(d.Root(), nullptr, context, "", false); }), bad.message) << bad.xml;
    }
    // Attributes read before the failing one stay.
    Doc late(R"(<l text="kept" text-justify="lr"/>)");
    TextDrawable t;
    // MessageOf returns "<no exception>" when nothing was thrown, so this only demands that the
    // reader failed. The line below then checks that the text read earlier was not rolled back.
    EXPECT_NE(MessageOf([&] { t.InitFromXML(late.Root(), nullptr, context, "", false); }), "<no exception>");
    EXPECT_EQ(t.GetText(), "kept");
    // The font row reads the registered name back.
    const AttributeDescriptor& fontRow = TextDrawable::GetStaticAttributeTable().Find("text-font");
    fontRow.setter(t, std::string("DejaVu Sans"));
    EXPECT_EQ(fontRow.getter(t).AsString(), "DejaVu Sans");
    VFont::ReleaseInstance(); // its fonts go before the framework's shutdown clean-up
}

TEST(TextLayout, SingleLineJustifiedByTheFontsMetrics)
{
    const juce::Font font = TestFont(20.0f);
    const juce::String label("Level 12");
    const float width = font.getStringWidthFloat(label);
    const juce::Rectangle<float> box(10, 5, 200, 40);
    struct Case
    {
        int justification;
        float left;
        float baseline;
    };
    // Expected positions follow from the box (10, 5, 200, 40) and a font height of 20. Centred
    // vertically, the line's top is at 5 + (40 - 20) / 2 = 15 and the baseline lies one ascent
    // below. Flags 20 are bottom 16 plus centred 4, so the baseline is one descent above the box's
    // bottom.
    for (const Case& c : {Case{33, box.getX(), box.getY() + (box.getHeight() - font.getHeight()) / 2 + font.getAscent()},
                          {34, box.getRight() - width, box.getY() + (box.getHeight() - font.getHeight()) / 2 + font.getAscent()},
                          {9, box.getX(), box.getY() + font.getAscent()},
                          {20, box.getCentreX() - width / 2, box.getBottom() - font.getDescent()}})
    {
        TextDrawable text;
        Prepare(text, label.toStdString(), box);
        text.SetJustification(c.justification);
        juce::GlyphArrangement glyphs;
        text.LayoutText(glyphs, text.GetText(), true);
        // Stops the case here if the count is wrong, because the next lines index the first glyph.
        // The space counts as a glyph too, so the expected number is the full string length of 8.
        ASSERT_EQ(glyphs.getNumGlyphs(), label.length());
        EXPECT_NEAR(glyphs.getGlyph(0).getLeft(), c.left, 0.01f) << c.justification;
        EXPECT_NEAR(glyphs.getGlyph(0).getBaselineY(), c.baseline, 0.01f) << c.justification;
        // Measuring gives the size of the text itself, one line high and as wide as the string,
        // not the size of the box.
        const juce::Rectangle<float> measured = text.MeasureText(text.GetText(), true);
        EXPECT_NEAR(measured.getWidth(), width, 0.01f);
        EXPECT_NEAR(measured.getHeight(), font.getHeight(), 0.01f);
    }

    // Too long for the box: curtailed, with "..." only when ellipsize is on.
    TextDrawable text;
    Prepare(text, "A label far too long for its box", {0, 0, 80, 30});
    juce::GlyphArrangement glyphs;
    text.LayoutText(glyphs, text.GetText(), true);
    EXPECT_FALSE(DisplayedText(glyphs).endsWith("..."));
    // The box is 80 wide; the extra pixel is tolerance for the framework's curtailing.
    EXPECT_LE(glyphs.getBoundingBox(0, -1, false).getWidth(), 81.0f);
    text.SetEllipsize(true);
    text.LayoutText(glyphs, text.GetText(), true);
    EXPECT_TRUE(DisplayedText(glyphs).endsWith("...")) << DisplayedText(glyphs);
    // The framework's curtailing may let the dots pass the width by a fraction of a pixel.
    EXPECT_LE(glyphs.getBoundingBox(0, -1, false).getWidth(), 81.0f);
    // With false as the last argument the ellipsis is left out even though ellipsize is still on,
    // so both the setting and the argument must allow it.
    text.LayoutText(glyphs, text.GetText(), false);
    EXPECT_FALSE(DisplayedText(glyphs).endsWith("..."));

    EXPECT_EQ(text.MeasureText("", true), juce::Rectangle<float>());
}

TEST(TextLayout, MultiLineEllipsisEndsAfterAWholeWordAndStaysInTheBox)
{
    const juce::Font font = TestFont(16.0f);
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
    TextDrawable text;
    // The height of two and a half lines (40 for a 16 high font) holds two whole lines. A third
    // would end 48 below the top, so the text must be cut.
    const juce::Rectangle<float> box(4, 3, 150, font.getHeight() * 2.5f);
    Prepare(text, words, box, 16.0f);
    text.SetLayoutMode(TextDrawable::kLayoutMultiLine);
    text.SetJustification(9);
    text.SetEllipsize(true);
    juce::GlyphArrangement glyphs;
    text.LayoutText(glyphs, words, true);
    const juce::String shown = DisplayedText(glyphs);
    ASSERT_TRUE(shown.endsWith("...")) << shown;
    // The kept text is a run of whole words, followed directly by the ellipsis.
    const juce::String kept = shown.dropLastCharacters(3);
    // These two checks together prove the cut falls at the end of a word: the kept text is a
    // prefix of the original, and the next original character is a space.
    EXPECT_TRUE(juce::String(words).startsWith(kept));
    EXPECT_TRUE(juce::String(words).substring(kept.length()).startsWithChar(' ')) << kept;
    EXPECT_EQ(TextDrawable::CountLines(glyphs), 2);
    const juce::PositionedGlyph& last = glyphs.getGlyph(glyphs.getNumGlyphs() - 1);
    EXPECT_LE(last.getRight(), box.getRight() + 0.01f);
    EXPECT_NEAR(glyphs.getGlyph(0).getTop(), box.getY(), 0.01f);
    // The limit leaves room for "..." (rounded up) after the kept glyphs.
    const juce::PositionedGlyph& lastKept = glyphs.getGlyph(kept.length() - 1);
    EXPECT_LT(lastKept.getRight(), box.getRight() - std::ceil(font.getStringWidthFloat("...")));

    // Ellipsis off: every line is laid out.
    text.SetEllipsize(false);
    text.LayoutText(glyphs, words, true);
    // LayoutText replaces the glyphs of the previous call, otherwise the earlier two lines would
    // show up in this comparison. Spaces are removed from both sides so that their treatment at
    // line breaks does not matter.
    EXPECT_EQ(DisplayedText(glyphs).removeCharacters(" "), juce::String(words).removeCharacters(" "));
    EXPECT_GT(TextDrawable::CountLines(glyphs), 2);

    // Vertical justification moves the block inside the box.
    text.SetText("one two");
    text.SetJustification(17); // bottom left
    text.LayoutText(glyphs, "one two", true);
    // The short text takes one line, so its top plus one line height has to meet the bottom of the
    // box: the box runs from 3 to 43 and the glyph top lies at 27.
    EXPECT_NEAR(glyphs.getGlyph(0).getTop() + font.getHeight(), box.getBottom(), 0.01f);
}

TEST(TextLayout, MultiLineEllipsisNeverDrawsTheOverflowOutsideTheBox)
{
    // Sweeping box widths covers the case where a single glyph is kept before the ellipsis (the
    // overflowing lines once stayed below the box there) and the case where no word break leaves
    // room for "...".
    const juce::Font font = TestFont(16.0f);
    // The one-letter first word makes "W..." possible, and the longer words of different lengths
    // make the break fall in different places as the width grows.
    const std::string text = "W WWWWWW WW WWWWWWWWW W";
    bool singleKept = false;
    for (float width = 8.0f; width < 260.0f; width += 1.0f)
    {
        TextDrawable t;
        // One and a half lines of height leave room for a single line, so any wrapped second line
        // would stick out below and be caught by the bottom check.
        const juce::Rectangle<float> box(0, 0, width, font.getHeight() * 1.5f);
        Prepare(t, text, box, 16.0f);
        t.SetLayoutMode(TextDrawable::kLayoutMultiLine);
        t.SetJustification(9);
        t.SetEllipsize(true);
        juce::GlyphArrangement glyphs;
        t.LayoutText(glyphs, text, true);
        for (const juce::PositionedGlyph& g : glyphs)
            ASSERT_LE(g.getBottom(), box.getBottom() + 0.01f) << "width " << width;
        const juce::String shown = DisplayedText(glyphs);
        if (shown == "W...")
            singleKept = true;
    }
    // Guards the sweep itself. If no width produced "W...", the loop would pass without having
    // tested the single-glyph case.
    EXPECT_TRUE(singleKept);
}

TEST(TextLayout, FittedShrinksInStepsDownToEightAndMatchesTheStepwiseWalk)
{
    struct Case
    {
        const char* text;
        float size;
        int maxLines;
        juce::Rectangle<float> box;
    };
    // The cases take different ways through the shrink. Three explicit lines with a limit of one
    // run down to the floor; a start at 300 makes the walk long, up to about 2920 steps of 0.1;
    // one long line tests the squeeze; and the last wraps in a narrow box with three lines
    // allowed.
    for (const Case& c : {Case{"one\ntwo\nthree", 20.0f, 1, {0, 0, 200, 60}},
                          Case{"Output level\nleft and right channels\nafter the master fader", 300.0f, 2, {0, 0, 240, 80}},
                          Case{"a single line that is squeezed", 30.0f, 1, {0, 0, 120, 40}},
                          Case{"wrapping text in a narrow box\nwith a break", 40.0f, 3, {0, 0, 90, 200}}})
    {
        TextDrawable text;
        Prepare(text, c.text, c.box, c.size);
        text.SetLayoutMode(TextDrawable::kLayoutFitted);
        text.SetFittedMaxLines(c.maxLines);
        juce::GlyphArrangement ours;
        text.LayoutText(ours, c.text, true);
        juce::GlyphArrangement reference;
        LinearFitted(reference, text, c.text);
        // The counts must agree before the loop indexes both arrangements with the same i.
        ASSERT_EQ(ours.getNumGlyphs(), reference.getNumGlyphs()) << c.text;
        // Bounds are compared exactly, not within a tolerance. The drawable must therefore end on
        // the very same float height as the stepwise walk, not merely on one close to it.
        for (int i = 0; i < ours.getNumGlyphs(); ++i)
            ASSERT_EQ(ours.getGlyph(i).getBounds(), reference.getGlyph(i).getBounds()) << c.text << " glyph " << i;
    }

    // Three explicit lines never fit one: the font stops at the first step at or below 8.
    TextDrawable text;
    Prepare(text, "one\ntwo\nthree", {0, 0, 200, 60}, 20.0f);
    text.SetLayoutMode(TextDrawable::kLayoutFitted);
    text.SetFittedMaxLines(1);
    juce::GlyphArrangement glyphs;
    text.LayoutText(glyphs, text.GetText(), true);
    const float height = glyphs.getGlyph(0).getBounds().getHeight();
    // The two limits place the final height in the last step, above 7.9 and at most 8. The text
    // still has three lines afterwards: the shrink gives up at the floor and does not drop lines
    // to meet the limit of one.
    EXPECT_LE(height, 8.0f);
    EXPECT_GT(height, 8.0f - 0.1f);
    EXPECT_EQ(TextDrawable::CountLines(glyphs), 3);
}

TEST(TextDraw, InvisibleTextDrawsNothingButIsMeasured)
{
    // White and black with zero alpha are both tried, since only the alpha may decide whether the
    // text is invisible.
    for (const juce::uint32 argb : {0x00FFFFFFu, 0x00000000u})
    {
        TextDrawable text;
        Prepare(text, "Hidden", {0, 0, 100, 30});
        text.SetColour(juce::Colour(argb));
        EXPECT_TRUE(text.IsInvisible());
        EXPECT_TRUE(IsBlank(Paint(100, 30, [&](juce::Graphics& g) { text.Draw(g); })));
        // Measuring must not take the shortcut that drawing takes, so callers can still size a box
        // from invisible text.
        EXPECT_NEAR(text.MeasureText("Hidden", true).getWidth(), TestFont(20.0f).getStringWidthFloat("Hidden"), 0.01f);
    }
    TextDrawable text;
    Prepare(text, "Shown", {0, 0, 100, 30});
    // The colour is still opaque black here, so the zero size alone makes the text invisible.
    text.SetFontSize(0.0f);
    EXPECT_TRUE(text.IsInvisible());
}

TEST(TextDraw, DrawsTheLaidOutGlyphsGlowAndRotation)
{
    TextDrawable text;
    // The box leaves 20 pixels free on every side of the 140 x 80 image, so the glow has room to
    // show and the box centre (70, 40) is also the image centre.
    Prepare(text, "Glow", {20, 20, 100, 40});
    text.SetColour(juce::Colours::white);
    const juce::Image plain = Paint(140, 80, [&](juce::Graphics& g) { text.Draw(g); });
    juce::GlyphArrangement glyphs;
    text.LayoutText(glyphs, "Glow", true);
    // Draws the laid-out glyphs straight to an image, without the drawable. Equality in every
    // pixel shows that plain drawing uses the same layout and adds nothing to it.
    const juce::Image reference = Paint(140, 80, [&](juce::Graphics& g) {
        g.setColour(juce::Colours::white);
        glyphs.draw(g);
    });
    ExpectSameImage(plain, reference);

    // The glow reaches beyond the glyphs; without it nothing lies outside their box.
    const juce::Rectangle<int> glyphBox = glyphs.getBoundingBox(0, -1, false).getSmallestIntegerContainer().expanded(1);
    auto outsideInk = [&](const juce::Image& image) {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (!glyphBox.contains(x, y) && image.getPixelAt(x, y).getAlpha() > 0)
                    ++count;
        return count;
    };
    // Makes sure the measuring box really holds all plain ink; only then does ink outside it prove
    // a glow in the check below.
    EXPECT_EQ(outsideInk(plain), 0);
    text.SetGlow(true);
    const juce::Image glowing = Paint(140, 80, [&](juce::Graphics& g) { text.Draw(g); });
    EXPECT_GT(outsideInk(glowing), 0);

    // A quarter turn about the box centre turns the ink's extent around that centre.
    text.SetGlow(false);
    const juce::Rectangle<int> upright = InkBounds(plain);
    text.SetRotation(juce::MathConstants<float>::halfPi);
    const juce::Rectangle<int> turned = InkBounds(Paint(140, 80, [&](juce::Graphics& g) { text.Draw(g); }));
    // Width and height swap in a quarter turn. The two pixels of tolerance take up the different
    // anti-aliasing of upright and turned edges.
    EXPECT_NEAR(turned.getWidth(), upright.getHeight(), 2);
    EXPECT_NEAR(turned.getHeight(), upright.getWidth(), 2);
    // The text is centred in its box by default, so turning about the box centre must leave the
    // ink's vertical centre near 20 + 40 / 2 = 40. A turn about a corner would move it away.
    EXPECT_NEAR(turned.getCentreY(), 40, 2);
}
