#pragma once
// The host's side of parameter automation: requests the host delivers later, queued on its
// data-model thread (see AAX.h). Called on any plug-in thread.

#include "aaxkit/AAX_Types.h"

class AAX_IAutomationDelegate
{
public:
    virtual ~AAX_IAutomationDelegate() = default;
    virtual AAX_Result PostSetValueRequest(AAX_CParamID paramID, double normalizedValue) = 0;
    virtual AAX_Result PostTouchRequest(AAX_CParamID paramID) = 0;
    virtual AAX_Result PostReleaseRequest(AAX_CParamID paramID) = 0;
};
