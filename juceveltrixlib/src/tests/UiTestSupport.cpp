/*
 * Supplies the fixtures declared in UiTestSupport.h. JUCE is started and stopped by a gtest
 * environment that registers itself during static initialisation, so a test needs no set-up call
 * of its own. The image helpers turn pixels into encoded byte strings, which the write helpers
 * then put on disk. LogCapture and ScopedWorkingFolder change state of the whole process (the
 * logger and the current folder), so their lifetimes decide what other code sees.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace UiTest
{
namespace
{
// JUCE for the whole program. The installed fonts are pinned to the DejaVu folder before JUCE
// first scans them, so the installed family list is the same on every machine.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ::setenv("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);
        m_juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        // Images still held by JUCE's cache go first, while JUCE is still running; the initialiser
        // shuts it down on the next line.
        juce::ImageCache::releaseUnusedImages();
        m_juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> m_juce;
};

// The pointer exists only so that its initialiser runs before main. gtest takes ownership of the
// environment and deletes it.
[[maybe_unused]] ::testing::Environment* const g_juceEnvironment =
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

std::string StreamBytes(juce::MemoryOutputStream& out)
{
    // The size is passed because encoded images contain zero bytes, at which a plain C string
    // would end.
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}
} // namespace

juce::Image SolidImage(juce::Colour colour, int width, int height)
{
    // The last argument skips JUCE's own clearing, since the next line sets every pixel.
    juce::Image image(juce::Image::ARGB, width, height, false);
    image.clear(image.getBounds(), colour);
    return image;
}

std::string EncodePng(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    return StreamBytes(out);
}

std::string EncodeJpeg(const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality(1.0f);
    jpeg.writeImageToStream(image, out);
    return StreamBytes(out);
}

std::string TinyGif(juce::Colour left, juce::Colour right)
{
    std::string gif = "GIF89a";
    gif += std::string("\x02\x00\x01\x00", 4); // logical screen 2 x 1
    // The flag byte 0x80 says a global table follows; its low three bits are 0, which means
    // 2^(0+1) = 2 entries.
    gif += std::string("\x80\x00\x00", 3);     // global colour table of 2 entries
    for (juce::Colour c : {left, right})
    {
        gif += static_cast<char>(c.getRed());
        gif += static_cast<char>(c.getGreen());
        gif += static_cast<char>(c.getBlue());
    }
    // Lengths are explicit because the literals hold zero bytes. The codes of the data block below
    // pack as 4 + (0 << 3) + (1 << 6) + (5 << 9) = 0x0A44, stored low byte first as 44 0A.
    gif += std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10); // image descriptor
    // LZW, minimum code size 2: clear (4), 0, 1, end (5) as 3-bit codes, least significant first.
    gif += std::string("\x02\x02\x44\x0A\x00", 5);
    gif += ';';
    return gif;
}

int InkedPixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

bool SamePixels(const juce::Image& a, const juce::Image& b)
{
    // The bounds come from `a` alone, so a test that cares about equal sizes must compare them
    // itself.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    CoreTest::WriteFile(path, bytes);
}

void WriteFileIn(const TempDir& dir, const std::string& relative, const std::string& bytes)
{
    const std::filesystem::path path = dir.Path() / relative;
    std::filesystem::create_directories(path.parent_path());
    WriteBytes(path.string(), bytes);
}

LogCapture::LogCapture()
{
    // m_capture is a member, so it is already in place here and also catches what the logger
    // prints while it is set up.
    CoreTest::InitLoggerWith(m_dir, CoreTest::ConsoleConf("gui debug\ndescription debug\n"));
    m_capture.Clear(); // the logger's own configuration lines
}

size_t LogCapture::Count(const std::string& level, const std::string& message, const std::string& category) const
{
    const std::string text = Text();
    const std::string tail = CoreTest::LineTail(category, level, message);
    size_t count = 0;
    // The search resumes behind each match, so no text is counted twice.
    for (size_t at = text.find(tail); at != std::string::npos; at = text.find(tail, at + tail.size()))
        ++count;
    return count;
}

ScopedWorkingFolder::ScopedWorkingFolder(const std::string& folder) : m_previous(std::filesystem::current_path())
{
    std::filesystem::current_path(folder);
}

ScopedWorkingFolder::~ScopedWorkingFolder()
{
    // The error_code overload keeps a failed change from throwing out of the destructor.
    std::error_code error;
    std::filesystem::current_path(m_previous, error);
}
} // namespace UiTest
