/*
 * Paints an effect layer either directly or through an image kept between paints.
 */
#include "DeclarativeUI/ComponentFX.h"

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
ComponentFX::~ComponentFX() = default;

void ComponentFX::Paint(juce::Graphics& g, juce::Rectangle<int> area)
{
    if (!m_active)
        return;
    if (!m_cached)
    {
        Draw(g, area);
        return;
    }
    if (!m_cachedImage.isValid() && !area.isEmpty())
    {
        juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics ig(image);
        // Shifts the origin so that the area's top left lands on the image's (0, 0): with an area
        // at (-5, -5), Draw's point (-5, -5) becomes pixel (0, 0).
        ig.setOrigin(-area.getPosition());
        Draw(ig, area);
        m_cachedImage = image;
    }
    if (m_cachedImage.isValid())
        g.drawImageAt(m_cachedImage, area.getX(), area.getY());
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
