// Fuzzes the colour-value grammar and the gradient text parsers (stop lists and directions).
// The first byte picks the parser and the context's dollar-brace flag; the rest is the text.
// Every malformed text must end in Veltrix::CException; anything else escaping is a fault, as is
// a stop list that does not survive its own text form.
#include "VColour.h"
#include "graphics/Gradient.h"

#include "basictools/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string_view>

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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > kMaxInputLength)
        return 0;
    const std::uint8_t mode = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    static Context plain(false), dollar(true);
    const Context& context = (mode & 0x80) != 0 ? dollar : plain;
    try
    {
        switch (mode % 4)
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
