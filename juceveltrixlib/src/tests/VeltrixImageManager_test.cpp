/*
 * Tests how the image manager finds, loads and caches images, using real files in a temporary
 * resource folder. The fixture rebuilds the folder and releases the Resources and manager
 * singletons around each test, so no cached image or path passes from one test to the next. Most
 * tests then ask the manager for a name and check a pixel, a size, a path or a log line. Several
 * delete or add files between two requests, which shows whether an answer came from a cache or
 * from the disk.
 */
#include "VeltrixImageManager.h"

#include "tests/UiTestSupport.h"

#include "basictools/Resources.h"

#include <gtest/gtest.h>

using namespace Veltrix::JuceVeltrixLib;
using UiTest::Argb;

namespace
{
// The colours all differ, so a single pixel tells which frame was loaded and from which source.
// Entry n - 1 belongs to frame n, and PNG is lossless, so values can be compared exactly.
const juce::Colour kFrameColours[] = {juce::Colour(0xFFE01020), juce::Colour(0xFF20C040), juce::Colour(0xFF1030F0)};
const juce::Colour kStripColours[] = {juce::Colour(0xFF808000), juce::Colour(0xFF008080), juce::Colour(0xFF800080)};

// A resource folder holding numbered frames, a strip file, a GIF, an SVG and a file that only
// claims to be one.
class ImageManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Writes knob1.png to knob3.png but no plain knob.png and no knob.vstr, which several
        // tests rely on.
        for (int i = 0; i < 3; ++i)
            UiTest::WriteFileIn(m_resources, "images/knob" + std::to_string(i + 1) + ".png",
                                UiTest::EncodePng(UiTest::SolidImage(kFrameColours[i], 10, 12)));
        std::vector<std::string> frames;
        for (juce::Colour c : kStripColours)
            frames.push_back(UiTest::EncodePng(UiTest::SolidImage(c, 16, 8)));
        // The header repeats the true frame size of 16 x 8, which the size test expects back.
        UiTest::WriteFileIn(m_resources, "images/strip.vstr", UiTest::PackStrip(frames, 16, 8));
        UiTest::WriteFileIn(m_resources, "images/dot.gif", UiTest::TinyGif(kFrameColours[0], kFrameColours[2]));
        UiTest::WriteFileIn(m_resources, "images/plain.png", UiTest::EncodePng(UiTest::SolidImage(kFrameColours[1], 5, 7)));
        UiTest::WriteFileIn(m_resources, "images/square.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                            "<rect x=\"0\" y=\"0\" width=\"10\" height=\"20\" fill=\"#3366cc\"/></svg>");
        UiTest::WriteFileIn(m_resources, "images/fake.svg", "<html><body>not a drawing</body></html>");

        // Resources starts anew with this folder added. The manager and JUCE's image cache are
        // emptied too, since either could still hold images from an earlier test.
        Veltrix::Resources::ReleaseInstance();
        Veltrix::Resources::GetInstance()->AddNewResourcesPath(m_resources.Str());
        VeltrixImageManager::ReleaseInstance();
        juce::ImageCache::releaseUnusedImages();
    }

    // m_resources is a member and is destroyed later, so the folder still exists while the
    // singletons are released.
    void TearDown() override
    {
        VeltrixImageManager::ReleaseInstance();
        Veltrix::Resources::ReleaseInstance();
        juce::ImageCache::releaseUnusedImages();
    }

    // Asks for the instance at each call, so no reference is kept across a ReleaseInstance.
    static VeltrixImageManager& Manager() { return *VeltrixImageManager::GetInstance(); }
    std::string InResources(const std::string& name) const { return m_resources.Str() + "/" + name; }

    UiTest::TempDir m_resources;
};
} // namespace

TEST_F(ImageManagerTest, ResolvePathLooksInTheWorkingFolderBeforeTheResourceFolders)
{
    UiTest::TempDir work;
    // The content is not an image, which does not matter here: only the returned path is checked.
    UiTest::WriteFileIn(work, "images/plain.png", "a stray copy");
    UiTest::WriteFileIn(work, "local.png", "only here");
    // Declared after work, so it is destroyed first and the process leaves the folder before work
    // is cleaned up.
    UiTest::ScopedWorkingFolder cwd(work.Str());

    struct Case
    {
        std::string name;
        std::string expected;
    };
    // The absolute path does not exist and still comes back as given. A name found nowhere is also
    // returned unchanged, so a result is no proof that the file exists.
    const std::vector<Case> cases = {
        {"/abs/where/ever.png", "/abs/where/ever.png"},
        {"images/plain.png", work.Str() + "/images/plain.png"},   // working folder first
        {"local.png[4]", work.Str() + "/local.png"},              // frame number cut
        {"images/knob2.png", InResources("images/knob2.png")},   // then the resource folders
        {"images\\knob2.png", InResources("images/knob2.png")},  // Windows separators
        {"images/nowhere.png", "images/nowhere.png"},             // unchanged, not prefixed
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Manager().ResolvePath(c.name), c.expected) << c.name;
}

