/*
 * Paints a shape with one colour or gradient, each value taken from the drawable itself or else
 * from its parents. XML reading writes the own optionals directly, while the setters go through
 * StoreAttribute. Draw chooses the shape and passes it to FillShape, which lets ApplyFill set the
 * brush and decide whether to paint at all.
 */
#include "graphics/FilledDrawable.h"

#include "graphics/FillAttributes.h"

#include "Utils/XMLUtils.h"
#include "VColour.h"

#include "basictools/xml_tools.h"

namespace Veltrix::JuceVeltrixLib
{
const DrawableShape& UnsetDrawableShape()
{
    // Static because InheritedReference returns a reference to it, which must outlive the call.
    static const DrawableShape shape;
    return shape;
}

void ReadFillAttributes(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                        std::string_view prefix, std::optional<juce::Colour>& colour, std::optional<bool>& useGradient,
                        std::optional<Gradient>& gradient)
{
    // element may be null, and rapidxml names need not be terminated, hence the explicit size.
    const std::string_view nodeName = element != nullptr ? std::string_view(element->name(), element->name_size()) : std::string_view();
    if (const auto* colourAttribute = XMLUtils::GetPrefixedAttribute("color", prefix, element, fallback))
        colour = ParseColourAttribute(colourAttribute, context);
    else
        colour.reset();
    if (const auto* use = XMLUtils::GetPrefixedAttribute("gradient", prefix, element, fallback))
        useGradient = GetBoolAttribute(use, nodeName, context.numericConstants);
    else
        useGradient.reset();
    gradient = Gradient::ReadFromXML(element, fallback, context, prefix);
}

bool ApplyFill(juce::Graphics& g, bool useGradient, const Gradient& gradient, juce::Colour colour, juce::Rectangle<float> area)
{
    // The gradient is tested before the alpha, so a colour such as 0x00FFFFFF still paints when a
    // gradient is in use; without one it returns false and leaves g untouched.
    if (useGradient)
    {
        g.setGradientFill(gradient.ToColourGradient(area, colour));
        return true;
    }
    if (colour.getAlpha() == 0)
        return false;
    g.setColour(colour);
    return true;
}

FilledDrawable::FilledDrawable(std::string title) : IDrawable(std::move(title)) {}
FilledDrawable::~FilledDrawable() = default;

const AttributeTable& FilledDrawable::GetStaticAttributeTable()
{
    static const AttributeTable table = [] {
        AttributeTable t("filled-drawable");
        t.Add("color", MakeAttributeRow(kAttributeColour, juce::Colour(0x00FFFFFF), &FilledDrawable::GetColour, &FilledDrawable::SetColour));
        t.Add("gradient", MakeAttributeRow(kAttributeFlag, false, &FilledDrawable::GetUseGradient, &FilledDrawable::SetUseGradient));
        Gradient::AddAttributeRows<FilledDrawable>(t, "");
        return t;
    }();
    return table;
}

const AttributeTable& FilledDrawable::GetAttributeTable() const
{
    return GetStaticAttributeTable();
}

juce::Colour FilledDrawable::GetColour() const { return InheritedValue(*this, &FilledDrawable::m_colour, juce::Colour(0x00000000)); }
void FilledDrawable::SetColour(juce::Colour colour) { StoreAttribute(m_colour, colour); }
void FilledDrawable::ClearColour()
{
    // With no own colour the effective one cannot change, so no repaint is requested.
    if (!m_colour)
        return;
    m_colour.reset();
    RequestRepaint();
}
bool FilledDrawable::GetUseGradient() const { return InheritedValue(*this, &FilledDrawable::m_useGradient, false); }
void FilledDrawable::SetUseGradient(bool use) { StoreAttribute(m_useGradient, use); }

const Gradient& FilledDrawable::GetGradient() const
{
    // The result may refer to a parent's stored gradient, so it is good only until that value is
    // replaced or unset. The search ends at the first parent that is not a FilledDrawable.
    return InheritedReference(*this, &FilledDrawable::m_gradient, Gradient::Default());
}

Gradient& FilledDrawable::GetOwnGradient()
{
    // Once copied, the own gradient hides the inherited one, and later changes to the parent's no
    // longer show here. Edits made through the returned reference do not pass through
    // StoreAttribute.
    if (!m_gradient)
        m_gradient = GetGradient();
    return *m_gradient;
}

void FilledDrawable::SetGradient(const Gradient& gradient) { StoreAttribute(m_gradient, gradient); }

const DrawableShape& FilledDrawable::GetShape() const
{
    return InheritedReference(*this, &FilledDrawable::m_shape, UnsetDrawableShape());
}

void FilledDrawable::SetShape(const DrawableShape& shape) { StoreAttribute(m_shape, shape); }

void FilledDrawable::Draw(juce::Graphics& g)
{
    const DrawableShape& shape = GetShape();
    // An ellipse or path counts as set even when its rectangle is empty. FillShape then paints
    // nothing, and the bounds are not used instead.
    if (shape.IsSet())
        FillShape(g, shape);
    else
        FillShape(g, DrawableShape::Rectangle(GetBounds()));
}

void FilledDrawable::FillShape(juce::Graphics& g, const DrawableShape& shape) const
{
    // The negated comparisons also reject NaN, which a plain <= 0 test would let through. A path
    // that is a straight horizontal line has bounds of height 0 and is skipped too.
    if (!(shape.rectangle.getWidth() > 0.0f) || !(shape.rectangle.getHeight() > 0.0f))
        return;
    // Restores the caller's fill on every return below.
    juce::Graphics::ScopedSaveState state(g);
    if (!ApplyFill(g, GetUseGradient(), GetGradient(), GetColour(), shape.rectangle))
        return;
    if (shape.kind == DrawableShape::kRectangle)
    {
        g.fillRect(shape.rectangle);
        return;
    }
    // Tested before ToPath so that no path is copied or built when nothing could show.
    if (g.isClipEmpty())
        return;
    const juce::Path path = shape.ToPath();
    if (!path.isEmpty())
        g.fillPath(path);
}

void FilledDrawable::InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                                 std::string_view prefix, bool readBounds)
{
    // Only the colour, gradient flag and gradient are replaced; an own shape set earlier stays and
    // still takes precedence over bounds read below.
    ReadFillAttributes(element, fallback, context, prefix, m_colour, m_useGradient, m_gradient);
    if (readBounds)
        InitBoundsFromXML(element, fallback, context, prefix);
}
} // namespace Veltrix::JuceVeltrixLib
