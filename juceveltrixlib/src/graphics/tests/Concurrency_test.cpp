// The attribute tables, the default gradient and the colour grammar's compiled expression are
// function-local statics: built once under the thread-safe initialisation, then only read. Worker
// threads that each own their drawables may use them at the same time (run under ThreadSanitizer
// in CI).

#include "VColour.h"
#include "graphics/FilledDrawable.h"
#include "graphics/StrokeDrawable.h"
#include "graphics/VDrawable.h"
#include "graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Veltrix::JuceVeltrixLib;

TEST(SharedStatics, ThreadsReadTablesAndParseConcurrently)
{
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&failures, &go, t] {
            while (!go.load())
                std::this_thread::yield();
            GraphicsTest::Context context;
            context.colourConstants["c"] = juce::Colour(0xFF000000u + static_cast<juce::uint32>(t));
            for (int i = 0; i < 200; ++i)
            {
                FilledDrawable fill;
                StrokeDrawable stroke;
                stroke.SetParent(nullptr);
                FilledDrawable::GetStaticAttributeTable().Find("color").setter(fill, juce::Colour(0xFF102030));
                StrokeDrawable::GetStaticAttributeTable().Find("gradient-size").setter(stroke, 0.5);
                if (fill.GetColour().getARGB() != 0xFF102030u || stroke.GetGradient().size != 0.5f ||
                    Gradient::Default().size != 1.0f)
                    ++failures;
                // The composite's table is built from the parts' tables: first use from any thread.
                VDrawable composite;
                const AttributeTable& table = VDrawable::GetStaticAttributeTable();
                table.Find("bg-color").setter(composite, juce::Colour(0xFF102030));
                table.Find("rounded-corners").setter(composite, table.Find("rounded-corners").parser("tl", "").AsInt());
                if (composite.GetBackground().GetColour().getARGB() != 0xFF102030u || composite.GetCorners() != 5 ||
                    TextDrawable::GetStaticAttributeTable().Find("text-justify").parser("bl", "").AsInt() != 17)
                    ++failures;
                if (ParseColour(context, "mix(c,#FFFFFF,0)").getARGB() != 0xFF000000u + static_cast<juce::uint32>(t))
                    ++failures;
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
