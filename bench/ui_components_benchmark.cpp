// Repainting a tree of 200 SmartComponents when nothing changed: from the root's buffered image
// (RefreshBufferedImage, which finds nothing dirty, then the paint) against painting the same
// tree live, in the same run. The buffer exists to make the ratio small. Runs on a private Xvfb
// (the buffer is rendered at the scale of the display that holds the component).
#include "DeclarativeUI/SmartComponent.h"

#include "testsupport/PrivateXServer.h"

#include "bench/support/RunReporter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Veltrix::JuceVeltrixLib::DeclarativeUI::SmartComponent;

constexpr int kPanels = 9;
constexpr int kLeaves = 190; // with the root and the panels: 200 components

// The component tree both benchmarks paint: a root, a 3 by 3 grid of panels and the leaves dealt
// out over them. Each component is added to its parent twice, as a visible JUCE child and through
// AddManagedChild.
struct Tree
{
    SmartComponent root{"root"};
    std::vector<SmartComponent*> panels;

    Tree()
    {
        root.setBounds(0, 0, 600, 420);
        root.SetBackgroundColour(juce::Colour(0xFF1E2228));
        for (int p = 0; p < kPanels; ++p)
        {
            auto* panel = new SmartComponent("panel" + std::to_string(p));
            // Panel 5 lands in column 2, row 1, at (400, 145); the last one ends at (590, 410),
            // inside the 600 by 420 root.
            panel->setBounds(10 + (p % 3) * 195, 10 + (p / 3) * 135, 190, 130);
            // The alpha of 0xC0 makes the panels translucent, so a live paint has to blend them
            // over the root.
            panel->SetBackgroundColour(juce::Colour(0xC0303846));
            panel->SetCorners(15);
            panel->SetCornerSize(8.0f);
            root.addAndMakeVisible(panel);
            root.AddManagedChild(panel);
            panels.push_back(panel);
        }
        for (int i = 0; i < kLeaves; ++i)
        {
            // Leaves go round the panels in turn, and slot is the position within the panel. Leaf
            // 100 goes to panel 1 as slot 11, at (128, 55).
            SmartComponent* panel = panels[static_cast<size_t>(i % kPanels)];
            const int slot = i / kPanels;
            auto* leaf = new SmartComponent("leaf" + std::to_string(i));
            leaf->setBounds(4 + (slot % 3) * 62, 4 + (slot / 3) * 17, 58, 15);
            // The cast keeps the division in floating point; in integers each hue would be 0.
            leaf->SetBackgroundColour(juce::Colour::fromHSV(static_cast<float>(i) / kLeaves, 0.6f, 0.8f, 1.0f));
            leaf->SetBorderOn(true);
            leaf->SetBorderColour(juce::Colour(0xFFFFFFFF));
            leaf->SetTextColour(juce::Colour(0xFF000000));
            leaf->SetText("Item " + std::to_string(i));
            panel->addAndMakeVisible(leaf);
            panel->AddManagedChild(leaf);
        }
    }
};

// Shared through globals because the benchmark functions receive only the State. Both are filled
// in main once JUCE is up and must be emptied before it goes down.
std::unique_ptr<Tree> g_tree;
juce::Image g_target;

// One full repaint into g_target. The clear and the fresh Graphics cost the same in both
// benchmarks, so they pull the ratio slightly towards 1.
void Paint(SmartComponent& root)
{
    g_target.clear(g_target.getBounds());
    juce::Graphics g(g_target);
    root.paintEntireComponent(g, true);
}

void Live(benchmark::State& state)
{
    g_tree->root.EnableBufferedImage(false);
    for (auto _ : state)
    {
        // Called with buffering off too, so that both loops make the same calls and differ only in
        // the buffer setting.
        g_tree->root.RefreshBufferedImage();
        Paint(g_tree->root);
    }
}

void Buffered(benchmark::State& state)
{
    g_tree->root.EnableBufferedImage(true);
    // Renders the image before timing starts, so the loop measures refreshes that find nothing to
    // do.
    g_tree->root.RefreshBufferedImage();
    // Without an active buffer the loop would time something other than the buffered paint. The
    // error makes RunReporter ignore the run, so Time() returns 0 and main prints no ratio.
    if (!g_tree->root.IsBufferActive())
    {
        state.SkipWithError("no buffered image (no display)");
        return;
    }
    for (auto _ : state)
    {
        g_tree->root.RefreshBufferedImage();
        Paint(g_tree->root);
    }
    g_tree->root.EnableBufferedImage(false);
}

} // namespace

int main(int argc, char** argv)
{
    Veltrix::TestSupport::PrivateXServer::Options options;
    options.exportDisplay = true;
    Veltrix::TestSupport::PrivateXServer x(options);
    std::string error;
    // The server has to be running before the JUCE initialiser below, since JUCE connects to the
    // display when its GUI starts.
    if (!x.Start(&error))
    {
        std::fprintf(stderr, "no private X server: %s\n", error.c_str());
        return 1;
    }
    ::setenv("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        g_tree = std::make_unique<Tree>();
        g_target = juce::Image(juce::Image::ARGB, g_tree->root.getWidth(), g_tree->root.getHeight(), true, juce::SoftwareImageType());
        benchmark::RegisterBenchmark("tree200/live", Live)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("tree200/buffered", Buffered)->Unit(benchmark::kMicrosecond);
        benchsupport::RunReporter reporter;
        if (!benchsupport::RunBenchmarks(argc, argv, reporter))
            result = 1;
        else
        {
            const double live = reporter.Time("tree200/live");
            const double buffered = reporter.Time("tree200/buffered");
            // Either time is 0 when a filter left the benchmark out or it was skipped; this also
            // guards the division. As an example, 50 us buffered against 1000 us live prints
            // 0.050.
            if (live > 0.0 && buffered > 0.0)
                std::printf("\nrepaint of 200 unchanged components, buffered / live (same run; small is the point): %.3f"
                            " (%.1f us / %.1f us)\n",
                            buffered / live, buffered, live);
        }
        // As globals these would otherwise be destroyed after main returns, with JUCE already shut
        // down. The tree goes before the DeletedAtShutdown singletons, and the scope ends before
        // x.Stop(), so JUCE closes down while its display still exists.
        g_tree.reset();
        g_target = {};
        juce::DeletedAtShutdown::deleteAll();
    }
    x.Stop();
    return result;
}
