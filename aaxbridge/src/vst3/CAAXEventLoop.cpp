/*
 * Wraps each callback in a Target, registers that object with the AAX run loop and keeps it under
 * a handle until it is removed. The loop is given only a raw pointer, so ownership stays here and
 * a target must be unregistered before it is freed. Timers and descriptors have separate maps but
 * draw handles from one counter starting at 1, which leaves 0 free to mean that the add failed.
 */
#include "aaxbridge/src/vst3/CAAXEventLoop.h"

#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_IHostServices.h"

// One callback, as a timer target or a descriptor target of the AAX run loop.
class CAAXEventLoop::Target : public AAX_ITimerTarget, public AAX_IFdTarget
{
public:
    explicit Target(Callback callback) : mCallback(std::move(callback)) {}
    void OnTimer() override { Call(); }
    void OnFdReadable(int) override { Call(); }

private:
    void Call()
    {
        if (mCallback)
            mCallback();
    }

    Callback mCallback; // constant
};

CAAXEventLoop::CAAXEventLoop(AAX_IRunLoop& loop) : mLoop(loop)
{
}

CAAXEventLoop::~CAAXEventLoop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& [handle, target] : mTimers)
        mLoop.RemoveTimer(target.get());
    for (auto& [handle, target] : mFds)
        mLoop.RemoveFd(target.get());
    // A refused target is kept without a note of its kind, so both removals are tried.
    for (auto& target : mRefused)
    {
        mLoop.RemoveTimer(target.get());
        mLoop.RemoveFd(target.get());
    }
    // Frees the targets, so this must follow the removals above.
    mTimers.clear();
    mFds.clear();
    mRefused.clear();
}

std::unique_ptr<CAAXEventLoop> CAAXEventLoop::ForCurrentThread()
{
    AAX_IHostServices* services = AAX_GetHostServices();
    AAX_IRunLoop* loop = services != nullptr ? services->GetRunLoopOfCurrentThread() : nullptr;
    if (loop == nullptr)
        return nullptr;
    return std::make_unique<CAAXEventLoop>(*loop);
}

// Registration comes first: if the loop refuses, the target is freed on return and no handle is
// used up.
CAAXEventLoop::Handle CAAXEventLoop::addFd(int fd, Callback callback)
{
    auto target = std::make_unique<Target>(std::move(callback));
    if (mLoop.AddFd(target.get(), fd) != AAX_SUCCESS)
        return 0;
    std::lock_guard<std::mutex> lock(mMutex);
    const Handle handle = mNextHandle++;
    mFds.emplace(handle, std::move(target));
    return handle;
}

void CAAXEventLoop::removeFd(Handle handle)
{
    remove(handle, false);
}

CAAXEventLoop::Handle CAAXEventLoop::addTimer(uint32_t milliseconds, Callback callback)
{
    auto target = std::make_unique<Target>(std::move(callback));
    if (mLoop.AddTimer(target.get(), milliseconds) != AAX_SUCCESS)
        return 0;
    std::lock_guard<std::mutex> lock(mMutex);
    const Handle handle = mNextHandle++;
    mTimers.emplace(handle, std::move(target));
    return handle;
}

void CAAXEventLoop::removeTimer(Handle handle)
{
    remove(handle, true);
}

// The target leaves its map under the lock, but the host is called with the lock released. An
// unknown handle, such as one already removed, is ignored.
void CAAXEventLoop::remove(Handle handle, bool isTimer)
{
    std::unique_ptr<Target> target;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto& targets = isTimer ? mTimers : mFds;
        auto found = targets.find(handle);
        if (found == targets.end())
            return;
        target = std::move(found->second);
        targets.erase(found);
    }
    // The host's loop calls its targets on its own thread only and removes them there: once this
    // answers success the target is neither running nor called again, and may go.
    const AAX_Result result = isTimer ? mLoop.RemoveTimer(target.get()) : mLoop.RemoveFd(target.get());
    AAX_ASSERT(result == AAX_SUCCESS);
    if (result != AAX_SUCCESS)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRefused.push_back(std::move(target));
    }
}
