/*
 * Holds one block's changes in queues created up front and reused. Only the first mUsed queues
 * count: addParameterData hands out the next free one, lookups scan just that range, and
 * clearQueue returns the whole set. The order per block is clearQueue, then addParameterData and
 * addPoint on the queue, then reading.
 */
#include "vst3hosting/ParameterChanges.h"

namespace Steinberg {
namespace Vst {

IMPLEMENT_FUNKNOWN_METHODS (ParameterChanges, IParameterChanges, IParameterChanges::iid)

ParameterChanges::ParameterChanges (int32 maxParameters, int32 maxPointsPerParameter)
    : mMaxPoints (maxPointsPerParameter)
{
    FUNKNOWN_CTOR
    setMaxParameters (maxParameters);
}

ParameterChanges::~ParameterChanges ()
{
    FUNKNOWN_DTOR
}

// Destroys the old queues, so pointers handed out earlier must no longer be used. With 0 or less
// no queue exists and addParameterData answers nullptr.
void ParameterChanges::setMaxParameters (int32 maxParameters)
{
    mQueues.clear ();
    for (int32 i = 0; i < maxParameters; ++i)
        mQueues.push_back (std::make_unique<ParameterValueQueue> (kNoParamId, mMaxPoints));
    mUsed = 0;
}

void ParameterChanges::clearQueue ()
{
    for (int32 i = 0; i < mUsed; ++i)
        mQueues[static_cast<size_t> (i)]->clear ();
    mUsed = 0;
}

ParameterValueQueue* ParameterChanges::findQueue (ParamID id)
{
    for (int32 i = 0; i < mUsed; ++i)
        if (mQueues[static_cast<size_t> (i)]->getParameterId () == id)
            return mQueues[static_cast<size_t> (i)].get ();
    return nullptr;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    if (index < 0 || index >= mUsed)
        return nullptr;
    return mQueues[static_cast<size_t> (index)].get ();
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const ParamID& id, int32& index)
{
    for (int32 i = 0; i < mUsed; ++i)
    {
        if (mQueues[static_cast<size_t> (i)]->getParameterId () == id)
        {
            index = i;
            return mQueues[static_cast<size_t> (i)].get ();
        }
    }
    if (mUsed >= static_cast<int32> (mQueues.size ()))
        return nullptr;
    ParameterValueQueue* queue = mQueues[static_cast<size_t> (mUsed)].get ();
    queue->setParamID (id);
    queue->clear ();
    // With 4 queues and mUsed 2, a new id gets index 2 and mUsed becomes 3.
    index = mUsed++;
    return queue;
}

} // namespace Vst
} // namespace Steinberg
