// Painting fills and strokes into software images and sampling pixels; expected pixels come from
// JUCE painting the same geometry and fill directly.

#include "graphics/FilledDrawable.h"
#include "graphics/StrokeDrawable.h"
#include "graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace Veltrix::JuceVeltrixLib;
using namespace GraphicsTest;

// Bounds are half-open: a rectangle 100 wide and 20 high paints pixels 0 to 99 across and 0 to 19
// down, so column 100 and row 20 stay empty.
TEST(FillRender, ColourBoundsAndDegenerateShapes)
{
    FilledDrawable fill;
    fill.SetColour(juce::Colour(0xFF20A040));
    fill.SetBounds({0, 0, 100, 20});
    const juce::Image image = Paint(120, 40, [&](juce::Graphics& g) { fill.Draw(g); });
    EXPECT_EQ(image.getPixelAt(50, 10).getARGB(), 0xFF20A040u);
    EXPECT_EQ(image.getPixelAt(99, 19).getARGB(), 0xFF20A040u);
    EXPECT_EQ(image.getPixelAt(100, 10).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(50, 20).getAlpha(), 0);

    // An ellipse with zero width must leave the image untouched.
    EXPECT_TRUE(IsBlank(Paint(60, 60, [&](juce::Graphics& g) { fill.FillShape(g, DrawableShape::Ellipse({10, 10, 0, 50})); })));

    // The whole image is compared with JUCE's own fill of the same path, which covers the
    // antialiased edge that single samples would miss.
    const juce::Image ellipse = Paint(60, 60, [&](juce::Graphics& g) { fill.FillShape(g, DrawableShape::Ellipse({10, 10, 40, 40})); });
    const juce::Image reference = Paint(60, 60, [](juce::Graphics& g) {
        g.setColour(juce::Colour(0xFF20A040));
        juce::Path p;
        p.addEllipse({10, 10, 40, 40});
        g.fillPath(p);
    });
    ExpectSameImage(ellipse, reference);
}

// A fill colour with zero alpha leaves the image blank while the gradient is off.
TEST(FillRender, TransparentColourPaintsOnlyWithGradient)
{
    FilledDrawable fill;
    fill.SetColour(juce::Colour(0x00FF0000));
    fill.SetBounds({0, 0, 40, 40});
    EXPECT_TRUE(IsBlank(Paint(40, 40, [&](juce::Graphics& g) { fill.Draw(g); })));
    fill.SetUseGradient(true);
    const juce::Image image = Paint(40, 40, [&](juce::Graphics& g) { fill.Draw(g); });
    // A default gradient has no stops, so both of its end colours are derived from the fill colour
    // passed in, as the drawable does with its own.
    const juce::Image reference = Paint(40, 40, [](juce::Graphics& g) {
        g.setGradientFill(Gradient().ToColourGradient({0, 0, 40, 40}, juce::Colour(0x00FF0000)));
        g.fillRect(juce::Rectangle<float>(0, 0, 40, 40));
    });
    ExpectSameImage(image, reference);
}

// The child sets only its bounds; the gradient switch, the stops and the downward direction are
// all inherited.
TEST(FillRender, ChildPaintsTheParentsGradientOnItsOwnRectangle)
{
    Context context;
    FilledDrawable parent, child;
    Doc doc("<e gradient=\"1\" gradient-color=\"0,#FF0000;1,#0000FF\" color=\"#00000000\"/>");
    parent.InitFromXML(doc.Root(), nullptr, context, "", false);
    child.SetParent(&parent);
    // The gradient is laid over the child's own rectangle, so its red end is at y 50 and its blue
    // end at y 100, whatever the parent's bounds are.
    child.SetBounds({0, 50, 20, 50});
    const juce::Image image = Paint(20, 100, [&](juce::Graphics& g) { child.Draw(g); });
    EXPECT_EQ(image.getPixelAt(10, 20).getAlpha(), 0);
    // Pixel centres lie half a pixel inside the rectangle, 0.5 / 50 = 1 % from the end colour,
    // which gives a red of about 252. The limits of 240 and 15 leave room for rounding.
    const juce::Colour top = image.getPixelAt(10, 50), bottom = image.getPixelAt(10, 99);
    EXPECT_GT(top.getRed(), 240);
    EXPECT_LT(top.getBlue(), 15);
    EXPECT_GT(bottom.getBlue(), 240);
    EXPECT_LT(bottom.getRed(), 15);
}

// Reading XML replaces the own colour even when the attribute is missing, so the child's blue is
// dropped and the parent's red shows through again.
TEST(FillRender, XmlWithoutColourUnsetsTheOwnColour)
{
    Context context;
    FilledDrawable parent, child;
    parent.SetColour(juce::Colours::red);
    child.SetParent(&parent);
    child.SetColour(juce::Colours::blue);
    Doc doc("<e x=\"0\"/>");
    child.InitFromXML(doc.Root(), nullptr, context, "", false);
    EXPECT_EQ(child.GetColour(), juce::Colours::red);
    // With the "bg-" prefix only the prefixed names are read, and the eight-digit colour carries
    // its alpha first.
    Doc withColour("<e bg-color=\"#80FFFFFF\" bg-gradient=\"true\"/>");
    child.InitFromXML(withColour.Root(), nullptr, context, "bg-", false);
    EXPECT_EQ(child.GetColour().getARGB(), 0x80FFFFFFu);
    EXPECT_TRUE(child.GetUseGradient());
}

