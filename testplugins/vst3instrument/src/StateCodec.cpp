/*
 * Converts parameter values to and from the byte layout described in the header. Encoding walks
 * the ids upward and skips read-only ones. Decoding has two steps: decodeHeader tells the caller
 * how many entry bytes to fetch, and decodeEntries checks those bytes before touching the caller's
 * values.
 */
#include "StateCodec.h"

#include <cmath>
#include <cstring>

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
const std::uint8_t kMagic[4] = {'Z', 'T', 'I', 'S'};

// Shifting makes the order independent of the host's own: 0x01020304 is stored as 04 03 02 01.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint32_t getU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The range test comes first because it guards the table index.
bool isWritable(std::uint32_t id) { return IsParameterId(id) && (kParameters[id].flags & kFlagIsReadOnly) == 0; }
} // namespace

std::uint32_t StateCodec::entryCount()
{
    std::uint32_t count = 0;
    for (std::uint32_t id = 0; IsParameterId(id); ++id)
        count += isWritable(id) ? 1 : 0;
    return count;
}

std::vector<std::uint8_t> StateCodec::encode(const double (&values)[kNumParameters])
{
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    putU32(out, kStateVersion);
    putU32(out, entryCount());
    for (std::uint32_t id = 0; IsParameterId(id); ++id)
    {
        if (!isWritable(id))
            continue;
        putU32(out, id);
        std::uint64_t bits = 0;
        // Copies the bit pattern, so the value survives a round trip exactly. The low half is
        // stored first.
        std::memcpy(&bits, &values[id], sizeof bits);
        putU32(out, static_cast<std::uint32_t>(bits));
        putU32(out, static_cast<std::uint32_t>(bits >> 32));
    }
    return out;
}

bool StateCodec::decodeHeader(const std::uint8_t* header, std::size_t size, std::size_t& entryBytes)
{
    if (header == nullptr || size < kHeaderSize || std::memcmp(header, kMagic, 4) != 0)
        return false;
    if (getU32(header + 4) != kStateVersion || getU32(header + 8) != entryCount())
        return false;
    entryBytes = static_cast<std::size_t>(entryCount()) * kEntrySize;
    return true;
}

bool StateCodec::decodeEntries(const std::uint8_t* entries, std::size_t size, double (&values)[kNumParameters])
{
    // The exact size keeps the loop below inside the buffer and fixes the number of entries.
    if (entries == nullptr || size != static_cast<std::size_t>(entryCount()) * kEntrySize)
        return false;
    // A scratch copy, so a bad entry late in the data leaves values unchanged. Starting from
    // values keeps the read-only parameters as they were.
    double decoded[kNumParameters];
    bool seen[kNumParameters] = {};
    for (std::uint32_t id = 0; IsParameterId(id); ++id)
        decoded[id] = values[id];
    for (std::size_t offset = 0; offset < size; offset += kEntrySize)
    {
        const std::uint32_t id = getU32(entries + offset);
        const std::uint64_t bits = static_cast<std::uint64_t>(getU32(entries + offset + 4)) |
                                   (static_cast<std::uint64_t>(getU32(entries + offset + 8)) << 32);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        // isWritable runs first because it bounds the index into seen. As the count is exact,
        // refusing duplicates also proves that no writable id is absent: three entries with three
        // distinct ids cover three writable parameters.
        if (!isWritable(id) || seen[id] || !std::isfinite(value) || value < 0.0 || value > 1.0)
            return false;
        seen[id] = true;
        decoded[id] = value;
    }
    for (std::uint32_t id = 0; IsParameterId(id); ++id)
        values[id] = decoded[id];
    return true;
}

} // namespace TestInstrument
} // namespace Veltrix