TEST_F(ImageManagerTest, StripFramesComeFromTheStripFileOrTheNumberedFiles)
{
    UiTest::LogCapture log;
    for (int n = 1; n <= 3; ++n)
    {
        // Frame numbers in names start at 1, while the colour arrays start at 0.
        const juce::Image fromStrip = Manager().LoadImage("images/strip.vstr[" + std::to_string(n) + "]");
        ASSERT_TRUE(fromStrip.isValid()) << n << log.Text();
        EXPECT_EQ(fromStrip.getWidth(), 16);
        EXPECT_EQ(Argb(fromStrip, 8, 4), kStripColours[n - 1].getARGB()) << n;

        // No images/knob.vstr: frame n is images/knob<n>.png.
        const juce::Image numbered = Manager().LoadImage("images/knob.png[" + std::to_string(n) + "]");
        ASSERT_TRUE(numbered.isValid()) << n;
        EXPECT_EQ(numbered.getHeight(), 12);
        EXPECT_EQ(Argb(numbered, 5, 6), kFrameColours[n - 1].getARGB()) << n;
    }
    // One line for each of the three strip requests: a frame is read when it is first asked for,
    // not together with its neighbours.
    EXPECT_EQ(log.Count("info", "[VeltrixImageManager] Load image from strip file images/strip.vstr"), 3u);

    // Frames are kept by the manager: the files can go.
    std::filesystem::remove(InResources("images/strip.vstr"));
    std::filesystem::remove(InResources("images/knob3.png"));
    // Drops JUCE's own cached copies as well, so that only the manager can still supply the
    // frames.
    juce::ImageCache::releaseUnusedImages();
    log.Clear();
    EXPECT_EQ(Argb(Manager().LoadImage("images/strip.vstr[3]"), 0, 0), kStripColours[2].getARGB());
    // The same frame is reached by file name and number, without the bracket form, and comes from
    // the same store that LoadImage filled.
    EXPECT_EQ(Argb(Manager().GetImageFromStrip("images/knob.png", 3), 0, 0), kFrameColours[2].getARGB());
    EXPECT_EQ(log.Text().find("Load image from strip file"), std::string::npos) << log.Text();
}

