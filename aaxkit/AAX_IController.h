#pragma once
// The host's controller of one instance: its configuration and the plug-in's ways back to the
// host. Called on the data-model thread unless said otherwise.

#include "aaxkit/AAX_Types.h"

class AAX_IAutomationDelegate;

class AAX_IController
{
public:
    virtual ~AAX_IController() = default;
    virtual AAX_Result GetSampleRate(float* sampleRate) const = 0;
    virtual AAX_Result GetInputStemFormat(std::int32_t* stemFormat) const = 0;
    virtual AAX_Result GetOutputStemFormat(std::int32_t* stemFormat) const = 0;
    virtual AAX_Result GetSignalLatency(std::int32_t* samples) const = 0;
    // Any thread.
    virtual AAX_Result SetSignalLatency(std::int32_t samples) = 0;
    // Copies size bytes for the data-in port field; they reach the context before the next block.
    virtual AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, std::uint32_t size) = 0;
    virtual AAX_IAutomationDelegate* GetAutomationDelegate() = 0;
};
