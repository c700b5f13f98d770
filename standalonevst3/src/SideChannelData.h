#pragma once

// Readers of the data records that the instrument passes with its side-channel commands. The
// instrument is another module: every record is checked before use, and a record that does not
// pass is refused as a whole (the command is then ignored).

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Veltrix
{
namespace Standalone
{

// MIDI-through routes: input device name -> output device names, in the order given.
using MidiThroughRoutes = std::unordered_map<std::string, std::vector<std::string>>;

// A device name is at most 255 bytes (the field of a route record is 256 bytes with its zero).
inline constexpr std::size_t kDeviceNameField = 256;
// Command 3 carries one MIDI message of 1 to 65,536 bytes.
inline constexpr std::int64_t kMaxSendMidiBytes = 65536;
// Command 13 carries at most this many routes.
inline constexpr std::int64_t kMaxMidiThroughRoutes = 65536;

// A zero-terminated name: false when data is null or holds no zero in its first 256 bytes.
bool ReadDeviceName(const void* data, std::string& name);

// Command 3's record: false for null data, a null byte pointer or a size outside 1..65,536.
bool ReadSendMidiMessage(const void* data, const std::uint8_t*& bytes, std::size_t& size);

// Command 13's record: each name read up to its zero within its 256-byte field (a field without a
// zero is taken whole); a negative count counts as 0. False for null data, a count above the
// maximum, or a positive count with a null route pointer.
bool ReadMidiThroughRoutes(const void* data, MidiThroughRoutes& routes);

} // namespace Standalone
} // namespace Veltrix