TEST_F(ImageManagerTest, MalformedFrameNamesAreRefused)
{
    const std::string prefix = "[VeltrixImageManager] Cannot load specific image from strip file defined as ";
    struct Case
    {
        std::string name;
        std::string message;
    };
    // Only the name without an opening bracket gets the quoted text with its reason. Zero and
    // negative numbers are refused because frames count from 1, and 99999999999 is beyond a 32-bit
    // int, whose largest value is 2147483647.
    const std::vector<Case> cases = {
        {"images/strip.vstr[x]", prefix + "images/strip.vstr[x]"},
        {"images/strip.vstr]", prefix + "\"images/strip.vstr]\" : missing [ "},
        {"images/strip.vstr[0]", prefix + "images/strip.vstr[0]"},
        {"images/strip.vstr[-1]", prefix + "images/strip.vstr[-1]"},
        {"images/strip.vstr[99999999999]", prefix + "images/strip.vstr[99999999999]"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case makes the expected count of 1 apply to that name alone.
        UiTest::LogCapture log;
        EXPECT_TRUE(Manager().LoadImage(c.name).isNull()) << c.name;
        EXPECT_EQ(log.Count("error", c.message), 1u) << c.name << "\n" << log.Text();
        // The name is refused before the strip file is read, so the loading line must not appear.
        EXPECT_EQ(log.Text().find("Load image from strip file"), std::string::npos) << c.name;
    }
    UiTest::LogCapture log;
    // A number passed directly goes through the same check, and the message puts it back into
    // bracket form.
    EXPECT_TRUE(Manager().GetImageFromStrip("images/strip.vstr", 0).isNull());
    EXPECT_EQ(log.Count("error", prefix + "images/strip.vstr[0]"), 1u) << log.Text();
}

TEST_F(ImageManagerTest, AMissingFrameIsReportedOnceAndRetriedNextTime)
{
    UiTest::LogCapture log;
    EXPECT_TRUE(Manager().LoadImage("images/knob.png[4]").isNull());
    const std::string text = log.Text();
    // The message gives the numbered file that was tried, then the requested name in parentheses.
    EXPECT_NE(text.find("] image was not found : images/knob4.png(images/knob.png)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VeltrixImageManager.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(" [GetImageFromStrip] image was not found"), std::string::npos) << text;

    // Not remembered as missing: once the file exists the frame loads.
    UiTest::WriteFileIn(m_resources, "images/knob4.png", UiTest::EncodePng(UiTest::SolidImage(juce::Colours::white, 10, 12)));
    // White is used by no other frame, so this pixel can only come from the file just written.
    EXPECT_EQ(Argb(Manager().LoadImage("images/knob.png[4]"), 1, 1), 0xFFFFFFFFu);

    // A frame past the end of a strip file.
    log.Clear();
    // Frame 4 is index 3 in the reader's message, which counts from 0. The strip holds three
    // frames, so the last valid index is 2.
    EXPECT_TRUE(Manager().LoadImage("images/strip.vstr[4]").isNull());
    EXPECT_NE(log.Text().find("Trying to read bad strip index 3 in file '" + InResources("images/strip.vstr")),
              std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("image was not found : images/strip.vstr(images/strip.vstr)"), std::string::npos);
}

TEST_F(ImageManagerTest, FindImageFilePrefersStripFilesAndFirstFrames)
{
    // The marker text shows later whether a failed search writes to the output.
    std::string out = "untouched";
    EXPECT_TRUE(Manager().FindImageFile("images/knob.png", out, true, true));
    EXPECT_EQ(out, InResources("images/knob.png")); // found through knob1.png, named as given

    // The result keeps the requested .png name and its [2], with only the resource folder put in
    // front, although the file that exists is strip.vstr.
    EXPECT_TRUE(Manager().FindImageFile("images/strip.png[2]", out, true, true));
    EXPECT_EQ(out, InResources("images/strip.png[2]")); // the strip file images/strip.vstr

    EXPECT_TRUE(Manager().FindImageFile("images/plain.png", out, false, true));
    EXPECT_EQ(out, InResources("images/plain.png"));

    EXPECT_TRUE(Manager().FindImageFile("images\\plain.png", out, false, true));
    EXPECT_EQ(out, InResources("images/plain.png"));

    // With the third argument false, knob1.png no longer counts as a match for knob.png. A failed
    // search leaves the output as it was.
    out = "untouched";
    EXPECT_FALSE(Manager().FindImageFile("images/knob.png", out, false, false)); // no plain knob.png
    EXPECT_FALSE(Manager().FindImageFile("images/none.png", out, true, false));
    EXPECT_EQ(out, "untouched");

    // With the case checker switched on, a correctly written path passes its walk.
    Manager().SetEnabled(true);
    EXPECT_TRUE(Manager().FindImageFile("images/knob.png", out, true, true));
    EXPECT_EQ(out, InResources("images/knob.png"));
}

TEST_F(ImageManagerTest, SizesComeFromTheCacheOrTheFileHeader)
{
    int width = 0;
    int height = 0;
    // Nothing is cached yet and the last argument is false, yet the strip's size is found, because
    // its header states it.
    EXPECT_TRUE(Manager().GetImageSize(InResources("images/strip.vstr"), width, height, false));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(16, 8));
    EXPECT_TRUE(Manager().GetImageSize(InResources("images/dot.gif"), width, height, true));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(2, 1));
    // An SVG yields no size here, even though its text has a width and a height.
    EXPECT_FALSE(Manager().GetImageSize(InResources("images/square.svg"), width, height, true));

    // A probed size is cached: it is answered after the file is gone.
    std::filesystem::remove(InResources("images/dot.gif"));
    // Cleared so that the 2 x 1 left from the earlier call cannot pass for a new answer.
    width = height = 0;
    EXPECT_TRUE(Manager().GetImageSize(InResources("images/dot.gif"), width, height, true));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(2, 1));
    // With false as the last argument the remembered size is not used, so the deleted file makes
    // the call fail.
    EXPECT_FALSE(Manager().GetImageSize(InResources("images/dot.gif"), width, height, false));
    EXPECT_TRUE(Manager().GetCachedImage(InResources("images/dot.gif")).isNull()); // size only

    // ReloadImage caches image and size; ClearCache forgets both.
    Manager().ReloadImage("images/plain.png");
    EXPECT_EQ(Argb(Manager().GetCachedImage("images/plain.png"), 2, 2), kFrameColours[1].getARGB());
    EXPECT_TRUE(Manager().GetImageSize("images/plain.png", width, height, true));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(5, 7));
    // A failed reload is remembered as size 0 x 0, and the size query then returns true. A caller
    // must look at the numbers as well as the result.
    Manager().ReloadImage("images/none.png");
    EXPECT_TRUE(Manager().GetImageSize("images/none.png", width, height, true));
    EXPECT_EQ(std::make_pair(width, height), std::make_pair(0, 0));
    EXPECT_GT(Manager().GetLoadTime(), 0);

    Manager().ClearCache();
    EXPECT_TRUE(Manager().GetCachedImage("images/plain.png").isNull());
    // ClearCache also sets the summed load time back to zero.
    EXPECT_EQ(Manager().GetLoadTime(), 0);
    Manager().ReloadImage("images/plain.png");
    EXPECT_TRUE(Manager().GetCachedImage("images/plain.png").isValid());
}

