#pragma once
// The kit's EventLoop on an AAX host's run loop (AAX_IRunLoop): lets the VST3 platform timer of a
// loader fire on the host thread that created the loader (the instance thread), the way a
// thread-bound system timer does. Only timers: the AAX run loop has no file-descriptor sources.
// AddTimer and RemoveTimer run on the loop's own thread (the AAX kit's rule); the loader creates
// and deletes its timer on the instance thread.

#include "vst3hosting/EventLoop.h"

#include <map>
#include <memory>
#include <mutex>

class AAX_IRunLoop;

class CAAXEventLoop : public Steinberg::Vst::EventLoop
{
public:
    explicit CAAXEventLoop(AAX_IRunLoop& loop);
    ~CAAXEventLoop() override;

    // The run loop of the calling thread as the AAX host services give it, or null.
    static std::unique_ptr<CAAXEventLoop> ForCurrentThread();

    Handle addFd(int fd, Callback callback) override;
    Handle addTimer(uint32_t milliseconds, Callback callback) override;
    void removeFd(Handle handle) override;
    void removeTimer(Handle handle) override;

private:
    class Target;

    AAX_IRunLoop& mLoop;
    std::mutex mMutex; // guards mTargets and mNextHandle (the loop's thread in practice)
    std::map<Handle, std::unique_ptr<Target>> mTargets;
    Handle mNextHandle = 1;
};
