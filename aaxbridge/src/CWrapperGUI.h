#pragma once
// The effect-GUI object of one instance: it draws nothing itself, but lets the instance's fake
// host open the plug-in's editor in the host's view container (GUI thread).

#include "aaxkit/AAX_CEffectGUI.h"

class IFakeHost;

class CWrapperGUI : public AAX_CEffectGUI
{
public:
    // The factory the description registers; the host owns the object.
    static AAX_IEffectGUI* Create();

    CWrapperGUI();
    ~CWrapperGUI() override;

    AAX_Result GetViewSize(AAX_Point* size) const override;
    AAX_Result TimerWakeup() override;

protected:
    void CreateViewContents() override;
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    // The fake host of the instance's AAXBridge_Parameters, not owned; null until a view
    // container is created (GUI thread).
    IFakeHost* mFakeHost = nullptr;
};
