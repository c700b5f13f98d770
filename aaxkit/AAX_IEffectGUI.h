#pragma once
// The effect-GUI object of one instance as the host calls it (GUI thread; see AAX.h).
// Implemented by AAX_CEffectGUI.

#include "aaxkit/AAX_Types.h"

class AAX_IController;
class AAX_IEffectParameters;
class AAX_IViewContainer;

class AAX_IEffectGUI
{
public:
    virtual ~AAX_IEffectGUI() = default;
    virtual AAX_Result Initialize(AAX_IController* controller, AAX_IEffectParameters* effectParameters) = 0;
    virtual AAX_Result Uninitialize() = 0;
    // A container shows the view; null takes it away.
    virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
    virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
    virtual AAX_Result TimerWakeup() = 0;
    virtual AAX_Result ParameterUpdated(AAX_CParamID id) = 0;
};
