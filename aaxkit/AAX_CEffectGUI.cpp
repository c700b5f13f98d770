/*
 * Tracks the controller, effect parameters and view container between Initialize and Uninitialize,
 * and runs the subclass hooks at points where those pointers can be read. The constructor and
 * destructor also keep a shared count of live objects.
 */
#include "aaxkit/AAX_CEffectGUI.h"

#include "aaxkit/AAX_LiveObjects.h"

AAX_CEffectGUI::AAX_CEffectGUI()
{
    AAX_LiveObjectCount().fetch_add(1);
}

AAX_CEffectGUI::~AAX_CEffectGUI()
{
    AAX_LiveObjectCount().fetch_sub(1);
}

AAX_Result AAX_CEffectGUI::Initialize(AAX_IController* controller, AAX_IEffectParameters* effectParameters)
{
    mController = controller;
    mEffectParameters = effectParameters;
    CreateViewContents();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::Uninitialize()
{
    // Goes first, so that DeleteViewContainer can still reach the effect parameters and the
    // controller.
    if (mViewContainer != nullptr)
        SetViewContainer(nullptr);
    mEffectParameters = nullptr;
    mController = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::SetViewContainer(AAX_IViewContainer* container)
{
    if (mViewContainer != nullptr)
    {
        // The hook runs before the pointer is cleared, so GetViewContainer still returns the old
        // container. Passing the same container again also tears down and rebuilds.
        DeleteViewContainer();
        mViewContainer = nullptr;
    }
    if (container != nullptr)
    {
        mViewContainer = container;
        CreateViewContainer();
    }
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::GetViewSize(AAX_Point*) const
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::TimerWakeup()
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI::ParameterUpdated(AAX_CParamID)
{
    return AAX_SUCCESS;
}
