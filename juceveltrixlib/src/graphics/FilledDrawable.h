#pragma once
// Fills a shape with a colour or a gradient: the background and foreground parts of every
// composite drawable, and the painter the composite and the component base fill their own shapes
// with (FillShape).
//
// Attributes (own values optional, inherited from a parent FilledDrawable, see IDrawable):
//   colour        fallback 0x00000000   row "color" (code 5, default 0x00FFFFFF)
//   use gradient  fallback false        row "gradient" (code 0)
//   gradient      fallback Gradient::Default()   rows "gradient-size", "gradient-type",
//                 "mirror-gradient", "gradient-color", "gradient-direction"
//   shape         fallback the default shape (no row): when unset, Draw fills GetBounds().
// Table "filled-drawable".
//
// Threads: UI thread only; painting runs inside the framework's paint calls.

#include "graphics/DrawableShape.h"
#include "graphics/Gradient.h"
#include "graphics/IDrawable.h"

#include <optional>

namespace Veltrix::JuceVeltrixLib
{
class FilledDrawable : public IDrawable
{
public:
    explicit FilledDrawable(std::string title = {});
    ~FilledDrawable() override;

    const AttributeTable& GetAttributeTable() const override;
    // The table "filled-drawable" (also reached through any instance).
    static const AttributeTable& GetStaticAttributeTable();

    // Fills the own shape (else the parent's), or GetBounds() when no shape is set.
    void Draw(juce::Graphics& g) override;
    // "color", "gradient", the gradient attributes and, with readBounds, x/y/w/h, each as
    // prefix + name. An absent attribute unsets the own value. Values are stored as read, without
    // a repaint request.
    void InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                     std::string_view prefix, bool readBounds) override;

    // Fills shape with the effective colour or gradient. Nothing for a rectangle whose width or
    // height is not above 0, nor for a transparent colour without gradient.
    void FillShape(juce::Graphics& g, const DrawableShape& shape) const;

    juce::Colour GetColour() const;
    void SetColour(juce::Colour colour);
    // Drops the own colour, so the inherited one shows again; a repaint request when there was one.
    void ClearColour();
    bool GetUseGradient() const;
    void SetUseGradient(bool use);
    // The effective gradient (own, else inherited, else the default).
    const Gradient& GetGradient() const;
    // The own gradient, first copied from the effective one when there is none.
    Gradient& GetOwnGradient();
    void SetGradient(const Gradient& gradient);
    const DrawableShape& GetShape() const;
    void SetShape(const DrawableShape& shape);

private:
    std::optional<juce::Colour> m_colour;
    std::optional<Gradient> m_gradient;
    std::optional<bool> m_useGradient;
    std::optional<DrawableShape> m_shape;
};

// Shared by the fill and the stroke: sets g's fill to the gradient (when use) or the colour;
// false when nothing is to be painted (transparent colour without gradient).
bool ApplyFill(juce::Graphics& g, bool useGradient, const Gradient& gradient, juce::Colour colour, juce::Rectangle<float> area);
} // namespace Veltrix::JuceVeltrixLib
