/*
 * Connects host calls to the parameters, the packet dispatcher and the saved state. Lookups go
 * through the parameter manager and turn a missing parameter or a null output into an error code.
 * A set request goes to the parameter, UpdateParameterNormalizedValue stores a value and marks its
 * packet dirty, and GenerateCoefficients sends the dirty packets. State is saved by GetChunkSize
 * followed by GetChunk, which must agree on the size, and SetChunk reads the same layout back.
 */
#include "aaxkit/AAX_CEffectParameters.h"

#include "aaxkit/AAX_IController.h"
#include "aaxkit/AAX_LiveObjects.h"

#include <cstring>

namespace
{
// Appends the low bytes of value, least significant first, whatever the machine's byte order:
// 0x0102 in 2 bytes becomes 02 01.
void PutLE(std::vector<unsigned char>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::uint64_t GetLE(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    // Each byte is widened before the shift, because shifting a promoted int by 32 or more would
    // be undefined. The caller checks that the bytes exist.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return value;
}
} // namespace

AAX_CEffectParameters::AAX_CEffectParameters()
{
    AAX_LiveObjectCount().fetch_add(1);
}

AAX_CEffectParameters::~AAX_CEffectParameters()
{
    AAX_LiveObjectCount().fetch_sub(1);
}

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller)
{
    mController = controller;
    // A null controller is accepted here and leaves the delegate null; GenerateCoefficients then
    // returns AAX_ERROR_NOT_INITIALIZED.
    mAutomationDelegate = controller != nullptr ? controller->GetAutomationDelegate() : nullptr;
    mParameterManager.SetAutomationDelegate(mAutomationDelegate);
    mPacketDispatcher.Initialize(controller, &mParameterManager);
    // Runs last, so the plug-in's code finds the controller, delegate and dispatcher already set;
    // its result becomes the result of Initialize.
    return EffectInit();
}

