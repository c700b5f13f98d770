// Fitted text: the text drawable's shrink-to-fit layout and drawing of a long label, against one
// plain juce::Graphics::drawFittedText of the same text, font and box measured in the same run.
// A label with more lines than allowed makes the drawable shrink its font in 0.1 steps; the
// drawable finds the step by bisection, and the "stepwise" rows show what walking one step per
// layout would cost (the count of layouts is printed beside it).
// JUCE 7's drawFittedText keeps its arrangements in a cache keyed by text, font and box, so after
// the first call the reference only draws; the drawable lays its text out at every paint (it
// keeps no layout between draws), so ratios above 1 are mostly that layout.

#include "graphics/TextDrawable.h"

#include "bench/support/RunReporter.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace Veltrix::JuceVeltrixLib;

namespace
{
struct Case
{
    const char* name;
    const char* text;
    float fontSize;
    int maxLines;
    juce::Rectangle<float> box;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        // Fits in one squeezed line: no search at all.
        {"long_label_one_line", "Master output level after the post-fader inserts, left and right", 14.0f, 1, {0, 0, 240, 24}},
        // Two explicit lines into one: the font shrinks from 14 to 8 (60 steps).
        {"two_lines_into_one_14pt", "Master output level\nafter the post-fader inserts", 14.0f, 1, {0, 0, 240, 24}},
        // The same label written with a huge font: about 1,900 steps.
        {"two_lines_into_one_200pt", "Master output level\nafter the post-fader inserts", 200.0f, 1, {0, 0, 240, 24}},
    };
    return cases;
}

juce::Font FontOf(const Case& c) { return juce::Font("DejaVu Sans", c.fontSize, juce::Font::plain); }

void Prepare(TextDrawable& text, const Case& c)
{
    text.SetFont(FontOf(c));
    text.SetFontSize(c.fontSize);
    text.SetColour(juce::Colours::white);
    text.SetText(c.text);
    text.SetBounds(c.box);
    text.SetLayoutMode(TextDrawable::kLayoutFitted);
    text.SetFittedMaxLines(c.maxLines);
}

void Ours(benchmark::State& state, const Case* c)
{
    TextDrawable text;
    Prepare(text, *c);
    juce::Image image(juce::Image::ARGB, 256, 32, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    for (auto _ : state)
        text.Draw(g);
}

void PlainDrawFittedText(benchmark::State& state, const Case* c)
{
    juce::Image image(juce::Image::ARGB, 256, 32, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    g.setFont(FontOf(*c));
    const juce::String label(c->text);
    for (auto _ : state)
        g.drawFittedText(label, c->box.toNearestInt(), juce::Justification::centred, c->maxLines);
}

// The shrink as a walk of one 0.1 step per layout, then drawing: what bisection saves.
int StepwiseLayout(juce::GlyphArrangement& glyphs, const TextDrawable& text, const juce::String& label)
{
    const juce::Font font = text.GetDrawFont();
    const juce::Rectangle<float> box = text.GetBounds();
    float h = font.getHeight();
    int layouts = 0;
    auto lay = [&] {
        glyphs.clear();
        glyphs.addFittedText(font.withHeight(h), label, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                             juce::Justification(text.GetJustification()), text.GetFittedMaxLines(), text.GetFittedMaxSqueeze());
        ++layouts;
    };
    lay();
    while (TextDrawable::CountLines(glyphs) > text.GetFittedMaxLines() && h > TextDrawable::kFittedMinimumHeight)
    {
        h = juce::jlimit(0.1f, 10000.0f, h - TextDrawable::kFittedShrinkStep);
        lay();
    }
    return layouts;
}

std::map<std::string, int> g_stepwiseLayouts;

void Stepwise(benchmark::State& state, const Case* c)
{
    TextDrawable text;
    Prepare(text, *c);
    juce::Image image(juce::Image::ARGB, 256, 32, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    const juce::String label(c->text);
    int layouts = 0;
    for (auto _ : state)
    {
        juce::GlyphArrangement glyphs;
        layouts = StepwiseLayout(glyphs, text, label);
        g.setColour(juce::Colours::white);
        glyphs.draw(g);
    }
    g_stepwiseLayouts[c->name] = layouts;
    state.counters["layouts"] = layouts;
}

} // namespace

int main(int argc, char** argv)
{
    // Painting text creates the framework's typeface cache; it is released at the end.
    for (const Case& c : Cases())
    {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), Ours, &c)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("juce_drawFittedText/") + c.name).c_str(), PlainDrawFittedText, &c)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("stepwise/") + c.name).c_str(), Stepwise, &c)->Unit(benchmark::kMicrosecond);
    }
    benchsupport::RunReporter reporter;
    if (!benchsupport::RunBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\nratio ours / one juce drawFittedText of the same text and box (same run)\n");
    std::printf("%-28s %10s %10s %8s %14s %12s %9s %8s\n", "case", "ours us", "juce us", "ratio", "ours layouts", "stepwise us",
                "layouts", "ratio");
    for (const Case& c : Cases())
    {
        const double ours = reporter.Time(std::string("ours/") + c.name);
        const double juce = reporter.Time(std::string("juce_drawFittedText/") + c.name);
        const double stepwise = reporter.Time(std::string("stepwise/") + c.name);
        if (ours <= 0.0 || juce <= 0.0)
            continue;
        // Bisection over the steps: the first layout, at most ceil(log2(steps)) probes and a final one.
        const int steps = g_stepwiseLayouts[c.name] - 1;
        const int bisected = steps <= 0 ? 1 : 2 + static_cast<int>(std::ceil(std::log2(static_cast<double>(steps))));
        std::printf("%-28s %10.2f %10.2f %8.2f %13s%d %12.2f %9d %8.2f\n", c.name, ours, juce, ours / juce, "<= ", bisected, stepwise,
                    g_stepwiseLayouts[c.name], stepwise / juce);
    }
    juce::DeletedAtShutdown::deleteAll();
    return 0;
}
