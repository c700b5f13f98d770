/*
 * Turns gradient text into direction, stops, size, mirror flag and type, and turns those into a
 * juce::ColourGradient fitted to a rectangle. ReadFromXML first asks HasXMLAttributes, then fills
 * a fresh Gradient through InitFromXML, which hands the texts to ParseStops and ParseDirection.
 * ToColourGradient reads the members without changing them. StopsToString and DirectionToString
 * write the same syntax the two parsers read. The two comparisons agree except on a lone stop,
 * where Differs ignores the position.
 */
#include "graphics/Gradient.h"

#include "Utils/XMLUtils.h"
#include "VColour.h"

#include "basictools/Exception.h"
#include "basictools/stlutils/utils.h"
#include "basictools/xml_tools.h"

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kSourceFile = "juceveltrixlib/src/graphics/Gradient.cpp";

// Stands in where no context supplies constants. It is a function-local static so that callers can
// hold it by reference, as ParseStops does.
const ArithmeticExpression::ConstantTable& NoConstants()
{
    static const ArithmeticExpression::ConstantTable empty;
    return empty;
}

std::string ArgbText(juce::Colour colour)
{
    // The flag includes the alpha digits, so opaque red gives "FFFF0000".
    return colour.toDisplayString(true).toUpperCase().toStdString();
}

std::string_view NodeName(const rapidxml::xml_node<>* element)
{
    // The element may be null while the attribute came from the fallback; the name is then an
    // empty view.
    return element != nullptr ? std::string_view(element->name(), element->name_size()) : std::string_view();
}
} // namespace

const Gradient& Gradient::Default()
{
    static const Gradient defaults;
    return defaults;
}

bool Gradient::HasXMLAttributes(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, std::string_view prefix)
{
    // These must stay the names InitFromXML reads. A name missing here would make ReadFromXML
    // return nothing for an element that carries that attribute alone.
    static constexpr const char* kNames[] = {"gradient-color", "gradient-direction", "gradient-size",
                                             "gradient-type",  "mirror-gradient",    "radial-gradient"};
    for (const char* name : kNames)
        if (XMLUtils::GetPrefixedAttribute(name, prefix, element, fallback) != nullptr)
            return true;
    return false;
}

std::optional<Gradient> Gradient::ReadFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback,
                                              const BasicShared& context, std::string_view prefix)
{
    if (!HasXMLAttributes(element, fallback, prefix))
        return std::nullopt;
    // Parsing goes into a local, so an exception from InitFromXML leaves the caller without a
    // half-read gradient. The empty drawable name means a direction error raised from here names
    // no component.
    Gradient gradient;
    gradient.InitFromXML(element, fallback, context, "", prefix);
    return gradient;
}

void Gradient::InitFromXML(const rapidxml::xml_node<>* element, const rapidxml::xml_node<>* fallback, const BasicShared& context,
                           std::string_view drawableName, std::string_view prefix)
{
    const auto text = [&](const char* name) -> std::optional<std::string> {
        const rapidxml::xml_attribute<>* a = XMLUtils::GetPrefixedAttribute(name, prefix, element, fallback);
        if (a == nullptr)
            return std::nullopt;
        return SubstituteStringConstants(context, XMLUtils::ValueOf(*a));
    };

    // Every member is assigned, so an absent attribute resets its member to the default instead of
    // keeping the old value. Members are written one by one: if a later attribute throws, the
    // earlier ones already hold their new values.
    stops = ParseStops(text("gradient-color").value_or(std::string()), &context);
    size = XMLUtils::ReadFloat(std::string(prefix) + "gradient-size", element, fallback, 1.0f, context.numericConstants, IDrawable::kMaxFloat);
    const rapidxml::xml_attribute<>* mirrorAttribute = XMLUtils::GetPrefixedAttribute("mirror-gradient", prefix, element, fallback);
    // The null test must come first, because the attribute is parsed only when it was found; an
    // absent one means no mirroring.
    mirror = mirrorAttribute != nullptr && GetBoolAttribute(mirrorAttribute, NodeName(element), context.numericConstants);
    // "down" applies only when the attribute is absent. A present but empty one reaches
    // ParseDirection, does not split into four pieces and throws.
    direction = ParseDirection(text("gradient-direction").value_or(std::string("down")), drawableName);

    const std::string typeText = text("gradient-type").value_or(std::string());
    // A non-empty gradient-type wins over radial-gradient: with "linear" and a true
    // radial-gradient the result is type 0.
    if (!typeText.empty())
    {
        if (typeText == "linear")
            type = 0;
        else if (typeText == "radial")
            type = 1;
        else if (typeText == "angular")
            type = 2;
        else
            throw CException("Unknown gradient-type value. Authorized values are: linear, radial & angular.", kSourceFile, __LINE__);
    }
    else
    {
        const rapidxml::xml_attribute<>* radial = XMLUtils::GetPrefixedAttribute("radial-gradient", prefix, element, fallback);
        type = radial != nullptr && GetBoolAttribute(radial, NodeName(element), context.numericConstants) ? 1 : 0;
    }
}

