#pragma once
// Properties of a component (host-implemented).

#include "aaxkit/AAX_Types.h"

class AAX_IPropertyMap
{
public:
    virtual ~AAX_IPropertyMap() = default;
    virtual AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) = 0;
};