AAX_Result AAX_CEffectParameters::Uninitialize()
{
    mParameterManager.SetAutomationDelegate(nullptr);
    mAutomationDelegate = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::NotificationReceived(AAX_CTypeID, const void*, std::uint32_t)
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(std::int32_t* count) const
{
    if (count == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *count = mParameterManager.NumParameters();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(std::int32_t index, std::string* id) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameter(index);
    if (parameter == nullptr || id == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_INDEX;
    *id = parameter->Identifier();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterName(AAX_CParamID id, std::string* name) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr || name == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *name = parameter->Name();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(AAX_CParamID id, std::string* text,
                                                          std::int32_t maxLength) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr || text == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // AAX_CParameter cuts the text to maxLength bytes and takes a negative length as no limit. A
    // display delegate that returns false ends up as the conversion error.
    return parameter->GetValueString(maxLength, text) ? AAX_SUCCESS : AAX_ERROR_INVALID_STRING_CONVERSION;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID id, double* value) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr || value == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *value = parameter->GetNormalizedValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(AAX_CParamID id, std::int32_t* steps) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr || steps == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *steps = static_cast<std::int32_t>(parameter->GetNumberOfSteps());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr || automatable == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *automatable = parameter->Automatable();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterType(AAX_CParamID id, std::int32_t* type) const
{
    const AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr || type == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    *type = parameter->GetType();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID id, double value)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // With an automation delegate, AAX_CParameter only posts a request here, so the stored value
    // can still be the old one on return. Success means that the id was found, not that the value
    // changed.
    parameter->SetNormalizedValue(value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // Read before the update and compared with the stored value afterwards, not with the argument,
    // because AAX_CParameter clamps to 0..1 and ignores NaN. With 1.0 stored, an update to 1.2
    // stores 1.0 again and counts no change, though the packet is still marked dirty.
    const double previous = parameter->GetNormalizedValue();
    parameter->UpdateNormalizedValue(value);
    const AAX_Result result = mPacketDispatcher.SetDirty(id);
    if (parameter->GetNormalizedValue() != previous)
        ++mNumPlugInChanges;
    return result;
}

AAX_Result AAX_CEffectParameters::UpdateParameterTouch(AAX_CParamID id, bool)
{
    // Only checks the id; the touch state is not kept.
    return mParameterManager.GetParameterByID(id) != nullptr ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients()
{
    // Sends what UpdateParameterNormalizedValue has marked since the last successful post, plus
    // newly registered packets, which start dirty.
    return mPacketDispatcher.Dispatch();
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, std::uint32_t size) const
{
    // A null pointer or a zero size is accepted as nothing to clear, and the field index makes no
    // difference.
    if (data != nullptr && size > 0)
        std::memset(data, 0, size);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(std::int32_t* count) const
{
    if (count == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *count = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(std::int32_t index, AAX_CTypeID* id) const
{
    if (id == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (index != 0)
    {
        *id = 0;
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    }
    *id = kAAX_ControlsChunkID;
    return AAX_SUCCESS;
}

// Layout: a 4-byte count, then for each parameter a 2-byte id length, the id bytes without a
// terminator and the 8 bytes of the normalized double. One parameter with the id "Gain" gives 4 +
// 2 + 4 + 8 = 18 bytes. SetChunk parses exactly this, so both must change together.
std::vector<unsigned char> AAX_CEffectParameters::BuildControlsData() const
{
    std::vector<unsigned char> data;
    const std::int32_t count = mParameterManager.NumParameters();
    PutLE(data, static_cast<std::uint32_t>(count), 4);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const AAX_IParameter* parameter = mParameterManager.GetParameter(i);
        const std::string& id = parameter->Identifier();
        PutLE(data, id.size(), 2);
        data.insert(data.end(), id.begin(), id.end());
        const double value = parameter->GetNormalizedValue();
        // Copies the double's bit pattern into an integer, so that PutLE fixes the byte order and
        // the value comes back without rounding.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        PutLE(data, bits, 8);
    }
    return data;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID id, std::uint32_t* size) const
{
    if (size == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (id != kAAX_ControlsChunkID)
    {
        *size = 0;
        return AAX_ERROR_INVALID_CHUNK_ID;
    }
    // Summed in 64 bits so that the range test comes before narrowing; the limit is INT32_MAX
    // because the chunk's fSize is written as an int32.
    const std::int64_t total = kAAX_ChunkHeaderSize + static_cast<std::int64_t>(BuildControlsData().size());
    if (total < 0 || total > INT32_MAX)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    // Kept for GetChunk, which refuses to write unless this size still matches.
    mChunkSize = static_cast<std::uint32_t>(total);
    *size = mChunkSize;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const
{
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (id != kAAX_ControlsChunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    const std::vector<unsigned char> data = BuildControlsData();
    const std::uint32_t total = static_cast<std::uint32_t>(kAAX_ChunkHeaderSize + data.size());
    // The caller provides the buffer from the size GetChunkSize gave, so a different total could
    // write past its end. Without an earlier GetChunkSize call the kept size is 0 and the call
    // fails. Changed values do not alter the total, but an added parameter does.
    if (total != mChunkSize || mChunkSize == 0)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    chunk->fSize = static_cast<std::int32_t>(total);
    chunk->fVersion = kAAX_ControlsChunkVersion;
    // Cleared first so that the bytes after the name are zero rather than leftovers of the
    // caller's buffer.
    std::memset(chunk->fName, 0, sizeof chunk->fName);
    std::memcpy(chunk->fName, kAAX_ControlsChunkName, std::strlen(kAAX_ControlsChunkName));
    std::memcpy(chunk->fData, data.data(), data.size());
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk)
{
    if (chunk == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    if (id != kAAX_ControlsChunkID)
        return AAX_ERROR_INVALID_CHUNK_ID;
    // The data must hold at least the 4-byte count. This also keeps the subtraction below
    // positive, so its conversion to size_t is sound.
    if (chunk->fSize < kAAX_ChunkHeaderSize + 4)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    const auto* p = reinterpret_cast<const unsigned char*>(chunk->fData);
    const std::size_t size = static_cast<std::size_t>(chunk->fSize - kAAX_ChunkHeaderSize);
    // Parse the whole chunk before applying anything, so a damaged one changes nothing.
    struct Entry
    {
        std::string id;
        double value;
    };
    std::vector<Entry> entries;
    std::size_t pos = 0;
    const std::uint64_t count = GetLE(p, 4);
    pos += 4;
    // The count comes from the chunk and may be far too large, but each entry takes at least 10
    // bytes, so the checks below stop the loop when the data runs out. For the 18-byte "Gain"
    // example pos goes 4, 6, 10, 18.
    for (std::uint64_t i = 0; i < count; ++i)
    {
        // pos never exceeds size, so this unsigned subtraction cannot wrap.
        if (size - pos < 2)
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        const std::size_t idLength = static_cast<std::size_t>(GetLE(p + pos, 2));
        pos += 2;
        // Covers the id and its value in one test; the sum cannot overflow, since a 2-byte length
        // is at most 65535.
        if (size - pos < idLength + 8)
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        Entry entry;
        entry.id.assign(reinterpret_cast<const char*>(p + pos), idLength);
        pos += idLength;
        const std::uint64_t bits = GetLE(p + pos, 8);
        pos += 8;
        std::memcpy(&entry.value, &bits, sizeof entry.value);
        if (!(entry.value >= 0.0 && entry.value <= 1.0))  // also refuses NaN
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        entries.push_back(std::move(entry));
    }
    // Leftover bytes mean that the count and the data disagree, so the chunk is refused.
    if (pos != size)
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    // Ids that this plug-in does not have are skipped, and parameters absent from the chunk keep
    // their values. Values take the same route as SetParameterNormalizedValue, so with a delegate
    // they are posted as requests.
    for (const Entry& entry : entries)
        if (AAX_IParameter* parameter = mParameterManager.GetParameterByID(entry.id.c_str()))
            parameter->SetNormalizedValue(entry.value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TimerWakeup()
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(AAX_CParamID id)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    // Posts through the automation delegate; an AAX_CParameter without one does nothing, and the
    // call still succeeds.
    parameter->Touch();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(AAX_CParamID id)
{
    AAX_IParameter* parameter = mParameterManager.GetParameterByID(id);
    if (parameter == nullptr)
        return AAX_ERROR_INVALID_PARAMETER_ID;
    parameter->Release();
    return AAX_SUCCESS;
}
