#pragma once
// Small real implementations of the drawable interfaces and helpers shared by the graphics tests.

#include "DeclarativeUI/UIBuilderUtils.h"
#include "graphics/IDrawable.h"
#include "tests/HeaderOnlyTestHelpers.h"

#include "basictools/Exception.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace GraphicsTest
{
using Context = UiTest::NoSignalsContext;

struct CountingRepaintHandler : Veltrix::JuceVeltrixLib::IDrawable::RepaintHandler
{
    std::vector<Veltrix::JuceVeltrixLib::IDrawable*> requests;
    void RequestRepaint(Veltrix::JuceVeltrixLib::IDrawable* drawable) override { requests.push_back(drawable); }
};

struct FixedScale : Veltrix::JuceVeltrixLib::IScaleSource
{
    explicit FixedScale(float f) : factor(f) {}
    float factor;
    float GetScaleFactor() const override { return factor; }
};

// A document parsed in place from text (names and values are not terminated in the buffer).
struct Doc
{
    explicit Doc(std::string text) : buffer(std::move(text)) { document.parse<rapidxml::parse_non_destructive>(buffer.data()); }
    rapidxml::xml_node<>* Root() const { return document.first_node(); }
    std::string buffer;
    rapidxml::xml_document<> document;
};

using UiTest::MessageOf;

// A transparent software image of w x h painted by paint.
inline juce::Image Paint(int w, int h, const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    paint(g);
    return image;
}

inline bool IsBlank(const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                return false;
    return true;
}

// The smallest pixel rectangle holding every pixel of alpha above minAlpha (empty when none).
inline juce::Rectangle<int> InkBounds(const juce::Image& image, int minAlpha = 0)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > minAlpha)
            {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

inline void ExpectSameImage(const juce::Image& a, const juce::Image& b)
{
    ASSERT_EQ(a.getBounds(), b.getBounds());
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
}
} // namespace GraphicsTest
