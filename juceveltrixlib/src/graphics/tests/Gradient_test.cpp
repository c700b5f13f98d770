/*
 * Tests gradients as values first and as drawable attributes last. Direction and stop texts are
 * parsed, written back and turned into JUCE gradients, and the exact error messages are compared
 * because callers see them as text. XML reading uses the same parsers, with a prefix selecting the
 * attributes. The final test goes through the attribute rows, where a drawable without its own
 * gradient reads its parent's and receives a copy on the first write.
 */
#include "graphics/FilledDrawable.h"
#include "graphics/Gradient.h"
#include "graphics/StrokeDrawable.h"
#include "graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace Veltrix::JuceVeltrixLib;
using namespace GraphicsTest;

namespace
{
// Ends with a space because the component's name is appended; with an empty name the message stops
// at that space.
const std::string kDirectionError = "[Gradient] GradientDirection must explicit x0, y0, x1 & y1 coordinates for component ";
const std::string kSyntaxError = "Bad syntax for gradient-color attribute. Expected \"rel_pos,color;rel_pos,color;...\"";
const std::string kRangeError =
    "gradient-color attribute malformed. You must define at least 2 positions & colors. First position must be 0.0 and last one must be 1.0.";
} // namespace

// A direction is a keyword or four numbers, x0, y0, x1 and y1, each of which may be an expression.
TEST(Gradient, ParsesDirections)
{
    // The last text has five fields, but the empty one is skipped and not read as zero, leaving
    // 0.5, 0, 1*1 and 0.
    const struct
    {
        const char* text;
        Gradient::Direction direction;
    } ok[] = {{"left", {1, 0, 0, 0}}, {"right", {0, 0, 1, 0}}, {"up", {0, 1, 0, 0}}, {"down", {0, 0, 0, 1}},
              {"0,0,1,1", {0, 0, 1, 1}}, {"0.5,,0,1*1,0", {0.5f, 0, 1, 0}}};
    for (const auto& c : ok)
        EXPECT_EQ(Gradient::ParseDirection(c.text, "knob"), c.direction) << c.text;
    // Three or five numbers are refused, and so is "Left", since the keywords are case-sensitive.
    for (const char* bad : {"0,0,1", "Left", "1,2,3,4,5"})
        EXPECT_EQ(MessageOf([&] { Gradient::ParseDirection(bad, "knob"); }), kDirectionError + "knob") << bad;
    // The count of four is right but x is no number, so some error must come; its wording is left
    // open.
    EXPECT_NE(MessageOf([] { Gradient::ParseDirection("0,0,1,x", ""); }), "<no exception>");
}

// Without a context only literal colours and numbers are understood; with one, constants and
// colour functions work in both halves of a stop.
TEST(Gradient, ParsesStopListsWithAndWithoutContext)
{
    Context context;
    context.colourConstants["accent"] = juce::Colour(0xFF123456);
    context.numericConstants["mid"] = 0.5;
    // Empty entries, from the doubled and the trailing semicolon, are skipped, so three stops
    // remain.
    const auto three = Gradient::ParseStops("0,FF000000;0.5,FF00FF00;;1,FFFFFFFF;", nullptr);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1].position, 0.5f);
    EXPECT_EQ(three[1].colour.getARGB(), 0xFF00FF00u);
    // A lone colour without a position is accepted as one stop placed at 1.0.
    const auto single = Gradient::ParseStops("red", nullptr);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].position, 1.0f);
    EXPECT_EQ(single[0].colour, juce::Colours::red);
    const auto withContext = Gradient::ParseStops("0,accent;mid,accent/50;1,mix(#000000,#FFFFFF,1)", &context);
    ASSERT_EQ(withContext.size(), 3u);
    EXPECT_EQ(withContext[1].position, 0.5f);
    // The "/50" sets the alpha to 50 %: half of 255, rounded up, is 0x80.
    EXPECT_EQ(withContext[1].colour.getARGB(), 0x80123456u);
    EXPECT_EQ(withContext[2].colour.getARGB(), 0xFFFFFFFFu);
    EXPECT_TRUE(Gradient::ParseStops("", nullptr).empty());

    // The list must start at 0 and end at 1. "0,red;" counts as one positioned stop, which is too
    // few, while "0,red;1" fails earlier because its second entry has no colour.
    const struct
    {
        const char* text;
        std::string message;
    } bad[] = {
        {"0.1,red;1,blue", kRangeError},
        {"0,red;0.5,blue", kRangeError},
        {"0,red;", kRangeError},
        {"0,red;1", kSyntaxError},
        {"0,accent;1,red", "Attribute color malformed accent"}, // no context: literals only
    };
    for (const auto& c : bad)
        EXPECT_EQ(MessageOf([&] { Gradient::ParseStops(c.text, nullptr); }), c.message) << c.text;
}

