#pragma once
// One parameter's points for one block, in bounded storage sized before processing.

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace Steinberg {
namespace Vst {

class ParameterValueQueue : public IParamValueQueue
{
public:
    static constexpr int32 kDefaultMaxPoints = 64;

    explicit ParameterValueQueue (ParamID id = kNoParamId, int32 maxPoints = kDefaultMaxPoints);
    virtual ~ParameterValueQueue ();

    void setParamID (ParamID id) { mParamID = id; }
    void clear () { mCount = 0; }

    // IParamValueQueue. addPoint keeps the points ordered by offset; a point at an offset that
    // is already present replaces its value. When the storage is full the last point takes the
    // value if it is not later than the new one, so the latest value of the block survives.
    ParamID PLUGIN_API getParameterId () override { return mParamID; }
    int32 PLUGIN_API getPointCount () override { return mCount; }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32 sampleOffset, ParamValue value, int32& index) override;

    DECLARE_FUNKNOWN_METHODS

private:
    struct Point
    {
        int32 offset;
        ParamValue value;
    };
    ParamID mParamID;
    std::vector<Point> mPoints;
    int32 mCount = 0;
};

} // namespace Vst
} // namespace Steinberg
