#pragma once
// The kit's EventLoop on an AAX host's run loop (AAX_IRunLoop): lets the VST3 platform timer of a
// loader fire on the host thread that created the loader (the instance thread), the way a
// thread-bound system timer does, and an editor's run-loop handlers (its X connection and its
// timers, through the plug frame) run on the GUI thread that created the frame.
// Every add and remove runs on the loop's own thread (the AAX kit's rule): the loader creates and
// deletes its timer on the instance thread, the frame registers and removes the editor's handlers
// on the GUI thread. A removal made elsewhere is refused by the host (an AAX assertion) and its
// callback object is kept until the adapter goes, so a late callback never reaches freed memory.

#include "vst3hosting/EventLoop.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

    // Removes the registration of the target under handle (timer or descriptor).
    void remove(Handle handle, bool isTimer);

    AAX_IRunLoop& mLoop;
    std::mutex mMutex; // guards the members below (the loop's thread in practice)
    std::map<Handle, std::unique_ptr<Target>> mTimers;
    std::map<Handle, std::unique_ptr<Target>> mFds;
    std::vector<std::unique_ptr<Target>> mRefused; // targets whose removal the host refused
    Handle mNextHandle = 1;
};
