/*
 * Hands parameter values from the pushing thread to the edit controller: Push writes to the
 * transfer without taking the mutex, and DrainInto folds what is pending by id before it calls the
 * controller.
 */
#include "aaxbridge/src/vst3/CGuiValueQueue.h"

#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

CGuiValueQueue::CGuiValueQueue() : mTransfer(kRingEntries)
{
}

void CGuiValueQueue::SetParameterIds(const std::vector<ParamID>& ids)
{
    std::lock_guard<std::mutex> lock(mConsumerMutex);
    mTransfer.setMaxParameters(kRingEntries);
    mTransfer.setParameterIds(ids.data(), static_cast<int32>(ids.size()));
}

bool CGuiValueQueue::Push(ParamID id, ParamValue value)
{
    // The sample offset is 0 because DrainInto reads it and drops it.
    return mTransfer.addChange(id, value, 0);
}

int CGuiValueQueue::DrainInto(IEditController* controller)
{
    std::lock_guard<std::mutex> lock(mConsumerMutex);
    mLatest.clear();
    ParamID id;
    ParamValue value;
    int32 offset;
    while (mTransfer.getNextChange(id, value, offset))
        mLatest[id] = value;
    // Without a controller the pending values are still taken out and counted, so they don't reach
    // a later drain.
    if (controller != nullptr)
        for (const auto& [paramId, paramValue] : mLatest)
            controller->setParamNormalized(paramId, paramValue);
    return static_cast<int>(mLatest.size());
}
