/*
 * Moves a state between a host stream and StateCodec, fetching the header first because it decides
 * how many entry bytes to ask for.
 */
#include "StateStream.h"

#include "StateCodec.h"

#include <vector>

using namespace Steinberg;

namespace Veltrix
{
namespace TestInstrument
{

bool ReadState(IBStream* state, double (&values)[kNumParameters], int32& bytesRead)
{
    bytesRead = 0;
    uint8 header[StateCodec::kHeaderSize] = {};
    size_t entryBytes = 0;
    // A short read needs no test of its own: decodeHeader refuses fewer than 12 bytes.
    if (state == nullptr || state->read(header, sizeof header, &bytesRead) != kResultOk ||
        !StateCodec::decodeHeader(header, static_cast<size_t>(bytesRead), entryBytes))
        return false;
    // This size follows from the parameter table, since decodeHeader accepts no other count, so
    // stream data cannot inflate it.
    std::vector<uint8> entries(entryBytes);
    int32 entriesRead = 0;
    const bool ok = state->read(entries.data(), static_cast<int32>(entryBytes), &entriesRead) == kResultOk &&
                    StateCodec::decodeEntries(entries.data(), static_cast<size_t>(entriesRead), values);
    // Added on failure too, so the caller learns how far the stream was read.
    bytesRead += entriesRead;
    return ok;
}

bool WriteState(IBStream* state, const double (&values)[kNumParameters], int32& written)
{
    const std::vector<uint8_t> bytes = StateCodec::encode(values);
    written = 0;
    // The stream's write takes a non-const pointer, hence the cast.
    return state != nullptr &&
           state->write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written) == kResultOk &&
           written == static_cast<int32>(bytes.size());
}

} // namespace TestInstrument
} // namespace Veltrix
