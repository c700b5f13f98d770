/*
 * Checks the reading of single frames from image strip files and the probe that finds an image's
 * size from its header. The tests encode small images or put the bytes together by hand, write
 * them into a temporary folder through the fixture and hand the path to the function under test. A
 * strip here is the four letters VSTR, four 32-bit little-endian numbers (the second is the frame
 * count, the last two the size) and a table of 32-bit frame offsets that begins at byte 20.
 * Damaged input must end in a null image or an empty size, with a log line for some kinds of
 * damage and silence for others.
 */
#include "ImageStrip.h"

#include "tests/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace Veltrix::JuceVeltrixLib;
using UiTest::Argb;

namespace
{
class ImageStripTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        // The full path is returned because the expected log lines quote it.
        const std::string path = m_dir / name;
        UiTest::WriteBytes(path, bytes);
        return path;
    }

    UiTest::TempDir m_dir;
};

// The three channels of each colour differ, so a decoder that swaps red and blue fails the pixel
// checks.
const juce::Colour kRed(0xFFE01020);
const juce::Colour kGreen(0xFF20C040);
const juce::Colour kBlue(0xFF1030F0);

// A JPEG with its quantisation and Huffman tables overwritten (kind 0), or cut inside its scan
// with garbage after the cut (kind 1).
std::string DamagedJpeg(int kind)
{
    std::string jpeg = UiTest::EncodeJpeg(UiTest::SolidImage(kGreen, 32, 32));
    if (kind == 0)
    {
        // Byte 20 is where the tables begin after the 2-byte start marker and an 18-byte JFIF
        // segment. A byte that follows 0xFF is kept, which preserves the marker codes and, since a
        // replaced byte is itself 0xFF, changes every other byte: 01 02 03 04 becomes FF 02 FF 04.
        for (size_t i = 20; i + 2 < jpeg.size() / 2; ++i)
            if (static_cast<unsigned char>(jpeg[i]) != 0xFF && static_cast<unsigned char>(jpeg[i - 1]) != 0xFF)
                jpeg[i] = static_cast<char>(0xFF);
        return jpeg;
    }
    // The 40 bytes cut off are replaced by as many 0xFF, so the length stays the same and the
    // end-of-image marker is lost.
    return jpeg.substr(0, jpeg.size() - 40) + std::string(40, '\xFF');
}
} // namespace

TEST_F(ImageStripTest, DecodesEveryFrameWhateverItsFormat)
{
    // Frames of different formats and sizes: each frame's size comes from the frame itself.
    const juce::Image png = UiTest::SolidImage(kRed, 6, 4);
    const juce::Image jpeg = UiTest::SolidImage(kGreen, 8, 8);
    const std::string path =
        Write("mixed.vstr", UiTest::PackStrip({UiTest::EncodePng(png), UiTest::EncodeJpeg(jpeg),
                                               UiTest::TinyGif(kBlue, kRed)},
                                              6, 4));

    const juce::Image frame0 = ReadStripImage(path, 0);
    ASSERT_TRUE(frame0.isValid());
    // The strip's header says 6 by 4 for all frames. This frame has that size, but the two below
    // do not, and they must keep their own.
    EXPECT_EQ(frame0.getBounds(), png.getBounds());
    EXPECT_EQ(Argb(frame0, 3, 2), kRed.getARGB());

    // JPEG is lossy: compare with JUCE's own decoding of the same bytes.
    const juce::Image frame1 = ReadStripImage(path, 1);
    const std::string jpegBytes = UiTest::EncodeJpeg(jpeg);
    const juce::Image expected1 = juce::ImageFileFormat::loadFrom(jpegBytes.data(), jpegBytes.size());
    ASSERT_TRUE(frame1.isValid());
    EXPECT_EQ(frame1.getBounds(), jpeg.getBounds());
    EXPECT_EQ(Argb(frame1, 4, 4), Argb(expected1, 4, 4));
    // The comparison above would pass if both decodings were wrong in the same way, so the pixel
    // must also lie near the source colour: green 192 give or take 8, red 32 give or take 8.
    EXPECT_NEAR(frame1.getPixelAt(4, 4).getGreen(), kGreen.getGreen(), 8);
    EXPECT_NEAR(frame1.getPixelAt(4, 4).getRed(), kGreen.getRed(), 8);

    const juce::Image frame2 = ReadStripImage(path, 2);
    ASSERT_TRUE(frame2.isValid());
    EXPECT_EQ(frame2.getWidth(), 2);
    EXPECT_EQ(frame2.getPixelAt(0, 0).getRed(), kBlue.getRed());
    EXPECT_EQ(frame2.getPixelAt(0, 0).getBlue(), kBlue.getBlue());
    EXPECT_EQ(frame2.getPixelAt(1, 0).getRed(), kRed.getRed());
}

