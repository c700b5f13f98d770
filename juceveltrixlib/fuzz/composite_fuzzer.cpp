// Fuzzes the composite drawable's XML reader (and through it the text, fill and stroke readers)
// over attribute values that are not terminated, then lays the text out in every layout mode.
// The first byte picks the context's dollar-brace flag (top bit) and the layout mode (low two
// bits); the rest, split at 0x01 bytes, gives the values of the attributes below in order. Each
// value is copied into a heap block of exactly its length, so a reader that runs past a value's
// end is caught by the address sanitizer.
// Every malformed value must end in Veltrix::CException; anything else escaping is a fault, as is
// a fitted layout that ends with more lines than allowed while its font is still above 8.
#include "graphics/VDrawable.h"

#include "basictools/Exception.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace
{
using namespace Veltrix::JuceVeltrixLib;

struct Context : BasicShared
{
    explicit Context(bool dollar)
    {
        dollarBraces = dollar;
        colourConstants = {{"accent", juce::Colour(0xFF336699)}};
        stringConstants = {{"label", "Output level"}, {"j", "tl"}, {"a", "b"}};
        numericConstants = {{"mid", 0.5}, {"big", 1e6}};
    }
    DeclarativeUI::Signals* FindSignals(const std::string&) override { return nullptr; }
    DeclarativeUI::Slots* FindSlots(const std::string&) override { return nullptr; }
};

constexpr std::size_t kMaxInputLength = 1024;

// Font names are left out: an unknown name searches the resource folders and logs.
constexpr const char* kNames[] = {"text",          "text-justify",  "rounded-corners", "border-style",          "text-fontsize",
                                  "text-rotate",   "text-rotate-style", "text-multiline", "text-fitted",        "text-uppercase",
                                  "text-lowercase", "text-ellipsize", "text-fitted-max-lines", "text-fitted-max-amount",
                                  "rounded-corners-size", "border-offset", "border", "border-thickness", "border-color",
                                  "bg-color", "text-color", "text-x", "text-y", "text-w", "text-h", "fontsize", "underline",
                                  "uppercase", "text-spacing", "fitted-max-lines", "ellipsize", "text-display", "x", "w"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > kMaxInputLength)
        return 0;
    const std::uint8_t mode = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    static Context plain(false), dollar(true);
    Context& context = (mode & 0x80) != 0 ? dollar : plain;

    rapidxml::xml_document<> document;
    rapidxml::xml_node<>* element = document.allocate_node(rapidxml::node_element, "e", nullptr, 1, 0);
    document.append_node(element);
    std::vector<std::unique_ptr<char[]>> values;
    for (const char* name : kNames)
    {
        const std::size_t end = std::min(text.find('\x01'), text.size());
        values.push_back(std::make_unique<char[]>(end == 0 ? 1 : end));
        std::copy(text.data(), text.data() + end, values.back().get());
        element->append_attribute(document.allocate_attribute(name, values.back().get(), 0, end));
        if (end == text.size())
            break;
        text.remove_prefix(end + 1);
    }

    VDrawable composite("fuzz");
    composite.SetBounds({0, 0, 120, 40});
    try
    {
        composite.InitFromXML(element, nullptr, context, "", true);
    }
    catch (const Veltrix::CException&)
    {
    }
    TextDrawable& part = composite.GetTextDrawable();
    // Keep the layout affordable: fonts and boxes of any size are valid but cost nothing new.
    part.SetFontSize(std::clamp(part.GetFontSize(), 0.0f, 400.0f));
    const juce::Rectangle<float> box = part.GetBounds();
    part.SetBounds({std::clamp(box.getX(), -1000.0f, 1000.0f), std::clamp(box.getY(), -1000.0f, 1000.0f),
                    std::clamp(box.getWidth(), 0.0f, 2000.0f), std::clamp(box.getHeight(), 0.0f, 2000.0f)});
    if (!(part.GetFittedMaxSqueeze() > 0.0f && part.GetFittedMaxSqueeze() <= 1.0f))
        part.SetFittedMaxSqueeze(0.0f);
    part.SetLayoutMode(mode & 0x03);

    juce::GlyphArrangement glyphs;
    part.LayoutText(glyphs, part.GetText(), true);
    if (part.GetLayoutMode() == TextDrawable::kLayoutFitted && glyphs.getNumGlyphs() > 0 &&
        TextDrawable::CountLines(glyphs) > part.GetFittedMaxLines() && glyphs.getGlyph(0).getBounds().getHeight() > 8.0f &&
        part.GetDrawFont().getHeight() > 8.0f)
        std::abort();
    (void)part.MeasureText(part.GetText(), false);
    (void)composite.GetInnerShape();
    (void)composite.BuildBorderShape();

    // Laying text out creates the framework's typeface cache; it must go before the framework's
    // leak detectors (statics built during the first run) check at exit.
    static const bool cleanupRegistered = std::atexit([] { juce::DeletedAtShutdown::deleteAll(); }) == 0;
    (void)cleanupRegistered;
    return 0;
}
