/*
 * Draws menus, scroll bars, buttons, combo boxes and window frames for a JUCE interface, with
 * colours, numbers and strings that an XML element can override. The constructor fills the colour
 * table from the palette and fixed values, and gives the constants and strings their defaults.
 * Loading then overwrites entries in document order, following included files recursively, so it
 * has to run before the painting it should affect. The framework calls the draw methods, which
 * read the results back through findColour, GetConstant and GetStringConstant. Fonts are fetched
 * by file name with a framework font as fallback.
 */
#include "BaseLookAndFeel.h"

#include "ResourcePath.h"
#include "VColour.h"
#include "VFont.h"

#include "basictools/Exception.h"
#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "basictools/xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kSourceFile = "VLookAndFeel";
constexpr const char* kInitLocation = "Veltrix::JuceVeltrixLib::BaseLookAndFeel::InitFromXML";
constexpr const char* kCallbackLocation = "Veltrix::JuceVeltrixLib::BaseLookAndFeel::InitFromXML::<lambda>";

constexpr std::string_view kRootNode = "rootnode";
constexpr std::string_view kLookAndFeelNode = "lookandfeel";

// Brand icons and the icon font's glyphs (FontAwesome 4.7) that read the same, for a brand font
// that lacks them.
struct BrandStandIn
{
    juce::juce_wchar icon;
    juce::juce_wchar standIn;
};
constexpr BrandStandIn kBrandStandIns[] = {
    {BaseLookAndFeel::kBrandCloseGlyph, 0xF00D},         // close: times
    {BaseLookAndFeel::kBrandAudioSettingsGlyph, 0xF1DE}, // audio settings: sliders
    {BaseLookAndFeel::kBrandMidiSettingsGlyph, 0xF001},  // MIDI settings: music (as narrow as the brand's icons)
};

// A code point no font maps: its outline is the font's missing-glyph shape.
constexpr juce::juce_wchar kNoCharacter = 0xFFFF;

// The view carries rapidxml's stored length because names need not be terminated. It points into
// the document's text, so it must not outlive the document.
std::string_view NameOf(const rapidxml::xml_node<>& node) { return {node.name(), node.name_size()}; }

// Looks at direct children only and returns the first match, or null when there is none. The type
// test keeps comments and text nodes from being taken for elements.
const rapidxml::xml_node<>* FirstChild(const rapidxml::xml_node<>& parent, std::string_view name)
{
    for (auto* child = parent.first_node(); child != nullptr; child = child->next_sibling())
        if (child->type() == rapidxml::node_element && NameOf(*child) == name)
            return child;
    return nullptr;
}

// The attribute's value as its own text (document values need not be terminated); throws
// "Attribute (<name>) required not defined" when it is missing.
std::string RequiredAttribute(const rapidxml::xml_node<>& entry, std::string_view name, int line)
{
    // The caller's line number is passed in so that the exception points at the entry kind being
    // read and not at this helper. An attribute that is present but empty is accepted and gives an
    // empty string.
    for (auto* attribute = entry.first_attribute(); attribute != nullptr; attribute = attribute->next_attribute())
        if (std::string_view(attribute->name(), attribute->name_size()) == name)
            return std::string(attribute->value(), attribute->value_size());
    throw CException("Attribute (" + std::string(name) + ") required not defined", kSourceFile, line);
}

// Unlike RequiredAttribute this hands back the attribute itself, or null, for callers that pass it
// on to a parser. The pointer belongs to the document.
const rapidxml::xml_attribute<>* FindAttribute(const rapidxml::xml_node<>& entry, std::string_view name)
{
    for (auto* attribute = entry.first_attribute(); attribute != nullptr; attribute = attribute->next_attribute())
        if (std::string_view(attribute->name(), attribute->name_size()) == name)
            return attribute;
    return nullptr;
}

// The text a file is known by on the include chain: the canonical path when it exists, so that
// "a/../x.xml" and "x.xml" are one file.
std::string ChainKey(const std::string& path)
{
    // The error code overload reports a failure here instead of throwing. A path that cannot be
    // resolved then stands for itself, so the recursion check still works as long as the file is
    // spelled the same way each time.
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
    return error ? path : canonical.string();
}

// Builds the glyph as a 60 by 60 drawing with the font at the same height, centred in its box. The
// size is just a drawing space, as the button scales the image to its own bounds.
std::unique_ptr<juce::DrawableText> CloseImage(const juce::Font& brandFont, const juce::String& glyph,
                                               juce::Colour colour)
{
    auto image = std::make_unique<juce::DrawableText>();
    image->setText(glyph);
    image->setFont(brandFont.withHeight(60.0f), true);
    image->setColour(colour);
    // The three points are the top left, top right and bottom left corners, which make the
    // parallelogram an upright square.
    image->setBoundingBox(juce::Parallelogram<float>({0.0f, 0.0f}, {60.0f, 0.0f}, {0.0f, 60.0f}));
    image->setJustification(juce::Justification::centred);
    return image;
}

// Red, green and blue scaled and truncated, alpha kept.
juce::Colour Darkened(juce::Colour colour, float factor)
{
    // The cast drops the fraction, so 255 scaled by 0.625 is 159.375 and gives 159. A factor above
    // 1 could exceed the 8-bit range, and nothing here clamps it, so callers pass factors below 1.
    const auto scale = [factor](juce::uint8 channel) {
        return static_cast<juce::uint8>(static_cast<float>(channel) * factor);
    };
    return juce::Colour(scale(colour.getRed()), scale(colour.getGreen()), scale(colour.getBlue()), colour.getAlpha());
}

// Rounds to the nearest step and caps at 255, so a factor above 1 cannot wrap round. An opaque
// colour with factor 0.02 gives 5.1, which becomes an alpha of 5.
juce::uint8 ScaledAlpha(juce::Colour colour, float factor)
{
    return static_cast<juce::uint8>(std::min(255, juce::roundToInt(static_cast<float>(colour.getAlpha()) * factor)));
}

