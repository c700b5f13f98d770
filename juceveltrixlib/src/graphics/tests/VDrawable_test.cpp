// The composite drawable: side flags, the "drawable" table and XML reader, looks falling back to
// their parent look, fill and border geometry (paths compared with the framework's own shapes)
// and drawing into images with sampled pixels.

#include "VFont.h"
#include "graphics/VDrawable.h"
#include "graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace Veltrix::JuceVeltrixLib;
using namespace GraphicsTest;

namespace
{
// Builds the expected outline with the framework's own call. The bits are top 1, bottom 2, left 4
// and right 8, and a corner is curved when either of its two sides is set. A mask of 5 would curve
// every corner but the bottom right; 15 curves all four.
juce::Path RoundedRect(juce::Rectangle<float> r, float radius, int corners)
{
    juce::Path p;
    p.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, (corners & 5) != 0, (corners & 9) != 0,
                          (corners & 6) != 0, (corners & 10) != 0);
    return p;
}

// Bounds held as fractions of an area come back with float rounding.
void ExpectNearRect(juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    // Comparing each coordinate with a tolerance is needed because a position such as 10 in a
    // width of 200 is kept as a fraction and multiplied back, which need not return exactly 10.
    EXPECT_NEAR(actual.getX(), expected.getX(), 1e-3f);
    EXPECT_NEAR(actual.getY(), expected.getY(), 1e-3f);
    EXPECT_NEAR(actual.getWidth(), expected.getWidth(), 1e-3f);
    EXPECT_NEAR(actual.getHeight(), expected.getHeight(), 1e-3f);
}

// Walks the path's elements and looks for a close mark. It tells a closed outline from an open
// line, which bounds alone cannot do.
bool HasClosedSubPath(const juce::Path& path)
{
    for (juce::Path::Iterator it(path); it.next();)
        if (it.elementType == juce::Path::Iterator::closePath)
            return true;
    return false;
}

// The rasteriser may leave an edge pixel a few steps short of full coverage.
bool Opaque(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getAlpha() >= 0xF0; }
// Demands an alpha of exactly 0, while Opaque asks for at least 240. A half-covered pixel is
// neither, so it fails whichever of the two is expected.
bool Clear(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getAlpha() == 0; }

// Turns on a border with the given look and leaves sides and corners as they are. On a new
// composite that means all four sides and no rounding, as the plain rectangle in the partial
// border test shows.
VDrawable& Bordered(VDrawable& d, juce::Rectangle<float> bounds, float thickness, juce::Colour colour)
{
    d.SetBounds(bounds);
    d.SetBorderOn(true);
    d.GetBorder().SetThickness(thickness);
    d.SetBorderColour(colour);
    return d;
}
} // namespace

TEST(CompositeSides, NumbersAndLetters)
{
    struct Case
    {
        const char* text;
        int maxLetters;
        int flags;
    };
    // Numbers are not read as a mask here: 1, also as 0x1, means all sides, and 5 gives none
    // although its bits would be top and left. Letters add up their bits in either case of
    // writing, so "tlr" is 1 + 4 + 8 = 13.
    for (const Case& c : {Case{"1", 2, 15}, {"5", 2, 0}, {"0", 2, 0}, {"0x1", 2, 15}, {"tl", 2, 5}, {"a", 2, 15}, {"BR", 2, 10},
                          {"tlr", 3, 13}})
        EXPECT_EQ(VDrawable::GetSidesFromAttribute(c.text, "knob", c.maxLetters), c.flags) << c.text;
    // The same three letters were accepted above with a limit of 3. The caller's limit decides,
    // not the letters.
    EXPECT_EQ(MessageOf([] { VDrawable::GetSidesFromAttribute("tlr", "knob", 2); }), "Bad corner flag for drawable knob: \"tlr\".");
    EXPECT_EQ(MessageOf([] { VDrawable::GetSidesFromAttribute("", "knob", 2); }), "Bad corner flag for drawable knob: \"\".");
    EXPECT_EQ(MessageOf([] { VDrawable::GetSidesFromAttribute("x", "knob", 2); }), "Unknown Corner flag 'x' for drawable knob: \"x\".");
}