// Compares stroked rectangles with JUCE outlines for zero, hairline, solid, dashed and scaled
// thickness.
TEST(StrokeRender, ThicknessDashAndScale)
{
    StrokeDrawable stroke;
    stroke.SetColour(juce::Colours::white);
    const DrawableShape box = DrawableShape::Rectangle({4, 4, 40, 20});

    stroke.SetThickness(0.0f);
    EXPECT_TRUE(IsBlank(Paint(50, 30, [&](juce::Graphics& g) { stroke.StrokeShape(g, box); })));

    // Builds the expected image with mitred joints and butt ends, which the drawable must use too
    // for the images to match. A null dash gives a solid outline; otherwise it points to two
    // lengths, painted then empty.
    const auto strokeReference = [&](float thickness, const float* dash) {
        return Paint(50, 30, [&](juce::Graphics& g) {
            g.setColour(juce::Colours::white);
            juce::Path p;
            p.addRectangle(box.rectangle);
            const juce::PathStrokeType type(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
            juce::Path outline;
            if (dash != nullptr)
                type.createDashedStroke(outline, p, dash, 2, {}, 1.0f);
            else
                type.createStrokedPath(outline, p, {}, 1.0f);
            g.fillPath(outline);
        });
    };

    // Thickness above zero has a lower limit when painted, whereas exactly zero, tested above,
    // paints nothing.
    stroke.SetThickness(0.05f); // painted as 0.1
    ExpectSameImage(Paint(50, 30, [&](juce::Graphics& g) { stroke.StrokeShape(g, box); }), strokeReference(0.1f, nullptr));

    stroke.SetThickness(2.0f);
    const juce::Image solid = Paint(50, 30, [&](juce::Graphics& g) { stroke.StrokeShape(g, box); });
    ExpectSameImage(solid, strokeReference(2.0f, nullptr));
    // The stroke is centred on the edge: 2 wide around y 4 covers 3 to 5, so pixel row 4 is fully
    // white. Row 14 lies inside the box, where a stroke leaves nothing.
    EXPECT_EQ(solid.getPixelAt(20, 4).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(solid.getPixelAt(20, 14).getAlpha(), 0);

    stroke.SetDashLength(4.0f);
    // A single dash length serves for both the painted part and the gap.
    const float dash[2] = {4.0f, 4.0f};
    const juce::Image dashed = Paint(50, 30, [&](juce::Graphics& g) { stroke.StrokeShape(g, box); });
    ExpectSameImage(dashed, strokeReference(2.0f, dash));
    // Along the top edge: runs of painted and empty pixels alternate.
    int runs = 0;
    // Starting from unpainted makes the first dash count as a run. The 40 pixels scanned hold
    // about 40 / 4 = 10 runs, so the limit of 8 tolerates blurred ends.
    bool previous = false;
    for (int x = 4; x < 44; ++x)
    {
        const bool painted = dashed.getPixelAt(x, 4).getAlpha() > 128;
        if (painted != previous)
            ++runs;
        previous = painted;
    }
    EXPECT_GE(runs, 8);

    // XML sizes are unscaled: 1.5 with a factor of 2 paints as 3.
    Context context;
    FixedScale scale(2.0f);
    StrokeDrawable fromXml;
    fromXml.SetScaleSource(&scale);
    Doc doc("<e thickness=\"1.5\" color=\"white\"/>");
    fromXml.InitFromXML(doc.Root(), nullptr, context, "", false);
    ExpectSameImage(Paint(50, 30, [&](juce::Graphics& g) { fromXml.StrokeShape(g, box); }), strokeReference(3.0f, nullptr));
}

// A gradient stroke must match JUCE stroking the same ellipse with the same gradient.
TEST(StrokeRender, GradientStroke)
{
    StrokeDrawable stroke;
    stroke.SetThickness(4.0f);
    stroke.SetUseGradient(true);
    stroke.GetOwnGradient().stops = {{0.0f, juce::Colours::red}, {1.0f, juce::Colours::lime}};
    stroke.GetOwnGradient().direction = Gradient::kRight;
    const DrawableShape ellipse = DrawableShape::Ellipse({5, 5, 90, 40});
    const juce::Image image = Paint(100, 50, [&](juce::Graphics& g) { stroke.StrokeShape(g, ellipse); });
    const juce::Image reference = Paint(100, 50, [&](juce::Graphics& g) {
        // The gradient spans the shape's rectangle, x 5 to 95, and not the painted outline, which
        // reaches 2 further out on each side.
        g.setGradientFill(stroke.GetGradient().ToColourGradient(ellipse.rectangle, stroke.GetColour()));
        juce::Path p;
        p.addEllipse(ellipse.rectangle);
        g.strokePath(p, juce::PathStrokeType(4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    });
    ExpectSameImage(image, reference);
    // The 4 wide ring covers x 3 to 7 on the left and 93 to 97 on the right, so both samples fall
    // on it, each within 2 % of an end colour.
    EXPECT_GT(image.getPixelAt(6, 25).getRed(), 200);
    EXPECT_GT(image.getPixelAt(93, 25).getGreen(), 200);
}
