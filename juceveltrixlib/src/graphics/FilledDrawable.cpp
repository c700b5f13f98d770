#include "graphics/FilledDrawable.h"

#include "Utils/XMLUtils.h"
#include "VColour.h"

#include "basictools/xml_tools.h"

namespace Veltrix::JuceVeltrixLib
{
namespace
{
const DrawableShape& DefaultShape()
{
    static const DrawableShape shape;
    return shape;
}
} // namespace

bool ApplyFill(juce::Graphics& g, bool useGradient, const Gradient& gradient, juce::Colour colour, juce::Rectangle<float> area)
{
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
    if (!m_colour)
        return;
    m_colour.reset();
    RequestRepaint();
}
bool FilledDrawable::GetUseGradient() const { return InheritedValue(*this, &FilledDrawable::m_useGradient, false); }
void FilledDrawable::SetUseGradient(bool use) { StoreAttribute(m_useGradient, use); }

const Gradient& FilledDrawable::GetGradient() const
{
    for (const FilledDrawable* d = this; d != nullptr; d = dynamic_cast<const FilledDrawable*>(d->GetParent()))
        if (d->m_gradient)
            return *d->m_gradient;
    return Gradient::Default();
}

Gradient& FilledDrawable::GetOwnGradient()
{
    if (!m_gradient)
        m_gradient = GetGradient();
    return *m_gradient;
}

void FilledDrawable::SetGradient(const Gradient& gradient) { StoreAttribute(m_gradient, gradient); }

const DrawableShape& FilledDrawable::GetShape() const
{
    for (const FilledDrawable* d = this; d != nullptr; d = dynamic_cast<const FilledDrawable*>(d->GetParent()))
        if (d->m_shape)
            return *d->m_shape;
    return DefaultShape();
}

void FilledDrawable::SetShape(const DrawableShape& shape) { StoreAttribute(m_shape, shape); }

void FilledDrawable::Draw(juce::Graphics& g)
{
    const DrawableShape& shape = GetShape();
    if (shape.IsSet())
        FillShape(g, shape);
    else
        FillShape(g, DrawableShape::Rectangle(GetBounds()));
}

void FilledDrawable::FillShape(juce::Graphics& g, const DrawableShape& shape) const
{
    if (!(shape.rectangle.getWidth() > 0.0f) || !(shape.rectangle.getHeight() > 0.0f))
        return;
    juce::Graphics::ScopedSaveState state(g);
    if (!ApplyFill(g, GetUseGradient(), GetGradient(), GetColour(), shape.rectangle))
        return;
    if (shape.kind == DrawableShape::kRectangle)
    {
        g.fillRect(shape.rectangle);
        return;
    }
    if (g.isClipEmpty())
        return;
    const juce::Path path = shape.ToPath();
    if (!path.isEmpty())
        g.fillPath(path);
}

void FilledDrawable::InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                                 std::string_view prefix, bool readBounds)
{
    const std::string_view nodeName = element != nullptr ? std::string_view(element->name(), element->name_size()) : std::string_view();
    if (const auto* colour = XMLUtils::GetPrefixedAttribute("color", prefix, element, fallback))
        m_colour = ParseColourAttribute(colour, context);
    else
        m_colour.reset();
    if (const auto* use = XMLUtils::GetPrefixedAttribute("gradient", prefix, element, fallback))
        m_useGradient = GetBoolAttribute(use, nodeName, context.numericConstants);
    else
        m_useGradient.reset();
    m_gradient = Gradient::ReadFromXML(element, fallback, context, prefix);
    if (readBounds)
        InitBoundsFromXML(element, fallback, context, prefix);
}
} // namespace Veltrix::JuceVeltrixLib
