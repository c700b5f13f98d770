#pragma once
// The host's view that a plug-in GUI draws into (GUI thread).

#include "aaxkit/AAX_Types.h"

class AAX_IViewContainer
{
public:
    virtual ~AAX_IViewContainer() = default;
    virtual std::int32_t GetType() = 0;  // AAX_EViewContainer_Type
    virtual void* GetPtr() = 0;          // X11: the Window id
    virtual AAX_Result GetModifiers(std::uint32_t* modifiers) = 0;
    virtual AAX_Result SetViewSize(AAX_Point& size) = 0;
    virtual AAX_Result HandleParameterMouseDown(AAX_CParamID paramID, std::uint32_t modifiers) = 0;
    virtual AAX_Result HandleParameterMouseDrag(AAX_CParamID paramID, std::uint32_t modifiers) = 0;
    virtual AAX_Result HandleParameterMouseUp(AAX_CParamID paramID, std::uint32_t modifiers) = 0;
};
