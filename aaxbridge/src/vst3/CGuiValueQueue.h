#pragma once
// The values that MIDI input changed on the real-time thread, on their way to the edit
// controller (so the editor shows them and the controller's saved state holds them).
//
// A ring of 128 entries {parameter id, normalized value}; when it is full, the value goes to the
// parameter's latest-value slot instead, so the latest value of every parameter survives (the
// kit's transfer ring does exactly this). The real-time thread is the only producer and never
// locks. The consumers (the GUI timer, the instance timer, a state save) take mConsumerMutex, so
// one drain runs at a time; each drain hands the controller every parameter once, with its latest
// value, in ascending id order.

#include "vst3hosting/ParameterChangeTransfer.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <map>
#include <mutex>
#include <vector>

class CGuiValueQueue
{
public:
    static constexpr Steinberg::int32 kRingEntries = 128;

    CGuiValueQueue();

    // Set-up (before processing): the plug-in's parameters (their VST3 ids) get a latest-value slot.
    void SetParameterIds(const std::vector<Steinberg::Vst::ParamID>& ids);

    // Real-time thread. False when the value could be kept nowhere (an id outside the
    // parameters while the ring is full).
    bool Push(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

    // Any non real-time thread: empties the queue into an ordered map (a later value of an id
    // replaces an earlier one) and calls setParamNormalized for each entry, ascending ids.
    // Answers the number of parameters set.
    int DrainInto(Steinberg::Vst::IEditController* controller);

private:
    Steinberg::Vst::ParameterChangeTransfer mTransfer; // producer: real-time thread
    std::mutex mConsumerMutex;                         // held by the draining thread
    std::map<Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue> mLatest; // under mConsumerMutex
};
