#pragma once
// Hand-made image strip files, for the tests and the benchmarks that feed the strip reader real
// files. Header only and free of the test framework, so that a benchmark can use it too.

#include <cstdint>
#include <string>
#include <vector>

namespace UiTest
{
// Little-endian 32-bit field text, for hand-made headers.
inline std::string Le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A strip file: the "VSTR" header with the given frame size and count, the offset table and the
// frames one after the other. The producer field at offset 4 holds 1.
inline std::string PackStrip(const std::vector<std::string>& frames, std::uint32_t frameWidth, std::uint32_t frameHeight)
{
    std::string header = "VSTR" + Le32(1) + Le32(static_cast<std::uint32_t>(frames.size())) + Le32(frameWidth)
                         + Le32(frameHeight);
    std::uint32_t offset = static_cast<std::uint32_t>(header.size() + 4 * frames.size());
    std::string body;
    for (const std::string& frame : frames)
    {
        header += Le32(offset);
        offset += static_cast<std::uint32_t>(frame.size());
        body += frame;
    }
    return header + body;
}
} // namespace UiTest
