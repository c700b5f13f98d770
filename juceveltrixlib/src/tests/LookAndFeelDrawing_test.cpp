// The look-and-feel's drawing, painted into juce::Image with real widgets (no window): scroll
// bars, popup-menu items, combo boxes, toggle buttons, sliders, the title bar and close button,
// glows, the fonts and their fallbacks, and the tooltip's log line. Expected pixels come from
// the look-and-feel's own colour ids and the palette, or from the same drawing with a changed
// constant.

#include "BaseLookAndFeel.h"
#include "VColour.h"
#include "VFont.h"
#include "VLookAndFeel.h"

#include "tests/UiTestSupport.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"

#include <gtest/gtest.h>

using namespace Veltrix::JuceVeltrixLib;
using UiTest::Argb;

namespace
{
const std::string kAwesomeFile = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
const std::string kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class LookAndFeelDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UiTest::WriteFileIn(m_resources, "fonts/fontawesome-webfont.ttf", CoreTest::ReadFile(kAwesomeFile));
        UiTest::WriteFileIn(m_resources, "fonts/Veltrix.ttf", CoreTest::ReadFile(kAwesomeFile));
        UiTest::WriteFileIn(m_resources, "fonts/Inter-Regular.ttf", CoreTest::ReadFile(kDejaVuFile));
        // The folder has to be registered before a look-and-feel exists, since that is where its
        // fonts are found. Releasing the old instance makes the next Look() call build a new one,
        // and the log capture starts last so that it holds the messages of the test itself.
        Veltrix::Resources::ReleaseInstance();
        Veltrix::Resources::GetInstance()->AddNewResourcesPath(m_resources.Str());
        VLookAndFeel::ReleaseInstance();
        m_log = std::make_unique<UiTest::LogCapture>();
    }
    void TearDown() override
    {
        // The look-and-feel goes before the resources it took its fonts from, and the capture ends
        // before the log singleton it listens to is released.
        VLookAndFeel::ReleaseInstance();
        Veltrix::Resources::ReleaseInstance();
        m_log.reset();
        CLog::ReleaseInstance();
    }

    // Fetches the singleton on each call, as some tests release it halfway and go on with a new
    // one.
    VLookAndFeel& Look() { return *VLookAndFeel::GetInstance(); }
    // Applies settings to the live instance the way a UI description would. Settings from earlier
    // calls stay in force, so a test can add them step by step: a combo box colour loaded first
    // still holds after a later call that sets a constant.
    void Load(const std::string& body)
    {
        std::string text = "<lookandfeel>" + body + "</lookandfeel>";
        rapidxml::xml_document<> document;
        // rapidxml parses in place: it writes into the buffer, and its nodes point there. So text
        // has to be a modifiable string that outlives the document and the InitFromXML call.
        document.parse<0>(text.data());
        DeclarativeUI::SShared context;
        Look().InitFromXML(document.first_node(), context);
    }

    UiTest::TempDir m_resources;
    std::unique_ptr<UiTest::LogCapture> m_log;
};

// The image starts fully transparent, so an expected value of 0 means that nothing was painted on
// that pixel.
juce::Image Blank(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true); }

int CountPixels(const juce::Image& image, const std::function<bool(juce::Colour)>& test)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += test(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

} // namespace

TEST_F(LookAndFeelDrawingTest, ScrollBarTrackThumbAndIndent)
{
    juce::ScrollBar bar(true);
    bar.setBounds(0, 0, 10, 100);
    bar.setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xFF336699u));
    bar.setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0xFF102030u));

    // Thumb size 0: nothing at all.
    juce::Image image = Blank(10, 100);
    {
        juce::Graphics g(image);
        // The thumb starts at 20 and has length 0, and then even the track is left out.
        Look().drawScrollbar(g, bar, 0, 0, 10, 100, true, 20, 0, false, false);
    }
    EXPECT_EQ(UiTest::InkedPixels(image), 0);

    // Indent 2 of a 10 wide bar: the thumb covers x 2..7, the track the rest.
    image = Blank(10, 100);
    {
        juce::Graphics g(image);
        Look().drawScrollbar(g, bar, 0, 0, 10, 100, true, 20, 40, false, false);
    }
    EXPECT_EQ(Argb(image, 1, 40), 0xFF102030u);
    EXPECT_EQ(Argb(image, 2, 40), 0xFF336699u);
    EXPECT_EQ(Argb(image, 7, 40), 0xFF336699u);
    EXPECT_EQ(Argb(image, 8, 40), 0xFF102030u);
    // The thumb is given as 20 to 60. An inset of 2 moves its first row to 22, so row 21 still
    // shows the track and row 23 the thumb.
    EXPECT_EQ(Argb(image, 5, 21), 0xFF102030u); // inset at the thumb's start too
    EXPECT_EQ(Argb(image, 5, 23), 0xFF336699u);

    // A transparent track is left unpainted, the thumb is still drawn.
    bar.setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0x00FFFFFFu));
    image = Blank(10, 100);
    {
        juce::Graphics g(image);
        Look().drawScrollbar(g, bar, 0, 0, 10, 100, true, 20, 40, false, false);
    }
    EXPECT_EQ(Argb(image, 1, 40), 0u);
    EXPECT_EQ(Argb(image, 5, 40), 0xFF336699u);

    EXPECT_EQ(Look().getDefaultScrollbarWidth(), 5);
    EXPECT_EQ(Look().getMinimumScrollbarThumbSize(bar), 20);
}

