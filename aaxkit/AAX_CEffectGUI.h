#pragma once
// Base class of a plug-in's effect-GUI object: keeps the controller, the effect-parameters object
// and the view container the host gives, and calls the plug-in's hooks (GUI thread).

#include "aaxkit/AAX_IEffectGUI.h"

class AAX_CEffectGUI : public AAX_IEffectGUI
{
public:
    AAX_CEffectGUI();
    ~AAX_CEffectGUI() override;

    // Keeps both objects, then CreateViewContents.
    AAX_Result Initialize(AAX_IController* controller, AAX_IEffectParameters* effectParameters) override;
    AAX_Result Uninitialize() override;
    // A new container: DeleteViewContainer for the previous one, keep it, CreateViewContainer.
    // Null: DeleteViewContainer, then forget the container.
    AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
    AAX_Result GetViewSize(AAX_Point* size) const override;
    AAX_Result TimerWakeup() override;
    AAX_Result ParameterUpdated(AAX_CParamID id) override;

protected:
    virtual void CreateViewContents() {}
    virtual void CreateViewContainer() {}
    virtual void DeleteViewContainer() {}

    AAX_IEffectParameters* GetEffectParameters() const { return mEffectParameters; }
    AAX_IController* GetController() const { return mController; }
    AAX_IViewContainer* GetViewContainer() const { return mViewContainer; }

private:
    AAX_IController* mController = nullptr;          // GUI thread
    AAX_IEffectParameters* mEffectParameters = nullptr;
    AAX_IViewContainer* mViewContainer = nullptr;
};
