#pragma once
// An effect layer of a SmartComponent: drawn below its look (z 0), above its look (z 1) or over
// its children (z 2), over the component's paint area, which it may widen (its bounds, in the
// component's parent's coordinates, join the component's paint bounds whether it is active or
// not). A cached layer is drawn once into an image that is then reused, also after a size change,
// until DropCachedImage (the layer's activation drops it).
//
// The program defines no concrete layer; subclasses implement GetBounds and Draw.
//
// Threads: message thread only.

#include <juce_graphics/juce_graphics.h>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
class ComponentFX
{
public:
    enum Layer : int
    {
        kBelowLook = 0,
        kAboveLook = 1,
        kOverChildren = 2
    };

    explicit ComponentFX(int z = kBelowLook, bool cached = false) : m_z(z), m_cached(cached) {}
    virtual ~ComponentFX();
    ComponentFX(const ComponentFX&) = delete;
    ComponentFX& operator=(const ComponentFX&) = delete;

    // In the component's parent's coordinates.
    virtual juce::Rectangle<int> GetBounds() const = 0;
    // Draws over area (the component's local paint bounds).
    virtual void Draw(juce::Graphics& g, juce::Rectangle<int> area) = 0;

    int GetZ() const noexcept { return m_z; }
    bool IsActive() const noexcept { return m_active; }
    void SetActive(bool active) noexcept { m_active = active; }
    bool IsCached() const noexcept { return m_cached; }
    const juce::Image& GetCachedImage() const noexcept { return m_cachedImage; }
    void DropCachedImage() { m_cachedImage = {}; }

    // Draws the layer over area as the component's paint does: nothing when inactive, live when
    // not cached, else from the cached image (drawn into first when there is none).
    void Paint(juce::Graphics& g, juce::Rectangle<int> area);

private:
    int m_z;
    bool m_active = true;
    bool m_cached;
    juce::Image m_cachedImage;
};
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