float LimitedHeight(float height) { return juce::jlimit(0.1f, 10000.0f, height); }
} // namespace

//==================================================================================================
// Construction and loading

BaseLookAndFeel::BaseLookAndFeel(std::string name) : m_name(std::move(name))
{
    setUsingNativeAlertWindows(true);
    // The framework draws toggle buttons until the XML holds a user_togglebutton entry, which
    // clears this flag.
    m_frameworkToggle = true;
    ApplyPaletteColours();
    // These keys are also the list of names the XML may set: Load refuses a constant or string
    // that is not here already. A new constant therefore needs a default in this table before any
    // file can use it.
    m_constants = {{"combo-roundedcorner", 5.0f},         {"combo-two-triangles", 0.0f},
                   {"combo-txt-padding", 2.0f},           {"scrollbar-roundedcorner", 0.0f},
                   {"scrollbar-thumbindent", 2.0f},       {"popupmenu-item-height", 32.0f},
                   {"popupmenu-rounded-corner-size", 0.0f}};
    m_strings = {{"popupmenu-submenu-icon", ""}, {"popupmenu-tick-icon", ""}};

    // The close button images are built once here, from the brand font and glyph as they are at
    // construction. createDocumentWindowButton later uses them for each close button it makes.
    const juce::Font brand = GetBrandFont();
    const juce::String close = GetBrandGlyph(kBrandCloseGlyph);
    const juce::Colour white(0xFFFFFFFFu);
    m_closeNormal = CloseImage(brand, close, white);
    // White is darkened to 196 per channel for the mouse-over image and to 159 for the pressed
    // one.
    m_closeOver = CloseImage(brand, close, Darkened(white, 0.7692308f));
    m_closeDown = CloseImage(brand, close, Darkened(white, 0.625f));
}

BaseLookAndFeel::~BaseLookAndFeel() = default;

// Maps the names allowed in colour entries to the framework colour ids they set. One name may
// drive several ids: combobox-text sets the text, the button and the arrow together. The table is
// built on first use and shared by all instances.
const std::map<std::string, std::vector<int>, std::less<>>& BaseLookAndFeel::CustomisableColourIds()
{
    static const std::map<std::string, std::vector<int>, std::less<>> table = {
        {"popupmenu-bg", {juce::PopupMenu::backgroundColourId}},
        {"popupmenu-text", {juce::PopupMenu::textColourId}},
        {"popupmenu-active-bg", {juce::PopupMenu::highlightedBackgroundColourId}},
        {"popupmenu-active-text", {juce::PopupMenu::highlightedTextColourId}},
        {"popupmenu-header-color", {juce::PopupMenu::headerTextColourId}},
        {"popupmenu-separator-color", {kPopupMenuSeparatorColourId}},
        {"scrollbar-bg", {juce::ScrollBar::backgroundColourId}},
        {"scrollbar-thumb", {juce::ScrollBar::thumbColourId}},
        {"combobox-bg", {juce::ComboBox::backgroundColourId}},
        {"combobox-text",
         {juce::ComboBox::textColourId, juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId}},
    };
    return table;
}

// Sets the starting colours, popup menus and scroll bars from the shared palette and the rest from
// fixed values. The combo box background, text, button and arrow are not set here, so they keep
// the framework's defaults until a colour entry names them.
void BaseLookAndFeel::ApplyPaletteColours()
{
    const VColour& palette = *VColour::GetInstance();
    setColour(juce::PopupMenu::backgroundColourId, palette.GetColour("popupmenu-bg"));
    setColour(juce::PopupMenu::headerTextColourId, palette.GetColour("popupmenu-header-color"));
    setColour(juce::PopupMenu::textColourId, palette.GetColour("popupmenu-text"));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, palette.GetColour("popupmenu-active-bg"));
    setColour(juce::PopupMenu::highlightedTextColourId, palette.GetColour("popupmenu-active-text"));
    setColour(kPopupMenuSeparatorColourId, palette.GetColour("popupmenu-separator-color"));
    setColour(juce::ScrollBar::backgroundColourId, palette.GetColour("scrollbar-bg"));
    setColour(juce::ScrollBar::thumbColourId, palette.GetColour("scrollbar-thumb"));

    // The values are 0xAARRGGBB, so 0x00000000 is fully transparent: the combo box outline and the
    // slider's text box outline are hidden by it.
    struct Fixed
    {
        int id;
        juce::uint32 argb;
    };
    static constexpr Fixed kFixed[] = {
        {juce::TextButton::buttonColourId, 0xFF111111},
        {juce::TextButton::textColourOffId, 0xFFFFFFFF},
        {juce::TextButton::textColourOnId, 0xFF99B9E7},
        {juce::ComboBox::outlineColourId, 0x00000000},
        {juce::Label::textColourId, 0xFFD3D3D3},
        {juce::TextEditor::backgroundColourId, 0xFF000000},
        {juce::TextEditor::outlineColourId, 0xFF808080},
        {juce::TextEditor::focusedOutlineColourId, 0xFFD3D3D3},
        {juce::TextEditor::shadowColourId, 0xFF555555},
        {juce::TextEditor::highlightColourId, 0xFFFFFFFF},
        {juce::TextEditor::highlightedTextColourId, 0xFF000000},
        {juce::TextEditor::textColourId, 0xFFFFFFFF},
        {juce::CaretComponent::caretColourId, 0xFFFFFFFF},
        {juce::TooltipWindow::backgroundColourId, 0xFF103D6A},
        {juce::TooltipWindow::textColourId, 0xFFD3D3D3},
        {juce::TooltipWindow::outlineColourId, 0xFF9AE6FF},
        {juce::Slider::textBoxOutlineColourId, 0x00000000},
    };
    for (const Fixed& entry : kFixed)
        setColour(entry.id, juce::Colour(entry.argb));
}

