#pragma once
// The loader's and the fake host's calls into the instance that owns them (the bridge's
// effect-parameters object and its AAX controller), in one place. Without an owner (or without
// its AAX controller) every call does nothing and the queries answer false.

#include <cstdint>
#include <string>

class AAXBridge_Parameters;
class IFakeHost;

class CVST3OwnerLink
{
public:
    explicit CVST3OwnerLink(AAXBridge_Parameters* owner) : mOwner(owner) {}

    bool HasOwner() const { return mOwner != nullptr; }
    AAXBridge_Parameters* Owner() const { return mOwner; }

    // The AAX controller's sample rate; false without controller. A failing controller call
    // raises the AAX assertion "res == AAX_SUCCESS" and leaves rate as given.
    bool GetSampleRate(double& rate) const;
    void SetSignalLatency(std::int32_t samples) const;

    // The owner's AAX parameter gestures and values (id = the AAX parameter id text).
    void TouchParameter(const std::string& id) const;
    void SetParameterNormalizedValue(const std::string& id, double value) const;
    void ReleaseParameter(const std::string& id) const;
    // The owner's flag that stops host echoes of an editor's change being sent back.
    void SetForwardHostChanges(bool forward) const;
    // The owner re-reads the plug-in's parameter titles.
    void RefreshParameterInfo() const;

private:
    AAXBridge_Parameters* mOwner; // not owned; outlives the fake host
};