TEST(Gradient, TextFormsRoundTrip)
{
    Gradient g;
    EXPECT_EQ(g.StopsToString(), "");
    EXPECT_EQ(g.DirectionToString(), "0.000000,0.000000,0.000000,1.000000");
    g.stops = {{0.0f, juce::Colours::black}, {1.0f, juce::Colours::white}};
    EXPECT_EQ(g.StopsToString(), "0.000000,FF000000;1.000000,FFFFFFFF");
    // A single stop is written as its colour alone, so its position is lost in the text. Reading
    // it back puts it at 1.0, which makes the round trip exact only for a stop already there.
    g.stops = {{1.0f, juce::Colour(0x80FF0000)}};
    EXPECT_EQ(g.StopsToString(), "80FF0000");
    const auto back = Gradient::ParseStops(g.StopsToString(), nullptr);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].colour.getARGB(), 0x80FF0000u);
    EXPECT_EQ(back[0].position, 1.0f);
}

// Covers how missing stops, size and mirroring shape the resulting gradient on a 100 by 100
// rectangle.
TEST(Gradient, BecomesTheFrameworkGradient)
{
    const juce::Rectangle<float> r(0, 0, 100, 100);
    const juce::Colour c(0xFF336699);
    {
        Gradient g; // no stops: the colour darkened and brightened by 10 %
        const juce::ColourGradient cg = g.ToColourGradient(r, c);
        ASSERT_EQ(cg.getNumColours(), 2);
        EXPECT_EQ(cg.getColour(0), c.withMultipliedBrightness(0.9f));
        EXPECT_EQ(cg.getColour(1), c.withMultipliedBrightness(1.1f));
        EXPECT_EQ(cg.point1, juce::Point<float>(0, 0));
        EXPECT_EQ(cg.point2, juce::Point<float>(0, 100));
        EXPECT_FALSE(cg.isRadial);
    }
    {
        Gradient g;
        g.stops = {{1.0f, juce::Colours::red}};
        // Size shortens the gradient from its start: the end stays at y 100 and the start moves to
        // 100 - 0.5 * 100 = 50.
        g.size = 0.5f;
        const juce::ColourGradient cg = g.ToColourGradient(r, juce::Colours::blue);
        // With one stop, the colour passed in becomes the start and the stop becomes the end.
        EXPECT_EQ(cg.getColour(0), juce::Colours::blue);
        EXPECT_EQ(cg.getColour(1), juce::Colours::red);
        EXPECT_EQ(cg.point1, juce::Point<float>(0, 50));
        EXPECT_EQ(cg.point2, juce::Point<float>(0, 100));
    }
    {
        Gradient g;
        const juce::Colour a = juce::Colours::red, b = juce::Colours::blue;
        g.stops = {{0.0f, a}, {1.0f, b}};
        g.mirror = true;
        g.type = 2; // angular draws as radial
        const juce::ColourGradient cg = g.ToColourGradient(r, c);
        EXPECT_TRUE(cg.isRadial);
        // Mirroring reflects the end through the start, 0 - 100 = -100, which doubles the length
        // and puts the old start in the middle.
        EXPECT_EQ(cg.point1, juce::Point<float>(0, -100));
        EXPECT_EQ(cg.point2, juce::Point<float>(0, 100));
        ASSERT_EQ(cg.getNumColours(), 4);
        const juce::Colour expected[] = {b, a, a, b};
        // A stop at p lands at 0.5 - p / 2 and 0.5 + p / 2, so the stop at 0 appears twice at 0.5
        // and the one at 1 at both ends.
        const double positions[] = {0.0, 0.5, 0.5, 1.0};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(cg.getColour(i), expected[i]) << i;
            EXPECT_EQ(cg.getColourPosition(i), positions[i]) << i;
        }
    }
}

// Differs is a looser comparison than equality: it ignores the position of a single stop but
// respects positions once there are two.
TEST(Gradient, DiffersCountsStops)
{
    Gradient a, b;
    EXPECT_FALSE(a.Differs(b));
    b.stops = {{0.0f, juce::Colours::red}, {1.0f, juce::Colours::blue}};
    EXPECT_TRUE(a.Differs(b)); // no stops against two
    EXPECT_TRUE(b.Differs(a));
    a.stops = {{1.0f, juce::Colours::red}};
    Gradient c;
    c.stops = {{0.3f, juce::Colours::red}};
    EXPECT_FALSE(a.Differs(c)); // single stops: colours only
    EXPECT_FALSE(a == c);       // while equality (the setters' change test) is exact
    c.stops[0].colour = juce::Colours::green;
    EXPECT_TRUE(a.Differs(c));
    Gradient d = b;
    EXPECT_FALSE(d.Differs(b));
    d.stops[1].position = 0.9f;
    EXPECT_TRUE(d.Differs(b));
    d = b;
    d.size = 0.5f;
    EXPECT_TRUE(d.Differs(b));
}

