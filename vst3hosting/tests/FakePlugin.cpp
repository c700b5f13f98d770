/*
 * Answers a host's calls with fixed results and writes down what it was told. Set-up, activation
 * and bus calls append a line of text to one log without checking their order, so a test judges
 * the sequence from that log. process() sorts its input into lists of block sizes, events and
 * parameter points, stamped with the number of the call, and fills the outputs with a running
 * sample count. The bus layout, the parameter ids and the MIDI mapping are constants that have to
 * agree with each other across the methods.
 */
#include "FakePlugin.h"

#include "pluginterfaces/base/ustring.h"

#include <cstring>

namespace kittest {

FakePlugin::FakePlugin () = default;

// Audio has two buses in each direction. Events have one input bus and no output, which getBusInfo
// mirrors by refusing any event bus but input 0.
int32 PLUGIN_API FakePlugin::getBusCount (MediaType type, BusDirection dir)
{
    if (type == kAudio)
        return 2; // a main and an aux bus both ways
    return dir == kInput ? 1 : 0;
}

tresult PLUGIN_API FakePlugin::getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    // Cleared first, so fields not set below are zero. This happens even when the index is then
    // refused.
    bus = BusInfo {};
    bus.mediaType = type;
    bus.direction = dir;
    if (type == kEvent)
    {
        if (index != 0 || dir != kInput)
            return kInvalidArgument;
        bus.channelCount = 16;
        bus.busType = kMain;
        return kResultOk;
    }
    if (index < 0 || index > 1)
        return kInvalidArgument;
    // Bus 0 is a stereo main bus and bus 1 a mono aux bus, the same for inputs and outputs.
    // process() relies on index 1 being the aux bus.
    bus.channelCount = index == 0 ? 2 : 1;
    bus.busType = index == 0 ? kMain : kAux;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::activateBus (MediaType type, BusDirection dir, int32 index, TBool state)
{
    // The text is meant to be compared exactly: audio input bus 1 switched on gives "activateBus
    // audio in 1 on".
    calls.push_back (std::string ("activateBus ") + (type == kAudio ? "audio " : "event ") +
                     (dir == kInput ? "in " : "out ") + std::to_string (index) + (state ? " on" : " off"));
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setActive (TBool state)
{
    calls.push_back (state ? "setActive 1" : "setActive 0");
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::initialize (FUnknown*)
{
    calls.push_back ("initialize");
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::terminate ()
{
    calls.push_back ("terminate");
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setupProcessing (ProcessSetup& setup)
{
    // The rate is cut to a whole number: 256 samples at 48000.0 gives "setupProcessing 256 48000".
    calls.push_back ("setupProcessing " + std::to_string (setup.maxSamplesPerBlock) + " " +
                     std::to_string (static_cast<int> (setup.sampleRate)));
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setProcessing (TBool state)
{
    calls.push_back (state ? "setProcessing 1" : "setProcessing 0");
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::process (ProcessData& data)
{
    // Read before it is counted up, so the first call is 0 and the number matches the index of the
    // entry added to processedSamples next.
    const int call = mCall++;
    processedSamples.push_back (data.numSamples);
    for (int32 b = 0; b < data.numInputs; ++b)
    {
        for (int32 c = 0; c < data.inputs[b].numChannels; ++c)
        {
            const float* in = data.inputs[b].channelBuffers32[c];
            if (in == nullptr)
            {
                // A missing channel buffer is noted and skipped, so the test can report it instead
                // of crashing here.
                allChannelsValid = false;
                continue;
            }
            for (int32 i = 0; i < data.numSamples; ++i)
                if (in[i] != 0.f)
                    inputsSilent = false;
        }
        if (b == 1)
            auxInputSilence = data.inputs[b].silenceFlags;
    }
    for (int32 b = 0; b < data.numOutputs; ++b)
    {
        for (int32 c = 0; c < data.outputs[b].numChannels; ++c)
        {
            float* out = data.outputs[b].channelBuffers32[c];
            if (out == nullptr)
            {
                allChannelsValid = false;
                continue;
            }
            // All channels of all buses get the same ramp: with position at 256 the samples are
            // 256, 257, 258 and so on. A float holds whole numbers exactly up to 16777216, so
            // longer runs could no longer be compared exactly.
            for (int32 i = 0; i < data.numSamples; ++i)
                out[i] = static_cast<float> (position + i);
        }
    }
    // Moved on only after all outputs are written, so each channel of a block starts at the same
    // value and the next block continues where this one ended.
    position += data.numSamples;
    if (data.inputEvents)
    {
        for (int32 i = 0; i < data.inputEvents->getEventCount (); ++i)
        {
            Event e {};
            data.inputEvents->getEvent (i, e);
            // The event's data is a union, so the member read has to follow the type. Whatever is
            // neither note-on nor note-off is read as poly pressure, and its pressure lands in the
            // velocity field.
            const int16 pitch = e.type == Event::kNoteOnEvent ? e.noteOn.pitch
                              : e.type == Event::kNoteOffEvent ? e.noteOff.pitch
                                                               : e.polyPressure.pitch;
            const float velocity = e.type == Event::kNoteOnEvent ? e.noteOn.velocity
                                 : e.type == Event::kNoteOffEvent ? e.noteOff.velocity
                                                                  : e.polyPressure.pressure;
            events.push_back ({call, static_cast<int32> (e.type), e.sampleOffset, pitch, velocity});
        }
    }
    if (data.inputParameterChanges)
    {
        // Points are stored queue by queue, not by time. A queue with offsets 0 and 5 followed by
        // one with offset 3 is recorded as 0, 5, 3.
        for (int32 q = 0; q < data.inputParameterChanges->getParameterCount (); ++q)
        {
            IParamValueQueue* queue = data.inputParameterChanges->getParameterData (q);
            for (int32 p = 0; p < queue->getPointCount (); ++p)
            {
                int32 offset;
                ParamValue value;
                queue->getPoint (p, offset, value);
                points.push_back ({call, queue->getParameterId (), offset, value});
            }
        }
    }
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::getParameterInfo (int32 index, ParameterInfo& info)
{
    // Indexes 0 to 2 give ids 10 to 12. Only index 2 is stepped; a step count of 4 means five
    // values, 0 to 4.
    if (index < 0 || index > 2)
        return kInvalidArgument;
    info = ParameterInfo {};
    info.id = static_cast<ParamID> (10 + index);
    info.stepCount = index == 2 ? 4 : 0;
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setParamNormalized (ParamID id, ParamValue value)
{
    controllerValues.emplace_back (id, value);
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::setComponentHandler (IComponentHandler* h)
{
    // Stored without taking a reference, so the caller has to keep the handler alive while it is
    // used through this field.
    handler = h;
    calls.push_back (h ? "setComponentHandler" : "setComponentHandler null");
    return kResultOk;
}

tresult PLUGIN_API FakePlugin::getMidiControllerAssignment (int32 bus, int16 channel, CtrlNumber number, ParamID& id)
{
    // Runs for every query, also for buses and channels that are turned down just below.
    if (onAssignmentQuery)
        onAssignmentQuery (bus, channel, number);
    if (bus != 0 || channel != 0)
        return kResultFalse;
    // CC 7 and aftertouch share id 10, so two controllers can lead to one parameter. For an
    // unmapped controller id is left as the caller had it.
    switch (number)
    {
        case 7: id = 10; return kResultOk;
        case kPitchBend: id = 11; return kResultOk;
        case kAfterTouch: id = 10; return kResultOk;
        case kCtrlProgramChange: id = 12; return kResultOk;
        default: return kResultFalse;
    }
}

tresult PLUGIN_API FakePlugin::queryInterface (const TUID iid, void** obj)
{
    // FUnknown is inherited along several paths, so a plain cast would be ambiguous. Going through
    // IComponent for it and for IPluginBase gives the same pointer each time, as COM identity
    // demands.
    if (FUnknownPrivate::iidEqual (iid, IComponent::iid) || FUnknownPrivate::iidEqual (iid, IPluginBase::iid) ||
        FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        *obj = static_cast<IComponent*> (this);
    else if (FUnknownPrivate::iidEqual (iid, IAudioProcessor::iid))
        *obj = static_cast<IAudioProcessor*> (this);
    else if (FUnknownPrivate::iidEqual (iid, IEditController::iid))
        *obj = static_cast<IEditController*> (this);
    else if (FUnknownPrivate::iidEqual (iid, IMidiMapping::iid))
        *obj = static_cast<IMidiMapping*> (this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The caller gets a reference of its own and has to release it. The refused path above leaves
    // the count alone.
    addRef ();
    return kResultOk;
}

} // namespace kittest
