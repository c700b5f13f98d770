/*
 * Connects the host's editor calls to the fake host of the same instance. CreateViewContainer
 * looks that fake host up through the effect parameters and keeps a plain pointer, which the size,
 * timer and close calls then use. While the pointer is null they do nothing, and the size and
 * timer calls still report success.
 */
#include "CWrapperGUI.h"

#include "AAXBridge_Guard.h"
#include "AAXBridge_Parameters.h"
#include "basictools/Log.h"

namespace
{
// The GUI hooks answer nothing to the host: what escapes them is only logged.
template <class Body>
void GuardedHook(const char* where, Body&& body) noexcept
{
    AAXBridge_Guarded(where, [&]() -> AAX_Result {
        body();
        return AAX_SUCCESS;
    });
}
} // namespace

AAX_IEffectGUI* CWrapperGUI::Create()
{
    // The host expects a plain pointer from this factory, so a failed allocation becomes a null
    // answer instead of an exception.
    try
    {
        VLOG("gui", kLogDebug, "create gui aax callback");
        return new CWrapperGUI();
    }
    catch (...)
    {
        return nullptr;
    }
}

CWrapperGUI::CWrapperGUI()
{
    GuardedHook("CWrapperGUI::CWrapperGUI", [] { VLOG("gui", kLogDebug, "CWrapperGUI::CTOR"); });
}

CWrapperGUI::~CWrapperGUI()
{
    GuardedHook("CWrapperGUI::~CWrapperGUI", [] { VLOG("gui", kLogDebug, "CWrapperGUI::DTOR"); });
    mFakeHost = nullptr;
}

void CWrapperGUI::CreateViewContents()
{
    GuardedHook("CWrapperGUI::CreateViewContents", [] { VLOG("gui", kLogDebug, "CWrapperGUI::CreateViewContents"); });
}

void CWrapperGUI::CreateViewContainer()
{
    GuardedHook("CWrapperGUI::CreateViewContainer", [this] {
        VLOG("gui", kLogDebug, "CWrapperGUI::CreateViewContainer");
        // The cast gives null for a missing or foreign parameters object, and its fake host is
        // null without a usable plug-in; either way no editor opens.
        auto* parameters = dynamic_cast<AAXBridge_Parameters*>(GetEffectParameters());
        mFakeHost = parameters != nullptr ? parameters->mFakeHost.get() : nullptr;
        if (mFakeHost != nullptr)
            mFakeHost->CreateGUI(GetViewContainer());
    });
}

void CWrapperGUI::DeleteViewContainer()
{
    GuardedHook("CWrapperGUI::DeleteViewContainer", [this] {
        VLOG("gui", kLogDebug, "CWrapperGUI::DeleteViewContainer");
        if (mFakeHost != nullptr)
            mFakeHost->CloseGUI();
    });
}

AAX_Result CWrapperGUI::GetViewSize(AAX_Point* size) const
{
    return AAXBridge_Guarded("CWrapperGUI::GetViewSize", [&]() -> AAX_Result {
        VLOG("gui", kLogDebug, "CWrapperGUI::GetViewSize");
        if (mFakeHost != nullptr && size != nullptr)
        {
            // Zero is the answer if the fake host leaves both untouched, as the VST2 one does
            // without an effect or an editor rectangle.
            float width = 0.0f;
            float height = 0.0f;
            mFakeHost->GetViewSize(width, height);
            size->horz = width;
            size->vert = height;
        }
        return AAX_SUCCESS;
    });
}

AAX_Result CWrapperGUI::TimerWakeup()
{
    return AAXBridge_Guarded("CWrapperGUI::TimerWakeup", [&]() -> AAX_Result {
        if (mFakeHost != nullptr)
            mFakeHost->TimerWakeup();
        return AAX_SUCCESS;
    });
}
