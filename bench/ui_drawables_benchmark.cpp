// Painting a filled and a stroked drawable (rectangle, ellipse, path; solid colour and gradient)
// into a software image, against JUCE's own juce::DrawablePath painting the same shape with the
// same fill or stroke in the same run; and the attribute tables' lookup by name. The ratios
// ours / JUCE are printed after the table (goal: at most 1.1).
//
// juce::DrawablePath caches its stroke outline, built once with an extra accuracy of 4, while a
// stroke drawable builds its outline on each paint at the context's pixel scale (as the framework's
// Graphics::strokePath does). Strokes are therefore also compared with Graphics::strokePath of
// the same path and stroke type, which does the same work per paint.
#include "graphics/FilledDrawable.h"
#include "graphics/StrokeDrawable.h"

#include "bench/support/RunReporter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace Veltrix::JuceVeltrixLib;

constexpr int kSize = 256;
// Leaves a margin for the outline: the right edge is at 248, and half of the 3 pixel stroke takes
// it to 249.5, still inside the 256 pixel image.
const juce::Rectangle<float> kArea(8.0f, 8.0f, 240.0f, 160.0f);

// One shape and paint combination. The name is the part after the slash in the benchmark names,
// and main uses it again to look up the times.
struct Case
{
    const char* name;
    int shape;     // DrawableShape kind
    bool stroke;   // outline instead of fill
    bool gradient; // red-to-blue gradient instead of a solid colour
};

const std::vector<Case>& Cases()
{
    // Static because main hands the benchmarks pointers to these elements, which are read later,
    // when the benchmarks run.
    static const std::vector<Case> cases = {
        {"fill_rect_solid", DrawableShape::kRectangle, false, false},   {"fill_ellipse_solid", DrawableShape::kEllipse, false, false},
        {"fill_path_solid", DrawableShape::kPath, false, false},        {"fill_rect_gradient", DrawableShape::kRectangle, false, true},
        {"fill_ellipse_gradient", DrawableShape::kEllipse, false, true}, {"stroke_rect_solid", DrawableShape::kRectangle, true, false},
        {"stroke_ellipse_solid", DrawableShape::kEllipse, true, false}, {"stroke_path_gradient", DrawableShape::kPath, true, true},
    };
    return cases;
}

// Builds the geometry for one kind; a kind that is neither ellipse nor path gives the rectangle.
// The timed functions all take their shape from here, so they paint the same outline.
DrawableShape MakeShape(int kind)
{
    if (kind == DrawableShape::kEllipse)
        return DrawableShape::Ellipse(kArea);
    if (kind == DrawableShape::kPath)
    {
        juce::Path p;
        p.startNewSubPath(kArea.getX(), kArea.getBottom());
        // The curve runs from (8, 168) to (248, 168) and peaks at y = 48. The line to (128, 118)
        // then cuts a notch into the underside, which makes the closed shape concave.
        p.cubicTo(kArea.getX() + 60, kArea.getY(), kArea.getRight() - 60, kArea.getY(), kArea.getRight(), kArea.getBottom());
        p.lineTo(kArea.getCentreX(), kArea.getCentreY() + 30);
        p.closeSubPath();
        return DrawableShape::FromPath(p);
    }
    return DrawableShape::Rectangle(kArea);
}

// Used by our drawables and by the JUCE versions, so a change of stops or direction reaches both
// sides of the ratio.
Gradient MakeGradient()
{
    Gradient g;
    g.stops = {{0.0f, juce::Colours::red}, {1.0f, juce::Colours::blue}};
    g.direction = Gradient::kRight;
    return g;
}

constexpr float kThickness = 3.0f;
const juce::Colour kColour(0xFF3080C0);

