/*
 * Exercises the font registry and the byte check behind it with real font files, so the Debian
 * packages that install them must be present. The fixture fills a temporary fonts/ folder, makes
 * it known to the Resources singleton and drops the VFont singleton, so a test starts with nothing
 * cached. A test then asks for fonts by name and judges the result by the font, the exception text
 * and the captured log. The outcomes covered are an installed family, a file loaded from fonts/,
 * an exception for a name found in neither place, and the default font for bytes that FreeType
 * rejects.
 */
#include "FontData.h"
#include "VFont.h"

#include "tests/UiTestSupport.h"

#include "basictools/Resources.h"

#include <gtest/gtest.h>

using namespace Veltrix::JuceVeltrixLib;

namespace
{
const std::string kAwesomeFile = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
const std::string kDejaVuSerifFile = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

std::string HtmlBytes()
{
    return "<html><body>404</body>\n"; // 24 bytes
}

// A resource folder with fonts/: Font Awesome under two names, a page saved as a font, an empty
// and a truncated font. The installed families are the DejaVu ones (see UiTestSupport.cpp).
class FontRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string awesome = CoreTest::ReadFile(kAwesomeFile);
        // A fatal failure in SetUp makes gtest skip the test body, so a machine without the
        // package reports this message rather than a series of misleading font errors.
        ASSERT_FALSE(awesome.empty()) << "needs the Debian package fonts-font-awesome";
        UiTest::WriteFileIn(m_resources, "fonts/fontawesome-webfont.ttf", awesome);
        UiTest::WriteFileIn(m_resources, "fonts/icons-copy.ttf", awesome);
        UiTest::WriteFileIn(m_resources, "fonts/Veltrix.ttf", HtmlBytes());
        UiTest::WriteFileIn(m_resources, "fonts/empty.ttf", "");
        UiTest::WriteFileIn(m_resources, "fonts/cut.ttf", awesome.substr(0, 200));
        // Releasing Resources first drops the folders an earlier test added. VFont goes last, so
        // the registry created by the next Fonts() call searches this folder and remembers nothing
        // from before.
        Veltrix::Resources::ReleaseInstance();
        Veltrix::Resources::GetInstance()->AddNewResourcesPath(m_resources.Str());
        VFont::ReleaseInstance();
    }
    void TearDown() override
    {
        VFont::ReleaseInstance();
        Veltrix::Resources::ReleaseInstance();
    }

    // Asks for the instance at each use, because a test may call VFont::ReleaseInstance() halfway
    // and a kept reference would then dangle.
    static VFont& Fonts() { return *VFont::GetInstance(); }

    UiTest::TempDir m_resources;
};

juce::Image Render(const juce::Font& font, const juce::String& text)
{
    // The image starts transparent and has a fixed size, so two renderings can be compared pixel
    // by pixel.
    juce::Image image(juce::Image::ARGB, 80, 40, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::black);
    g.setFont(font);
    g.drawText(text, image.getBounds(), juce::Justification::centred, false);
    return image;
}

using UiTest::InkedPixels;
using UiTest::SamePixels;
} // namespace

TEST_F(FontRegistryTest, InstalledFamiliesNeedNoFile)
{
    UiTest::LogCapture log;
    for (const std::string name : {"DejaVu Sans", "DejaVu Serif", "<Sans-Serif>", "<Monospaced>"})
    {
        const juce::Font font = Fonts().GetFont(name);
        EXPECT_EQ(font.getTypefaceName().toStdString(), name);
        EXPECT_EQ(font.getHeight(), juce::Font().getHeight()) << name;
        EXPECT_EQ(Fonts().GetFont(name), font) << name;
        EXPECT_EQ(Fonts().GetFontName(font), name);
    }
    // Neither the "not available" message nor a fonts/ path may show up, which proves that
    // installed names are answered before any file search.
    EXPECT_EQ(log.Text().find("not available on the system"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("fonts/"), std::string::npos) << log.Text();

    // A family that never went through the registry reads back as its typeface name.
    EXPECT_EQ(Fonts().GetFontName(juce::Font("Some Family", 12.0f, juce::Font::plain)), "Some Family");
}

TEST_F(FontRegistryTest, FontFilesAreLoadedOnceAndReadBackByFileName)
{
    UiTest::LogCapture log;
    const juce::Font icons = Fonts().GetFont("fontawesome-webfont.ttf");
    EXPECT_EQ(log.Count("info", "Font fontawesome-webfont.ttf not available on the system"), 1u) << log.Text();
    EXPECT_EQ(icons.getTypefaceName(), "FontAwesome");
    EXPECT_EQ(icons.getHeight(), 14.0f);
    EXPECT_EQ(Fonts().GetFontName(icons), "fontawesome-webfont.ttf");
    // The name must be found through the typeface, since the same font at another height still
    // reads back as its file name.
    EXPECT_EQ(Fonts().GetFontName(icons.withHeight(30.0f)), "fontawesome-webfont.ttf");

    // The registry's font draws the file's glyphs, exactly as JUCE's own typeface of the bytes.
    const std::string bytes = CoreTest::ReadFile(kAwesomeFile);
    const juce::Font reference(juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size()));
    const juce::String glyph = juce::String::charToString(static_cast<juce::juce_wchar>(0xF013)); // the cog
    const juce::Image drawn = Render(icons.withHeight(24.0f), glyph);
    // Without this lower bound two blank images would satisfy the comparison on the next line. The
    // DejaVu Sans rendering after it rules out a fallback font having drawn the glyph.
    EXPECT_GT(InkedPixels(drawn), 50);
    EXPECT_TRUE(SamePixels(drawn, Render(reference.withHeight(24.0f), glyph)));
    EXPECT_FALSE(SamePixels(drawn, Render(Fonts().GetFont("DejaVu Sans").withHeight(24.0f), glyph)));

    // Served from the cache once loaded: the file may go.
    std::filesystem::remove(m_resources / "fonts/fontawesome-webfont.ttf");
    // Emptied here so that the log afterwards shows just what the cached request wrote, which must
    // be nothing.
    log.Clear();
    EXPECT_EQ(Fonts().GetFont("fontawesome-webfont.ttf"), icons);
    EXPECT_EQ(log.Text(), "");

    // A second name for the same typeface: the first registered name is the one read back.
    const juce::Font copy = Fonts().GetFont("icons-copy.ttf");
    EXPECT_EQ(copy.getTypefaceName(), "FontAwesome");
    EXPECT_EQ(Fonts().GetFontName(copy), "fontawesome-webfont.ttf");
}

