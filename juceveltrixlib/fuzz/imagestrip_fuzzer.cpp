// Fuzzes the strip file reader and the image size probe with arbitrary file contents: both take
// counts, offsets and segment lengths from the file.
//
// JUCE's decoders allocate the whole image for the size a frame's header declares before reading
// any pixel (as they do for every image file), so a 30-byte frame can ask for gigabytes. That is
// the decoders' own limit and not what this target looks for: frames that declare more than
// kMaxSide pixels on a side anywhere in their headers are not decoded (at 2048 a long run still
// crept past the 2 GB RSS limit through the sanitizer allocator).

#include "ImageStrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{
constexpr std::uint32_t kMaxSide = 1024;

const std::string& FuzzFilePath()
{
    static const std::string path = [] {
        std::atexit([] { std::remove(FuzzFilePath().c_str()); });
        return "/tmp/veltrix_imagestrip_fuzz_" + std::to_string(::getpid()) + ".bin";
    }();
    return path;
}

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t Le32(const std::uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }
std::uint32_t Be32(const std::uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

// True when the frame's bytes declare a large image anywhere a decoder might take its size from:
// a PNG IHDR, any JPEG start-of-frame marker, a GIF screen or any GIF image descriptor.
bool DeclaresLargeImage(const std::uint8_t* f, std::size_t n)
{
    const auto large = [](std::uint32_t w, std::uint32_t h) { return w > kMaxSide || h > kMaxSide; };
    if (n >= 24 && f[0] == 0x89 && std::memcmp(f + 1, "PNG", 3) == 0)
        return large(Be32(f + 16), Be32(f + 20));
    if (n >= 2 && f[0] == 0xFF && f[1] == 0xD8)
    {
        for (std::size_t i = 0; i + 9 <= n; ++i)
            if (f[i] == 0xFF && f[i + 1] >= 0xC0 && f[i + 1] <= 0xCF && f[i + 1] != 0xC4 && f[i + 1] != 0xC8
                && f[i + 1] != 0xCC && large(Be16(f + i + 7), Be16(f + i + 5)))
                return true;
        return false;
    }
    if (n >= 3 && std::memcmp(f, "GIF", 3) == 0)
    {
        if (n >= 10 && large(Le16(f + 6), Le16(f + 8)))
            return true;
        for (std::size_t i = 0; i + 9 <= n; ++i)
            if (f[i] == 0x2C && large(Le16(f + i + 5), Le16(f + i + 7)))
                return true;
    }
    return false;
}

bool FrameDeclaresLargeImage(const std::uint8_t* data, std::size_t size, std::uint32_t index)
{
    if (size < 12 || std::memcmp(data, "VSTR", 4) != 0 || index >= Le32(data + 8))
        return false;
    const std::uint64_t entry = 20 + 4 * static_cast<std::uint64_t>(index);
    if (entry + 4 > size)
        return false;
    const std::uint64_t offset = Le32(data + entry);
    return offset < size && DeclaresLargeImage(data + offset, size - offset);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = FuzzFilePath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    (void)Veltrix::JuceVeltrixLib::GetImageFileSize(path);
    // The first two frames, and one index picked by the input's last byte (small and huge ones).
    std::uint32_t indexes[3] = {0, 1, size > 0 ? static_cast<std::uint32_t>(data[size - 1]) * 0x01010101u : 2};
    for (std::uint32_t index : indexes)
        if (!FrameDeclaresLargeImage(data, size, index))
            (void)Veltrix::JuceVeltrixLib::ReadStripImage(path, index);
    return 0;
}