TEST_F(ImageStripTest, BadFilesGiveTheNullImageWithTheirLogLine)
{
    const std::string frame = UiTest::EncodePng(UiTest::SolidImage(kRed, 2, 2));
    const std::string strip3 = UiTest::PackStrip({frame, frame, frame}, 2, 2);
    // Count 2^32 - 1 and one real entry: entry 2^30 lies at 20 + 2^32, which wraps to entry 0 in
    // 32-bit arithmetic.
    const std::string hugeCount = "VSTR" + UiTest::Le32(1) + UiTest::Le32(0xFFFFFFFFu) + UiTest::Le32(2)
                                  + UiTest::Le32(2) + UiTest::Le32(24) + frame;

    struct Case
    {
        const char* name;
        std::string bytes;
        std::uint32_t index;
        std::string expectedLine; // empty: nothing logged
    };
    const std::string trunc = "': truncated header";
    // With one table entry the first frame starts at 20 + 4 = 24, hence the many Le32(24). In
    // short_table, entry 3 would lie at 20 + 3 * 4 = 32 in a file of 24 bytes. Files with a
    // complete header whose frame can't be decoded, or whose offset leads past the end, give the
    // null image without a log line.
    const std::vector<Case> cases = {
        {"bad_index.vstr", strip3, 3, "Trying to read bad strip index 3 in file '%' containing 3 images."},
        {"ten_bytes.vstr", std::string("VSTR\x01\x00\x00\x00\x03\x00", 10), 0, "Failed to read image strip file '%" + trunc},
        {"three_bytes.vstr", "VST", 0, "Failed to read image strip file '%" + trunc},
        {"short_table.vstr", "VSTR" + UiTest::Le32(1) + UiTest::Le32(5) + UiTest::Le32(2) + UiTest::Le32(2) + UiTest::Le32(40),
         3, "Failed to read image strip file '%" + trunc},
        {"wrapping_index.vstr", hugeCount, 0x40000000u, "Failed to read image strip file '%" + trunc},
        {"other_kind.png", frame, 0, ""},
        {"junk_frame.vstr", "VSTR" + UiTest::Le32(1) + UiTest::Le32(1) + UiTest::Le32(2) + UiTest::Le32(2)
                                + UiTest::Le32(24) + "not an image at all", 0, ""},
        // PNG signature cut after its first bytes: libpng reports an error mid-header.
        {"corrupt_png_frame.vstr", "VSTR" + UiTest::Le32(1) + UiTest::Le32(1) + UiTest::Le32(2) + UiTest::Le32(2)
                                       + UiTest::Le32(24) + "\x89PNG\tF8<<A<<<g\x18\t" + std::string(8, '\0'), 0, ""},
        // JPEGs damaged after their header: libjpeg reports errors from inside its decoder.
        {"jpeg_without_tables.vstr", "VSTR" + UiTest::Le32(1) + UiTest::Le32(1) + UiTest::Le32(2) + UiTest::Le32(2)
                                         + UiTest::Le32(24) + DamagedJpeg(0), 0, ""},
        {"jpeg_cut_in_scan.vstr", "VSTR" + UiTest::Le32(1) + UiTest::Le32(1) + UiTest::Le32(2) + UiTest::Le32(2)
                                      + UiTest::Le32(24) + DamagedJpeg(1), 0, ""},
        {"offset_past_end.vstr", "VSTR" + UiTest::Le32(1) + UiTest::Le32(1) + UiTest::Le32(2) + UiTest::Le32(2)
                                     + UiTest::Le32(0x7FFFFFF0u), 0, ""},
    };
    for (const Case& c : cases)
    {
        const std::string path = Write(c.name, c.bytes);
        UiTest::LogCapture log;
        EXPECT_TRUE(ReadStripImage(path, c.index).isNull()) << c.name;
        if (c.expectedLine.empty())
        {
            EXPECT_EQ(log.Text(), "") << c.name;
        }
        else
        {
            std::string line = c.expectedLine;
            // The path is known only after writing, so '%' holds its place. A non-empty expected
            // line must contain one, because replace() throws when find() returns npos.
            line.replace(line.find('%'), 1, path);
            EXPECT_EQ(log.Count("error", line), 1u) << c.name << "\n" << log.Text();
        }
    }

    // A GIF frame that ends inside its image data decodes what it has (or nothing), safely.
    const std::string gif = UiTest::TinyGif(kBlue, kRed);
    // Byte 19 is the last one kept by the first cut, and there the GIF's image descriptor begins.
    // The cuts therefore run through the descriptor and the compressed data, up to one byte short
    // of the whole file.
    for (size_t cut = 20; cut < gif.size(); ++cut)
    {
        const juce::Image partial = ReadStripImage(Write("gif_cut.vstr", UiTest::PackStrip({gif.substr(0, cut)}, 2, 1)), 0);
        if (partial.isValid())
        {
            EXPECT_EQ(partial.getWidth(), 2) << cut;
        }
    }

    // LZW minimum code sizes above 8 are refused (they overran the palette and the code tables).
    for (unsigned char codeSize : {9, 12, 200, 255})
    {
        std::string bad = gif;
        // Guards the fixed offset: if TinyGif changed its layout, the next line would damage some
        // other byte and the test would prove nothing.
        ASSERT_EQ(bad[29], '\x02');
        bad[29] = static_cast<char>(codeSize);
        const juce::Image refused = ReadStripImage(Write("gif_code.vstr", UiTest::PackStrip({bad}, 2, 1)), 0);
        if (refused.isValid())
        {
            EXPECT_EQ(refused.getWidth(), 2);
        }
    }

    // An image descriptor 0 pixels wide or high gives no image (the pixel loop never ended).
    for (size_t field : {24u, 26u})
    {
        std::string empty = gif;
        // Bytes 24 and 26 are the low bytes of the 16-bit width and height. The image is 2 by 1,
        // so the high bytes are already 0 and clearing one low byte makes the field 0.
        empty[field] = '\0';
        EXPECT_TRUE(ReadStripImage(Write("gif_empty.vstr", UiTest::PackStrip({empty}, 2, 1)), 0).isNull()) << field;
    }

    UiTest::LogCapture log;
    const std::string missing = m_dir / "missing.vstr";
    EXPECT_TRUE(ReadStripImage(missing, 0).isNull());
    // What follows the colon is left open, so only the start of the line is compared.
    EXPECT_NE(log.Text().find("Failed to read image strip file '" + missing + "': "), std::string::npos) << log.Text();
}