TEST_F(FontRegistryTest, InstalledNamesCompareWithCase)
{
    try
    {
        // Differs from the installed "DejaVu Sans" in case alone, and the fixture has no such file
        // either, so the request ends in the exception.
        Fonts().GetFont("dejavu sans");
        FAIL() << "no exception";
    }
    catch (const Veltrix::CException& error)
    {
        // The text ends with the throwing method and its line number, so moving that throw within
        // its file means changing this string, and the one in the next test, as well.
        EXPECT_STREQ(error.what(),
                     "Font dejavu sans not existing on folder fonts/(Veltrix::JuceVeltrixLib::VFont::LoadFont:132)");
    }
}

TEST_F(FontRegistryTest, AMissingFontThrowsEveryTimeButIsSearchedOnce)
{
    UiTest::LogCapture log;
    const std::string expected = "Font Inter-Regular.ttf not existing on folder fonts/(Veltrix::JuceVeltrixLib::VFont::LoadFont:132)";
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        try
        {
            Fonts().GetFont("Inter-Regular.ttf");
            // ADD_FAILURE records the failure and carries on, whereas FAIL would leave the test
            // before the remaining attempts.
            ADD_FAILURE() << "no exception on attempt " << attempt;
        }
        catch (const Veltrix::CException& error)
        {
            EXPECT_EQ(std::string(error.what()), expected) << attempt;
        }
    }
    EXPECT_EQ(log.Count("info", "Font Inter-Regular.ttf not available on the system"), 1u) << log.Text();
    const std::string text = log.Text();
    size_t searches = 0;
    for (size_t at = text.find("[CONF] File not found"); at != std::string::npos; at = text.find("[CONF] File not found", at + 1))
        ++searches;
    EXPECT_EQ(searches, 1u) << text;

    // A fresh registry (the look-and-feel releases it) searches again and finds a font added since.
    UiTest::WriteFileIn(m_resources, "fonts/Inter-Regular.ttf", CoreTest::ReadFile(kDejaVuSerifFile));
    // Still throws although the file now exists: the failed search is remembered until the
    // registry is released.
    EXPECT_THROW(Fonts().GetFont("Inter-Regular.ttf"), Veltrix::CException);
    VFont::ReleaseInstance();
    // The typeface name comes from the bytes, here DejaVu Serif, while the name read back below is
    // the file name that was asked for.
    EXPECT_EQ(Fonts().GetFont("Inter-Regular.ttf").getTypefaceName(), "DejaVu Serif");
    EXPECT_EQ(Fonts().GetFontName(Fonts().GetFont("Inter-Regular.ttf")), "Inter-Regular.ttf");
}

TEST_F(FontRegistryTest, BytesThatAreNoFontGiveTheDefaultFontWithoutCrashing)
{
    const juce::Font defaultFont;
    for (const std::string name : {"Veltrix.ttf", "empty.ttf", "cut.ttf"})
    {
        UiTest::LogCapture log;
        EXPECT_EQ(Fonts().GetFont(name), defaultFont) << name;
        EXPECT_EQ(log.Count("error", "Font " + name + " could not be loaded."), 1u) << log.Text();
        // Remembered: painting again neither reads nor logs.
        log.Clear();
        EXPECT_EQ(Fonts().GetFont(name), defaultFont) << name;
        EXPECT_EQ(log.Text(), "") << name;
        // A rejected file must not register its name for the default font, or each default font
        // would read back as "Veltrix.ttf".
        EXPECT_EQ(Fonts().GetFontName(defaultFont), defaultFont.getTypefaceName().toStdString());
    }
}

TEST(FontData, FreeTypeDecidesWhatIsAFont)
{
    const std::string awesome = CoreTest::ReadFile(kAwesomeFile);
    const std::string serif = CoreTest::ReadFile(kDejaVuSerifFile);
    struct Case
    {
        const char* name;
        std::string bytes;
        bool loadable;
    };
    const std::vector<Case> cases = {
        {"Font Awesome", awesome, true},
        {"DejaVu Serif", serif, true},
        {"html page", HtmlBytes(), false},
        {"truncated", serif.substr(0, 300), false},
        {"zeros", std::string(4096, '\0'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLoadableFontData(c.bytes.data(), c.bytes.size()), c.loadable) << c.name;
    // A null pointer with length 0 is a valid call and counts as no font.
    EXPECT_FALSE(IsLoadableFontData(nullptr, 0));
}