// Times the framework's own drawables. Image, context, shape and both drawables are prepared
// before the loop, so an iteration is a single paint call over the result of the previous one.
void Ours(benchmark::State& state, const Case* c)
{
    juce::Image image(juce::Image::ARGB, kSize, kSize, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const DrawableShape shape = MakeShape(c->shape);
    FilledDrawable fill;
    StrokeDrawable stroke;
    fill.SetColour(kColour);
    stroke.SetColour(kColour);
    stroke.SetThickness(kThickness);
    // The colour is set in either case; the flag switches the drawable over to the gradient.
    if (c->gradient)
    {
        fill.SetUseGradient(true);
        fill.SetGradient(MakeGradient());
        stroke.SetUseGradient(true);
        stroke.SetGradient(MakeGradient());
    }
    for (auto _ : state)
    {
        if (c->stroke)
            stroke.StrokeShape(g, shape);
        else
            fill.FillShape(g, shape);
    }
    // Reading a pixel makes the painted result count as used. It happens once, after the loop, and
    // so is not part of the measured time.
    benchmark::DoNotOptimize(image.getPixelAt(20, 20));
}

// The reference for the main ratio: the same shape and colours through juce::DrawablePath, with
// everything but draw() done before the loop.
void Juce(benchmark::State& state, const Case* c)
{
    juce::Image image(juce::Image::ARGB, kSize, kSize, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const DrawableShape shape = MakeShape(c->shape);
    juce::DrawablePath path;
    path.setPath(shape.ToPath());
    const juce::FillType fill = c->gradient ? juce::FillType(MakeGradient().ToColourGradient(shape.rectangle, kColour)) : juce::FillType(kColour);
    if (c->stroke)
    {
        // A DrawablePath is filled with black by default, so without this a stroke case would
        // paint the interior as well as the outline.
        path.setFill(juce::FillType(juce::Colours::transparentBlack));
        path.setStrokeFill(fill);
        // Thickness, joint and end style must stay equal to those in JuceStrokePath, or the two
        // references would no longer draw the same outline.
        path.setStrokeType(juce::PathStrokeType(kThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    else
    {
        path.setFill(fill);
    }
    for (auto _ : state)
        path.draw(g, 1.0f);
    benchmark::DoNotOptimize(image.getPixelAt(20, 20));
}

// The second reference for strokes. Path, stroke type and fill are set once, but strokePath()
// works out the outline anew in each iteration, which DrawablePath avoids by caching it.
void JuceStrokePath(benchmark::State& state, const Case* c)
{
    juce::Image image(juce::Image::ARGB, kSize, kSize, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const DrawableShape shape = MakeShape(c->shape);
    const juce::Path path = shape.ToPath();
    const juce::PathStrokeType type(kThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    if (c->gradient)
        g.setGradientFill(MakeGradient().ToColourGradient(shape.rectangle, kColour));
    else
        g.setColour(kColour);
    for (auto _ : state)
        g.strokePath(path, type);
    benchmark::DoNotOptimize(image.getPixelAt(20, 20));
}

// Times the search by name alone, without calling a getter.
void AttributeLookup(benchmark::State& state)
{
    const AttributeTable& table = StrokeDrawable::GetStaticAttributeTable();
    const std::string_view names[] = {"thickness", "color", "gradient", "dash-length", "gradient-size",
                                      "gradient-type", "mirror-gradient", "gradient-color", "gradient-direction"};
    std::size_t i = 0;
    for (auto _ : state)
    {
        // Taking the address hands the optimiser a result it must keep, without copying the entry.
        benchmark::DoNotOptimize(&table.Find(names[i]));
        // Walks through the nine names and starts again after index 8, so the figure is an average
        // over different keys and not the cost of one repeated key.
        i = (i + 1) % std::size(names);
    }
}

void AttributeGetByName(benchmark::State& state)
{
    // The parent is declared first and so destroyed last, which keeps the child's parent pointer
    // valid for the child's whole life.
    StrokeDrawable parent, child;
    child.SetParent(&parent);
    // The colour is set on the parent and not on the child, so the getter called on the child has
    // to deal with an inherited value. The timed part is the search plus that getter.
    parent.SetColour(kColour);
    const AttributeTable& table = StrokeDrawable::GetStaticAttributeTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Find("color").getter(child));
}

} // namespace

int main(int argc, char** argv)
{
    for (const Case& c : Cases())
    {
        // The joined string is a temporary, which is fine because the library keeps its own copy
        // of the name. The case pointer is not copied in depth and relies on the static list in
        // Cases().
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), Ours, &c)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("juce_DrawablePath/") + c.name).c_str(), Juce, &c)->Unit(benchmark::kMicrosecond);
        // Fill cases get no strokePath benchmark; the report below recognises them by the missing
        // time.
        if (c.stroke)
            benchmark::RegisterBenchmark((std::string("juce_strokePath/") + c.name).c_str(), JuceStrokePath, &c)
                ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("attribute_lookup_by_name", AttributeLookup)->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("attribute_get_by_name_inherited", AttributeGetByName)->Unit(benchmark::kNanosecond);

    benchsupport::RunReporter reporter;
    // An unknown flag ends the program with status 1 before anything has run, so no summary is
    // printed.
    if (!benchsupport::RunBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\nratio ours / juce::DrawablePath (same run; goal at most 1.1)\n");
    std::printf("%-24s %12s %12s %8s %16s %8s\n", "case", "ours us", "juce us", "ratio", "strokePath us", "ratio");
    for (const Case& c : Cases())
    {
        // These names must match the registered ones exactly, since Time() returns 0 for a name it
        // has not seen.
        const double ours = reporter.Time(std::string("ours/") + c.name);
        const double juce = reporter.Time(std::string("juce_DrawablePath/") + c.name);
        // A benchmark filter can leave out either side; the row is then dropped, which also avoids
        // dividing by zero.
        if (ours <= 0.0 || juce <= 0.0)
            continue;
        const double strokePath = reporter.Time(std::string("juce_strokePath/") + c.name);
        // Zero for fills, which then get the short row. The first ratio is against DrawablePath,
        // the second against strokePath: 55 us against 50 us prints 1.100, just at the goal. The
        // goal is not enforced, and the exit status stays 0 whatever the ratios are.
        if (strokePath > 0.0)
            std::printf("%-24s %12.2f %12.2f %8.3f %16.2f %8.3f\n", c.name, ours, juce, ours / juce, strokePath, ours / strokePath);
        else
            std::printf("%-24s %12.2f %12.2f %8.3f\n", c.name, ours, juce, ours / juce);
    }
    // Already in nanoseconds, because the benchmark was registered with that unit and Time() does
    // not convert. The inherited getter appears only in the library's table.
    const double lookup = reporter.Time("attribute_lookup_by_name");
    if (lookup > 0.0)
        std::printf("attribute lookup by name: %.1f ns per lookup\n", lookup);
    return 0;
}
