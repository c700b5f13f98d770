/*
 * Loads one picture out of a strip file, and reads an image file's pixel size without decoding it.
 * ReadStripImage checks the header, looks up the frame's offset and lets JUCE decode whatever
 * format starts there. GetImageFileSize tells the file types apart by their first bytes. Both rely
 * on the same strip header, so a change to its layout affects both.
 */
#include "ImageStrip.h"

#include "ResourcePath.h"

#include "basictools/Log.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kCategory = "gui";
constexpr char kStripMagic[4] = {'V', 'S', 'T', 'R'};
// The magic, a skipped field, the count, and the width and height at bytes 12 and 16 fill the
// first 20 bytes. The frame offsets follow, 4 bytes each.
constexpr std::int64_t kOffsetTableStart = 20;

// Reads one little-endian 32-bit field; false when the stream ends first.
bool ReadField(juce::InputStream& in, std::uint32_t& value)
{
    unsigned char bytes[4];
    if (in.read(bytes, 4) != 4)
        return false;
    // Shifting the bytes together gives the same value on any host byte order.
    value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
            | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

juce::Image TruncatedHeader(const std::string& path)
{
    VLOG(kCategory, kLogError, "Failed to read image strip file '" << path << "': truncated header");
    return {};
}

std::uint32_t BigEndian16(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
}

std::uint32_t BigEndian32(const unsigned char* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
           | (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

std::uint32_t LittleEndian16(const unsigned char* p)
{
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8);
}

std::uint32_t LittleEndian32(const unsigned char* p)
{
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16)
           | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsStartOfFrameMarker(unsigned char code)
{
    // 0xC4 lies in the same range but marks Huffman tables. Accepting it would read table bytes as
    // a picture size.
    switch (code)
    {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC9: case 0xCA: case 0xCB:
        return true;
    default:
        return false;
    }
}

struct FileCloser
{
    // unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Walks the JPEG segments from the one whose marker sits at buffer bytes 2 and 3 to the first
// start-of-frame segment, which leaves its height and width at buffer bytes 7 to 10.
bool WalkJpegToStartOfFrame(std::FILE* file, std::int64_t fileSize, unsigned char* buffer)
{
    std::int64_t position = 2;
    while (!IsStartOfFrameMarker(buffer[3]))
    {
        // The length counts its own two bytes but not the two marker bytes, hence the 2. A first
        // segment of length 16 puts the next marker at 2 + 16 + 2 = 20. Each step advances by at
        // least 2, so even a zero length cannot loop forever.
        position += static_cast<std::int64_t>(BigEndian16(buffer + 4)) + 2;
        if (fileSize < position + 12)
            return false;
        if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0)
            return false;
        // Reading to buffer + 2 puts each marker where the first one was, as the loop condition
        // expects. The 0xFF test stops the walk when a length leads to something other than a
        // marker.
        if (std::fread(buffer + 2, 1, 12, file) != 12 || buffer[2] != 0xFF)
            return false;
    }
    return true;
}
} // namespace

// Each failure returns a null image, so callers must test for it. Open errors, a short header or
// offset table and a bad index are logged; a wrong magic or an unknown frame format is not.
juce::Image ReadStripImage(const std::string& path, std::uint32_t index)
{
    juce::FileInputStream in(ResourceFile(path));
    if (in.failedToOpen())
    {
        VLOG(kCategory, kLogError,
             "Failed to read image strip file '" << path << "': " << in.getStatus().getErrorMessage().toStdString());
        return {};
    }

    char magic[4];
    if (in.read(magic, 4) != 4)
        return TruncatedHeader(path);
    if (std::memcmp(magic, kStripMagic, 4) != 0)
        return {};

    std::uint32_t unused = 0;
    std::uint32_t count = 0;
    if (!ReadField(in, unused) || !ReadField(in, count))
        return TruncatedHeader(path);

    if (index >= count)
    {
        VLOG(kCategory, kLogError,
             "Trying to read bad strip index " << index << " in file '" << path << "' containing " << count
                                               << " images.");
        return {};
    }

    // 64-bit arithmetic: a corrupt count lets index reach 2^32 - 2, and 4 * index must not wrap.
    std::uint32_t frameOffset = 0;
    // Index 2, for example, reads its offset at 20 + 8 = 28.
    if (!in.setPosition(kOffsetTableStart + 4 * static_cast<std::int64_t>(index)) || !ReadField(in, frameOffset))
        return TruncatedHeader(path);

    if (!in.setPosition(static_cast<std::int64_t>(frameOffset)))
        return {};
    // JUCE returns the stream to the frame's start after probing it, so decodeImage begins at the
    // right byte. The format object belongs to JUCE and is not deleted here.
    juce::ImageFileFormat* format = juce::ImageFileFormat::findImageFormatForStream(in);
    if (format == nullptr)
        return {};
    return format->decodeImage(in);
}

// The name goes to fopen as it stands, without the ResourceFile step that ReadStripImage uses.
std::optional<ImageFileSize> GetImageFileSize(const std::string& name)
{
    constexpr std::string_view kSvg = ".svg";
    if (name.size() > 3 && name.size() >= kSvg.size() && name.compare(name.size() - kSvg.size(), kSvg.size(), kSvg) == 0)
        return std::nullopt;

    FileHandle file(std::fopen(name.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const std::int64_t fileSize = std::ftell(file.get());
    // PNG needs the most bytes, as its height ends at byte 23. An ftell failure gives -1 and is
    // caught by the same test.
    if (fileSize < 24 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return std::nullopt;

    std::array<unsigned char, 24> buffer{};
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());

    if (got >= 3 && buffer[0] == 0xFF && buffer[1] == 0xD8 && buffer[2] == 0xFF)
    {
        if (!WalkJpegToStartOfFrame(file.get(), fileSize, buffer.data()))
            return std::nullopt;
        // JPEG stores the height before the width, so the later field comes first here.
        return ImageFileSize{static_cast<std::int32_t>(BigEndian16(buffer.data() + 9)),
                             static_cast<std::int32_t>(BigEndian16(buffer.data() + 7))};
    }
    if (got < buffer.size())
        return std::nullopt;

    const unsigned char* b = buffer.data();
    if (std::memcmp(b, "GIF", 3) == 0)
        return ImageFileSize{static_cast<std::int32_t>(LittleEndian16(b + 6)), static_cast<std::int32_t>(LittleEndian16(b + 8))};
    static constexpr unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The size can be read at fixed places only when IHDR is the first chunk. Width bytes 00 00 01
    // 00 give 256.
    if (std::memcmp(b, kPngSignature, 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0)
        return ImageFileSize{static_cast<std::int32_t>(BigEndian32(b + 16)), static_cast<std::int32_t>(BigEndian32(b + 20))};
    if (std::memcmp(b, kStripMagic, 4) == 0)
        return ImageFileSize{static_cast<std::int32_t>(LittleEndian32(b + 12)), static_cast<std::int32_t>(LittleEndian32(b + 16))};
    return std::nullopt;
}
} // namespace Veltrix::JuceVeltrixLib
