#pragma once
// The effect-parameters object of one instance as the host calls it (data-model thread; see
// AAX.h). Implemented by AAX_CEffectParameters.

#include "aaxkit/AAX_SPlugInChunk.h"
#include "aaxkit/AAX_Types.h"

#include <string>

class AAX_IController;

class AAX_IEffectParameters
{
public:
    virtual ~AAX_IEffectParameters() = default;

    virtual AAX_Result Initialize(AAX_IController* controller) = 0;
    virtual AAX_Result Uninitialize() = 0;
    virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, std::uint32_t size) = 0;

    virtual AAX_Result GetNumberOfParameters(std::int32_t* count) const = 0;
    virtual AAX_Result GetParameterIDFromIndex(std::int32_t index, std::string* id) const = 0;
    virtual AAX_Result GetParameterName(AAX_CParamID id, std::string* name) const = 0;
    virtual AAX_Result GetParameterValueString(AAX_CParamID id, std::string* text, std::int32_t maxLength) const = 0;
    virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const = 0;
    virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, std::int32_t* steps) const = 0;
    virtual AAX_Result GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) const = 0;
    virtual AAX_Result GetParameterType(AAX_CParamID id, std::int32_t* type) const = 0;

    // A request: it reaches the parameter through the host (UpdateParameterNormalizedValue).
    virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) = 0;
    // The host sets the value.
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) = 0;
    virtual AAX_Result UpdateParameterTouch(AAX_CParamID id, bool touched) = 0;
    // Dispatches the dirty packets (AAX_IController::PostPacket).
    virtual AAX_Result GenerateCoefficients() = 0;

    virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, std::uint32_t size) const = 0;

    virtual AAX_Result GetNumberOfChunks(std::int32_t* count) const = 0;
    virtual AAX_Result GetChunkIDFromIndex(std::int32_t index, AAX_CTypeID* id) const = 0;
    virtual AAX_Result GetChunkSize(AAX_CTypeID id, std::uint32_t* size) const = 0;
    virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const = 0;
    virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) = 0;

    // Periodic call of the data-model thread.
    virtual AAX_Result TimerWakeup() = 0;
};
