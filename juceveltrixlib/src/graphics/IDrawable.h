#pragma once
// Abstract base of every drawable of the UI library (fills, strokes, text, the composite).
//
// A drawable has:
//  - a parent (not owned), where unset attributes, the repaint handler, the scale source and the
//    reference area are looked up, walking up the chain;
//  - a repaint handler (not owned), told through RequestRepaint when an attribute changes;
//  - a scale source (not owned) supplying the UI scale factor for sized attributes (1 without);
//  - a title, its name in messages;
//  - bounds, either relative to the reference area its container supplies (fractions of the
//    area's width and height, measured from the area's origin: the area's x and y take no part)
//    or absolute while no usable area (width and height above 0) is known.
// The drawable owns none of the objects it points to: the owner must clear or outlive them.
//
// Get/set/inherit pattern used by every subclass (see InheritedValue / StoreAttribute below):
// a getter returns the own value, else the same getter of the parent when the parent is of the
// same class, else a fixed fallback; a setter stores only a changed value and then asks the
// nearest repaint handler to repaint this drawable. Sizes are stored divided by the scale factor.
//
// Threads: UI thread only; nothing is locked.

#include "graphics/AttributeTable.h"

#include "DeclarativeUI/UIBuilderUtils.h"

#include <juce_graphics/juce_graphics.h>
#include <rapidxml/rapidxml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib
{
// Supplies the UI scale factor. No component of the program sets one yet (factor 1).
class IScaleSource
{
public:
    virtual ~IScaleSource();
    virtual float GetScaleFactor() const = 0;
};

class IDrawable : public AttributesHolder
{
public:
    // The owner's side: asked to repaint when an attribute of drawable changed. A handler reached
    // through the parent chain may be asked for drawables that are not its own (a temporary
    // stroke parented to a part, during paint): it must ignore what it does not own.
    class RepaintHandler
    {
    public:
        virtual ~RepaintHandler();
        virtual void RequestRepaint(IDrawable* drawable) = 0;
    };

    static constexpr float kMaxFloat = 3.4028234663852886e38f;

    explicit IDrawable(std::string title = {});
    ~IDrawable() override;
    IDrawable(const IDrawable&) = delete;
    IDrawable& operator=(const IDrawable&) = delete;

    // Paints the drawable into g.
    virtual void Draw(juce::Graphics& g) = 0;

    // Reads the drawable's attributes from element (each as prefix + name), falling back to
    // fallback (may be null); with readBounds, also prefix + x/y/w/h. Throws Veltrix::CException
    // on malformed values; attributes read before the failing one keep their new values.
    virtual void InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                             std::string_view prefix, bool readBounds) = 0;

    // Reads prefix + x, y, w, h (expressions over the context's numeric constants). None present:
    // nothing changes. A missing x or y is 0; a missing w (h) is the reference area's width
    // (height) minus x (y). Then SetBounds.
    virtual void InitBoundsFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                                   std::string_view prefix);

    // Stores the own reference area; absolute bounds become relative ones, a width or height not
    // above 0 being replaced by the area's.
    virtual void SetReferenceArea(juce::Rectangle<float> area);
    // Relative when a usable reference area is on the chain, else absolute.
    virtual void SetBounds(juce::Rectangle<float> bounds);
    virtual void SetParent(IDrawable* parent);
    virtual IDrawable* GetParent() const;
    virtual void SetScaleSource(IScaleSource* source);
    virtual void SetRepaintHandler(RepaintHandler* handler);

    // Absolute bounds, else reference-area size times the relative bounds (own, else up the chain,
    // else the whole area (0, 0, 1, 1)).
    juce::Rectangle<float> GetBounds() const;
    RepaintHandler* FindRepaintHandler() const;
    IScaleSource* FindScaleSource() const;
    // The factor of FindScaleSource, 1 without one.
    float GetScaleFactor() const;
    // Own reference area, else up the chain, else (0, 0, 0, 0).
    juce::Rectangle<float> FindReferenceArea() const;

    const std::string& GetTitle() const noexcept { return m_title; }
    void SetTitle(const std::string& title);

    // Asks the nearest repaint handler (own, else up the chain) to repaint this drawable.
    void RequestRepaint();

protected:
    // Own relative bounds, else the first up the chain.
    const std::optional<juce::Rectangle<float>>* FindRelativeBounds() const;

    // ---- helpers of the get/set/inherit pattern, for subclasses ----
    // The effective value of an attribute: (self.*member) when set, else the parent's when the
    // parent is a D, up the chain, else fallback.
    template <class D, class T>
    static T InheritedValue(const D& self, std::optional<T> D::*member, const T& fallback)
    {
        for (const D* d = &self; d != nullptr; d = dynamic_cast<const D*>(d->GetParent()))
            if (const std::optional<T>& held = d->*member)
                return *held;
        return fallback;
    }
    // A sized value: the held value times the scale factor found from the drawable that holds it,
    // else fallback as given (a caller whose fallback is itself a size scales it).
    template <class D>
    static float InheritedSize(const D& self, std::optional<float> D::*member, float fallback)
    {
        for (const D* d = &self; d != nullptr; d = dynamic_cast<const D*>(d->GetParent()))
            if (const std::optional<float>& held = d->*member)
                return *held * d->GetScaleFactor();
        return fallback;
    }
    // Stores value as own when it differs from the held one, then requests a repaint.
    template <class T>
    void StoreAttribute(std::optional<T>& slot, const T& value)
    {
        if (slot && *slot == value)
            return;
        slot = value;
        RequestRepaint();
    }
    // StoreAttribute of a size: the value is divided by the scale factor first.
    void StoreSize(std::optional<float>& slot, float value) { StoreAttribute(slot, value / GetScaleFactor()); }

private:
    IDrawable* m_parent = nullptr;
    RepaintHandler* m_repaintHandler = nullptr;
    IScaleSource* m_scaleSource = nullptr;
    std::string m_title;
    std::optional<juce::Rectangle<float>> m_referenceArea;
    std::optional<juce::Rectangle<float>> m_relativeBounds;
    std::optional<juce::Rectangle<float>> m_absoluteBounds;
};
} // namespace Veltrix::JuceVeltrixLib
