#pragma once
// Keeps exceptions inside the bridge: every call the AAX host makes runs its body through
// AAXBridge_Guarded, which logs what escaped and answers an AAX error instead.

#include "aaxkit/AAX_Types.h"
#include "basictools/Log.h"

#include <exception>

inline void AAXBridge_LogEscaped(const char* where, const char* what) noexcept
{
    try
    {
        VLOG("parameters", kLogError, "Exception in " << where << " - " << what);
    }
    catch (...)
    {
    }
}

template <class Body>
AAX_Result AAXBridge_Guarded(const char* where, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (const std::exception& e)
    {
        AAXBridge_LogEscaped(where, e.what());
    }
    catch (...)
    {
        AAXBridge_LogEscaped(where, "unknown exception");
    }
    return AAX_ERROR_UNKNOWN_EXCEPTION;
}
