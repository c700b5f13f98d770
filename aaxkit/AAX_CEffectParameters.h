#pragma once
// Base class of a plug-in's effect-parameters object: the parameter manager, the packet
// dispatcher, the controls-state chunk 'elck' and the host-facing operations of
// AAX_IEffectParameters (see AAX.h for the threads and the chunk format).

#include "aaxkit/AAX_CPacketDispatcher.h"
#include "aaxkit/AAX_CParameterManager.h"
#include "aaxkit/AAX_IEffectParameters.h"

#include <cstdint>
#include <vector>

class AAX_IAutomationDelegate;

constexpr AAX_CTypeID kAAX_ControlsChunkID = AAX_FourCC("elck");
constexpr const char* kAAX_ControlsChunkName = "Complete Controls State";
constexpr std::int32_t kAAX_ControlsChunkVersion = 1;

class AAX_CEffectParameters : public AAX_IEffectParameters
{
public:
    AAX_CEffectParameters();
    ~AAX_CEffectParameters() override;

    // Keeps the controller and its automation delegate, sets up the dispatcher, runs EffectInit.
    AAX_Result Initialize(AAX_IController* controller) override;
    AAX_Result Uninitialize() override;
    AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, std::uint32_t size) override;

    AAX_Result GetNumberOfParameters(std::int32_t* count) const override;
    AAX_Result GetParameterIDFromIndex(std::int32_t index, std::string* id) const override;
    AAX_Result GetParameterName(AAX_CParamID id, std::string* name) const override;
    AAX_Result GetParameterValueString(AAX_CParamID id, std::string* text, std::int32_t maxLength) const override;
    AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const override;
    AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, std::int32_t* steps) const override;
    AAX_Result GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) const override;
    AAX_Result GetParameterType(AAX_CParamID id, std::int32_t* type) const override;

    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
    // Stores the value, marks the parameter's packet dirty and counts a plug-in change when the
    // value differs; AAX_ERROR_INVALID_PARAMETER_ID for an unknown id.
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    AAX_Result UpdateParameterTouch(AAX_CParamID id, bool touched) override;
    AAX_Result GenerateCoefficients() override;

    // Zero-fills the field's data.
    AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, std::uint32_t size) const override;

    // One chunk: 'elck'.
    AAX_Result GetNumberOfChunks(std::int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(std::int32_t index, AAX_CTypeID* id) const override;
    AAX_Result GetChunkSize(AAX_CTypeID id, std::uint32_t* size) const override;
    AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;

    AAX_Result TimerWakeup() override;

    // Gestures of the plug-in's own editor, posted to the host (any thread).
    AAX_Result TouchParameter(AAX_CParamID id);
    AAX_Result ReleaseParameter(AAX_CParamID id);

    AAX_IController* Controller() const { return mController; }
    std::int32_t GetNumPlugInChanges() const { return mNumPlugInChanges; }

protected:
    // The plug-in creates its parameters and packets here (inside Initialize).
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }

    AAX_CParameterManager mParameterManager;  // data-model thread
    AAX_CPacketDispatcher mPacketDispatcher;  // data-model thread
    std::int32_t mNumPlugInChanges = 0;       // data-model thread

private:
    // The controls data of 'elck' (without the chunk header).
    std::vector<unsigned char> BuildControlsData() const;

    AAX_IController* mController = nullptr;              // set by Initialize
    AAX_IAutomationDelegate* mAutomationDelegate = nullptr;
    mutable std::uint32_t mChunkSize = 0;                 // 'elck' size kept by GetChunkSize
};