// Loads with a callback that writes colours into this object's own table, setting each id listed
// for the name. An unknown name throws, so a misspelt colour ends the load instead of being
// ignored.
bool BaseLookAndFeel::InitFromXML(const rapidxml::xml_node<>* element, DeclarativeUI::SShared& context)
{
    return InitFromXML(element, context, [this](const std::string& name, juce::Colour colour) {
        const auto& table = CustomisableColourIds();
        const auto row = table.find(name);
        if (row == table.end())
            throw CException("Colour " + name + " is not a part of the colors available for look'n'feel customization.",
                             kCallbackLocation, __LINE__);
        for (const int id : row->second)
            setColour(id, colour);
    });
}

// Lets the caller decide what a colour entry does, while constants, strings and the toggle flag
// are still stored in this object. The result is true whenever the call returns, as errors are
// thrown. Entries read before the error stay applied.
bool BaseLookAndFeel::InitFromXML(const rapidxml::xml_node<>* element, DeclarativeUI::SShared& context,
                                  const ColourCallback& onColour)
{
    // The chain lives for a single load. It starts empty because the file that holds the outer
    // element is not known here, and an exception that skips the pop in Include leaves nothing
    // behind for the next load.
    IncludeChain chain;
    Load(element, context, onColour, chain);
    return true;
}

// Handles one lookandfeel element, entry by entry. Order matters: a later entry overwrites an
// earlier one with the same name, and an include takes effect at the place where it stands, so
// entries after it override the included file. A null element is accepted and changes nothing.
void BaseLookAndFeel::Load(const rapidxml::xml_node<>* element, DeclarativeUI::SShared& context,
                           const ColourCallback& onColour, IncludeChain& chain)
{
    if (element == nullptr)
        return;
    for (auto* entry = element->first_node(); entry != nullptr; entry = entry->next_sibling())
    {
        // Comments and text between the entries are skipped here; without this they would reach
        // the invalid node error at the end.
        if (entry->type() != rapidxml::node_element)
            continue;
        const std::string_view kind = NameOf(*entry);
        if (kind == "xmlfile")
        {
            Include(*entry, context, onColour, chain);
        }
        else if (kind == "user_togglebutton")
        {
            // The entry's presence is enough; its attributes are not read. No entry sets the flag
            // back to true, so an included file can turn on the custom toggle drawing for the
            // whole object.
            m_frameworkToggle = false;
        }
        else if (kind == "colour")
        {
            const std::string name = RequiredAttribute(*entry, "name", __LINE__);
            // The attribute is looked up without copying because the colour parser takes the
            // attribute itself. The null case is therefore tested here, with the same message
            // RequiredAttribute would give.
            const auto* value = FindAttribute(*entry, "value");
            if (value == nullptr)
                throw CException("Attribute (value) required not defined", kSourceFile, __LINE__);
            onColour(name, ParseColourAttribute(value, context));
        }
        else if (kind == "constants")
        {
            const std::string name = RequiredAttribute(*entry, "name", __LINE__);
            const std::string value = RequiredAttribute(*entry, "value", __LINE__);
            const auto constant = m_constants.find(name);
            if (constant == m_constants.end())
                throw CException("Attribute " + name + " not initialized on lookandfeel CTOR", kInitLocation, __LINE__);
            // atof needs terminated text, which the copy made by RequiredAttribute provides. It
            // reads as far as it finds a number: "12.5px" gives 12.5, and text without a leading
            // number gives 0 with no error.
            constant->second = static_cast<float>(std::atof(value.c_str()));
        }
        else if (kind == "string")
        {
            const std::string name = RequiredAttribute(*entry, "name", __LINE__);
            std::string value = RequiredAttribute(*entry, "value", __LINE__);
            const auto text = m_strings.find(name);
            if (text == m_strings.end())
                throw CException("Attribute " + name + " not initialized on lookandfeel <string>", kInitLocation,
                                 __LINE__);
            text->second = std::move(value);
        }
        else
        {
            throw CException("[XML] Invalid Node in LookAndFeel: " + std::string(kind), kSourceFile, __LINE__);
        }
    }
}

// Reads another file's lookandfeel element into this same object. String constants in the file
// name are replaced before it becomes a resource name. A file that is not found is skipped after
// the log line, while a file that is found but has no usable rootnode throws.
void BaseLookAndFeel::Include(const rapidxml::xml_node<>& entry, DeclarativeUI::SShared& context,
                              const ColourCallback& onColour, IncludeChain& chain)
{
    const std::string fileName = ToResourceName(SubstituteStringConstants(context, RequiredAttribute(entry, "filename", __LINE__)));
    std::string path;
    Resources::GetInstance()->GetFilePath(fileName, path);
    VLOG("gui", kLogInfo, "Read xmlfilecomponent " << path);
    if (path.empty())
        return;

    // A file that is already being read would include itself without end.
    const std::string key = ChainKey(path);
    // Only files still being read are on the chain, so the same file may be included twice in a
    // row, but not from within itself. If A includes B and B includes A, the second arrival at A
    // throws.
    if (std::find(chain.begin(), chain.end(), key) != chain.end())
        throw CException("[XML] Recursive include in LookAndFeel: " + path, kSourceFile, __LINE__);

    // rapidxml nodes point into the text they were parsed from, so the document and its buffer
    // both have to stay alive until Load below has returned.
    rapidxml::xml_document<> document;
    std::string buffer;
    const bool parsed = ParseXmlFile(path, document, buffer);
    // A failed parse and a missing rootnode end in the same exception, since both leave root null.
    const rapidxml::xml_node<>* root = parsed ? FirstChild(document, kRootNode) : nullptr;
    if (root == nullptr)
        throw CException("Node (" + std::string("rootnode in file ") + path + ") required not defined ", kSourceFile,
                         __LINE__);
    const rapidxml::xml_node<>* lookAndFeel = FirstChild(*root, kLookAndFeelNode);
    // A file with a rootnode but no lookandfeel element is valid and adds nothing, so one file can
    // serve several readers.
    if (lookAndFeel == nullptr)
        return;
    // The key is pushed just for the time its entries are read. Popping it afterwards is what
    // allows a later sibling entry to include the same file again.
    chain.push_back(key);
    const ColourCallback callback = onColour;
    Load(lookAndFeel, context, callback, chain);
    chain.pop_back();
}