// Only attributes with the given prefix are read, and the result is empty if none of them is
// present.
TEST(Gradient, ReadsXml)
{
    Context context;
    context.stringConstants["dir"] = "left";
    context.numericConstants["half"] = 0.5;
    Doc doc("<e bg-gradient-color=\"0,red;1,blue\" bg-gradient-size=\"half\" bg-mirror-gradient=\"true\" bg-gradient-direction=\"dir\""
            " bg-gradient-type=\"angular\" radial-gradient=\"1\"/>");
    const std::optional<Gradient> g = Gradient::ReadFromXML(doc.Root(), nullptr, context, "bg-");
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->stops.size(), 2u);
    EXPECT_EQ(g->size, 0.5f);
    EXPECT_TRUE(g->mirror);
    EXPECT_EQ(g->direction, Gradient::kLeft);
    EXPECT_EQ(g->type, 2);
    // The unprefixed read ignores every "bg-" attribute and finds radial-gradient alone; what is
    // absent keeps its default.
    const std::optional<Gradient> plain = Gradient::ReadFromXML(doc.Root(), nullptr, context, "");
    ASSERT_TRUE(plain.has_value()); // radial-gradient alone
    EXPECT_EQ(plain->type, 1);
    EXPECT_TRUE(plain->stops.empty());
    EXPECT_EQ(plain->direction, Gradient::kDown);
    EXPECT_FALSE(Gradient::ReadFromXML(doc.Root(), nullptr, context, "fg-").has_value());

    Doc badType("<e gradient-type=\"conic\"/>");
    EXPECT_EQ(MessageOf([&] { Gradient::ReadFromXML(badType.Root(), nullptr, context, ""); }),
              "Unknown gradient-type value. Authorized values are: linear, radial & angular.");
    Doc badDirection("<e gradient-direction=\"0,1\"/>");
    EXPECT_EQ(MessageOf([&] { Gradient::ReadFromXML(badDirection.Root(), nullptr, context, ""); }), kDirectionError);
}

// Any row write gives the child its own gradient, and a repaint is requested only if the value
// changed.
TEST(Gradient, RowsCopyOnWriteAndRepaint)
{
    CountingRepaintHandler handler;
    FilledDrawable parent, child;
    child.SetParent(&parent);
    child.SetRepaintHandler(&handler);
    parent.GetOwnGradient().stops = {{0.0f, juce::Colours::red}, {1.0f, juce::Colours::blue}};
    const AttributeTable& table = FilledDrawable::GetStaticAttributeTable();
    EXPECT_EQ(table.Find("gradient-color").getter(child).AsString(), "0.000000,FFFF0000;1.000000,FF0000FF");

    // The first write copies the parent's whole gradient before changing the size, so the child
    // keeps both stops and the parent keeps its size of 1.
    table.Find("gradient-size").setter(child, 0.25);
    EXPECT_EQ(child.GetGradient().size, 0.25f);
    EXPECT_EQ(child.GetGradient().stops.size(), 2u); // copied from the parent
    EXPECT_EQ(parent.GetGradient().size, 1.0f);
    EXPECT_EQ(handler.requests.size(), 1u);
    table.Find("gradient-size").setter(child, 0.25); // unchanged: no repaint
    EXPECT_EQ(handler.requests.size(), 1u);

    // The row takes the type as a plain number and keeps 7 as given, unlike XML, which accepts
    // only the three names.
    table.Find("gradient-type").setter(child, 7);
    EXPECT_EQ(child.GetGradient().type, 7);
    EXPECT_EQ(table.Find("gradient-type").getter(child).AsInt(), 7);
    table.Find("gradient-direction").setter(child, "right");
    EXPECT_EQ(table.Find("gradient-direction").getter(child).AsString(), "0.000000,0.000000,1.000000,0.000000");
    table.Find("mirror-gradient").setter(child, true);
    EXPECT_TRUE(table.Find("mirror-gradient").getter(child).AsBool());
    // One request each for size, type, direction and mirror; the repeated size write added none.
    EXPECT_EQ(handler.requests.size(), 4u);

    // A failed write changes nothing.
    EXPECT_EQ(MessageOf([&] { table.Find("gradient-direction").setter(child, "0,0,1"); }), kDirectionError);
    EXPECT_EQ(child.GetGradient().direction, Gradient::kRight);
    EXPECT_EQ(handler.requests.size(), 4u);

    StrokeDrawable stroke;
    StrokeDrawable::GetStaticAttributeTable().Find("gradient-color").setter(stroke, "white");
    EXPECT_EQ(stroke.GetGradient().stops.size(), 1u);
}