Gradient::Direction Gradient::ParseDirection(std::string_view text, std::string_view drawableName)
{
    if (text == "up")
        return kUp;
    if (text == "down")
        return kDown;
    if (text == "left")
        return kLeft;
    if (text == "right")
        return kRight;
    // The words above match exactly and in lower case; other text must be four expressions, for
    // example "0,0,1,1" for the diagonal from top left to bottom right.
    const std::vector<std::string> pieces = stlutils::split(text, ",");
    if (pieces.size() != 4)
        throw CException("[Gradient] GradientDirection must explicit x0, y0, x1 & y1 coordinates for component " + std::string(drawableName),
                         kSourceFile, __LINE__);
    Direction d{};
    for (std::size_t i = 0; i < 4; ++i)
        d[i] = static_cast<float>(ArithmeticExpression::Evaluate(pieces[i], NoConstants()));
    return d;
}

std::vector<GradientStop> Gradient::ParseStops(std::string_view text, const BasicShared* context)
{
    std::vector<GradientStop> result;
    if (text.empty())
        return result;
    // Without a context, colours must be literals; the attribute row setter in the header calls it
    // this way.
    const auto colourOf = [context](std::string_view colourText) {
        return context != nullptr ? ParseColour(*context, colourText) : ParseColourLiteralOrThrow(colourText);
    };
    // Without a semicolon the whole text is taken as a colour, so a single "position,colour" pair
    // is not split here.
    if (text.find(';') == std::string_view::npos)
    {
        result.push_back({1.0f, colourOf(text)});
        return result;
    }
    const ArithmeticExpression::ConstantTable& constants = context != nullptr ? context->numericConstants : NoConstants();
    for (std::string_view piece : stlutils::split_view(text, ";"))
    {
        // Only the first comma separates position from colour; later commas stay in the colour
        // text.
        const std::size_t comma = piece.find(',');
        if (comma == std::string_view::npos)
            throw CException("Bad syntax for gradient-color attribute. Expected \"rel_pos,color;rel_pos,color;...\"", kSourceFile, __LINE__);
        const float position = static_cast<float>(ArithmeticExpression::Evaluate(piece.substr(0, comma), constants));
        result.push_back({position, colourOf(piece.substr(comma + 1))});
    }
    // The end positions are compared exactly, so "0,c1;0.5,c2;1,c3" passes and a list starting at
    // 0.01 throws. Positions in between are checked neither for range nor for order.
    if (result.size() < 2 || result.front().position != 0.0f || result.back().position != 1.0f)
        throw CException("gradient-color attribute malformed. You must define at least 2 positions & colors. First position must be 0.0 and "
                         "last one must be 1.0.",
                         kSourceFile, __LINE__);
    return result;
}