// Highlight corners, tick shape versus brand-font glyph, separators and the text colours.
TEST_F(LookAndFeelDrawingTest, PopupMenuItems)
{
    const juce::Rectangle<int> area(0, 0, 200, 30);
    // The lambda's flags stand in another order than those of drawPopupMenuItem, which takes the
    // separator first. The "true" after it marks the item as active.
    const auto paint = [&](bool highlighted, bool ticked, bool separator, bool subMenu) {
        juce::Image image = Blank(200, 30);
        juce::Graphics g(image);
        Look().drawPopupMenuItem(g, area, separator, true, highlighted, ticked, subMenu, "Item", "", nullptr, nullptr);
        return image;
    };
    const juce::uint32 highlight = Look().findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB();

    // Square highlight: its corner pixel (r x + 3, r y) is filled; rounded (0.5): it is not.
    juce::Image square = paint(true, false, false, false);
    // With r starting at (1, 1), the sampled corner is (1 + 3, 1). The same pixel is checked again
    // after the rounding, together with the centre, to show that the highlight is still there.
    EXPECT_EQ(Argb(square, 4, 1), highlight);
    Load(R"(<constants name="popupmenu-rounded-corner-size" value="0.5"/>)");
    juce::Image rounded = paint(true, false, false, false);
    EXPECT_NE(Argb(rounded, 4, 1), highlight);
    EXPECT_EQ(Argb(rounded, 100, 15), highlight);

    // Separator: 0.8 of the width at mid height in the separator colour, nothing else.
    Load(R"(<colour name="popupmenu-separator-color" value="#0F0E0D"/>)");
    juce::Image separator = paint(false, false, true, false);
    // 0.8 of 200 is 160 pixels, which leaves 20 on either side: columns 20 to 179 are painted, 19
    // and 180 are not.
    EXPECT_EQ(Argb(separator, 20, 15), 0xFF0F0E0Du);
    EXPECT_EQ(Argb(separator, 179, 17), 0xFF0F0E0Du);
    EXPECT_EQ(Argb(separator, 19, 15), 0u);
    EXPECT_EQ(Argb(separator, 180, 15), 0u);
    EXPECT_EQ(Argb(separator, 100, 10), 0u);

    // Ticked: the tick shape with an empty string, the brand-font glyph with one; they differ.
    const juce::Image untickedItem = paint(false, false, false, false);
    // Has to be painted before the tick string is loaded, because that setting then stays for the
    // rest of the test.
    const juce::Image tickShape = paint(false, true, false, false);
    EXPECT_FALSE(UiTest::SamePixels(untickedItem, tickShape));
    Load(R"(<string name="popupmenu-tick-icon" value="&#xF00C;"/>)");
    const juce::Image tickGlyph = paint(false, true, false, false);
    EXPECT_FALSE(UiTest::SamePixels(tickShape, tickGlyph));
    EXPECT_FALSE(UiTest::SamePixels(untickedItem, tickGlyph));

    // Sub-menu: the arrow or the glyph at the right.
    const juce::Image arrowLess = paint(false, false, false, false);
    const juce::Image withSub = paint(false, false, false, true);
    EXPECT_FALSE(UiTest::SamePixels(arrowLess, withSub));

    // The text is in the menu's text colour.
    Load(R"(<colour name="popupmenu-text" value="#FF00FF"/>)");
    const juce::Image text = paint(false, false, false, false);
    // Antialiasing blends the edges of the letters with the background, so just the fully covered
    // pixels have the exact colour. That is why a small minimum is asked for rather than a precise
    // count.
    EXPECT_GT(CountPixels(text, [](juce::Colour c) { return c.getARGB() == 0xFFFF00FFu; }), 5);

    // The background fills with the menu's colour.
    Load(R"(<colour name="popupmenu-bg" value="#123456"/>)");
    juce::Image background = Blank(20, 20);
    {
        juce::Graphics g(background);
        Look().drawPopupMenuBackground(g, 20, 20);
    }
    EXPECT_EQ(Argb(background, 10, 10), 0xFF123456u);
}

TEST_F(LookAndFeelDrawingTest, ComboBoxArrowsAndPadding)
{
    Load(R"(<colour name="combobox-bg" value="#203040"/><colour name="combobox-text" value="#F0E0D0"/>)");
    juce::ComboBox box;
    // The box keeps a plain pointer to the shared instance. It is reset at the end of the test,
    // before the box is destroyed and TearDown releases the look-and-feel.
    box.setLookAndFeel(&Look());
    box.setBounds(0, 0, 120, 24);
    const auto paint = [&] {
        juce::Image image = Blank(120, 24);
        juce::Graphics g(image);
        Look().drawComboBox(g, 120, 24, false, 0, 0, 24, 24, box);
        return image;
    };
    // Counts pixels of the exact text colour in the leftmost 24 columns, the button area passed to
    // drawComboBox. Rows 5 to 10 hold the upper triangle and rows 13 to 18 the lower one.
    const auto arrowPixels = [](const juce::Image& image, int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 24; ++x)
                count += image.getPixelAt(x, y).getARGB() == 0xFFF0E0D0u ? 1 : 0;
        return count;
    };
    juce::Image one = paint();
    EXPECT_EQ(Argb(one, 60, 12), 0xFF203040u);
    EXPECT_EQ(Argb(one, 60, 1), 0u); // padding 2
    // By default there is a single triangle, in the lower half. The constant loaded below adds the
    // upper one.
    EXPECT_EQ(arrowPixels(one, 5, 11), 0);
    EXPECT_GT(arrowPixels(one, 13, 19), 0);

    Load(R"(<constants name="combo-two-triangles" value="1"/>)");
    juce::Image two = paint();
    EXPECT_GT(arrowPixels(two, 5, 11), 0);

    box.setEnabled(false);
    juce::Image disabled = paint();
    // The whole height is searched: no pixel may keep the full arrow colour, while the background
    // stays as it was.
    EXPECT_EQ(arrowPixels(disabled, 0, 24), 0);
    EXPECT_EQ(Argb(disabled, 60, 12), 0xFF203040u);

    juce::Label label;
    Look().positionComboBoxText(box, label);
    // The label begins at 15 to leave room for the arrows and takes the remaining 120 - 15 = 105
    // pixels. One pixel is kept free above and below, so its height is 24 - 2 = 22.
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(15, 1, 105, 22));
    EXPECT_FLOAT_EQ(Look().getComboBoxFont(box).getHeight(), 17.0f);
    box.setLookAndFeel(nullptr);
}

// The text shown when nothing is chosen stands where the label stands, clear of the arrows: the
// pixels it adds to an otherwise equal box all lie inside the label's bounds.
TEST_F(LookAndFeelDrawingTest, TextWhenNothingSelectedStaysClearOfTheArrows)
{
    Load(R"(<colour name="combobox-bg" value="#203040"/><colour name="combobox-text" value="#F0E0D0"/>)"
         R"(<constants name="combo-two-triangles" value="1"/>)");
    juce::ComboBox box;
    box.setLookAndFeel(&Look());
    box.setBounds(0, 0, 200, 20);
    const auto paint = [&](const juce::String& nothingText) {
        box.setTextWhenNothingSelected(nothingText);
        juce::Image image = Blank(200, 20);
        juce::Graphics g(image);
        // Paints the box together with its child label, so the picture holds whatever text either
        // of them draws.
        box.paintEntireComponent(g, false);
        return image;
    };
    const juce::Image without = paint({});
    const juce::Image with = paint(" - Not connected - ");
    // The label is the box's first child. The check of its left edge makes sure that it was laid
    // out by this look-and-feel before its bounds serve as the measure.
    const juce::Rectangle<int> label = box.getChildComponent(0)->getBounds();
    ASSERT_EQ(label.getX(), 15);
    int added = 0, outside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            if (with.getPixelAt(x, y) != without.getPixelAt(x, y))
            {
                ++added;
                outside += label.contains(x, y) ? 0 : 1;
            }
    // The lower bound keeps the test from passing when the text isn't drawn at all, as then no
    // pixel could lie outside either.
    EXPECT_GT(added, 40);
    EXPECT_EQ(outside, 0);
    box.setLookAndFeel(nullptr);
}

// The brand icons: a brand font without them (here a copy of the icon font) shows the icon
// font's stand-ins instead of its missing-glyph box; icons the font has, and icons without a
// stand-in in the font, stay as they are.
TEST_F(LookAndFeelDrawingTest, BrandIconsMissingFromTheBrandFontGetTheirStandIns)
{
    const juce::Font brand = Look().GetBrandFont();
    EXPECT_TRUE(BaseLookAndFeel::HasGlyph(brand, 0xF00C));
    EXPECT_FALSE(BaseLookAndFeel::HasGlyph(brand, 0xE905));
    EXPECT_TRUE(BaseLookAndFeel::HasGlyph(Look().GetRegularFont(), 'A'));
    EXPECT_FALSE(BaseLookAndFeel::HasGlyph(Look().GetRegularFont(), 0xF00D));

    struct Case
    {
        juce::juce_wchar icon;
        juce::juce_wchar shown;
    };
    for (const Case& c : {Case{0xE905, 0xF00D}, Case{0xE9EF, 0xF1DE}, Case{0xE9F6, 0xF001}, Case{0xF00C, 0xF00C},
                          Case{0xE900, 0xE900}})
        EXPECT_EQ(Look().GetBrandGlyph(c.icon), juce::String::charToString(c.shown)) << std::hex << c.icon;

    // The close button draws the stand-in, not the box a missing glyph draws.
    std::unique_ptr<juce::Button> close(Look().createDocumentWindowButton(juce::DocumentWindow::closeButton));
    // The reference cast throws std::bad_cast if the button is of another class, whereas the
    // pointer cast gives null, which the next line catches.
    auto* normal = dynamic_cast<juce::DrawableText*>(dynamic_cast<juce::DrawableButton&>(*close).getNormalImage());
    ASSERT_NE(normal, nullptr);
    // Draws a glyph with the brand font at the full 60 pixels of the image, for comparison with
    // the button's drawable on an equally large image.
    const auto render = [&](const juce::String& text) {
        juce::Image image = Blank(60, 60);
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(brand.withHeight(60.0f));
        g.drawText(text, 0, 0, 60, 60, juce::Justification::centred, false);
        return image;
    };
    juce::Image drawn = Blank(60, 60);
    {
        juce::Graphics g(drawn);
        normal->draw(g, 1.0f);
    }
    const juce::Image missing = render(juce::String::charToString(0xE905));
    const juce::Image standIn = render(juce::String::charToString(0xF00D));
    int differFromMissing = 0, differFromStandIn = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
        {
            // Reduces each pixel to ink or no ink at half opacity, so slight differences in
            // antialiasing don't count.
            const bool ink = drawn.getPixelAt(x, y).getAlpha() > 127;
            differFromMissing += ink != (missing.getPixelAt(x, y).getAlpha() > 127) ? 1 : 0;
            differFromStandIn += ink != (standIn.getPixelAt(x, y).getAlpha() > 127) ? 1 : 0;
        }
    EXPECT_GT(differFromMissing, 100);
    EXPECT_LT(differFromStandIn, 20);

    // A brand font with neither the icon nor its stand-in: the icon stays.
    VLookAndFeel::ReleaseInstance();
    // Both singletons go, so the next Look() builds its fonts from the new folder alone. Its
    // Veltrix.ttf is DejaVu Sans, which was shown above to lack 0xF00D.
    Veltrix::Resources::ReleaseInstance();
    UiTest::TempDir plain;
    UiTest::WriteFileIn(plain, "fonts/Veltrix.ttf", CoreTest::ReadFile(kDejaVuFile));
    Veltrix::Resources::GetInstance()->AddNewResourcesPath(plain.Str());
    EXPECT_EQ(Look().GetBrandGlyph(0xE905), juce::String::charToString(0xE905));
}

// The framework's toggle until "user_togglebutton"; then the dark box with the palette's tick.
TEST_F(LookAndFeelDrawingTest, ToggleButtonDrawingFollowsTheFlag)
{
    juce::ToggleButton toggle("Option");
    toggle.setBounds(0, 0, 120, 20);
    toggle.setToggleState(true, juce::dontSendNotification);
    const auto paint = [&] {
        juce::Image image = Blank(120, 20);
        juce::Graphics g(image);
        Look().drawToggleButton(g, toggle, false, false);
        return image;
    };
    // 0xFF2A2A2A is the fill of the library's own box. The framework's toggle has no pixel of that
    // colour, so the count tells the two drawings apart.
    const auto boxPixels = [](const juce::Image& image) {
        return CountPixels(image, [](juce::Colour c) { return c.getARGB() == 0xFF2A2A2Au; });
    };
    EXPECT_EQ(boxPixels(paint()), 0);

    // The flag is an empty element whose presence is enough. The palette colour is changed in the
    // same call, so the tick's colour can be traced to the palette.
    Load(R"(<user_togglebutton/><colour name="zarno-blue" value="#00FF00"/>)");
    const juce::Image own = paint();
    EXPECT_GT(boxPixels(own), 100);
    EXPECT_EQ(Argb(own, 10, 10), 0xFF00FF00u); // the tick at the box's centre
    EXPECT_GT(CountPixels(own, [](juce::Colour c) { return c.getARGB() == 0xFFFFFFFFu; }), 5); // the label text
}

TEST_F(LookAndFeelDrawingTest, LinearBarSliderAndButtons)
{
    juce::Slider slider(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setColour(juce::Slider::thumbColourId, juce::Colour(0xFFAA5500u));
    juce::Image image = Blank(100, 10);
    {
        juce::Graphics g(image);
        Look().drawLinearSlider(g, 0, 0, 100, 10, 40.7f, 0.0f, 100.0f, juce::Slider::LinearBar, slider);
    }
    // The position 40.7 is cut to 40 whole pixels, columns 0 to 39. Column 40 stays empty, with no
    // partly covered edge.
    EXPECT_EQ(Argb(image, 39, 5), 0xFFAA5500u);
    EXPECT_EQ(Argb(image, 40, 5), 0u);

    // Other styles: the framework's drawing.
    juce::Image ours = Blank(100, 20);
    juce::Image framework = Blank(100, 20);
    {
        juce::Graphics g(ours);
        Look().drawLinearSlider(g, 0, 0, 100, 20, 40.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
        // Both drawings take their colours from the same slider, so a difference could come only
        // from the drawing code.
        juce::LookAndFeel_V3 v3;
        juce::Graphics g2(framework);
        v3.drawLinearSlider(g2, 0, 0, 100, 20, 40.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
    }
    EXPECT_TRUE(UiTest::SamePixels(ours, framework));

    juce::TextButton button("OK");
    button.setBounds(0, 0, 60, 20);
    juce::Image normal = Blank(60, 20);
    juce::Image highlighted = Blank(60, 20);
    {
        juce::Graphics g(normal);
        Look().drawButtonBackground(g, button, juce::Colours::red, false, false);
        juce::Graphics g2(highlighted);
        Look().drawButtonBackground(g2, button, juce::Colours::red, true, false);
    }
    // The red passed as the button's background colour appears in neither picture: the fill
    // depends on the highlight state here.
    EXPECT_EQ(Argb(normal, 30, 10), 0xFF1B1B20u);
    EXPECT_EQ(Argb(highlighted, 30, 10), 0xFF111116u);
    // The 1-pixel outline on the edge covers half of the edge pixels, in 0xFF00BCFA.
    const juce::Colour edge = highlighted.getPixelAt(30, 0);
    // A half-covered edge pixel has an alpha near 0x80. getPixelAt returns the colour without the
    // alpha multiplied in, so the channels can be compared with the outline's own values, give or
    // take 2 for rounding.
    EXPECT_GT(edge.getAlpha(), 0x60);
    EXPECT_EQ(edge.getRed(), 0);
    EXPECT_NEAR(edge.getGreen(), 0xBC, 2);
    EXPECT_NEAR(edge.getBlue(), 0xFA, 2);
}

TEST_F(LookAndFeelDrawingTest, TitleBarCloseButtonAndAlertSettings)
{
    // The last argument keeps the window off the desktop, so no display is needed.
    juce::DocumentWindow window("Title", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    juce::Image image = Blank(300, 26);
    {
        juce::Graphics g(image);
        Look().drawDocumentWindowTitleBar(window, g, 300, 26, 4, 200, nullptr, true);
    }
    // The title's space runs from 4 to 204, so column 290 shows the bare background whatever the
    // length of the text.
    EXPECT_EQ(Argb(image, 290, 2), 0xFF111015u);
    EXPECT_GT(CountPixels(image, [](juce::Colour c) { return c.getARGB() == 0xFFFFFFFFu; }), 10); // the title

    std::unique_ptr<juce::Button> close(Look().createDocumentWindowButton(juce::DocumentWindow::closeButton));
    auto* drawable = dynamic_cast<juce::DrawableButton*>(close.get());
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->getName(), "Close");
    EXPECT_EQ(drawable->getStyle(), juce::DrawableButton::ImageOnButtonBackground);
    auto* normal = dynamic_cast<juce::DrawableText*>(drawable->getNormalImage());
    auto* over = dynamic_cast<juce::DrawableText*>(drawable->getOverImage());
    auto* down = dynamic_cast<juce::DrawableText*>(drawable->getDownImage());
    ASSERT_TRUE(normal != nullptr && over != nullptr && down != nullptr);
    EXPECT_EQ(normal->getColour().getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ(over->getColour().getARGB(), 0xFFC4C4C4u);
    EXPECT_EQ(down->getColour().getARGB(), 0xFF9F9F9Fu);
    // Compared with GetBrandGlyph rather than a fixed character, because the glyph shown depends
    // on what the brand font contains.
    EXPECT_EQ(normal->getText(), Look().GetBrandGlyph(0xE905));
    EXPECT_EQ(over->getText(), normal->getText());
    EXPECT_EQ(down->getText(), normal->getText());

    std::unique_ptr<juce::Button> minimise(Look().createDocumentWindowButton(juce::DocumentWindow::minimiseButton));
    // The cast also answers null for a null button, so this shows just that minimising gets no
    // drawable button like the one for closing.
    EXPECT_EQ(dynamic_cast<juce::DrawableButton*>(minimise.get()), nullptr);

    EXPECT_EQ(Look().getAlertBoxWindowFlags(), juce::ComponentPeer::windowHasDropShadow);
    EXPECT_EQ(Look().getAlertWindowButtonHeight(), 20);
    EXPECT_FLOAT_EQ(Look().getAlertWindowFont().getHeight(), 12.0f);
}

// Glow: widening strokes fading outwards; a gradient glow likewise.
TEST_F(LookAndFeelDrawingTest, GlowFadesOutwards)
{
    juce::Path line;
    line.startNewSubPath(10.0f, 50.0f);
    line.lineTo(190.0f, 50.0f);
    juce::Image image = Blank(200, 100);
    {
        juce::Graphics g(image);
        // The line runs along y = 50 with a glow size of 40, so the glow reaches 20 pixels to
        // either side, from 30 to 70. The rows sampled below lie 5, 18 and 25 pixels away from the
        // line.
        Look().StrokePathWithGlow(g, line, 2.0f, 40.0f, juce::Colours::white);
    }
    EXPECT_EQ(Argb(image, 100, 50), 0xFFFFFFFFu);
    const int nearAlpha = image.getPixelAt(100, 55).getAlpha(); // inside every pass
    const int farAlpha = image.getPixelAt(100, 68).getAlpha();  // only the widest pass
    EXPECT_GT(nearAlpha, farAlpha);
    EXPECT_GT(farAlpha, 0);
    EXPECT_EQ(image.getPixelAt(100, 75).getAlpha(), 0); // beyond half the glow size

    juce::Image gradient = Blank(200, 100);
    {
        juce::Graphics g(gradient);
        juce::ColourGradient colours(juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 200.0f, 0.0f, false);
        Look().StrokePathWithGradientGlow(g, line, 2.0f, 40.0f, colours);
    }
    // Opacity alone is compared, since the colour also changes along the line from red to blue.
    EXPECT_GT(gradient.getPixelAt(100, 55).getAlpha(), gradient.getPixelAt(100, 68).getAlpha());
    EXPECT_GT(gradient.getPixelAt(100, 68).getAlpha(), 0);
}

// The fonts come from the registry; without the files every getter logs and falls back.
TEST_F(LookAndFeelDrawingTest, FontsAndTheirFallbacks)
{
    EXPECT_EQ(Look().GetRegularFont().getHeight(), 32.0f);
    EXPECT_EQ(Look().GetMenuItemFont().getHeight(), 32.0f);
    // The brand font of these fixtures is a copy of the icon font.
    EXPECT_EQ(Look().GetIconFont().getTypefaceName(), "FontAwesome");
    EXPECT_EQ(Look().GetBrandFont().getTypefaceName(), "FontAwesome");
    EXPECT_EQ(Look().GetRegularFont().getTypefaceName(), "DejaVu Sans");
    EXPECT_EQ(Look().getPopupMenuFont().getTypefaceName(), juce::Font().getTypefaceName());
    // Until a font is set here, the popup menu uses JUCE's default typeface, as the line above
    // shows.
    Look().SetLookAndFeelFont(juce::Font(21.0f));
    EXPECT_FLOAT_EQ(Look().getPopupMenuFont().getHeight(), 21.0f);

    VLookAndFeel::ReleaseInstance();
    Veltrix::Resources::ReleaseInstance();
    UiTest::TempDir empty;
    // The folder holds no fonts, so every font file the new look-and-feel asks for is missing.
    Veltrix::Resources::GetInstance()->AddNewResourcesPath(empty.Str());
    // Cleared before the first Look() call, which builds the new instance, so none of its messages
    // about missing files are lost.
    m_log->Clear();
    EXPECT_FLOAT_EQ(Look().GetIconFont().getHeight(), 15.0f);
    EXPECT_FLOAT_EQ(Look().GetBrandFont().getHeight(), 15.0f);
    // The fallback for the regular font keeps the usual height of 32, unlike the icon and brand
    // fonts, which drop to 15.
    EXPECT_FLOAT_EQ(Look().GetRegularFont().getHeight(), 32.0f);
    const std::string text = m_log->Text();
    // The category and level columns are part of the search text, so the line must also be logged
    // as an error under "description".
    EXPECT_NE(text.find("| description | error   | Font fontawesome-webfont.ttf not existing on folder fonts/"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Font Inter-Regular.ttf not existing on folder fonts/"), std::string::npos) << text;
}

TEST_F(LookAndFeelDrawingTest, TooltipDrawsNothingAndLogs)
{
    juce::Image image = Blank(50, 20);
    m_log->Clear();
    {
        juce::Graphics g(image);
        Look().drawTooltip(g, "tip", 50, 20);
        // The call is repeated on purpose: a message logged just once would give one line instead
        // of the two expected below.
        Look().drawTooltip(g, "tip", 50, 20);
    }
    EXPECT_EQ(UiTest::InkedPixels(image), 0);
    const std::string text = m_log->Text();
    size_t lines = 0;
    // The search resumes one character after the last hit, which ends the loop when no further
    // line is found. The text has to match the logged message letter for letter.
    for (size_t at = text.find("[drawTooltip] A reactiver si c'est necessaire"); at != std::string::npos;
         at = text.find("[drawTooltip] A reactiver si c'est necessaire", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << text;
    EXPECT_NE(text.find("| gui         | error   |"), std::string::npos) << text;
}

// The smaller pieces: scroll-bar buttons, the corner resizer, tree-view boxes, bubbles, text-editor
// outlines and the menu bar.
TEST_F(LookAndFeelDrawingTest, ButtonsGripsBoxesBubblesAndOutlines)
{
    juce::ScrollBar bar(true);
    bar.setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xFF20A040u));
    juce::Image up = Blank(20, 20);
    juce::Image pressed = Blank(20, 20);
    {
        juce::Graphics g(up);
        // Direction 0 is the upward arrow, and the last argument is the pressed state, which is
        // all that differs between the two pictures.
        Look().drawScrollbarButton(g, bar, 20, 20, 0, true, false, false);
        juce::Graphics g2(pressed);
        Look().drawScrollbarButton(g2, bar, 20, 20, 0, true, false, true);
    }
    EXPECT_EQ(Argb(up, 10, 11), 0xFF20A040u);                                       // inside the upward triangle
    EXPECT_EQ(Argb(up, 10, 2), 0u);                                                 // above its tip
    EXPECT_EQ(Argb(pressed, 10, 11), juce::Colour(0xFF20A040u).contrasting(0.2f).getARGB());

    juce::Image grip = Blank(20, 20);
    {
        juce::Graphics g(grip);
        Look().drawCornerResizer(g, 20, 20, false, false);
    }
    // The grip consists of light and dark lines, counted by their red channel. The alpha test
    // keeps untouched pixels, whose red is 0, from counting as dark.
    EXPECT_GT(CountPixels(grip, [](juce::Colour c) { return c.getRed() > 0xB0; }), 5);   // the light lines
    EXPECT_GT(CountPixels(grip, [](juce::Colour c) { return c.getAlpha() > 0 && c.getRed() < 0x70; }), 5);
    EXPECT_EQ(Argb(grip, 2, 2), 0u);

    juce::Image open = Blank(20, 20);
    juce::Image closed = Blank(20, 20);
    {
        juce::Graphics g(open);
        Look().drawTreeviewPlusMinusBox(g, {0.0f, 0.0f, 20.0f, 20.0f}, juce::Colour(0xFF0000FFu), true, false);
        juce::Graphics g2(closed);
        Look().drawTreeviewPlusMinusBox(g2, {0.0f, 0.0f, 20.0f, 20.0f}, juce::Colour(0xFF0000FFu), false, false);
    }
    // The open box shows a minus and the closed one a plus. Pixel (7, 9) lies on the horizontal
    // bar, and (9, 7) on the vertical one that just the plus has.
    EXPECT_EQ(Argb(open, 7, 9), 0xFF0000FFu);   // the bar
    EXPECT_EQ(Argb(open, 9, 7), 0u);            // no vertical bar when open
    EXPECT_EQ(Argb(closed, 9, 7), 0xFF0000FFu);

    // BubbleComponent is abstract, so this supplies the two functions it requires, with a fixed
    // content size and nothing painted inside.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize(int& w, int& h) override { w = h = 10; }
        void paintContent(juce::Graphics&, int, int) override {}
    } bubble;
    // The bubble's maximum area is its body: a tip inside the 2-pixel margin gets an arrow, a tip
    // beyond the body none.
    const auto paintBubble = [&](juce::Point<float> tip) {
        juce::Image image = Blank(100, 60);
        juce::Graphics g(image);
        // The body is 45 pixels high in an image of 60. A tip at y = 44.9 lies just inside the
        // body's lower edge, and one at 59 lies beyond it but still within the image.
        Look().drawBubble(g, bubble, tip, {0.0f, 0.0f, 100.0f, 45.0f});
        return image;
    };
    const juce::Image near = paintBubble({50.0f, 44.9f});
    EXPECT_EQ(Argb(near, 50, 20), 0xFFFFFFFFu);
    // Accepts opaque greys from 0x90 up to 0xBF, so that outline pixels lightened a little by
    // antialiasing count as well.
    EXPECT_GT(CountPixels(near, [](juce::Colour c) {
                  return c.getAlpha() == 255 && c.getRed() == c.getBlue() && c.getRed() >= 0x90 && c.getRed() < 0xC0;
              }),
              20); // the 0xFF969696 outline
    // Near the bottom edge the arrow paints column 50 below the tip's x, while column 30 at the
    // same height stays empty. With the far tip column 50 is empty too.
    EXPECT_GT(near.getPixelAt(50, 44).getAlpha(), 0);
    EXPECT_EQ(near.getPixelAt(30, 44).getAlpha(), 0);
    const juce::Image far = paintBubble({50.0f, 59.0f});
    EXPECT_EQ(far.getPixelAt(50, 44).getAlpha(), 0);

    juce::TextEditor editor;
    editor.setBounds(0, 0, 60, 20);
    juce::Image outline = Blank(60, 22);
    {
        juce::Graphics g(outline);
        Look().drawTextEditorOutline(g, 60, 20, editor);
    }
    // The outline is a frame: the middle must stay untouched so that it doesn't cover the text,
    // while the top row is painted. A disabled editor gets no frame at all.
    EXPECT_EQ(Argb(outline, 30, 10), 0u);
    EXPECT_NE(Argb(outline, 30, 0), 0u);
    editor.setEnabled(false);
    juce::Image disabled = Blank(60, 22);
    {
        juce::Graphics g(disabled);
        Look().drawTextEditorOutline(g, 60, 20, editor);
    }
    EXPECT_EQ(UiTest::InkedPixels(disabled), 0);

    juce::MenuBarComponent menuBar;
    juce::Image barImage = Blank(40, 10);
    {
        juce::Graphics g(barImage);
        Look().drawMenuBarBackground(g, 40, 10, false, menuBar);
    }
    EXPECT_EQ(Argb(barImage, 20, 5), 0xFF1C1C1Cu);
}
