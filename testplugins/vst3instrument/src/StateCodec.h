#pragma once
// The byte form of the instrument's state, shared by the component and the edit controller.
//
// Little-endian throughout:
//   offset 0: the magic "ZTIS" (4 bytes)
//   offset 4: uint32 version tag, kStateVersion
//   offset 8: uint32 count, the number of entries (every parameter that is not read-only)
//   offset 12: count entries of 12 bytes: uint32 parameter id, float64 normalized value
// A state is accepted only whole: right magic and version, the exact count, every writable id
// once, every value a finite number in [0, 1]. Bytes after the last entry are not read.

#include "testplugins/vst3instrument/InstrumentParameters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Veltrix
{
namespace TestInstrument
{

class StateCodec
{
public:
    static constexpr std::uint32_t kStateVersion = 1;
    static constexpr std::size_t kHeaderSize = 12;
    static constexpr std::size_t kEntrySize = 12;

    // The number of entries a state carries (the parameters that are not read-only).
    static std::uint32_t entryCount();

    static std::vector<std::uint8_t> encode(const double (&values)[kNumParameters]);

    // Checks the header; answers the number of entry bytes that must follow, or false.
    static bool decodeHeader(const std::uint8_t* header, std::size_t size, std::size_t& entryBytes);

    // Decodes the entries into values, which is written only when the whole state is valid.
    static bool decodeEntries(const std::uint8_t* entries, std::size_t size, double (&values)[kNumParameters]);
};

} // namespace TestInstrument
} // namespace Veltrix