TEST_F(ImageManagerTest, DrawablesAreSvgDocumentsCachedEvenWhenNull)
{
    juce::Drawable* square = Manager().GetDrawable("images/square.svg");
    ASSERT_NE(square, nullptr);
    // The same pointer comes back, so callers share one drawing and a change made through it is
    // seen by all of them.
    EXPECT_EQ(Manager().GetDrawable("images/square.svg"), square);

    juce::Image image(juce::Image::ARGB, 20, 20, true);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g(image);
        square->draw(g, 1.0f);
    }
    // The rectangle covers x from 0 to 9 of the 20 pixels, so x = 5 is filled and x = 15 stays
    // transparent.
    EXPECT_EQ(Argb(image, 5, 10), 0xFF3366CCu);
    EXPECT_EQ(image.getPixelAt(15, 10).getAlpha(), 0);

    // Recolouring works on the manager's drawing like on any juce::Drawable.
    square->replaceColour(juce::Colour(0xFF3366CC), juce::Colours::orange);
    image.clear(image.getBounds());
    {
        juce::Graphics g(image);
        square->draw(g, 1.0f);
    }
    EXPECT_EQ(Argb(image, 5, 10), juce::Colours::orange.getARGB());

    EXPECT_EQ(Manager().GetDrawable("images/fake.svg"), nullptr);
    // The file now holds a proper svg element, so a second null can only be the remembered result.
    // Missing strip frames behave differently: they are tried again at the next request.
    UiTest::WriteFileIn(m_resources, "images/fake.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    EXPECT_EQ(Manager().GetDrawable("images/fake.svg"), nullptr); // remembered as null

    // ClearCache keeps the drawings.
    Manager().ClearCache();
    // A pointer obtained earlier therefore stays usable after ClearCache.
    EXPECT_EQ(Manager().GetDrawable("images/square.svg"), square);
}

// The path is worked out from the text alone; the fixture has no knob.vstr. A trailing slash is
// dropped, and a dot counts as the start of an extension only in the last part: cutting
// im.ages/knob at its last dot would give im.vstr.
TEST_F(ImageManagerTest, StripFilePaths)
{
    EXPECT_EQ(Manager().GetStripFilePath("images/knob.png"), "images/knob.vstr");
    EXPECT_EQ(Manager().GetStripFilePath("images/knob.vstr"), "images/knob.vstr");
    EXPECT_EQ(Manager().GetStripFilePath("images\\knob.png"), "images/knob.vstr");
    EXPECT_EQ(Manager().GetStripFilePath("images/knob/"), "images/knob.vstr");
    EXPECT_EQ(Manager().GetStripFilePath("im.ages/knob"), "im.ages/knob.vstr");
}

TEST_F(ImageManagerTest, DamagedFilesGiveTheNullImage)
{
    const std::string png = UiTest::EncodePng(UiTest::SolidImage(kFrameColours[0], 10, 12));
    // Keeps the valid signature and the start of the data, so the failure comes only once decoding
    // is under way.
    UiTest::WriteFileIn(m_resources, "images/half.png", png.substr(0, png.size() / 2));
    // Replaces the 8-byte signature with a 9-byte one that has an extra carriage return, as a
    // text-mode copy might produce. The rest of the file is intact.
    UiTest::WriteFileIn(m_resources, "images/ascii.png", "\x89PNG\r\r\n\x1a\n" + png.substr(8));
    UiTest::WriteFileIn(m_resources, "images/junk.png", std::string(100, '\x7f'));
    // A valid PNG under an .svg name: the drawing loader must reject it by content, since the
    // extension fits.
    UiTest::WriteFileIn(m_resources, "images/binary.svg", png);
    // Truncated, signature damaged, no PNG at all: never a crash or a hang, always the null image.
    for (const std::string name : {"images/half.png", "images/ascii.png", "images/junk.png"})
        EXPECT_TRUE(Manager().LoadImage(name).isNull()) << name;
    EXPECT_EQ(Manager().GetDrawable("images/binary.svg"), nullptr);
}
