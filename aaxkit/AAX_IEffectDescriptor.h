#pragma once
// The description of one effect (host-implemented).

#include "aaxkit/AAX_Types.h"

class AAX_IComponentDescriptor;

// A factory registered with AddProcPtr: it returns a new object the host owns
// (AAX_IEffectParameters* or AAX_IEffectGUI*).
typedef void* (*AAX_CCreateProc)();

class AAX_IEffectDescriptor
{
public:
    virtual ~AAX_IEffectDescriptor() = default;
    // Null when the host cannot make one. It belongs to the effect descriptor.
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(std::uint32_t category) = 0;
    virtual AAX_Result AddProcPtr(AAX_CCreateProc procPtr, AAX_CProcPtrID procID) = 0;
};
