/*
 * Passes each call on to the owning parameters object or, for sample rate and latency, to its AAX
 * controller, fetched anew on every call and never kept.
 */
#include "aaxbridge/src/vst3/CVST3OwnerLink.h"

#include "aaxbridge/src/AAXBridge_Parameters.h"

#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_IController.h"

bool CVST3OwnerLink::GetSampleRate(double& rate) const
{
    AAX_IController* controller = mOwner != nullptr ? mOwner->Controller() : nullptr;
    if (controller == nullptr)
        return false;
    // The controller fills a float, so a local takes the result; rate is overwritten only on
    // success and otherwise keeps its full double precision.
    float sampleRate = static_cast<float>(rate);
    const AAX_Result res = controller->GetSampleRate(&sampleRate);
    AAX_ASSERT(res == AAX_SUCCESS);
    if (res == AAX_SUCCESS)
        rate = sampleRate;
    // True means a controller was present, even if its query failed.
    return true;
}

void CVST3OwnerLink::SetSignalLatency(std::int32_t samples) const
{
    if (AAX_IController* controller = mOwner != nullptr ? mOwner->Controller() : nullptr)
        controller->SetSignalLatency(samples);
}

void CVST3OwnerLink::TouchParameter(const std::string& id) const
{
    if (mOwner != nullptr)
        mOwner->TouchParameter(id.c_str());
}

void CVST3OwnerLink::SetParameterNormalizedValue(const std::string& id, double value) const
{
    if (mOwner != nullptr)
        mOwner->SetParameterNormalizedValue(id.c_str(), value);
}

void CVST3OwnerLink::ReleaseParameter(const std::string& id) const
{
    if (mOwner != nullptr)
        mOwner->ReleaseParameter(id.c_str());
}

void CVST3OwnerLink::SetForwardHostChanges(bool forward) const
{
    // The flag keeps only the last value and counts nothing: after two overlapping false calls,
    // the first true already turns forwarding on.
    if (mOwner != nullptr)
        mOwner->mForwardHostChanges.store(forward);
}

void CVST3OwnerLink::RefreshParameterInfo() const
{
    if (mOwner != nullptr)
        mOwner->RefreshParameterInfo();
}
