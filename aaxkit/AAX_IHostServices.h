#pragma once
// Services of the host to the whole plug-in library, given by ACFStartup.

#include "aaxkit/AAX_Types.h"

// A periodic callback on a host thread.
class AAX_ITimerTarget
{
public:
    virtual ~AAX_ITimerTarget() = default;
    virtual void OnTimer() = 0;
};

// The event loop of one host thread. Its timers fire on that thread; AddTimer and RemoveTimer
// are called on that thread too.
class AAX_IRunLoop
{
public:
    virtual ~AAX_IRunLoop() = default;
    virtual AAX_Result AddTimer(AAX_ITimerTarget* target, std::uint32_t periodMs) = 0;
    virtual AAX_Result RemoveTimer(AAX_ITimerTarget* target) = 0;
};

class AAX_IHostServices
{
public:
    virtual ~AAX_IHostServices() = default;
    // An AAX assertion failed in the plug-in (any thread). The plug-in goes on.
    virtual AAX_Result HandleAssertFailure(const char* file, std::int32_t line, const char* note) = 0;
    // The run loop of the calling thread, or null when the host runs none on it.
    virtual AAX_IRunLoop* GetRunLoopOfCurrentThread() = 0;
};
