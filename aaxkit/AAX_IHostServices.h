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

// A callback on a host thread while a file descriptor is readable.
class AAX_IFdTarget
{
public:
    virtual ~AAX_IFdTarget() = default;
    // fd is the descriptor the target was added with.
    virtual void OnFdReadable(int fd) = 0;
};

// The event loop of one host thread. Its timers and descriptor handlers fire on that thread; the
// Add and Remove calls are made on that thread too (elsewhere they fail with
// AAX_ERROR_INVALID_ARGUMENT and change nothing), so a removal never races a running callback.
class AAX_IRunLoop
{
public:
    virtual ~AAX_IRunLoop() = default;
    // OnTimer every periodMs (> 0) until RemoveTimer.
    virtual AAX_Result AddTimer(AAX_ITimerTarget* target, std::uint32_t periodMs) = 0;
    // Removes every registration of target: once it returns, OnTimer is not called again.
    virtual AAX_Result RemoveTimer(AAX_ITimerTarget* target) = 0;
    // OnFdReadable(fd) whenever fd (>= 0, open) is readable or hung up, until RemoveFd. The loop
    // polls level-triggered: a target that leaves data unread is called again on the next pass.
    // The descriptor stays the caller's (the loop never reads or closes it); a descriptor the
    // loop finds closed is dropped from polling until its target is removed.
    virtual AAX_Result AddFd(AAX_IFdTarget* target, int fd) = 0;
    // Removes every registration of target: once it returns, OnFdReadable is not called again
    // (also when called from inside a callback of the same pass).
    virtual AAX_Result RemoveFd(AAX_IFdTarget* target) = 0;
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