// Returns 0 for an unknown name instead of throwing, so a misspelt name in a draw method shows up
// as a missing indent or a square corner.
float BaseLookAndFeel::GetConstant(std::string_view name) const
{
    const auto constant = m_constants.find(name);
    return constant == m_constants.end() ? 0.0f : constant->second;
}

// An unknown name and a string left empty look the same to the caller. The menu code relies on
// empty meaning "draw the built-in shape".
std::string BaseLookAndFeel::GetStringConstant(std::string_view name) const
{
    const auto text = m_strings.find(name);
    return text == m_strings.end() ? std::string() : text->second;
}

//==================================================================================================
// Fonts

juce::Font BaseLookAndFeel::FontOrFallback(const char* fileName, const juce::Font& fallback)
{
    try
    {
        return VFont::GetInstance()->GetFont(fileName);
    }
    catch (const CException& error)
    {
        VLOG("description", kLogError, error.what());
        return fallback;
    }
}

juce::Font BaseLookAndFeel::GetIconFont() { return FontOrFallback("fontawesome-webfont.ttf", juce::Font(15.0f)); }

juce::Font BaseLookAndFeel::GetBrandFont() { return FontOrFallback("Veltrix.ttf", juce::Font(15.0f)); }

// Compares outlines as text. An empty result means no glyph or nothing to draw, so a character
// without an outline, such as a space, counts as missing too.
bool BaseLookAndFeel::HasGlyph(const juce::Font& font, juce::juce_wchar character)
{
    juce::Typeface::Ptr typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return false;
    // A font without the character still answers a glyph for it (FreeType loads glyph 0), so the
    // glyph's outline is compared with the missing-glyph outline.
    const auto outline = [&typeface](juce::juce_wchar c) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
        juce::Path path;
        if (glyphs.isEmpty() || !typeface->getOutlineForGlyph(glyphs.getFirst(), path))
            return juce::String();
        return path.toString();
    };
    // The second comparison catches a font that answers an unmapped character with its placeholder
    // shape, which would otherwise pass as a real glyph.
    const juce::String shape = outline(character);
    return shape.isNotEmpty() && shape != outline(kNoCharacter);
}

juce::String BaseLookAndFeel::GetBrandGlyph(juce::juce_wchar icon)
{
    const juce::Font brand = GetBrandFont();
    if (!HasGlyph(brand, icon))
        for (const BrandStandIn& entry : kBrandStandIns)
            if (entry.icon == icon && HasGlyph(brand, entry.standIn))
                return juce::String::charToString(entry.standIn);
    return juce::String::charToString(icon);
}

// The height follows the menu item height constant, 32 unless the XML changes it. It is applied to
// the fallback as well as to the loaded font, so both come back the same size.
juce::Font BaseLookAndFeel::GetRegularFont()
{
    const float height = GetConstant("popupmenu-item-height");
    return FontOrFallback("Inter-Regular.ttf", juce::Font().withHeight(height)).withHeight(height);
}

void BaseLookAndFeel::SetLookAndFeelFont(const juce::Font& font) { m_menuFont = font; }

// Returns the font last given to SetLookAndFeelFont. drawPopupMenuItem keeps its typeface but
// replaces its height with one derived from the item.
juce::Font BaseLookAndFeel::getPopupMenuFont() { return m_menuFont; }

//==================================================================================================
// Glow

