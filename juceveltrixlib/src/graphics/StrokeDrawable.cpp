/*
 * Strokes the outline of a shape, or of the drawable's bounds when no shape is set, in a colour or
 * gradient and optionally dashed. Attributes are held as optionals: the getters fall back to a
 * parent stroke and then to a fixed value, and the setters store a change and request a repaint.
 * Draw picks the shape and StrokeShape does the painting from those effective values. InitFromXML
 * writes the optionals directly, without the setters.
 */
#include "graphics/StrokeDrawable.h"

#include "graphics/FillAttributes.h"
#include "graphics/FilledDrawable.h"
#include "Utils/XMLUtils.h"

namespace Veltrix::JuceVeltrixLib
{
StrokeDrawable::StrokeDrawable(std::string title) : IDrawable(std::move(title)) {}
StrokeDrawable::~StrokeDrawable() = default;

const AttributeTable& StrokeDrawable::GetStaticAttributeTable()
{
    // Built on the first call and then shared by all instances, so a row must reach its drawable
    // through the holder it is given.
    static const AttributeTable table = [] {
        AttributeTable t("stroke-drawable");
        t.Add("thickness", MakeAttributeRow(kAttributeReal, 0.0, &StrokeDrawable::GetThickness, &StrokeDrawable::SetThickness));
        t.Add("color", MakeAttributeRow(kAttributeColour, juce::Colour(0x00FFFFFF), &StrokeDrawable::GetColour, &StrokeDrawable::SetColour));
        t.Add("gradient", MakeAttributeRow(kAttributeFlag, false, &StrokeDrawable::GetUseGradient, &StrokeDrawable::SetUseGradient));
        t.Add("dash-length", MakeAttributeRow(kAttributeReal, 0.0, &StrokeDrawable::GetDashLength, &StrokeDrawable::SetDashLength));
        Gradient::AddAttributeRows<StrokeDrawable>(t, "");
        return t;
    }();
    return table;
}

const AttributeTable& StrokeDrawable::GetAttributeTable() const
{
    return GetStaticAttributeTable();
}

// Thickness follows the scale factor: 3 set at factor 1.5 is stored as 2 and reads as 4 once the
// factor is 2.
float StrokeDrawable::GetThickness() const { return InheritedSize(*this, &StrokeDrawable::m_thickness, 0.0f); }
void StrokeDrawable::SetThickness(float thickness) { StoreSize(m_thickness, thickness); }
// A colour set nowhere on the chain is fully transparent.
juce::Colour StrokeDrawable::GetColour() const { return InheritedValue(*this, &StrokeDrawable::m_colour, juce::Colour(0x00000000)); }
void StrokeDrawable::SetColour(juce::Colour colour) { StoreAttribute(m_colour, colour); }
bool StrokeDrawable::GetUseGradient() const { return InheritedValue(*this, &StrokeDrawable::m_useGradient, false); }
void StrokeDrawable::SetUseGradient(bool use) { StoreAttribute(m_useGradient, use); }
// Unlike thickness, the dash length is stored and returned without the scale factor.
float StrokeDrawable::GetDashLength() const { return InheritedValue(*this, &StrokeDrawable::m_dashLength, 0.0f); }
void StrokeDrawable::SetDashLength(float length) { StoreAttribute(m_dashLength, length); }

const Gradient& StrokeDrawable::GetGradient() const
{
    // The result is a reference, so the fallback has to be a lasting object such as the static in
    // Default, not a temporary.
    return InheritedReference(*this, &StrokeDrawable::m_gradient, Gradient::Default());
}

Gradient& StrokeDrawable::GetOwnGradient()
{
    // The first write starts from the effective gradient, so changing one member keeps the
    // inherited rest. From then on the parent's gradient no longer reaches this drawable. No
    // repaint is requested here; Gradient::EditOwn does that after comparing.
    if (!m_gradient)
        m_gradient = GetGradient();
    return *m_gradient;
}

void StrokeDrawable::SetGradient(const Gradient& gradient) { StoreAttribute(m_gradient, gradient); }

const DrawableShape& StrokeDrawable::GetShape() const
{
    return InheritedReference(*this, &StrokeDrawable::m_shape, UnsetDrawableShape());
}

void StrokeDrawable::SetShape(const DrawableShape& shape) { StoreAttribute(m_shape, shape); }

void StrokeDrawable::Draw(juce::Graphics& g)
{
    const DrawableShape& shape = GetShape();
    if (shape.IsSet())
        StrokeShape(g, shape);
    else
        StrokeShape(g, DrawableShape::Rectangle(GetBounds()));
}

void StrokeDrawable::StrokeShape(juce::Graphics& g, const DrawableShape& shape) const
{
    float thickness = GetThickness();
    // Raises very thin strokes, for example 0.02 to 0.1, but leaves 0 alone, which means no
    // stroke.
    if (thickness > 0.0f && thickness < 0.1f)
        thickness = 0.1f;
    // Written as negated comparisons so that NaN is rejected along with zero and negative values.
    if (!(shape.rectangle.getWidth() > 0.0f) || !(shape.rectangle.getHeight() > 0.0f) || !(thickness > 0.0f))
        return;
    // Restores the caller's graphics state on every exit, including the early return below, so the
    // fill set by ApplyFill does not leak out.
    juce::Graphics::ScopedSaveState state(g);
    if (!ApplyFill(g, GetUseGradient(), GetGradient(), GetColour(), shape.rectangle))
        return;
    const juce::Path path = shape.ToPath();
    const juce::PathStrokeType stroke(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const float dash = GetDashLength();
    juce::Path outline;
    if (dash > 0.0f)
    {
        // Dashes and gaps are equally long: a dash length of 4 draws 4 and skips 4. The 2 passed
        // below is the number of entries in this array.
        const float pattern[2] = {dash, dash};
        stroke.createDashedStroke(outline, path, pattern, 2, juce::AffineTransform(), 1.0f);
    }
    else
    {
        // The last argument is the accuracy for curves; the physical pixel scale keeps them smooth
        // on high-density displays.
        stroke.createStrokedPath(outline, path, juce::AffineTransform(), g.getInternalContext().getPhysicalPixelScaleFactor());
    }
    // The stroke has become an area and is filled with the fill set above. It is centred on the
    // path, so a thickness of 4 reaches 2 beyond the shape's rectangle.
    if (!g.isClipEmpty() && !outline.isEmpty())
        g.fillPath(outline);
}

void StrokeDrawable::InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                                 std::string_view prefix, bool readBounds)
{
    // Plain assignment: an absent attribute clears the own value, so the drawable inherits again.
    // The number is stored as read, not divided by the scale factor as in SetThickness, and no
    // repaint is requested.
    m_thickness = XMLUtils::ReadFloat("thickness", prefix, element, fallback, context.numericConstants, kMaxFloat);
    ReadFillAttributes(element, fallback, context, prefix, m_colour, m_useGradient, m_gradient);
    m_dashLength = XMLUtils::ReadFloat("dash-length", prefix, element, fallback, context.numericConstants, kMaxFloat);
    // Bounds come last, so a malformed attribute above throws before they are touched.
    if (readBounds)
        InitBoundsFromXML(element, fallback, context, prefix);
}
} // namespace Veltrix::JuceVeltrixLib
