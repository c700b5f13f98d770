#include "aaxbridge/src/vst3/CAAXEventLoop.h"

#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_IHostServices.h"

class CAAXEventLoop::Target : public AAX_ITimerTarget
{
public:
    explicit Target(Callback callback) : mCallback(std::move(callback)) {}
    void OnTimer() override
    {
        if (mCallback)
            mCallback();
    }

private:
    Callback mCallback; // constant
};

CAAXEventLoop::CAAXEventLoop(AAX_IRunLoop& loop) : mLoop(loop)
{
}

CAAXEventLoop::~CAAXEventLoop()
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto& [handle, target] : mTargets)
        mLoop.RemoveTimer(target.get());
    mTargets.clear();
}

std::unique_ptr<CAAXEventLoop> CAAXEventLoop::ForCurrentThread()
{
    AAX_IHostServices* services = AAX_GetHostServices();
    AAX_IRunLoop* loop = services != nullptr ? services->GetRunLoopOfCurrentThread() : nullptr;
    if (loop == nullptr)
        return nullptr;
    return std::make_unique<CAAXEventLoop>(*loop);
}

CAAXEventLoop::Handle CAAXEventLoop::addFd(int, Callback)
{
    return 0;
}

void CAAXEventLoop::removeFd(Handle)
{
}

CAAXEventLoop::Handle CAAXEventLoop::addTimer(uint32_t milliseconds, Callback callback)
{
    auto target = std::make_unique<Target>(std::move(callback));
    if (mLoop.AddTimer(target.get(), milliseconds) != AAX_SUCCESS)
        return 0;
    std::lock_guard<std::mutex> lock(mMutex);
    const Handle handle = mNextHandle++;
    mTargets.emplace(handle, std::move(target));
    return handle;
}

void CAAXEventLoop::removeTimer(Handle handle)
{
    std::unique_ptr<Target> target;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto found = mTargets.find(handle);
        if (found == mTargets.end())
            return;
        target = std::move(found->second);
        mTargets.erase(found);
    }
    mLoop.RemoveTimer(target.get());
}
