#pragma once
// Draws the outline of a shape with a thickness, a colour or gradient, and an optional dash: the
// border part of every composite drawable.
//
// Attributes (own values optional, inherited from a parent StrokeDrawable):
//   thickness    fallback 0, scaled (the setter divides by the scale factor, the getter
//                multiplies; XML values are stored as read)     row "thickness" (code 3)
//   colour       fallback 0x00000000   row "color" (code 5, default 0x00FFFFFF)
//   use gradient fallback false        row "gradient"
//   gradient     the five gradient rows
//   dash length  fallback 0, not scaled row "dash-length" (code 3)
//   shape        no row
// Table "stroke-drawable". Joints are mitred, ends butt; a thickness in (0, 0.1) paints as 0.1.
//
// Threads: UI thread only.

#include "graphics/DrawableShape.h"
#include "graphics/Gradient.h"
#include "graphics/IDrawable.h"

#include <optional>

namespace Veltrix::JuceVeltrixLib
{
class StrokeDrawable : public IDrawable
{
public:
    explicit StrokeDrawable(std::string title = {});
    ~StrokeDrawable() override;

    const AttributeTable& GetAttributeTable() const override;
    static const AttributeTable& GetStaticAttributeTable();

    void Draw(juce::Graphics& g) override;
    void InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                     std::string_view prefix, bool readBounds) override;

    // Strokes the outline of shape (a rectangle becomes a rectangular path). Nothing when the
    // rectangle's width or height, or the thickness, is not above 0.
    void StrokeShape(juce::Graphics& g, const DrawableShape& shape) const;

    float GetThickness() const;
    void SetThickness(float thickness);
    juce::Colour GetColour() const;
    void SetColour(juce::Colour colour);
    bool GetUseGradient() const;
    void SetUseGradient(bool use);
    const Gradient& GetGradient() const;
    Gradient& GetOwnGradient();
    void SetGradient(const Gradient& gradient);
    float GetDashLength() const;
    void SetDashLength(float length);
    const DrawableShape& GetShape() const;
    void SetShape(const DrawableShape& shape);

private:
    std::optional<float> m_thickness; // unscaled
    std::optional<juce::Colour> m_colour;
    std::optional<Gradient> m_gradient;
    std::optional<bool> m_useGradient;
    std::optional<float> m_dashLength;
    std::optional<DrawableShape> m_shape;
};
} // namespace Veltrix::JuceVeltrixLib
