#pragma once
// Reads a saved controls chunk the way a test looks at it: 56 header bytes, then a count and per
// parameter an id (16-bit length, bytes) and the normalized value as a double, all little endian.
// A chunk cut short yields the entries before the cut.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bridgetest
{

struct ControlsEntry
{
    std::string id;
    double value;
    std::size_t valueOffset; // where the value's 8 bytes start in the chunk
};

inline std::vector<ControlsEntry> ReadControls(const std::string& chunk)
{
    std::vector<ControlsEntry> entries;
    std::size_t pos = 56;
    if (chunk.size() < pos + 4)
        return entries;
    std::uint32_t count = 0;
    std::memcpy(&count, chunk.data() + pos, 4);
    pos += 4;
    for (std::uint32_t i = 0; i < count && pos + 2 <= chunk.size(); ++i)
    {
        std::uint16_t length = 0;
        std::memcpy(&length, chunk.data() + pos, 2);
        pos += 2;
        if (pos + length + 8 > chunk.size())
            break;
        ControlsEntry entry{chunk.substr(pos, length), 0.0, pos + length};
        std::memcpy(&entry.value, chunk.data() + entry.valueOffset, 8);
        pos += length + 8;
        entries.push_back(entry);
    }
    return entries;
}

} // namespace bridgetest
