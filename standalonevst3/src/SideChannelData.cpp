/*
 * Turns the raw records that come with side-channel commands into C++ strings, maps and pointers.
 * Each reader finishes its checks before it writes to an output argument, so a false answer leaves
 * the caller's variables as they were.
 */
#include "standalonevst3/src/SideChannelData.h"

#include "standalonevst3/src/IStandaloneHost.h"

#include <cstring>

namespace Veltrix
{
namespace Standalone
{

namespace
{

std::string FieldText(const char* field)
{
    // The search stops at the field's end, so a name that fills the field without a zero comes
    // back as 256 characters.
    const void* zero = std::memchr(field, 0, kDeviceNameField);
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : kDeviceNameField;
    return std::string(field, length);
}

} // namespace

bool ReadDeviceName(const void* data, std::string& name)
{
    if (data == nullptr)
        return false;
    // strnlen stops at the zero: never reads past the end of a shorter, terminated text.
    const char* text = static_cast<const char*>(data);
    const std::size_t length = ::strnlen(text, kDeviceNameField);
    // Without a zero in reach strnlen answers 256, which is refused; 255 characters followed by a
    // zero still pass.
    if (length >= kDeviceNameField)
        return false;
    name.assign(text, length);
    return true;
}

bool ReadSendMidiMessage(const void* data, const std::uint8_t*& bytes, std::size_t& size)
{
    if (data == nullptr)
        return false;
    JuceVeltrixLib::SendMidiMessageData record{};
    std::memcpy(&record, data, sizeof(record));
    if (record.bytes == nullptr || record.size < 1 || record.size > kMaxSendMidiBytes)
        return false;
    // The bytes are not copied: the caller gets the record's own pointer and must use it while the
    // sender's buffer lives.
    bytes = record.bytes;
    size = static_cast<std::size_t>(record.size);
    return true;
}

bool ReadMidiThroughRoutes(const void* data, MidiThroughRoutes& routes)
{
    if (data == nullptr)
        return false;
    JuceVeltrixLib::MidiThroughRoutesData record{};
    std::memcpy(&record, data, sizeof(record));
    const std::int64_t count = record.count < 0 ? 0 : record.count;
    if (count > kMaxMidiThroughRoutes || (count > 0 && record.routes == nullptr))
        return false;
    routes.clear();
    for (std::int64_t i = 0; i < count; ++i)
    {
        const JuceVeltrixLib::MidiThroughRoute& route = record.routes[i];
        // Routes A to X and A to Y end as A with {X, Y}; a repeated pair stays in the list twice.
        routes[FieldText(route.input)].push_back(FieldText(route.output));
    }
    return true;
}

} // namespace Standalone
} // namespace Veltrix