void BaseLookAndFeel::StrokePathWithGlow(juce::Graphics& g, const juce::Path& path, float thickness, float glowSize,
                                         juce::Colour colour)
{
    DrawGlow(g, path, glowSize, colour);
    g.setColour(colour);
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void BaseLookAndFeel::StrokePathWithGradientGlow(juce::Graphics& g, const juce::Path& path, float thickness,
                                                 float glowSize, const juce::ColourGradient& gradient)
{
    DrawGradientGlow(g, path, glowSize, gradient);
    g.setGradientFill(gradient);
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void BaseLookAndFeel::StrokePathWithGlowAndStyle(juce::Graphics& g, const juce::Path& path, float glowSize,
                                                 juce::Colour colour, const juce::PathStrokeType& strokeType)
{
    DrawGlow(g, path, glowSize, colour);
    g.setColour(colour);
    g.strokePath(path, strokeType);
}

void BaseLookAndFeel::FillPathWithGlow(juce::Graphics& g, const juce::Path& path, float glowSize, juce::Colour colour)
{
    DrawGlow(g, path, glowSize, colour);
    g.setColour(colour);
    g.fillPath(path);
}

// Builds the glow from four strokes of the same path, the widest and faintest first. With glowSize
// 10 and an opaque colour the widths are 10, 8, 6.5 and 4 and the alphas 5, 10, 15 and 26. The
// strokes overlap, so the colour grows denser towards the path.
void BaseLookAndFeel::DrawGlow(juce::Graphics& g, const juce::Path& path, float glowSize, juce::Colour colour)
{
    static constexpr float kAlpha[] = {0.02f, 0.04f, 0.06f, 0.1f};
    static constexpr float kWidth[] = {1.0f, 0.8f, 0.65f, 0.4f};
    // Creating stroked paths is costly, so nothing is computed when no part of the drawing would
    // be visible.
    if (g.getClipBounds().isEmpty())
        return;
    for (size_t pass = 0; pass < 4; ++pass)
    {
        juce::Path stroke;
        juce::PathStrokeType(glowSize * kWidth[pass], juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(stroke, path);
        // A path without length or a glow size of 0 gives no outline, and the narrower passes
        // would give none either.
        if (stroke.isEmpty())
            return;
        g.setColour(colour.withAlpha(ScaledAlpha(colour, kAlpha[pass])));
        g.fillPath(stroke);
    }
}

// Takes the gradient by value because the passes change its colours; the caller still needs the
// original for the sharp stroke that follows.
void BaseLookAndFeel::DrawGradientGlow(juce::Graphics& g, const juce::Path& path, float glowSize,
                                       juce::ColourGradient gradient)
{
    static constexpr float kFactor[] = {0.2f, 0.5f, 0.6f, 0.8f};
    static constexpr float kWidth[] = {0.4f, 0.65f, 0.8f, 1.0f};
    for (size_t pass = 0; pass < 4; ++pass)
    {
        // The factors build on each other, since each pass scales the alpha left by the one
        // before. An opaque stop goes to 51, 26, 16 and then 13, so the strokes get fainter as
        // they get wider. Changing one factor changes all later passes.
        for (int i = 0; i < gradient.getNumColours(); ++i)
        {
            const juce::Colour colour = gradient.getColour(i);
            gradient.setColour(i, colour.withAlpha(ScaledAlpha(colour, kFactor[pass])));
        }
        juce::Path stroke;
        juce::PathStrokeType(glowSize * kWidth[pass], juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath(stroke, path);
        g.setGradientFill(gradient);
        g.fillPath(stroke);
    }
}

//==================================================================================================
// Scroll bars

void BaseLookAndFeel::drawScrollbarButton(juce::Graphics& g, juce::ScrollBar& bar, int width, int height,
                                          int buttonDirection, bool, bool, bool isButtonDown)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    juce::Path triangle;
    switch (buttonDirection)
    {
    case 0:
        triangle.addTriangle(0.5f * w, 0.2f * h, 0.1f * w, 0.7f * h, 0.9f * w, 0.7f * h);
        break;
    case 1:
        triangle.addTriangle(0.8f * w, 0.5f * h, 0.3f * w, 0.1f * h, 0.3f * w, 0.9f * h);
        break;
    case 2:
        triangle.addTriangle(0.5f * w, 0.8f * h, 0.1f * w, 0.3f * h, 0.9f * w, 0.3f * h);
        break;
    default:
        triangle.addTriangle(0.2f * w, 0.5f * h, 0.7f * w, 0.1f * h, 0.7f * w, 0.9f * h);
        break;
    }
    const juce::Colour thumb = bar.findColour(juce::ScrollBar::thumbColourId);
    // The pressed state is shown by shifting the thumb colour towards its contrast, which works
    // for both light and dark themes.
    g.setColour(isButtonDown ? thumb.contrasting(0.2f) : thumb);
    g.fillPath(triangle);
    g.setColour(juce::Colour(0x80000000u));
    g.strokePath(triangle, juce::PathStrokeType(0.5f));
}

void BaseLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // The framework passes a size of 0 when there is nothing to scroll, and then neither track nor
    // thumb is drawn.
    if (thumbSize <= 0)
        return;
    const float thickness = static_cast<float>(isScrollbarVertical ? width : height);
    // Both constants count in tenths of the bar's thickness. A bar 10 wide with the default indent
    // of 2 gets 2 pixels free on each side and a thumb 6 wide. A corner constant of 5 gives a
    // radius of half the thickness, which rounds the ends fully.
    const float indent = thickness * GetConstant("scrollbar-thumbindent") * 0.1f;
    const float corner = GetConstant("scrollbar-roundedcorner") * 0.1f;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    const float start = static_cast<float>(thumbStartPosition);
    const float size = static_cast<float>(thumbSize);

    juce::Path track;
    track.addRoundedRectangle(fx, fy, fw, fh, thickness * corner);
    juce::Path thumb;
    if (isScrollbarVertical)
        thumb.addRoundedRectangle(fx + indent, start + indent, fw - 2.0f * indent, size - 2.0f * indent,
                                  (thickness - 2.0f * indent) * corner);
    else
        thumb.addRoundedRectangle(start + indent, fy + indent, size - 2.0f * indent, fh - 2.0f * indent,
                                  (thickness - 2.0f * indent) * corner);

    const juce::Colour trackColour = bar.findColour(juce::ScrollBar::backgroundColourId);
    // A fully transparent track is not filled at all, which saves the path fill.
    if (trackColour.getAlpha() != 0)
    {
        g.setColour(trackColour);
        g.fillPath(track);
    }
    g.setColour(bar.findColour(juce::ScrollBar::thumbColourId));
    g.fillPath(thumb);
}

// For a vertical bar the thumb is at least twice as long as it is wide, but no longer than the
// bar: 5 by 200 gives 10, while 5 by 8 gives 8.
int BaseLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& bar)
{
    return std::min(bar.getHeight(), 2 * bar.getWidth());
}

int BaseLookAndFeel::getDefaultScrollbarWidth() { return 5; }

//==================================================================================================
// Buttons

void BaseLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const float w = static_cast<float>(button.getWidth());
    const float h = static_cast<float>(button.getHeight());
    g.setColour(juce::Colour(shouldDrawButtonAsHighlighted ? 0xFF111116u : 0xFF1B1B20u));
    g.fillRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 2.0f);
    if (shouldDrawButtonAsHighlighted)
    {
        g.setColour(juce::Colour(0xFF00BCFAu));
        g.drawRoundedRectangle(0.0f, 0.0f, w, h, 1.0f, 1.0f);
    }
    g.setColour(juce::Colours::black);
}

// The disabled grey takes precedence over the pressed colour. The text gets a 4 pixel margin on
// each side and a single line, and drawFittedText squeezes it when it is too long.
void BaseLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    if (!button.isEnabled())
        g.setColour(juce::Colour(0xFF808080u));
    else
        g.setColour(button.findColour(shouldDrawButtonAsDown ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId));
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), 4, 4, button.getWidth() - 8, button.getHeight() - 8,
                     juce::Justification::centred, 1);
}

