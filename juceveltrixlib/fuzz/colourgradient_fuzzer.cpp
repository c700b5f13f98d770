// Fuzzes the colour-value grammar and the gradient text parsers (stop lists and directions), and
// the fill and stroke XML readers over attribute values that are not terminated.
// The first byte picks the parser (low three bits) and the context's dollar-brace flag (top bit);
// the rest is the text.
// Every malformed text must end in Veltrix::CException; anything else escaping is a fault, as is
// a stop list that does not survive its own text form.
#include "VColour.h"
#include "graphics/FilledDrawable.h"
#include "graphics/Gradient.h"
#include "graphics/StrokeDrawable.h"

#include "basictools/Exception.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
using namespace Veltrix::JuceVeltrixLib;

struct Context : BasicShared
{
    Context(bool dollar)
    {
        dollarBraces = dollar;
        colourConstants = {{"accent", juce::Colour(0xFF336699)}, {"ghost", juce::Colour(0x40FFFFFF)}, {"{odd}", juce::Colour(0xFF000001)}};
        stringConstants = {{"alias", "accent"}, {"hex", "#00FF00"}, {"pad", "mix(red,blue,0.5)"}, {"a", "b"}};
        numericConstants = {{"mid", 0.5}, {"one", 1.0}};
    }
    DeclarativeUI::Signals* FindSignals(const std::string&) override { return nullptr; }
    DeclarativeUI::Slots* FindSlots(const std::string&) override { return nullptr; }
};

// The mix form is matched by std::regex, whose matcher recurses per character: keep inputs short
// enough for the instrumented stack.
constexpr std::size_t kMaxInputLength = 512;

void CheckStopsRoundTrip(const std::vector<GradientStop>& stops)
{
    Gradient g;
    g.stops = stops;
    const std::vector<GradientStop> back = Gradient::ParseStops(g.StopsToString(), nullptr);
    if (back.size() != stops.size())
        std::abort();
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (back[i].colour != stops[i].colour)
            std::abort();
}
// The text split at 0x01 bytes gives the values of the attributes below, in order. Each value is
// copied into a heap block of exactly its length and handed to rapidxml unterminated, so a
// reader that runs past a value's end is caught by the address sanitizer.
void ReadDrawables(std::string_view text, BasicShared& context)
{
    static constexpr const char* kNames[] = {"color",      "gradient", "gradient-color", "gradient-size", "mirror-gradient",
                                             "gradient-direction", "gradient-type", "radial-gradient", "x", "y", "w", "h",
                                             "thickness", "dash-length"};
    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* element = document.allocate_node(rapidxml::node_element, "e", nullptr, 1, 0);
    document.append_node(element);
    std::vector<std::unique_ptr<char[]>> values;
    std::size_t index = 0;
    while (index < std::size(kNames))
    {
        const std::size_t end = std::min(text.find('\x01'), text.size());
        values.push_back(std::make_unique<char[]>(end == 0 ? 1 : end));
        std::copy(text.data(), text.data() + end, values.back().get());
        element->append_attribute(document.allocate_attribute(kNames[index], values.back().get(), 0, end));
        ++index;
        if (end == text.size())
            break;
        text.remove_prefix(end + 1);
    }
    FilledDrawable fill;
    StrokeDrawable stroke;
    try
    {
        fill.InitFromXML(element, nullptr, context, "", true);
    }
    catch (const Veltrix::CException&)
    {
    }
    stroke.InitFromXML(element, nullptr, context, "", true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > kMaxInputLength)
        return 0;
    const std::uint8_t mode = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    static Context plain(false), dollar(true);
    Context& context = (mode & 0x80) != 0 ? dollar : plain;
    try
    {
        switch (mode & 0x07)
        {
            case 0: (void)ParseColour(context, text); break;
            case 1: (void)ParseColourLiteral(text); break;
            case 2:
            {
                const std::vector<GradientStop> stops = Gradient::ParseStops(text, (mode & 0x40) != 0 ? &context : nullptr);
                // Stops whose positions were not finite do not print back as numbers.
                bool finite = true;
                for (const GradientStop& s : stops)
                    finite = finite && std::abs(s.position) < 1e30f;
                if (finite && stops.size() != 1)
                    CheckStopsRoundTrip(stops);
                break;
            }
            case 4: ReadDrawables(text, context); break;
            default:
            {
                Gradient g;
                g.direction = Gradient::ParseDirection(text, "fuzz");
                (void)g.ToColourGradient({0, 0, 10, 10}, juce::Colours::red);
                break;
            }
        }
    }
    catch (const Veltrix::CException&)
    {
    }
    return 0;
}