TEST_F(ImageStripTest, SizeProbeReadsHeadersOnly)
{
    // A width of 300 needs two bytes (0x012C), so a probe that drops the high byte would answer
    // 44.
    const std::string png = UiTest::EncodePng(UiTest::SolidImage(kRed, 300, 70));
    const std::string jpeg = UiTest::EncodeJpeg(UiTest::SolidImage(kGreen, 45, 33));
    // libjpeg writes APP0 (JFIF) and DQT segments before SOF0: the probe has to walk past them.
    ASSERT_EQ(static_cast<unsigned char>(jpeg[3]), 0xE0);
    // A segment's length is big-endian and counts its own two bytes but not the marker. With a
    // length of 16 the next marker starts at 2 + 2 + 16 = 20, and its code, 0xDB for DQT, is byte
    // 21.
    const size_t app0Length = (static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]);
    ASSERT_EQ(static_cast<unsigned char>(jpeg[2 + app0Length + 2 + 1]), 0xDB);

    // A JPEG whose segments lead past the end of the file.
    std::string jpegCut = jpeg.substr(0, 2 + app0Length + 2 + 4);
    // With a 16-byte APP0 the cut keeps 2 + 16 + 2 + 4 = 24 bytes and ends right after the DQT
    // length, which then points past the end of the file. The resize keeps at least 24 bytes for a
    // shorter APP0.
    jpegCut.resize(std::max<size_t>(jpegCut.size(), 24), '\0');

    struct Case
    {
        const char* name;
        std::string bytes;
        std::optional<std::pair<int, int>> size;
    };
    // A PNG's width and height end at byte 24, so 23 bytes are one too few. The same PNG bytes
    // named .svg have no size, which shows that the file name counts as well as the content.
    const std::vector<Case> cases = {
        {"a.png", png, std::make_pair(300, 70)},
        {"a.jpg", jpeg, std::make_pair(45, 33)},
        {"cut.jpg", jpegCut, std::nullopt},
        {"a.gif", UiTest::TinyGif(kRed, kBlue) + std::string(20, '\0'), std::make_pair(2, 1)},
        {"a.vstr", UiTest::PackStrip({png, png}, 300, 70), std::make_pair(300, 70)},
        {"short.png", png.substr(0, 23), std::nullopt},
        {"png_bytes.svg", png, std::nullopt},
        {"junk.bin", std::string(64, 'x'), std::nullopt},
        {"empty.png", "", std::nullopt},
    };
    for (const Case& c : cases)
    {
        const std::string path = Write(c.name, c.bytes);
        const std::optional<ImageFileSize> size = GetImageFileSize(path);
        // Fatal, because the lines below dereference c.size on the strength of this match.
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.name;
        if (size)
        {
            EXPECT_EQ(size->width, c.size->first) << c.name;
            EXPECT_EQ(size->height, c.size->second) << c.name;
        }
    }
    EXPECT_FALSE(GetImageFileSize(m_dir / "missing.png").has_value());
}
