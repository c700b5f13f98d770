/*
 * Tests what every drawable shares, using the fill as a concrete one: bounds, reference area, and
 * the lookups that climb the parent chain. Bounds are kept relative to the reference area, so they
 * grow with it, and a drawable without its own bounds, area, handler or scale takes them from its
 * parent. XML bounds depend on whether the area is already known when they are read.
 */
#include "graphics/FilledDrawable.h"
#include "graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Veltrix::JuceVeltrixLib;
using namespace GraphicsTest;
using R = juce::Rectangle<float>;

namespace
{
// Relative bounds are stored as reciprocal-times-value fractions: compare to a float's precision.
::testing::AssertionResult Near(const R& actual, const R& expected)
{
    // The tolerance grows with the size of the rectangle: for 10, 10, 50, 20 it is 0.0001 * (1 +
    // 60 + 30) = 0.0091.
    const float tolerance = 1e-4f * (1.0f + std::abs(expected.getRight()) + std::abs(expected.getBottom()));
    if (std::abs(actual.getX() - expected.getX()) <= tolerance && std::abs(actual.getY() - expected.getY()) <= tolerance &&
        std::abs(actual.getWidth() - expected.getWidth()) <= tolerance && std::abs(actual.getHeight() - expected.getHeight()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
}
} // namespace

TEST(DrawableBounds, AbsoluteRelativeAndReferenceAreas)
{
    {
        FilledDrawable d;
        // Bounds set before any area are kept as they are when the first area arrives. They become
        // fractions of it, 10 / 200 = 0.05, so an area of 400 moves x to 20.
        d.SetBounds({10, 10, 50, 20});
        EXPECT_TRUE(Near(d.GetBounds(), R(10, 10, 50, 20)));
        d.SetReferenceArea({0, 0, 200, 100});
        EXPECT_TRUE(Near(d.GetBounds(), R(10, 10, 50, 20)));
        d.SetReferenceArea({0, 0, 400, 200});
        EXPECT_TRUE(Near(d.GetBounds(), R(20, 20, 100, 40)));
    }
    {
        FilledDrawable d;
        d.SetReferenceArea({30, 40, 200, 100});
        EXPECT_TRUE(Near(d.GetBounds(), R(0, 0, 200, 100))); // whole area size, not offset
        d.SetBounds({10, 10, 50, 20});
        EXPECT_TRUE(Near(d.GetBounds(), R(10, 10, 50, 20)));
    }
    {
        // Reference area and relative bounds come from the parent.
        FilledDrawable parent, child;
        // The child sets neither area nor bounds, so both answers come from the parent.
        child.SetParent(&parent);
        parent.SetReferenceArea({0, 0, 100, 50});
        parent.SetBounds({0, 0, 50, 25});
        EXPECT_TRUE(Near(child.GetBounds(), R(0, 0, 50, 25)));
        EXPECT_EQ(child.FindReferenceArea(), R(0, 0, 100, 50));
    }
}

TEST(DrawableBounds, FromXml)
{
    Context context;
    context.numericConstants["margin"] = 5;
    {
        FilledDrawable d;
        d.SetReferenceArea({0, 0, 200, 100});
        // Missing sizes fill what is left of the area: the width becomes 200 - 10 = 190 and the
        // height the full 100.
        Doc doc("<e x=\"10\"/>");
        d.InitBoundsFromXML(doc.Root(), nullptr, context, "");
        EXPECT_TRUE(Near(d.GetBounds(), R(10, 0, 190, 100)));
    }
    {
        // Read before the area is known: the box grows to the full area width later.
        FilledDrawable d;
        Doc doc("<e x=\"10\"/>");
        d.InitBoundsFromXML(doc.Root(), nullptr, context, "");
        // The area is still empty here, so the remaining width is 0 - 10 = -10.
        EXPECT_TRUE(Near(d.GetBounds(), R(10, 0, -10, 0)));
        d.SetReferenceArea({0, 0, 200, 100});
        EXPECT_TRUE(Near(d.GetBounds(), R(10, 0, 200, 100)));
    }
    {
        FilledDrawable d;
        d.SetBounds({1, 2, 3, 4});
        // The unprefixed y is ignored, and the missing fg-y becomes 0 instead of keeping the
        // earlier 2. One matching attribute is enough to replace all four values.
        Doc doc("<e fg-x=\"margin\" fg-w=\"margin*2\" fg-h=\"4\" y=\"99\"/>");
        d.InitBoundsFromXML(doc.Root(), nullptr, context, "fg-");
        EXPECT_TRUE(Near(d.GetBounds(), R(5, 0, 10, 4)));
        Doc none("<e other=\"1\"/>");
        d.InitBoundsFromXML(none.Root(), nullptr, context, "");
        EXPECT_TRUE(Near(d.GetBounds(), R(5, 0, 10, 4))); // nothing present: unchanged
    }
}

// Without a handler or scale source on the chain, the lookups give null and a factor of 1.
TEST(DrawableChain, HandlerScaleAndTitle)
{
    CountingRepaintHandler handler;
    FixedScale scale(1.5f);
    FilledDrawable parent, child;
    child.SetParent(&parent);
    EXPECT_EQ(child.FindRepaintHandler(), nullptr);
    EXPECT_EQ(child.GetScaleFactor(), 1.0f);
    parent.SetRepaintHandler(&handler);
    parent.SetScaleSource(&scale);
    EXPECT_EQ(child.FindRepaintHandler(), &handler);
    EXPECT_EQ(child.GetScaleFactor(), 1.5f);
    child.SetColour(juce::Colours::green);
    ASSERT_EQ(handler.requests.size(), 1u);
    EXPECT_EQ(handler.requests[0], &child);
    child.SetTitle("bg");
    // Setting the title to the drawable's own current title must leave it intact.
    child.SetTitle(child.GetTitle());
    EXPECT_EQ(child.GetTitle(), "bg");
}
