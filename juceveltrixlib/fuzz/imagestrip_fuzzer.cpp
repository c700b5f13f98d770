// Fuzzes the strip file reader and the image size probe with arbitrary file contents: both take
// counts, offsets and segment lengths from the file.

#include "ImageStrip.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
const std::string& FuzzFilePath()
{
    static const std::string path = [] {
        std::atexit([] { std::remove(FuzzFilePath().c_str()); });
        return "/tmp/veltrix_imagestrip_fuzz_" + std::to_string(::getpid()) + ".bin";
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = FuzzFilePath();
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    else
    {
        return 0;
    }

    (void)Veltrix::JuceVeltrixLib::GetImageFileSize(path);
    // The first two frames, and one index picked by the input's last byte (small and huge ones).
    for (std::uint32_t index = 0; index < 2; ++index)
        (void)Veltrix::JuceVeltrixLib::ReadStripImage(path, index);
    if (size > 0)
        (void)Veltrix::JuceVeltrixLib::ReadStripImage(path, static_cast<std::uint32_t>(data[size - 1]) * 0x01010101u);
    return 0;
}