juce::ColourGradient Gradient::ToColourGradient(juce::Rectangle<float> r, juce::Colour colour) const
{
    juce::ColourGradient g;
    g.isRadial = type != 0;

    // The colour points before mirroring: (position, colour) in list order.
    std::vector<GradientStop> points;
    // No stops gives a shade from 90% to 110% of the drawable's own brightness. One stop gives a
    // blend from the drawable's colour to the stop's colour, and the stop's position is not used.
    if (stops.empty())
        points = {{0.0f, colour.withMultipliedBrightness(0.9f)}, {1.0f, colour.withMultipliedBrightness(1.1f)}};
    else if (stops.size() == 1)
        points = {{0.0f, colour}, {1.0f, stops.front().colour}};
    else
        points = stops;

    // Fractions become points of the rectangle, its origin included: for (10, 20, 100, 50) and
    // kDown the line runs from (10, 20) to (10, 70).
    const juce::Point<float> end(r.getX() + r.getWidth() * direction[2], r.getY() + r.getHeight() * direction[3]);
    const juce::Point<float> start0(r.getX() + r.getWidth() * direction[0], r.getY() + r.getHeight() * direction[1]);

    // Positions outside 0..1 (mirror with size above 1, negative sizes, unordered stops) are
    // clamped here: the framework clamps them too, after asserting.
    const auto add = [&g](float position, juce::Colour c) { g.addColour(juce::jlimit(0.0, 1.0, static_cast<double>(position)), c); };
    if (!mirror)
    {
        for (const GradientStop& p : points)
            add(p.position, p.colour);
        // Only the start point moves. With start y 0, end y 100 and size 0.5, point1 lies at y 50
        // and the stops are spread over 50 to 100.
        g.point1 = end - (end - start0) * size;
    }
    else
    {
        const float s = size;
        for (auto it = points.rbegin(); it != points.rend(); ++it)
        {
            // m is the distance from the middle of the doubled line, and each stop is added on
            // both sides of it. At size 1, position 0 gives m = 0 (both at 0.5) and position 1
            // gives m = 0.5 (0 and 1). At size 0.5, position 0 gives m = 0.25, so its colour fills
            // 0.25 to 0.75.
            const float m = (0.5f - s / 2.0f) + it->position * s / 2.0f;
            add(0.5f - m, it->colour);
            add(0.5f + m, it->colour);
        }
        // Doubles the line backwards so that the start point becomes its middle, which is the 0.5
        // the stops above are placed around. Size is already in those positions and must not be
        // applied again here.
        g.point1 = start0 - (end - start0);
    }
    g.point2 = end;
    return g;
}

std::string Gradient::StopsToString() const
{
    if (stops.empty())
        return {};
    // A lone stop is written without its position; ParseStops gives it 1.0 again when the text is
    // read back.
    if (stops.size() == 1)
        return ArgbText(stops.front().colour);
    std::string text;
    for (std::size_t i = 0; i < stops.size(); ++i)
    {
        if (i != 0)
            text += ';';
        // Six decimals keep the end positions exact ("0.000000" and "1.000000" meet the test in
        // ParseStops), while an inner position such as one third is rounded to 0.333333.
        text += std::to_string(stops[i].position);
        text += ',';
        text += ArgbText(stops[i].colour);
    }
    return text;
}

std::string Gradient::DirectionToString() const
{
    // The four words are not restored: kDown is written as "0.000000,0.000000,0.000000,1.000000",
    // which ParseDirection reads through its four-number branch.
    return std::to_string(direction[0]) + "," + std::to_string(direction[1]) + "," + std::to_string(direction[2]) + "," +
           std::to_string(direction[3]);
}

bool Gradient::operator==(const Gradient& other) const
{
    if (direction != other.direction || size != other.size || mirror != other.mirror || type != other.type ||
        stops.size() != other.stops.size())
        return false;
    // The counts were found equal above, so the same index is valid in both lists.
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i].position != other.stops[i].position || stops[i].colour != other.stops[i].colour)
            return false;
    return true;
}

bool Gradient::Differs(const Gradient& other) const
{
    if (direction != other.direction || size != other.size || mirror != other.mirror || type != other.type)
        return true;
    // Different stop counts always differ (also no stops against several, so a background
    // holding a stop-less gradient still takes the stops read from XML).
    if (stops.size() != other.stops.size())
        return true;
    // Matches ToColourGradient, which ignores a lone stop's position: the same colour at 1.0 and
    // at 0.3 does not differ here, although operator== calls the two unequal.
    if (stops.size() == 1)
        return stops.front().colour != other.stops.front().colour;
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i].position != other.stops[i].position || stops[i].colour != other.stops[i].colour)
            return true;
    return false;
}
} // namespace Veltrix::JuceVeltrixLib
