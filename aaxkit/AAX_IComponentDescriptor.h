#pragma once
// The description of an algorithm component: its context fields and process procedure
// (host-implemented; see AAX.h for the context layout).

#include "aaxkit/AAX_Types.h"

class AAX_IPropertyMap;

// The native process procedure: an array of context pointers, given as begin and end.
typedef void (*AAX_CProcessProc)(void* const inInstancesBegin[], const void* inInstancesEnd);
typedef AAX_Result (*AAX_CInstanceInitProc)(const void* instanceContext, std::int32_t action);
typedef std::int32_t (*AAX_CBackgroundProc)();

class AAX_IComponentDescriptor
{
public:
    virtual ~AAX_IComponentDescriptor() = default;
    virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddSampleRate(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, std::int32_t dataSize,
                                      std::int32_t options = AAX_ePrivateDataOptions_DefaultOptions) = 0;
    virtual AAX_Result AddDataInPort(AAX_CFieldIndex field, std::uint32_t packetSize,
                                     AAX_EDataInPortType portType) = 0;
    virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType nodeType, const char* nodeName,
                                   std::uint32_t channelMask) = 0;
    // Null when the host cannot make one. The map belongs to the descriptor.
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                             AAX_CInstanceInitProc instanceInitProc,
                                             AAX_CBackgroundProc backgroundProc) = 0;
};