// Shares m_frameworkToggle with drawToggleButton. The framework's own toggle drawing calls back
// into this method for the box, so both must test the flag or the two styles would mix.
void BaseLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                  bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                                  bool shouldDrawButtonAsDown)
{
    if (m_frameworkToggle)
    {
        juce::LookAndFeel_V3::drawTickBox(g, component, x, y, w, h, ticked, isEnabled, shouldDrawButtonAsHighlighted,
                                          shouldDrawButtonAsDown);
        return;
    }
    g.setColour(juce::Colour(0xFF2A2A2Au));
    g.fillRoundedRectangle(x, y, w, h, 5.0f);
    if (ticked)
    {
        const juce::Path tick = getTickShape(1.0f);
        // The tick is fitted into a 13 by 11 area around the middle of the box, whatever size the
        // box has. For a box 20 wide the area runs from 3 to 16.
        const juce::Rectangle<float> area(x + w / 2.0f - 7.0f, y + h / 2.0f - 5.0f, 13.0f, 11.0f);
        g.setColour(VColour::GetInstance()->GetColour("zarno-blue"));
        g.fillPath(tick, tick.getTransformToScaleToFit(area, true));
    }
}

void BaseLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (m_frameworkToggle)
    {
        juce::LookAndFeel_V3::drawToggleButton(g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }
    // The box is square and at most 20 pixels. In a button 120 wide and 30 high the text starts at
    // 28 and is 90 wide, which leaves 2 pixels free at the right.
    const float tick = static_cast<float>(std::min(20, button.getHeight()));
    drawTickBox(g, button, 0.0f, 0.0f, tick, tick, button.getToggleState(), button.isEnabled(),
                shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    g.setColour(juce::Colours::white.withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    const int t = static_cast<int>(tick);
    g.drawFittedText(button.getButtonText(), t + 8, 0, button.getWidth() - t - 10, button.getHeight(),
                     juce::Justification::centredLeft, 1);
}

//==================================================================================================
// Text editors, tree views, bubbles

void BaseLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!editor.isEnabled())
        return;
    // A read-only editor can hold the keyboard focus but is drawn as unfocused, because typing
    // would not change it.
    const bool focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    const juce::Colour outline = editor.findColour(focused ? juce::TextEditor::focusedOutlineColourId
                                                           : juce::TextEditor::outlineColourId);
    juce::Colour shadow = editor.findColour(juce::TextEditor::shadowColourId);
    if (focused)
        shadow = shadow.withAlpha(ScaledAlpha(shadow, 0.75f));
    g.setColour(outline);
    // setOpacity replaces the alpha of the colour just set, so the outline is drawn solid even
    // when its configured colour is translucent.
    g.setOpacity(1.0f);
    g.drawRect(0, 0, width, height, 1);
    g.setOpacity(1.0f);
    // The bevel is made 2 pixels taller than the editor, so most of its lower edge falls below the
    // editor's height and the shadow shows mainly at the top and sides.
    drawBevel(g, 0, 0, width, height + 2, 3, shadow, shadow, false, false);
}

void BaseLookAndFeel::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                               juce::Colour backgroundColour, bool isOpen, bool)
{
    const int x = static_cast<int>(area.getX());
    const int y = static_cast<int>(area.getY() + (area.getHeight() - area.getWidth()) / 2.0f);
    const int w = static_cast<int>(area.getWidth());
    const int h = static_cast<int>(area.getHeight());
    g.setColour(backgroundColour);
    g.drawRoundedRectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h),
                           5.0f, 1.0f);
    // The horizontal bar alone is the minus of an open node; a closed node gets the vertical bar
    // across it, which makes a plus. Both are 8 long, 2 thick and centred on the same point.
    g.fillRect(x + w / 2 - 4, y + h / 2 - 1, 8, 2);
    if (!isOpen)
        g.fillRect(x + w / 2 - 1, y + h / 2 - 4, 2, 8);
}

void BaseLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                                 const juce::Rectangle<float>& body)
{
    // The arrow's base is at most 15 wide and at most 30 percent of either side, so small bubbles
    // keep their shape. A body of 100 by 40 gives 12.
    const float arrowBase = std::min({15.0f, body.getWidth() * 0.3f, body.getHeight() * 0.3f});
    juce::Path bubble;
    bubble.addBubble(body.reduced(2.0f), body, tip, 5.0f, arrowBase);
    g.setColour(juce::Colour(0xFFFFFFFFu));
    g.fillPath(bubble);
    g.setColour(Darkened(juce::Colour(0xFFD3D3D3u), 0.71428573f));
    g.strokePath(bubble, juce::PathStrokeType(1.33f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==================================================================================================
// Alert windows

void BaseLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& layout)
{
    juce::LookAndFeel_V2::drawAlertBox(g, alert, textArea, layout);
}

// A shadowed window without taskbar entry (the framework's named flag, not a raw number).
int BaseLookAndFeel::getAlertBoxWindowFlags() { return juce::ComponentPeer::windowHasDropShadow; }

int BaseLookAndFeel::getAlertWindowButtonHeight() { return 20; }

juce::Font BaseLookAndFeel::getAlertWindowFont() { return juce::Font(12.0f, juce::Font::plain); }

//==================================================================================================
// Popup menus and menu bars

void BaseLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

// Paints one menu row from left to right. The rectangle r is what remains of the row: the icon
// column, the arrow strip and the margin are cut from it in turn, and the text takes the rest.
// Moving one of these steps changes where all later parts land.
void BaseLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    const int width = area.getWidth();
    const int height = area.getHeight();
    if (isSeparator)
    {
        // The line covers the middle 80 percent of the row. A separator 100 wide and 32 high
        // becomes a bar 80 wide and 3 high that starts at 10; the lower limit of 1 keeps it
        // visible in very flat rows.
        const int separatorWidth = std::max(0, static_cast<int>(0.8 * width));
        g.setColour(findColour(kPopupMenuSeparatorColourId));
        g.fillRect(area.getX() + static_cast<int>(0.1 * width), area.getY() + height / 2, separatorWidth,
                   std::max(1, static_cast<int>(0.1 * height)));
        return;
    }

    const juce::Colour text0 = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    juce::Rectangle<int> r = area.reduced(1);
    juce::Colour drawing = text0;
    if (isHighlighted)
    {
        // The highlight is inset by 1.5 percent of the row's width on each side, 3 pixels for a
        // row 200 wide, which is why twice that amount is taken off its width.
        const juce::Rectangle<float> highlight(static_cast<float>(r.getX()) + 0.015f * static_cast<float>(width),
                                               static_cast<float>(r.getY()),
                                               static_cast<float>(r.getWidth()) - 0.03f * static_cast<float>(width),
                                               static_cast<float>(r.getHeight()));
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        // The constant is a fraction of the row's height, not a pixel count: 0.5 rounds the ends
        // fully and the default of 0 gives a plain rectangle.
        const float corner = GetConstant("popupmenu-rounded-corner-size");
        if (corner > 0.0f)
            g.fillRoundedRectangle(highlight, static_cast<float>(r.getHeight()) * corner);
        else
            g.fillRect(highlight);
        drawing = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour(drawing);
    if (!isActive)
        g.setOpacity(0.3f);

    juce::Font font = getPopupMenuFont();
    font.setHeight(LimitedHeight(static_cast<float>(height) / 1.4f));
    g.setFont(font);

    const float rh = static_cast<float>(r.getHeight());
    // The icon column is a quarter wider than the row is high, but never wider than the row. For
    // an area of 200 by 32, r is 198 by 30, the column 37 and the icon box 22 by 15.
    const int column = std::min(r.getWidth(), r.getHeight() * 5 / 4);
    const juce::Rectangle<float> iconBox = r.removeFromLeft(column).toFloat().reduced(rh / 4.0f);

    if (icon != nullptr)
    {
        // The icon is const and may be drawn again with other colours, so the recolouring below is
        // done on a copy.
        std::unique_ptr<juce::Drawable> copy = icon->createCopy();
        if (auto* textIcon = dynamic_cast<juce::DrawableText*>(copy.get()))
        {
            // A glyph icon gets a square as wide as the icon box and centred on it vertically,
            // with the font at the same size. The square may be taller than the box, which keeps
            // the glyph from being shrunk to the box's height.
            const float side = iconBox.getWidth();
            const float top = iconBox.getCentreY() - side / 2.0f;
            textIcon->setColour(drawing);
            textIcon->setBoundingBox(juce::Parallelogram<float>(
                juce::Rectangle<float>(iconBox.getX(), top, side, side)));
            textIcon->setFontHeight(side);
            textIcon->setJustification(juce::Justification::centred);
            textIcon->draw(g, 1.0f);
        }
        else
        {
            // Only black parts take the text colour, so a one-colour icon follows the theme while
            // a coloured one keeps its look. Large icons are shrunk to fit and small ones are not
            // enlarged.
            copy->replaceColour(juce::Colours::black, drawing);
            copy->drawWithin(g, iconBox, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                             1.0f);
        }
    }
    else if (isTicked)
    {
        const std::string tickIcon = GetStringConstant("popupmenu-tick-icon");
        if (!tickIcon.empty())
        {
            g.setFont(GetBrandFont().withHeight(font.getHeight()));
            g.drawText(juce::String::fromUTF8(tickIcon.c_str()), iconBox.toNearestInt(),
                       juce::Justification::centredLeft, false);
            // The brand font must be undone here, since the item text further down is drawn with
            // whatever font is current.
            g.setFont(font);
        }
        else
        {
            const juce::Path tick = getTickShape(1.0f);
            g.fillPath(tick, tick.getTransformToScaleToFit(iconBox, true));
        }
    }

    if (hasSubMenu)
    {
        const std::string subMenuIcon = GetStringConstant("popupmenu-submenu-icon");
        if (!subMenuIcon.empty())
        {
            g.setFont(GetBrandFont().withHeight(font.getHeight()));
            g.drawText(juce::String::fromUTF8(subMenuIcon.c_str()),
                       juce::Rectangle<int>(r.getX(), r.getY(), juce::roundToInt(0.97f * static_cast<float>(r.getWidth())),
                                            r.getHeight()),
                       juce::Justification::centredRight, false);
            g.setFont(font);
        }
        else
        {
            const float arrow = 0.6f * getPopupMenuFont().getAscent();
            // The arrow's strip is cut from the right of r, so that the item text cannot run under
            // it. The limit to r's width keeps the cut valid in very narrow rows.
            const float x = static_cast<float>(r.removeFromRight(std::min(r.getWidth(), static_cast<int>(arrow))).getX());
            const float centre = static_cast<float>(r.getCentreY());
            juce::Path triangle;
            triangle.addTriangle(x, centre - arrow * 0.5f, x, centre + arrow * 0.5f, x + arrow * 0.6f, centre);
            g.fillPath(triangle);
        }
    }

    r.removeFromRight(std::min(3, r.getWidth()));
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    // The shortcut is drawn into the same rectangle as the text but aligned right, in a font three
    // quarters as high and slightly condensed. It ends in an ellipsis when it does not fit.
    if (shortcutKeyText.isNotEmpty())
    {
        juce::Font shortcut = font;
        shortcut.setHeight(LimitedHeight(font.getHeight() * 0.75f));
        shortcut.setHorizontalScale(0.95f);
        g.setFont(shortcut);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void BaseLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll(juce::Colour(0xFF1C1C1Cu));
}

//==================================================================================================
// Combo boxes and sliders

void BaseLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int buttonY, int,
                                   int buttonH, juce::ComboBox& box)
{
    const float padding = GetConstant("combo-txt-padding");
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(padding, padding, static_cast<float>(width) - 2.0f * padding,
                           static_cast<float>(height) - 2.0f * padding, GetConstant("combo-roundedcorner"));
    // A disabled box keeps its background but gets no arrows.
    if (!box.isEnabled())
        return;
    const float b = static_cast<float>(buttonH);
    const float y = static_cast<float>(buttonY);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    juce::Path arrows;
    if (GetConstant("combo-two-triangles") != 0.0f)
        arrows.addTriangle(0.5f * b, y + 0.25f * b, 0.7f * b, y + 0.45f * b, 0.3f * b, y + 0.45f * b);
    // With a button height of 20 and buttonY 0 this is a triangle from 6 to 14 across, with its
    // base at 11 and its tip at 15. The optional one above mirrors it, with its base at 9 and its
    // tip at 5.
    arrows.addTriangle(0.5f * b, y + 0.75f * b, 0.7f * b, y + 0.55f * b, 0.3f * b, y + 0.55f * b);
    g.fillPath(arrows);
}

// The font takes 85 percent of the box's height until it reaches 17, which happens at a height of
// 20; taller boxes keep that size.
juce::Font BaseLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    return juce::Font(std::min(0.85f * static_cast<float>(box.getHeight()), 17.0f), juce::Font::plain);
}

void BaseLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The 15 pixels on the left are the room for the arrows. The label reaches the right edge and
    // leaves one pixel free above and below.
    label.setBounds(15, 1, box.getWidth() - 15, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void BaseLookAndFeel::drawComboBoxTextWhenNothingSelected(juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    // As the framework draws it, but where the label stands: the framework places this text at
    // the label's own origin, the box's left edge, under the arrows.
    g.setColour(findColour(juce::ComboBox::textColourId).withMultipliedAlpha(0.5f));
    // The font and the border are taken from the label, so the placeholder appears where a
    // selected item's text would.
    const juce::Font font = label.getLookAndFeel().getLabelFont(label);
    g.setFont(font);
    const juce::Rectangle<int> area = getLabelBorderSize(label).subtractedFrom(label.getBounds());
    // The line count is how many font heights fit into the area, and at least one: 36 pixels with
    // a font of 17 allow two lines.
    g.drawFittedText(box.getTextWhenNothingSelected(), area, label.getJustificationType(),
                     std::max(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight())),
                     label.getMinimumHorizontalScale());
}

// Only the LinearBar style is drawn here, as a plain fill from the left edge to the slider's
// position; all other styles go to the framework.
void BaseLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    if (style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V3::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    g.fillRect(x, y, static_cast<int>(sliderPos) - x, height);
}

//==================================================================================================
// Windows

void BaseLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    static constexpr float kLength[] = {2.0f, 6.0f, 10.0f};
    float x = static_cast<float>(w - 4);
    const float y = static_cast<float>(h - 2);
    for (size_t k = 0; k < 3; ++k)
    {
        if (k > 0)
            x -= 4.0f;
        const float length = kLength[k];
        g.setColour(juce::Colour(0xFF555555u));
        g.drawLine(x, y, x + length, y - length);
        g.setColour(juce::Colour(0xFFD3D3D3u));
        g.drawLine(x - 1.0f, y, x + length, y - length - 1.0f);
    }
}

void BaseLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                 int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool)
{
    g.setColour(juce::Colour(0xFF111015u));
    g.fillRect(0, 0, w, h);
    const juce::Font font = getAlertWindowFont().withHeight(20.0f);
    // The height test guards the division below, which scales the icon to the font's height while
    // keeping its proportions. An icon of 32 by 16 becomes 40 wide, plus 4 pixels of space.
    if (icon != nullptr && icon->isValid() && icon->getHeight() > 0)
    {
        const float fontHeight = font.getHeight();
        const int iconWidth = static_cast<int>(fontHeight * static_cast<float>(icon->getWidth())
                                               / static_cast<float>(icon->getHeight()))
                              + 4;
        g.setOpacity(window.isActiveWindow() ? 1.0f : 0.5f);
        g.drawImageWithin(*icon, titleSpaceX, static_cast<int>((static_cast<float>(h) - fontHeight) / 2.0f), iconWidth,
                          static_cast<int>(fontHeight), juce::RectanglePlacement::centred, false);
        // The width must be reduced before titleSpaceX is changed, because both lines use its old
        // value. With x 10, width 200 and an icon width of 44 the title moves to 64 and is 146
        // wide, so it still ends at 210.
        titleSpaceW -= iconWidth + titleSpaceX;
        titleSpaceX = 2 * titleSpaceX + iconWidth;
    }
    g.setFont(GetMenuItemFont().boldened().withHeight(15.0f));
    g.setColour(juce::Colours::white);
    g.drawText(window.getName(), titleSpaceX, (h - 20) / 2, titleSpaceW, 20, juce::Justification::centredLeft, true);
}

// Replaces only the close button; minimise and maximise come from the framework. The caller takes
// ownership of the returned button.
juce::Button* BaseLookAndFeel::createDocumentWindowButton(int buttonType)
{
    if (buttonType != juce::DocumentWindow::closeButton)
        return juce::LookAndFeel_V3::createDocumentWindowButton(buttonType);
    auto* button = new juce::DrawableButton("Close", juce::DrawableButton::ImageOnButtonBackground);
    // DrawableButton makes its own copies of the images, so the members stay owned by this object
    // and can serve any number of windows.
    button->setImages(m_closeNormal.get(), m_closeOver.get(), m_closeDown.get());
    return button;
}

void BaseLookAndFeel::drawTooltip(juce::Graphics&, const juce::String&, int, int)
{
    VLOG_SITE("gui", kLogError, "A reactiver si c'est necessaire");
}
} // namespace Veltrix::JuceVeltrixLib
