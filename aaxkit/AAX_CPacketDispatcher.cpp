/*
 * Keeps a list of parameter-to-field packets with dirty flags and posts current values on
 * Dispatch. Values are read only at that moment, so several changes between two dispatches give
 * one post with the latest value. Initialize must have supplied both pointers before Dispatch.
 */
#include "aaxkit/AAX_CPacketDispatcher.h"

#include "aaxkit/AAX_CParameterManager.h"
#include "aaxkit/AAX_IController.h"

#include <cstring>

void AAX_CPacketDispatcher::Initialize(AAX_IController* controller, const AAX_CParameterManager* parameters)
{
    mController = controller;
    mParameters = parameters;
}

AAX_Result AAX_CPacketDispatcher::RegisterPacket(AAX_CParamID paramID, AAX_CFieldIndex field)
{
    if (paramID == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    mPackets.push_back(Packet{paramID, field, true});
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::SetDirty(AAX_CParamID paramID)
{
    if (paramID == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    // Compares id text, not pointers, and does not stop at the first match, because one parameter
    // may feed several fields.
    for (Packet& packet : mPackets)
        if (packet.paramID == paramID)
            packet.dirty = true;
    return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::Dispatch()
{
    if (mController == nullptr || mParameters == nullptr)
        return AAX_ERROR_NOT_INITIALIZED;
    AAX_Result result = AAX_SUCCESS;
    for (Packet& packet : mPackets)
    {
        if (!packet.dirty)
            continue;
        const AAX_IParameter* parameter = mParameters->GetParameterByID(packet.paramID.c_str());
        if (parameter == nullptr)
        {
            // One failure does not hold back the other packets: the failed one stays dirty for the
            // next Dispatch, and the last error seen is returned.
            result = AAX_ERROR_INVALID_PARAMETER_ID;
            continue;
        }
        // Both forms fill exactly 4 bytes. A two-step discrete parameter at 0.5 posts the integer
        // 1; a continuous one at 0.5 posts the float 0.5, not its real value.
        unsigned char bytes[4];
        if (parameter->GetType() == AAX_eParameterType_Discrete && parameter->GetNumberOfSteps() == 2)
        {
            const std::int32_t value = parameter->GetNormalizedValue() >= 0.5 ? 1 : 0;
            std::memcpy(bytes, &value, sizeof value);
        }
        else
        {
            const float value = static_cast<float>(parameter->GetNormalizedValue());
            std::memcpy(bytes, &value, sizeof value);
        }
        const AAX_Result posted = mController->PostPacket(packet.field, bytes, sizeof bytes);
        if (posted == AAX_SUCCESS)
            packet.dirty = false;
        else
            result = posted;
    }
    return result;
}
