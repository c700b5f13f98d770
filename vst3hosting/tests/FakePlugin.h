/*
 * Declares a plug-in double whose public fields are its results: a test drives it through the VST3
 * interfaces and then reads the fields directly. The order of set-up calls is kept as text, while
 * block data goes to typed lists whose entries carry the number of the process call they came in.
 * The fields have no locks and nothing in the class resets them, so read them when no call is
 * running and clear them between phases if needed.
 */
#pragma once
// An in-process plug-in that is its own controller, recording every call the wrapper makes, for
// exact checks of the wrapper's processing path (offsets, pieces, buffers, call order).

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <functional>
#include <string>
#include <vector>

namespace kittest {

using namespace Steinberg;
using namespace Steinberg::Vst;

// One event as process() received it. call counts process calls from 0, and offset is relative to
// the start of that block, not to the host's whole callback.
struct SeenEvent
{
    int call;
    int32 type;
    int32 offset;
    int16 pitch;
    // Holds the pressure for a poly pressure event.
    float velocity;
};
// One point of an input parameter queue, with its normalized value and its offset within the block
// of that call.
struct SeenPoint
{
    int call;
    ParamID id;
    int32 offset;
    ParamValue value;
};

class FakePlugin : public IComponent, public IAudioProcessor, public IEditController, public IMidiMapping
{
public:
    // Parameter ids 10, 11, 12; 12 is a program parameter with 4 steps. CC 7 -> 10, pitch bend
    // -> 11, aftertouch -> 10, program change -> 12, all on channel 0 of event bus 0.
    FakePlugin ();

    // Holds initialize, terminate, bus, activation, set-up and component handler calls. process()
    // and setParamNormalized are not in it; they have their own lists.
    std::vector<std::string> calls;
    // One entry per process call. A callback of 600 samples cut at 256 would show as 256, 256, 88.
    std::vector<int32> processedSamples;
    std::vector<SeenEvent> events;
    std::vector<SeenPoint> points;
    std::vector<std::pair<ParamID, ParamValue>> controllerValues;
    // Drops to false at the first null channel buffer, input or output, and stays there.
    bool allChannelsValid = true;
    // Drops to false at the first non-zero input sample on any bus and stays there.
    bool inputsSilent = true;
    // The silence flags of input bus 1 from the latest process call that had such a bus; earlier
    // values are overwritten.
    uint64 auxInputSilence = 0;
    // Output channel samples are written as the running sample position, so pieces can be
    // checked for continuity.
    int64 position = 0;
    // Starts at 1 for the creator. release() only counts down and never deletes, so the object can
    // sit on the stack and a test can compare the count.
    int refs = 1;
    // Called at every getMidiControllerAssignment, before it answers (a reader racing a rebuild).
    std::function<void (int32 bus, int16 channel, CtrlNumber number)> onAssignmentQuery;

    // IComponent
    tresult PLUGIN_API getControllerClassId (TUID) override { return kResultFalse; }
    tresult PLUGIN_API setIoMode (IoMode) override { return kResultOk; }
    int32 PLUGIN_API getBusCount (MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo (RoutingInfo&, RoutingInfo&) override { return kResultFalse; }
    tresult PLUGIN_API activateBus (MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive (TBool state) override;
    tresult PLUGIN_API setState (IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState (IBStream*) override { return kResultOk; }
    // IPluginBase
    tresult PLUGIN_API initialize (FUnknown* context) override;
    tresult PLUGIN_API terminate () override;
    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultFalse; }
    // Both arrangement calls answer kResultFalse, so the channel counts from getBusInfo are the
    // only layout the host can learn here.
    tresult PLUGIN_API getBusArrangement (BusDirection, int32, SpeakerArrangement&) override { return kResultFalse; }
    // Only 32-bit is accepted, because process() goes straight to channelBuffers32.
    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
    uint32 PLUGIN_API getLatencySamples () override { return 0; }
    tresult PLUGIN_API setupProcessing (ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing (TBool state) override;
    tresult PLUGIN_API process (ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples () override { return 0; }
    // IEditController
    tresult PLUGIN_API setComponentState (IBStream*) override { return kResultOk; }
    // Has to match the index range that getParameterInfo accepts.
    int32 PLUGIN_API getParameterCount () override { return 3; }
    tresult PLUGIN_API getParameterInfo (int32 index, ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue (ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult PLUGIN_API getParamValueByString (ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    // Plain and normalized values are the same here, also for the stepped id 12: 0.5 stays 0.5.
    ParamValue PLUGIN_API normalizedParamToPlain (ParamID, ParamValue v) override { return v; }
    ParamValue PLUGIN_API plainParamToNormalized (ParamID, ParamValue v) override { return v; }
    // Stays 0 whatever was set. Look in controllerValues for what setParamNormalized received.
    ParamValue PLUGIN_API getParamNormalized (ParamID) override { return 0; }
    tresult PLUGIN_API setParamNormalized (ParamID id, ParamValue value) override;
    tresult PLUGIN_API setComponentHandler (IComponentHandler* handler) override;
    IPlugView* PLUGIN_API createView (FIDString) override { return nullptr; }
    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment (int32 bus, int16 channel, CtrlNumber number, ParamID& id) override;
    // FUnknown
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef () override { return static_cast<uint32> (++refs); }
    uint32 PLUGIN_API release () override { return static_cast<uint32> (--refs); }

    IComponentHandler* handler = nullptr;

private:
    int mCall = 0;
};

} // namespace kittest
