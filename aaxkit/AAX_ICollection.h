#pragma once
// The collection of effects a plug-in library registers (host-implemented).

#include "aaxkit/AAX_Types.h"

class AAX_IEffectDescriptor;

class AAX_ICollection
{
public:
    virtual ~AAX_ICollection() = default;
    // Null when the host cannot make one. It belongs to the collection.
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* effect) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(std::uint32_t version) = 0;
};