TEST(CompositeTable, ImportsThePartsAndAddsItsOwnRows)
{
    const AttributeTable& table = VDrawable::GetStaticAttributeTable();
    EXPECT_EQ(table.GetName(), "drawable");
    for (const char* name : {"bg-color", "bg-gradient-color", "fg-color", "border-thickness", "border-dash-length", "text-glow",
                             "text-fitted", "title", "rounded-corners", "text-x", "text-h", "fontsize", "font", "uppercase"})
        EXPECT_NE(table.TryFind(name), nullptr) << name;
    // The composite's "text-color" replaces the imported one: another default, same fallback.
    EXPECT_EQ(table.Find("text-color").defaultValue, AttributeValue(juce::Colour(0xFF000000)));
    // Checks that the row's parser accepts corner letters: "tl" is top 1 plus left 4.
    EXPECT_EQ(table.Find("rounded-corners").parser("tl", "").AsInt(), 5);

    VDrawable d("panel");
    CountingRepaintHandler handler;
    // The handler is attached before any setter runs, so the count further down covers each change
    // made through the table.
    d.SetRepaintHandler(&handler);
    // Nothing has been set, so the getter answers with the fallback, transparent black, and not
    // with the row's opaque default.
    EXPECT_EQ(table.Find("text-color").getter(d).AsColour(), juce::Colour(0x00000000));
    EXPECT_EQ(table.Find("title").getter(d).AsString(), "panel");
    EXPECT_TRUE(table.Find("text-display").getter(d).AsBool());

    // The composite's rows forward to its parts: these calls are made on the composite, and the
    // background, border and text parts are then asked for the results.
    table.Find("bg-color").setter(d, juce::Colour(0xFF112233));
    table.Find("border-thickness").setter(d, 3.0);
    table.Find("text").setter(d, std::string("Play"));
    table.Find("uppercase").setter(d, true);
    table.Find("fitted-max-lines").setter(d, 2);
    EXPECT_EQ(d.GetBackground().GetColour(), juce::Colour(0xFF112233));
    EXPECT_FLOAT_EQ(d.GetBorder().GetThickness(), 3.0f);
    EXPECT_EQ(d.GetText(), "Play");
    EXPECT_EQ(d.GetTextDrawable().GetDisplayText(), "PLAY");
    EXPECT_EQ(d.GetTextDrawable().GetFittedMaxLines(), 2);
    // One request for each of the five setter calls above. A part that failed to pass its request
    // on, or asked twice, would change the count.
    EXPECT_EQ(handler.requests.size(), 5u); // the parts reach the composite's handler

    // The text box rows move one coordinate of the text part; negative sizes become 0.
    d.SetBounds({0, 0, 200, 100});
    table.Find("text-x").setter(d, 10.0);
    table.Find("text-w").setter(d, -5.0);
    // The text box began as the whole composite, (0, 0, 200, 100). Only x and width were written,
    // so y and height keep their values, and the width of -5 has become 0.
    ExpectNearRect(d.GetTextDrawable().GetBounds(), {10, 0, 0, 100});
    EXPECT_FLOAT_EQ(table.Find("text-x").getter(d).AsFloat(), 10.0f);

    // SetFont with its size: the font's height in points, through the scaled setter.
    FixedScale scale(2.0f);
    d.SetScaleSource(&scale);
    const juce::Font font("DejaVu Sans", 30.0f, juce::Font::plain);
    // The scale factor is 2, yet the size reads back as the plain height in points. The setter has
    // divided by the scale and the getter multiplies by it again.
    d.SetFont(font, true);
    EXPECT_FLOAT_EQ(d.GetTextDrawable().GetFontSize(), font.getHeightInPoints());
    EXPECT_EQ(d.GetTextDrawable().GetFont(), font);
    // The composite holds a pointer to the scale source, which was declared later and so is
    // destroyed first. Detaching it keeps the pointer from outliving its target.
    d.SetScaleSource(nullptr);
}

