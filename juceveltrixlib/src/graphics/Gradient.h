#pragma once
// A gradient described relative to the shape it paints.
//
// direction: start (x0, y0) and end (x1, y1) as fractions of the painted rectangle;
// stops: (position 0..1, colour) in list order; size: the fraction of the start-to-end line the
// gradient covers, measured back from the end point; mirror: reflect about the start point;
// type: 0 linear, 1 radial, 2 angular (drawn as radial).
//
// XML (each as prefix + name): "gradient-color" ("pos,colour;pos,colour;..." or one colour, which
// becomes one stop at 1.0), "gradient-size", "mirror-gradient", "gradient-direction" ("up",
// "down", "left", "right" or x0,y0,x1,y1), "gradient-type" ("linear", "radial", "angular"; when
// absent or empty the boolean "radial-gradient" decides).
//
// A drawable holds its gradient as an optional and inherits it along its parent chain; the five
// attribute rows (AddAttributeRows) make the gradient the drawable's own on the first write.
//
// Errors are Veltrix::CException; a failed read leaves the held gradient unchanged (readers
// build a new value and store it only when the read succeeds).
//
// Threads: UI thread only.

#include "graphics/IDrawable.h"

#include <juce_graphics/juce_graphics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veltrix::JuceVeltrixLib
{
struct GradientStop
{
    float position = 0.0f;
    juce::Colour colour;
};

class Gradient
{
public:
    using Direction = std::array<float, 4>; // x0, y0, x1, y1

    static constexpr Direction kUp{0.0f, 1.0f, 0.0f, 0.0f};
    static constexpr Direction kDown{0.0f, 0.0f, 0.0f, 1.0f};
    static constexpr Direction kLeft{1.0f, 0.0f, 0.0f, 0.0f};
    static constexpr Direction kRight{0.0f, 0.0f, 1.0f, 0.0f};

    Direction direction = kDown;
    std::vector<GradientStop> stops;
    float size = 1.0f;
    bool mirror = false;
    std::int32_t type = 0;

    // The gradient an unset chain reads: all defaults, no stops.
    static const Gradient& Default();

    // Reads the attributes above into this gradient; drawableName goes into the direction error.
    void InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, const BasicShared& context,
                     std::string_view drawableName, std::string_view prefix);
    // True when any gradient attribute (under prefix) is on element or fallback.
    static bool HasXMLAttributes(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, std::string_view prefix);
    // A gradient read from XML when HasXMLAttributes, else none.
    static std::optional<Gradient> ReadFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback,
                                               const BasicShared& context, std::string_view prefix);

    // "up"/"down"/"left"/"right" or four comma-separated expressions (no named constants).
    static Direction ParseDirection(std::string_view text, std::string_view drawableName);
    // The stop list; colours through ParseColour with a context, ParseColourLiteral without one.
    static std::vector<GradientStop> ParseStops(std::string_view text, const BasicShared* context);

    // The framework gradient painting rectangle r; colour is the drawable's effective colour,
    // used when there are fewer than two stops.
    juce::ColourGradient ToColourGradient(juce::Rectangle<float> r, juce::Colour colour) const;

    // "" (no stops), "AARRGGBB" (one stop) or "0.000000,AARRGGBB;1.000000,AARRGGBB".
    std::string StopsToString() const;
    // "x0,y0,x1,y1" in fixed notation with six decimals.
    std::string DirectionToString() const;

    // True when any member differs; stop lists of different lengths differ; two single stops
    // differ by colour only.
    bool Differs(const Gradient& other) const;

    // Exact equality of every member and every stop (the setters' change test).
    bool operator==(const Gradient& other) const;

    // Adds the rows "gradient-size", "gradient-type", "mirror-gradient", "gradient-color" and
    // "gradient-direction" (prefix + name) to table. Holder is a drawable with
    // `const Gradient& GetGradient() const` (effective) and `Gradient& GetOwnGradient()` (copy on
    // first write). A write that changes the gradient requests a repaint.
    template <class Holder>
    static void AddAttributeRows(AttributeTable& table, std::string_view prefix);

private:
    // Applies edit to holder's own gradient; requests a repaint when the gradient changed.
    template <class Holder, class Edit>
    static void EditOwn(AttributesHolder& holder, Edit edit)
    {
        Holder& h = dynamic_cast<Holder&>(holder);
        const Gradient before = h.GetGradient();
        Gradient& own = h.GetOwnGradient();
        edit(own);
        if (!(own == before))
            h.RequestRepaint();
    }
};

template <class Holder>
void Gradient::AddAttributeRows(AttributeTable& table, std::string_view prefix)
{
    const std::string p(prefix);
    auto get = [](const AttributesHolder& holder) -> const Gradient& { return dynamic_cast<const Holder&>(holder).GetGradient(); };

    AttributeDescriptor sizeRow;
    sizeRow.type = kAttributeReal;
    sizeRow.defaultValue = 1.0;
    sizeRow.getter = [get](const AttributesHolder& h) { return AttributeValue(get(h).size); };
    sizeRow.setter = [](AttributesHolder& h, const AttributeValue& v) {
        const float size = v.AsFloat();
        EditOwn<Holder>(h, [size](Gradient& g) { g.size = size; });
    };
    table.Add(p + "gradient-size", std::move(sizeRow));

    AttributeDescriptor typeRow;
    typeRow.type = kAttributeInt;
    typeRow.defaultValue = 0;
    typeRow.getter = [get](const AttributesHolder& h) { return AttributeValue(get(h).type); };
    typeRow.setter = [](AttributesHolder& h, const AttributeValue& v) {
        const int type = v.AsInt(); // stored without a range check: any non-zero draws radial
        EditOwn<Holder>(h, [type](Gradient& g) { g.type = type; });
    };
    table.Add(p + "gradient-type", std::move(typeRow));

    AttributeDescriptor mirrorRow;
    mirrorRow.type = kAttributeFlag;
    mirrorRow.defaultValue = false;
    mirrorRow.getter = [get](const AttributesHolder& h) { return AttributeValue(get(h).mirror); };
    mirrorRow.setter = [](AttributesHolder& h, const AttributeValue& v) {
        const bool mirror = v.AsBool();
        EditOwn<Holder>(h, [mirror](Gradient& g) { g.mirror = mirror; });
    };
    table.Add(p + "mirror-gradient", std::move(mirrorRow));

    AttributeDescriptor colourRow;
    colourRow.type = kAttributeText;
    colourRow.defaultValue = std::string();
    colourRow.getter = [get](const AttributesHolder& h) { return AttributeValue(get(h).StopsToString()); };
    colourRow.setter = [](AttributesHolder& h, const AttributeValue& v) {
        std::vector<GradientStop> stops = ParseStops(v.AsString(), nullptr);
        EditOwn<Holder>(h, [&stops](Gradient& g) { g.stops = std::move(stops); });
    };
    table.Add(p + "gradient-color", std::move(colourRow));

    AttributeDescriptor directionRow;
    directionRow.type = kAttributeText;
    directionRow.defaultValue = std::string("down");
    directionRow.getter = [get](const AttributesHolder& h) { return AttributeValue(get(h).DirectionToString()); };
    directionRow.setter = [](AttributesHolder& h, const AttributeValue& v) {
        const Direction direction = ParseDirection(v.AsString(), "");
        EditOwn<Holder>(h, [&direction](Gradient& g) { g.direction = direction; });
    };
    table.Add(p + "gradient-direction", std::move(directionRow));
}
} // namespace Veltrix::JuceVeltrixLib
