/*
 * Keeps a drawable's bounds and finds what it lacks by walking up its parents. SetBounds stores
 * either fractions of the reference area or, while no usable area is found, absolute values;
 * SetReferenceArea later converts the absolute ones. GetBounds goes the other way and multiplies
 * fractions by the area's size. The repaint handler, scale source and reference area come from the
 * nearest drawable on the chain that has one, so the chain must not contain a cycle, or a lookup
 * that finds nothing would not end.
 */
#include "graphics/IDrawable.h"

#include "Utils/XMLUtils.h"

namespace Veltrix::JuceVeltrixLib
{
IScaleSource::~IScaleSource() = default;
IDrawable::RepaintHandler::~RepaintHandler() = default;

IDrawable::IDrawable(std::string title) : m_title(std::move(title)) {}
IDrawable::~IDrawable() = default;

void IDrawable::InitBoundsFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                                  std::string_view prefix)
{
    const auto& constants = context.numericConstants;
    const std::optional<float> x = XMLUtils::ReadFloat("x", prefix, element, fallback, constants, kMaxFloat);
    const std::optional<float> y = XMLUtils::ReadFloat("y", prefix, element, fallback, constants, kMaxFloat);
    const std::optional<float> w = XMLUtils::ReadFloat("w", prefix, element, fallback, constants, kMaxFloat);
    const std::optional<float> h = XMLUtils::ReadFloat("h", prefix, element, fallback, constants, kMaxFloat);
    if (!x && !y && !w && !h)
        return;
    const juce::Rectangle<float> area = FindReferenceArea();
    const float left = x.value_or(0.0f);
    const float top = y.value_or(0.0f);
    // In an area 200 wide, x = 10 without w gives width 190. With no area known the width comes
    // out as -10, and SetReferenceArea treats such a value as not given.
    SetBounds({left, top, w ? *w : area.getWidth() - left, h ? *h : area.getHeight() - top});
}

void IDrawable::SetReferenceArea(juce::Rectangle<float> area)
{
    // Must be stored before SetBounds runs, since SetBounds looks the area up starting from this
    // drawable. Bounds already held as fractions need no change: a width of 0.5 gives 100 in an
    // area 200 wide and 200 in one 400 wide.
    m_referenceArea = area;
    if (m_absoluteBounds)
    {
        const juce::Rectangle<float> b = *m_absoluteBounds;
        SetBounds({b.getX(), b.getY(), b.getWidth() > 0.0f ? b.getWidth() : area.getWidth(),
                   b.getHeight() > 0.0f ? b.getHeight() : area.getHeight()});
    }
}

void IDrawable::SetBounds(juce::Rectangle<float> r)
{
    const juce::Rectangle<float> area = FindReferenceArea();
    // Both sizes must be above 0 because they are divisors below. Each branch clears the other
    // form, so at most one of the two is held. For an area of 200 x 100, (20, 10, 100, 50) is
    // stored as (0.1, 0.1, 0.5, 0.5).
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
    {
        const float sx = 1.0f / area.getWidth();
        const float sy = 1.0f / area.getHeight();
        m_relativeBounds = juce::Rectangle<float>(sx * r.getX(), sy * r.getY(), sx * r.getWidth(), sy * r.getHeight());
        m_absoluteBounds.reset();
    }
    else
    {
        m_absoluteBounds = r;
        m_relativeBounds.reset();
    }
}

// A new parent takes effect at the next lookup. None of these setters requests a repaint; the
// caller must do so if the picture changes.
void IDrawable::SetParent(IDrawable* parent) { m_parent = parent; }
IDrawable* IDrawable::GetParent() const { return m_parent; }
void IDrawable::SetScaleSource(IScaleSource* source) { m_scaleSource = source; }
void IDrawable::SetRepaintHandler(RepaintHandler* handler) { m_repaintHandler = handler; }

const std::optional<juce::Rectangle<float>>* IDrawable::FindRelativeBounds() const
{
    for (const IDrawable* d = this; d != nullptr; d = d->m_parent)
        if (d->m_relativeBounds)
            return &d->m_relativeBounds;
    // The pointer returned above refers to a member of this drawable or an ancestor and is valid
    // only while that drawable lives; it never points to an empty optional.
    return nullptr;
}

juce::Rectangle<float> IDrawable::GetBounds() const
{
    // Only the drawable's own absolute bounds count; a parent's are not inherited, unlike its
    // relative ones.
    if (m_absoluteBounds)
        return *m_absoluteBounds;
    const juce::Rectangle<float> area = FindReferenceArea();
    const auto* held = FindRelativeBounds();
    // The fractions and the area may come from different drawables on the chain. Without an area
    // its size is 0, and so is the result.
    const juce::Rectangle<float> rel = held != nullptr ? **held : juce::Rectangle<float>(0.0f, 0.0f, 1.0f, 1.0f);
    return {area.getWidth() * rel.getX(), area.getHeight() * rel.getY(), area.getWidth() * rel.getWidth(),
            area.getHeight() * rel.getHeight()};
}

IDrawable::RepaintHandler* IDrawable::FindRepaintHandler() const
{
    for (const IDrawable* d = this; d != nullptr; d = d->m_parent)
        if (d->m_repaintHandler != nullptr)
            return d->m_repaintHandler;
    return nullptr;
}

IScaleSource* IDrawable::FindScaleSource() const
{
    for (const IDrawable* d = this; d != nullptr; d = d->m_parent)
        if (d->m_scaleSource != nullptr)
            return d->m_scaleSource;
    return nullptr;
}

float IDrawable::GetScaleFactor() const
{
    const IScaleSource* source = FindScaleSource();
    return source != nullptr ? source->GetScaleFactor() : 1.0f;
}

juce::Rectangle<float> IDrawable::FindReferenceArea() const
{
    for (const IDrawable* d = this; d != nullptr; d = d->m_parent)
        if (d->m_referenceArea)
            return *d->m_referenceArea;
    return {};
}

void IDrawable::SetTitle(const std::string& title)
{
    if (&title != &m_title)
        m_title = title;
}

void IDrawable::RequestRepaint()
{
    // The handler receives this drawable even when an ancestor supplied it, so it can tell which
    // one changed. Without a handler the request is dropped.
    if (RepaintHandler* handler = FindRepaintHandler())
        handler->RequestRepaint(this);
}
} // namespace Veltrix::JuceVeltrixLib