TEST(CompositeXml, PartsCornersBorderAndUnprefixedExtras)
{
    Context context;
    {
        // The element mixes prefixed part attributes with unprefixed extras such as fontsize, font
        // and underline, which are passed on to the text part when the read has no prefix.
        Doc doc(R"(<b rounded-corners-size="6" bg-color="#FF0000FF" border-thickness="2" border-color="#FFFFFFFF" text="On"
                    text-x="4" fontsize="18" font="DejaVu Serif" underline="1" uppercase="2" text-spacing="0.2"
                    fitted-max-lines="3" ellipsize="true" border-style="tl" border-offset="1" text-display="0"/>)");
        VDrawable d("b");
        d.InitFromXML(doc.Root(), nullptr, context, "", false);
        // No corners are named in the element; a corner size alone is enough to round all four.
        EXPECT_EQ(d.GetCorners(), 15);
        EXPECT_FLOAT_EQ(d.GetCornerSize(), 6.0f);
        EXPECT_TRUE(d.GetBorderOn()); // a positive thickness turns the border on
        EXPECT_EQ(d.GetBorderSides(), 5);
        EXPECT_FLOAT_EQ(d.GetBorderOffset(), 1.0f);
        EXPECT_FALSE(d.GetTextDisplay());
        EXPECT_EQ(d.GetBackground().GetColour(), juce::Colour(0xFF0000FF));
        EXPECT_EQ(d.GetText(), "On");
        EXPECT_FLOAT_EQ(d.GetTextDrawable().GetFontSize(), 18.0f);
        EXPECT_EQ(d.GetTextDrawable().GetFont().getTypefaceName(), "DejaVu Serif");
        EXPECT_TRUE(d.GetTextDrawable().GetUnderline());
        EXPECT_EQ(d.GetTextDrawable().GetCaseMode(), TextDrawable::kCaseUpper);
        EXPECT_FLOAT_EQ(d.GetTextDrawable().GetCharacterSpacing(), 0.2f);
        EXPECT_TRUE(d.GetTextDrawable().GetEllipsize());
        EXPECT_EQ(d.GetTextDrawable().GetFittedMaxLines(), 1000); // only read for fitted text
    }
    {
        Doc doc(R"(<b border-thickness="2" border-color="#FFFFFFFF" border="false" rounded-corners="tl" rounded-corners-size="4"/>)");
        VDrawable d;
        d.InitFromXML(doc.Root(), nullptr, context, "", false);
        // An explicit border="false" wins over the positive thickness, which on its own would have
        // turned the border on.
        EXPECT_FALSE(d.GetBorderOn());
        EXPECT_EQ(d.GetCorners(), 5); // explicit corners are kept
        d.SetBounds({0, 0, 40, 20});
        // The element gives no background or text, so with the border off the image must stay
        // empty.
        EXPECT_TRUE(IsBlank(Paint(40, 20, [&](juce::Graphics& g) { d.Draw(g); })));
        Doc on(R"(<b border-thickness="2" border-color="#FFFFFFFF"/>)");
        // Read into the same composite: without the border attribute, the positive thickness turns
        // the border on again.
        d.InitFromXML(on.Root(), nullptr, context, "", false);
        const juce::Image drawn = Paint(40, 20, [&](juce::Graphics& g) { d.Draw(g); });
        // Pixel (0, 10) lies in the two pixel wide left border, and (20, 10) in the middle, where
        // nothing is filled.
        EXPECT_TRUE(Opaque(drawn, 0, 10));
        EXPECT_TRUE(Clear(drawn, 20, 10));
    }
    {
        Doc doc(R"(<b text-fitted="true" fitted-max-lines="3" fitted-horizontal-squeeze="0.5"/>)");
        VDrawable d;
        d.InitFromXML(doc.Root(), nullptr, context, "", false);
        // Here text-fitted is on, so the unprefixed line limit is taken. The first element had the
        // same attribute without it and kept the 1000.
        EXPECT_EQ(d.GetTextDrawable().GetFittedMaxLines(), 3);
        EXPECT_FLOAT_EQ(d.GetTextDrawable().GetFittedMaxSqueeze(), 0.5f);
    }
    {
        // A prefixed read ignores the unprefixed extras and reads the prefixed parts.
        Doc doc(R"(<b font="DejaVu Serif" fontsize="30" underline="1" uppercase="1" hover-bg-color="#FF00FF00" hover-text="Hover"
                    hover-rounded-corners="a" hover-rounded-corners-size="3"/>)");
        VDrawable d;
        d.InitFromXML(doc.Root(), nullptr, context, "hover-", false);
        EXPECT_EQ(d.GetBackground().GetColour(), juce::Colour(0xFF00FF00));
        EXPECT_EQ(d.GetText(), "Hover");
        EXPECT_EQ(d.GetCorners(), 15);
        // The element's unprefixed size of 30 must not leak into a prefixed read, so the text
        // keeps its unset size of 14.
        EXPECT_FLOAT_EQ(d.GetTextDrawable().GetFontSize(), 14.0f);
        EXPECT_FALSE(d.GetTextDrawable().GetUnderline());
        EXPECT_EQ(d.GetTextDrawable().GetCaseMode(), 0);
        EXPECT_NE(d.GetTextDrawable().GetFont().getTypefaceName(), "DejaVu Serif");
    }
    {
        // Unprefixed gradient attributes go to the background.
        Doc doc(R"(<b gradient-color="0,#FF000000;1,#FFFFFFFF" bg-gradient="true"/>)");
        VDrawable d;
        d.InitFromXML(doc.Root(), nullptr, context, "", false);
        // The two stops at positions 0 and 1 must both arrive at the background part.
        EXPECT_EQ(d.GetBackground().GetGradient().stops.size(), 2u);
        EXPECT_TRUE(d.GetBackground().GetUseGradient());
    }
    Doc bad(R"(<b rounded-corners="q"/>)");
    VDrawable named("knob");
    // The message carries the composite's own name, which tells the reader of a layout which
    // element is wrong.
    EXPECT_EQ(MessageOf([&] { named.InitFromXML(bad.Root(), nullptr, context, "", false); }),
              "Unknown Corner flag 'q' for drawable knob: \"q\".");
    VFont::ReleaseInstance(); // its fonts go before the framework's shutdown clean-up
}

TEST(CompositeLooks, HoverLookFallsBackToTheNormalLookPartByPart)
{
    Context context;
    Doc normalXml(R"(<n bg-color="#FF0000FF" border-thickness="2" border-color="#FFFF0000" text="Hi" text-color="#FFFFFFFF"
                      text-fontsize="16" fg-color="#00000000"/>)");
    // This look sets nothing but its background. Border, text, text colour and size have to come
    // from the parent look.
    Doc hoverXml(R"(<h bg-color="#FF00FF00"/>)");
    VDrawable normal("normal");
    VDrawable hover("hover");
    normal.InitFromXML(normalXml.Root(), nullptr, context, "", false);
    hover.InitFromXML(hoverXml.Root(), nullptr, context, "", false);
    // The parent is linked after both elements were read, so the fallback works when values are
    // looked up and not just while reading.
    hover.SetParent(&normal);
    // Equal bounds put the same pixel coordinates on the same spot in both looks, which the
    // comparison below relies on.
    for (VDrawable* d : {&normal, &hover})
        d->SetBounds({0, 0, 80, 30});
    EXPECT_EQ(hover.GetText(), "Hi");
    EXPECT_TRUE(hover.GetBorderOn());
    const juce::Image n = Paint(80, 30, [&](juce::Graphics& g) { normal.Draw(g); });
    const juce::Image h = Paint(80, 30, [&](juce::Graphics& g) { hover.Draw(g); });
    // Sampled in the two pixel wide left border, half way down. The hover look must show the same
    // red although it sets no border itself.
    EXPECT_EQ(n.getPixelAt(0, 15).getARGB(), 0xFFFF0000u); // border
    EXPECT_EQ(h.getPixelAt(0, 15).getARGB(), 0xFFFF0000u);
    // Pixel (5, 5) is inside the border and outside the centred text, so it shows the plain
    // background: blue in one look, green in the other.
    EXPECT_EQ(n.getPixelAt(5, 5).getARGB(), 0xFF0000FFu); // background
    EXPECT_EQ(h.getPixelAt(5, 5).getARGB(), 0xFF00FF00u);
    // The same text in both: inside the border, ink lies where the background does not show,
    // at the same pixels in both looks.
    int ink = 0;
    // The ranges leave out the two border pixels on each side of the 80 x 30 image, so each
    // remaining pixel is background or text.
    for (int y = 2; y < 28; ++y)
        for (int x = 2; x < 78; ++x)
        {
            // Whatever differs from the look's own background counts as ink, including blended
            // edge pixels. This makes the two looks comparable although their backgrounds differ.
            const bool inNormal = n.getPixelAt(x, y).getARGB() != 0xFF0000FFu;
            const bool inHover = h.getPixelAt(x, y).getARGB() != 0xFF00FF00u;
            EXPECT_EQ(inNormal, inHover) << x << "," << y;
            ink += inNormal ? 1 : 0;
        }
    // Without this, two looks that drew no text at all would agree in every pixel and pass.
    EXPECT_GT(ink, 20);
    // With the parent gone the values fall back to the unset ones, so the earlier results were
    // looked up and not copied into the hover look.
    hover.SetParent(nullptr);
    EXPECT_EQ(hover.GetText(), "");
    EXPECT_FALSE(hover.GetBorderOn());
}

TEST(CompositeGeometry, FillShapeRadiusOffsetAndInnerShape)
{
    VDrawable d;
    d.SetBounds({0, 0, 100, 40});
    d.SetCornerSize(8.0f);
    d.SetCorners(15);
    d.SetBorderOn(true);
    d.GetBorder().SetThickness(2.0f);
    d.SetBorderColour(juce::Colours::white);
    DrawableShape shape = d.GetShape();
    EXPECT_EQ(shape.kind, DrawableShape::kPath);
    // With a border the fill's radius is the corner size plus the thickness, 8 + 2 = 10. With the
    // border off, as checked below, it is the plain 8.
    EXPECT_EQ(shape.path, RoundedRect({0, 0, 100, 40}, 10.0f, 15));
    EXPECT_EQ(shape.rectangle, juce::Rectangle<float>(0, 0, 100, 40));
    d.SetBorderOn(false);
    EXPECT_EQ(d.GetShape().path, RoundedRect({0, 0, 100, 40}, 8.0f, 15));

    // Offset 3 insets the fill but not the border.
    d.SetBorderOn(true);
    d.SetBorderOffset(3.0f);
    // An offset of 3 takes 3 from each side, leaving 100 - 6 = 94 by 40 - 6 = 34, and also reduces
    // the radius: 8 + 2 - 3 = 7.
    EXPECT_EQ(d.GetShape().path, RoundedRect({3, 3, 94, 34}, 7.0f, 15));
    // The border path is the centre line of the stroke. It is inset by half the thickness, 1,
    // whatever the offset, so the stroke's outer edge lies on the bounds.
    EXPECT_EQ(d.BuildBorderShape().path, RoundedRect({1, 1, 98, 38}, 8.0f, 15));
    d.SetCorners(0);
    EXPECT_EQ(d.GetShape().kind, DrawableShape::kRectangle);
    EXPECT_EQ(d.GetShape().rectangle, juce::Rectangle<float>(3, 3, 94, 34));
    // The inner shape lies inside both the offset and the thickness: 3 + 2 = 5 from each side
    // leaves 90 x 30.
    EXPECT_EQ(d.GetInnerShape().rectangle, juce::Rectangle<float>(5, 5, 90, 30));

    // The inner shape of a rounded composite is its path inset by the thickness, at the origin and
    // (unlike a scaling about the origin) also away from it.
    d.SetBorderOffset(0.0f);
    d.SetCorners(15);
    // The second bounds are the same size away from the origin. For them the expected inner box is
    // (52, 22, 96, 36); an inset made by scaling alone would also shift the shape there.
    for (const juce::Rectangle<float> bounds : {juce::Rectangle<float>(0, 0, 100, 40), juce::Rectangle<float>(50, 20, 100, 40)})
    {
        d.SetBounds(bounds);
        const DrawableShape inner = d.GetInnerShape();
        EXPECT_EQ(inner.kind, DrawableShape::kPath);
        const juce::Rectangle<float> expected = bounds.reduced(2.0f);
        EXPECT_NEAR(inner.rectangle.getX(), expected.getX(), 1e-3f);
        EXPECT_NEAR(inner.rectangle.getY(), expected.getY(), 1e-3f);
        EXPECT_NEAR(inner.rectangle.getRight(), expected.getRight(), 1e-3f);
        EXPECT_NEAR(inner.rectangle.getBottom(), expected.getBottom(), 1e-3f);
    }
    d.SetBorderOn(false);
    // Without a border there is no thickness to take off, so the inner shape is the fill shape
    // itself.
    EXPECT_EQ(d.GetInnerShape().path, d.GetShape().path);
}

TEST(CompositeGeometry, PartialBordersReachTheEdgeWhereTheNeighbourIsOff)
{
    // Top only, no rounded corner: one line at y 1 from x 0 to x 100, drawn over rows 0 and 1.
    VDrawable top;
    Bordered(top, {0, 0, 100, 20}, 2.0f, juce::Colours::white);
    top.SetBorderSides(VDrawable::kSideTop);
    const DrawableShape line = top.BuildBorderShape();
    // The line sits at y 1, half the thickness of 2, and has no height. It runs from 0 to 100
    // without an inset at the ends because the left and right sides are off.
    EXPECT_EQ(line.path.getBounds(), juce::Rectangle<float>(0, 1, 100, 0));
    EXPECT_FALSE(HasClosedSubPath(line.path));
    const juce::Image image = Paint(100, 20, [&](juce::Graphics& g) { top.Draw(g); });
    // The columns 0 and 99 are the ends of the line, so a gap at a corner would be noticed. Row 2
    // must be clear, which bounds the stroke to two rows.
    for (int x : {0, 50, 99})
    {
        EXPECT_TRUE(Opaque(image, x, 0)) << x;
        EXPECT_TRUE(Opaque(image, x, 1)) << x;
        EXPECT_TRUE(Clear(image, x, 2)) << x;
    }

    // Top and left with all corners rounded: an open path; right and bottom edges stay clear;
    // the top-left corner is the framework's curve.
    VDrawable tl;
    Bordered(tl, {0, 0, 100, 60}, 2.0f, juce::Colours::white);
    tl.SetBorderSides(VDrawable::kSideTop | VDrawable::kSideLeft);
    tl.SetCorners(15);
    tl.SetCornerSize(10.0f);
    const DrawableShape open = tl.BuildBorderShape();
    EXPECT_FALSE(HasClosedSubPath(open.path));
    const juce::Rectangle<float> b = open.path.getBounds();
    EXPECT_FLOAT_EQ(b.getX(), 1.0f);
    EXPECT_FLOAT_EQ(b.getY(), 1.0f);
    // The top line ends where the curve of the top right corner would begin: the centre line's
    // right edge 99 less the radius 10 gives 89. In the same way the left line ends at 59 - 10 =
    // 49.
    EXPECT_FLOAT_EQ(b.getRight(), 99.0f - 10.0f);
    EXPECT_FLOAT_EQ(b.getBottom(), 59.0f - 10.0f);
    const juce::Image corner = Paint(100, 60, [&](juce::Graphics& g) { tl.Draw(g); });
    EXPECT_TRUE(Opaque(corner, 50, 0));
    EXPECT_TRUE(Opaque(corner, 0, 30));
    // The right and bottom sides are off, so their edges hold no ink even though their corners are
    // set to be rounded.
    EXPECT_TRUE(Clear(corner, 99, 30));
    EXPECT_TRUE(Clear(corner, 50, 59));
    EXPECT_TRUE(Clear(corner, 0, 0)); // rounded away

    // All sides, plain: the closed rectangle inset by half the thickness.
    VDrawable all;
    Bordered(all, {10, 10, 50, 30}, 4.0f, juce::Colours::white);
    const DrawableShape rect = all.BuildBorderShape();
    EXPECT_TRUE(HasClosedSubPath(rect.path));
    // Half of the thickness 4 is taken from each side, so (10, 10, 50, 30) becomes (12, 12, 46,
    // 26). The shape's rectangle still reports the full outer bounds.
    EXPECT_EQ(rect.path.getBounds(), juce::Rectangle<float>(12, 12, 46, 26));
    EXPECT_EQ(rect.rectangle, juce::Rectangle<float>(10, 10, 50, 30));
}

TEST(CompositeBorder, VisibilityFollowsColourAndGradientStops)
{
    struct Case
    {
        bool on;
        int sides;
        float thickness;
        juce::uint32 colour;
        bool gradient;
        std::vector<juce::uint32> stops;
        bool visible;
    };
    // Without a gradient the colour's alpha decides. With two stops the stops decide instead: one
    // with some alpha shows the border despite a transparent colour, and two transparent ones hide
    // it despite an opaque colour. A single stop leaves the decision to the colour, and a gradient
    // without stops hides the border. A thickness of 0.05 still counts, but 0 does not.
    for (const Case& c : {Case{true, 15, 2, 0xFFFFFFFF, false, {}, true}, Case{false, 15, 2, 0xFFFFFFFF, false, {}, false},
                          Case{true, 0, 2, 0xFFFFFFFF, false, {}, false}, Case{true, 15, 0, 0xFFFFFFFF, false, {}, false},
                          Case{true, 15, 0.05f, 0xFFFFFFFF, false, {}, true}, Case{true, 15, 2, 0x00FFFFFF, false, {}, false},
                          Case{true, 15, 2, 0x00FFFFFF, true, {0x00000000, 0x80000000}, true},
                          Case{true, 15, 2, 0xFFFFFFFF, true, {0x00000000, 0x00FFFFFF}, false},
                          Case{true, 15, 2, 0xFFFFFFFF, true, {0x00000000}, true}, Case{true, 15, 2, 0x00FFFFFF, true, {0x00000000}, false},
                          Case{true, 15, 2, 0xFFFFFFFF, true, {}, false}})
    {
        VDrawable d;
        d.SetBounds({0, 0, 40, 20});
        d.SetBorderOn(c.on);
        d.SetBorderSides(c.sides);
        d.GetBorder().SetThickness(c.thickness);
        d.SetBorderColour(juce::Colour(c.colour));
        d.GetBorder().SetUseGradient(c.gradient);
        Gradient gradient;
        // The index serves as the stop's position, so two stops lie at 0 and 1, the two ends of
        // the gradient.
        for (std::size_t i = 0; i < c.stops.size(); ++i)
            gradient.stops.push_back({static_cast<float>(i), juce::Colour(c.stops[i])});
        d.GetBorder().SetGradient(gradient);
        EXPECT_EQ(d.IsBorderVisible(), c.visible) << c.on << " " << c.sides << " " << c.thickness << " " << std::hex << c.colour;
        // The drawing is checked along with the query: a border reported as invisible must leave
        // no pixel behind.
        const juce::Image image = Paint(40, 20, [&](juce::Graphics& g) { d.DrawBorder(g); });
        if (!c.visible)
        {
            EXPECT_TRUE(IsBlank(image));
        }
    }
    VDrawable d;
    // The comma operator sets the composite up first and then yields the effective thickness. The
    // 0.05 is raised to the smallest stroke of 0.1.
    EXPECT_FLOAT_EQ((Bordered(d, {0, 0, 10, 10}, 0.05f, juce::Colours::red), d.GetEffectiveBorderThickness()), 0.1f);
}

TEST(CompositeDraw, TextInOwnCoordinatesFillWithColourAndStrokeBorderWith)
{
    // The text box is measured from the composite's size and drawn at the composite's position.
    VDrawable d;
    d.SetBounds({30, 20, 60, 30});
    d.SetText("Ab");
    d.SetTextColour(juce::Colours::white);
    d.GetTextDrawable().SetFont(juce::Font("DejaVu Sans", 20.0f, juce::Font::plain));
    d.GetTextDrawable().SetFontSize(20.0f);
    // The text part works in the composite's own coordinates, so its box starts at (0, 0) and not
    // at (30, 20).
    EXPECT_EQ(d.GetTextDrawable().GetBounds(), juce::Rectangle<float>(0, 0, 60, 30));
    const juce::Image drawn = Paint(120, 80, [&](juce::Graphics& g) { d.DrawText(g); });
    juce::GlyphArrangement glyphs;
    d.GetTextDrawable().LayoutText(glyphs, "Ab", true);
    // The glyphs were laid out at the origin, so the reference has to move them by (30, 20)
    // itself. Equal images show that DrawText applies the same shift exactly once.
    const juce::Image reference = Paint(120, 80, [&](juce::Graphics& g) {
        g.setColour(juce::Colours::white);
        glyphs.draw(g, juce::AffineTransform::translation(30, 20));
    });
    ExpectSameImage(drawn, reference);
    // Two empty images would also be equal, so the comparison needs proof that something was
    // drawn.
    EXPECT_FALSE(IsBlank(drawn));
    d.SetTextDisplay(false);
    EXPECT_TRUE(IsBlank(Paint(120, 80, [&](juce::Graphics& g) { d.DrawText(g); })));

    // FillShapeWithColour: nothing at alpha 0; the rounded fill shape otherwise.
    VDrawable f;
    f.SetBounds({0, 0, 40, 40});
    f.SetCorners(15);
    f.SetCornerSize(10.0f);
    EXPECT_TRUE(IsBlank(Paint(40, 40, [&](juce::Graphics& g) { f.FillShapeWithColour(g, juce::Colour(0x00FF0000)); })));
    const juce::Image filled = Paint(40, 40, [&](juce::Graphics& g) { f.FillShapeWithColour(g, juce::Colours::red); });
    EXPECT_TRUE(Opaque(filled, 20, 20));
    // The corner pixel lies outside the curve of radius 10, which shows that the rounded shape was
    // filled and not the whole rectangle.
    EXPECT_TRUE(Clear(filled, 0, 0));

    // StrokeBorderWith: the given colour and thickness on the given area; the border part keeps
    // its own attributes and the composite is never asked to repaint.
    VDrawable s;
    CountingRepaintHandler handler;
    Bordered(s, {0, 0, 50, 50}, 1.0f, juce::Colours::blue);
    s.SetRepaintHandler(&handler);
    const juce::Image stroked = Paint(50, 50, [&](juce::Graphics& g) { s.StrokeBorderWith(g, juce::Colours::green, 4.0f, {10, 10, 30, 30}); });
    // The stroke lies inside the given area: from x 10 with a thickness of 4 it covers columns 10
    // to 13. Column 14 is the clear inside, and column 5 is outside the area though still inside
    // the composite.
    EXPECT_EQ(stroked.getPixelAt(10, 20).getARGB(), juce::Colours::green.getARGB());
    EXPECT_EQ(stroked.getPixelAt(13, 20).getARGB(), juce::Colours::green.getARGB());
    EXPECT_TRUE(Clear(stroked, 14, 20));
    EXPECT_TRUE(Clear(stroked, 5, 20));
    // The colour and thickness passed in apply to that one call. The border part must still hold
    // its blue and its thickness of 1 afterwards.
    EXPECT_EQ(s.GetBorder().GetColour(), juce::Colours::blue);
    EXPECT_FLOAT_EQ(s.GetBorder().GetThickness(), 1.0f);
    // Requests from other drawables are tolerated, but one from the composite or its border would
    // mean that drawing had triggered another repaint.
    for (IDrawable* requested : handler.requests)
    {
        EXPECT_NE(requested, &s);
        EXPECT_NE(requested, &s.GetBorder());
    }
    // Without a usable area the composite's bounds are stroked.
    const juce::Image whole = Paint(50, 50, [&](juce::Graphics& g) { s.StrokeBorderWith(g, juce::Colours::green, 2.0f, {}); });
    // The left and right edge columns of the 50 pixel wide composite are both covered, so the
    // empty area was replaced by the full bounds.
    EXPECT_TRUE(Opaque(whole, 0, 25));
    EXPECT_TRUE(Opaque(whole, 49, 25));
}

TEST(CompositeBounds, ReferenceAreaAndBoundsReachTheParts)
{
    VDrawable d;
    d.SetReferenceArea({0, 0, 200, 100});
    // Until the composite has bounds of its own it covers the area, and so does a part's default box.
    ExpectNearRect(d.GetBackground().GetBounds(), {0, 0, 200, 100});
    d.GetTextDrawable().SetBounds({10, 10, 50, 20}); // held as fractions of the composite's size
    d.SetBounds({20, 10, 100, 50});
    ExpectNearRect(d.GetBounds(), {20, 10, 100, 50});
    // The parts' boxes start at the composite's origin. The composite moved to (20, 10), but its
    // background sees only the new size.
    ExpectNearRect(d.GetBackground().GetBounds(), {0, 0, 100, 50});
    // The box was set as (10, 10, 50, 20) in a size of 200 x 100, which makes the fractions 0.05,
    // 0.1, 0.25 and 0.2. In 100 x 50 they give (5, 5, 25, 10).
    ExpectNearRect(d.GetTextDrawable().GetBounds(), {5, 5, 25, 10});
    // The composite's area doubles: its bounds and so its parts' boxes follow.
    d.SetReferenceArea({0, 0, 400, 200});
    // The composite's bounds are fractions of its area as well: x 20 of 200 is a tenth, so 400
    // gives 40, and the width of 100 becomes 200.
    ExpectNearRect(d.GetBounds(), {40, 20, 200, 100});
    ExpectNearRect(d.GetBorder().GetBounds(), {0, 0, 200, 100});
    // The change passes down two levels. The area resizes the composite to 200 x 100, and the text
    // box returns to the numbers it was first given.
    ExpectNearRect(d.GetTextDrawable().GetBounds(), {10, 10, 50, 20});
}
