#pragma once
// Private to the fill and the stroke drawables: the colour/gradient attributes both own, and the
// reference-returning form of the inherit pattern for attributes too large to copy on each read.
//
// Threads: UI thread only, like the drawables.

#include "graphics/DrawableShape.h"
#include "graphics/Gradient.h"
#include "graphics/IDrawable.h"

#include <optional>
#include <string_view>

namespace Veltrix::JuceVeltrixLib
{
// (self.*member) when set, else the nearest parent's up the chain while the parents are Ds,
// else fallback; fallback must outlive the returned reference.
template <class D, class T>
const T& InheritedReference(const D& self, std::optional<T> D::*member, const T& fallback)
{
    for (const D* d = &self; d != nullptr; d = dynamic_cast<const D*>(d->GetParent()))
        if (const std::optional<T>& held = d->*member)
            return *held;
    return fallback;
}

// The shape a drawable without own or inherited shape reports: unset, so Draw uses its bounds.
const DrawableShape& UnsetDrawableShape();

// Reads "color", "gradient" and the gradient attributes (each as prefix + name) into the own
// values; an absent attribute unsets its value.
void ReadFillAttributes(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, BasicShared& context,
                        std::string_view prefix, std::optional<juce::Colour>& colour, std::optional<bool>& useGradient,
                        std::optional<Gradient>& gradient);
} // namespace Veltrix::JuceVeltrixLib
