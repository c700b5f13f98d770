#pragma once
// The algorithm context of one instance: the fields the description declares, in field order,
// one pointer-sized entry each, as the AAX host hands them to the process procedure.

#include "aaxkit/AAX_Types.h"

#include <cstdint>

class AAXBridge_Parameters;
class AAX_IMIDINode;

enum AAXBridge_Field : AAX_CFieldIndex
{
    kField_Bypass = 0,          // data-in port, 4 bytes: the master bypass as int32
    kField_SampleRate = 1,      // const float*
    kField_MIDINodeIn = 2,      // AAX_IMIDINode*
    kField_MIDINodeOut = 3,     // AAX_IMIDINode*
    kField_TransportNode = 4,   // AAX_IMIDINode* (its transport)
    kField_AudioIn = 5,         // float* const*
    kField_AudioOut = 6,        // float* const*
    kField_SideChain = 7,       // private data, 8 bytes, unused
    kField_BufferLength = 8,    // const int32_t*
    kField_Reserved = 9,        // private data, 8 bytes, zeroed
    kField_PrivateData = 10,    // AAXBridge_PrivateData*
    kField_Count = 11
};

// The private block of field 10: the instance that owns the context.
struct AAXBridge_PrivateData
{
    AAXBridge_Parameters* mParameters;
};
static_assert(sizeof(AAXBridge_PrivateData) == 8, "private data is one pointer");

struct AAXBridge_Context
{
    const std::int32_t* mBypass;
    const float* mSampleRate;
    AAX_IMIDINode* mMIDINodeIn;
    AAX_IMIDINode* mMIDINodeOut;
    AAX_IMIDINode* mTransportNode;
    float* const* mInputs;
    float* const* mOutputs;
    void* mSideChain;
    const std::int32_t* mBufferLength;
    void* mReserved;
    AAXBridge_PrivateData* mPrivateData;
};
static_assert(sizeof(AAXBridge_Context) == kField_Count * sizeof(void*), "one entry per field");
