#pragma once
// The parameter changes of one block: a preallocated set of value queues, one per parameter
// that changes in the block. Nothing allocates after setMaxParameters.

#include "vst3hosting/ParameterValueQueue.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <vector>

namespace Steinberg {
namespace Vst {

class ParameterChanges : public IParameterChanges
{
public:
    explicit ParameterChanges (int32 maxParameters = 0,
                               int32 maxPointsPerParameter = ParameterValueQueue::kDefaultMaxPoints);
    virtual ~ParameterChanges ();

    // Sizes the storage (not on the audio thread) and empties the changes.
    void setMaxParameters (int32 maxParameters);
    int32 getMaxParameters () const { return static_cast<int32> (mQueues.size ()); }
    // Empties every queue; keeps the storage.
    void clearQueue ();

    // The queue of a parameter, or nullptr when it has no changes in this block.
    ParameterValueQueue* findQueue (ParamID id);

    // IParameterChanges. addParameterData answers the existing queue of the id when there is one;
    // nullptr when all queues are in use.
    int32 PLUGIN_API getParameterCount () override { return mUsed; }
    IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override;

    DECLARE_FUNKNOWN_METHODS

private:
    int32 mMaxPoints;
    std::vector<std::unique_ptr<ParameterValueQueue>> mQueues;
    // Queues 0..mUsed-1 hold this block's parameters. Written by the thread filling the block.
    int32 mUsed = 0;
};

} // namespace Vst
} // namespace Steinberg
