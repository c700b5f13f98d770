/*
 * Keeps a parameter's points for a block in an array of fixed size, with strictly rising offsets.
 * addPoint does the sorting and merging, getPoint reads only the first mCount entries, and clear
 * just resets that count.
 */
#include "vst3hosting/ParameterValueQueue.h"

namespace Steinberg {
namespace Vst {

IMPLEMENT_FUNKNOWN_METHODS (ParameterValueQueue, IParamValueQueue, IParamValueQueue::iid)

ParameterValueQueue::ParameterValueQueue (ParamID id, int32 maxPoints)
    : mParamID (id), mPoints (static_cast<size_t> (maxPoints > 0 ? maxPoints : 1))
{
    FUNKNOWN_CTOR
}

ParameterValueQueue::~ParameterValueQueue ()
{
    FUNKNOWN_DTOR
}

tresult PLUGIN_API ParameterValueQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= mCount)
        return kInvalidArgument;
    sampleOffset = mPoints[static_cast<size_t> (index)].offset;
    value = mPoints[static_cast<size_t> (index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParameterValueQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
    // Find the first point at or after the offset (blocks hold few points: a linear scan).
    int32 pos = mCount;
    // With offsets 0, 10, 20 a new 10 stops at pos 1 and replaces that value; a new 15 stops at
    // pos 2 and goes in before 20.
    while (pos > 0 && mPoints[static_cast<size_t> (pos - 1)].offset >= sampleOffset)
        --pos;
    if (pos < mCount && mPoints[static_cast<size_t> (pos)].offset == sampleOffset)
    {
        mPoints[static_cast<size_t> (pos)].value = value;
        index = pos;
        return kResultOk;
    }
    if (mCount == static_cast<int32> (mPoints.size ()))
    {
        // The index is valid because the constructor makes room for at least one point. In a full
        // queue ending at 20, offset 30 overwrites that last point and 15 is refused.
        Point& last = mPoints[static_cast<size_t> (mCount - 1)];
        if (last.offset > sampleOffset)
            return kResultFalse; // an earlier point than the stored ones in a full queue
        last = {sampleOffset, value};
        index = mCount - 1;
        return kResultOk;
    }
    // From the top down, so no point is overwritten before it has moved.
    for (int32 i = mCount; i > pos; --i)
        mPoints[static_cast<size_t> (i)] = mPoints[static_cast<size_t> (i - 1)];
    mPoints[static_cast<size_t> (pos)] = {sampleOffset, value};
    ++mCount;
    index = pos;
    return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
