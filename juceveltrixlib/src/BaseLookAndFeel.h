#pragma once
// The UI library's look-and-feel: a juce::LookAndFeel_V3 whose colours, numeric constants,
// strings and toggle drawing come from the "lookandfeel" element of the product's UI file, and
// which draws windows, menus, combo boxes, scroll bars, buttons and sliders in the product's look.
//
// The "lookandfeel" element holds, in document order:
//   <xmlfile filename="..."/>          another file of the resource folders whose
//                                      rootnode/lookandfeel is loaded here (includes may nest;
//                                      a file already being read throws instead of recursing)
//   <user_togglebutton/>               tick boxes and toggle buttons use this look's drawing
//   <colour name="..." value="..."/>   a colour value (the colour grammar) for the load callback
//   <constants name="..." value="..."/> one of the seven numeric constants (atof of the text)
//   <string name="..." value="..."/>   one of the two string constants (the text as written)
// Every error throws Veltrix::CException and stops the load; entries handled before it stay.
//
// VLookAndFeel (VLookAndFeel.h) is the process's instance; it sends colour entries to the palette.
//
// Threads: UI (message) thread only; every member is written there (construction, loads and
// SetLookAndFeelFont) and read by the paint calls.

#include "DeclarativeUI/UIBuilderUtils.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Veltrix::JuceVeltrixLib
{
// The separator colour of popup menus (the framework has no id of its own for it).
constexpr int kPopupMenuSeparatorColourId = 0x2000500;

class BaseLookAndFeel : public juce::LookAndFeel_V3
{
public:
    using ColourCallback = std::function<void(const std::string& name, juce::Colour colour)>;

    explicit BaseLookAndFeel(std::string name);
    ~BaseLookAndFeel() override;

    //==============================================================================================
    // Loading

    // The loader with the default callback: a colour entry must name a row of the customisable
    // colour table (CustomisableColourIds) and is set on each of its framework ids.
    virtual bool InitFromXML(const rapidxml::xml_node<>* element, DeclarativeUI::SShared& context);
    // The loader proper; a null element does nothing. Answers true or throws.
    virtual bool InitFromXML(const rapidxml::xml_node<>* element, DeclarativeUI::SShared& context,
                             const ColourCallback& onColour);

    //==============================================================================================
    // Fonts, from the font registry's "fonts/" folder; a registry error is logged (description,
    // error) and answered with a fallback font.
    virtual juce::Font GetIconFont();    // "fontawesome-webfont.ttf"
    virtual juce::Font GetRegularFont(); // "Inter-Regular.ttf" at constant "popupmenu-item-height"
    virtual juce::Font GetBrandFont();   // "Veltrix.ttf", whose glyphs serve as icons
    virtual void SetLookAndFeelFont(const juce::Font& font);
    juce::Font GetMenuItemFont() { return GetRegularFont(); }
    // Icons of the brand font.
    static constexpr juce::juce_wchar kBrandCloseGlyph = 0xE905;
    static constexpr juce::juce_wchar kBrandAudioSettingsGlyph = 0xE9EF;
    static constexpr juce::juce_wchar kBrandMidiSettingsGlyph = 0xE9F6;
    // The text that shows the brand icon in the brand font: the icon itself, or, when the brand
    // font in force has no glyph for it but has the icon font's stand-in (a brand font replaced by
    // the icon font draws the missing-glyph box), that stand-in.
    juce::String GetBrandGlyph(juce::juce_wchar icon);
    // True when the font draws the character with a glyph of its own, not its missing-glyph shape.
    static bool HasGlyph(const juce::Font& font, juce::juce_wchar character);

    //==============================================================================================
    // Glowing paths: a soft halo of four widening, fading strokes under the path.
    virtual void StrokePathWithGlow(juce::Graphics& g, const juce::Path& path, float thickness, float glowSize,
                                    juce::Colour colour);
    virtual void StrokePathWithGradientGlow(juce::Graphics& g, const juce::Path& path, float thickness,
                                            float glowSize, const juce::ColourGradient& gradient);
    virtual void StrokePathWithGlowAndStyle(juce::Graphics& g, const juce::Path& path, float glowSize,
                                            juce::Colour colour, const juce::PathStrokeType& strokeType);
    virtual void FillPathWithGlow(juce::Graphics& g, const juce::Path& path, float glowSize, juce::Colour colour);
    virtual void DrawGlow(juce::Graphics& g, const juce::Path& path, float glowSize, juce::Colour colour);
    virtual void DrawGradientGlow(juce::Graphics& g, const juce::Path& path, float glowSize,
                                  juce::ColourGradient gradient);

    // Sets the framework colours this look fixes, palette colours read from VColour.
    virtual void ApplyPaletteColours();

    //==============================================================================================
    // State read by the drawing (and by tests)

    // The numeric constant; 0 for a name the constructor did not enter.
    float GetConstant(std::string_view name) const;
    // The string constant; empty for a name the constructor did not enter.
    std::string GetStringConstant(std::string_view name) const;
    const std::map<std::string, float, std::less<>>& GetConstants() const noexcept { return m_constants; }
    const std::map<std::string, std::string, std::less<>>& GetStringConstants() const noexcept { return m_strings; }
    // True while tick boxes and toggle buttons are drawn by the framework.
    bool UsesFrameworkToggle() const noexcept { return m_frameworkToggle; }
    const std::string& GetName() const noexcept { return m_name; }

    // Palette name -> the framework colour ids it feeds (popup menus, scroll bars, combo boxes).
    static const std::map<std::string, std::vector<int>, std::less<>>& CustomisableColourIds();

    //==============================================================================================
    // juce::LookAndFeel overrides
    void drawScrollbarButton(juce::Graphics&, juce::ScrollBar&, int width, int height, int buttonDirection,
                             bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTreeviewPlusMinusBox(juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                  bool isOpen, bool isMouseOver) override;
    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;

    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected(juce::Graphics&, juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;

    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    using IncludeChain = std::vector<std::string>;
    void Load(const rapidxml::xml_node<>* element, DeclarativeUI::SShared& context, const ColourCallback& onColour,
              IncludeChain& chain);
    void Include(const rapidxml::xml_node<>& entry, DeclarativeUI::SShared& context, const ColourCallback& onColour,
                 IncludeChain& chain);
    juce::Font FontOrFallback(const char* fileName, const juce::Font& fallback);

    bool m_frameworkToggle = true;
    std::map<std::string, float, std::less<>> m_constants; // exactly the seven keys of the constructor
    std::map<std::string, std::string, std::less<>> m_strings; // exactly the two keys of the constructor
    juce::Font m_menuFont;
    std::string m_name;
    // The close button of document windows: normal, mouse-over and pressed.
    std::unique_ptr<juce::DrawableText> m_closeNormal, m_closeOver, m_closeDown;
};
} // namespace Veltrix::JuceVeltrixLib
