#pragma once
// The shape a fill or stroke paints: a rectangle, an ellipse in a rectangle, or a path. For every
// kind the rectangle is also the area the gradient maps onto and must have a positive size.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace Veltrix::JuceVeltrixLib
{
struct DrawableShape
{
    enum Kind : std::int32_t
    {
        kRectangle = 0,
        kEllipse = 1,
        kPath = 2
    };

    std::int32_t kind = kRectangle;
    juce::Path path; // the outline for kPath; empty otherwise
    juce::Rectangle<float> rectangle;

    static DrawableShape Rectangle(juce::Rectangle<float> r) { return {kRectangle, {}, r}; }
    static DrawableShape Ellipse(juce::Rectangle<float> r) { return {kEllipse, {}, r}; }
    // A path shape; its rectangle is the path's bounds.
    static DrawableShape FromPath(juce::Path p)
    {
        const juce::Rectangle<float> bounds = p.getBounds();
        return {kPath, std::move(p), bounds};
    }

    // Differs from the default shape (an ellipse, a path, or a non-empty rectangle).
    bool IsSet() const { return kind != kRectangle || rectangle != juce::Rectangle<float>(); }

    // A path of the shape: a copy of the path, or a new ellipse or rectangle path.
    juce::Path ToPath() const
    {
        if (kind == kPath)
            return path;
        juce::Path p;
        if (kind == kEllipse)
            p.addEllipse(rectangle);
        else
            p.addRectangle(rectangle);
        return p;
    }

    bool operator==(const DrawableShape& other) const
    {
        return kind == other.kind && rectangle == other.rectangle && path == other.path;
    }
};
} // namespace Veltrix::JuceVeltrixLib
