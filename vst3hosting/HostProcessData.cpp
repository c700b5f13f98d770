/*
 * Builds the bus arrays a plug-in's process call reads, from the bus layout the component reports.
 * Each bus keeps a table of channel pointers, and the AudioBusBuffers entry points at that table,
 * so redirecting a channel only rewrites one slot. A channel without a caller's buffer points at a
 * scratch block, one shared by the inputs and one by the outputs, so the plug-in never receives a
 * null channel pointer. prepare must run before the setters have any buses to act on, and again
 * after the layout changes.
 */
#include "vst3hosting/HostProcessData.h"

#include <cstring>

namespace Steinberg {
namespace Vst {

HostProcessData::HostProcessData () = default;

HostProcessData::~HostProcessData ()
{
    unprepare ();
}

bool HostProcessData::prepare (IComponent& component, int32 bufferSamples, int32 sampleSize,
                               int32 scratchSamples)
{
    // Frees the previous layout first, so pointers obtained earlier from getOwnBuffer are invalid
    // after this call, even if the layout is unchanged.
    unprepare ();
    symbolicSampleSize = sampleSize;
    // The scratch must cover the longest block either argument allows: 0 and 512 give 512, while 0
    // and 0 end up as 1 through the check below.
    mScratchSamples = bufferSamples > scratchSamples ? bufferSamples : scratchSamples;
    if (mScratchSamples < 1)
        mScratchSamples = 1;
    // Allocated as doubles so the same block can hold 32-bit or 64-bit samples; the trailing
    // parentheses zero it, which makes unset inputs silent.
    mInputScratch.reset (new double[static_cast<size_t> (mScratchSamples)] ());
    mOutputScratch.reset (new double[static_cast<size_t> (mScratchSamples)] ());

    for (BusDirection dir : {BusDirection (kInput), BusDirection (kOutput)})
    {
        const int32 count = component.getBusCount (kAudio, dir);
        std::vector<Bus>& busList = buses (dir);
        std::vector<AudioBusBuffers>& array = dir == kInput ? mInputArray : mOutputArray;
        busList.resize (static_cast<size_t> (count > 0 ? count : 0));
        array.assign (busList.size (), AudioBusBuffers ());
        for (int32 b = 0; b < count; ++b)
        {
            BusInfo info {};
            int32 channels = 0;
            // A bus whose info cannot be read keeps its place with zero channels, so later bus
            // indexes still match the component's.
            if (component.getBusInfo (kAudio, dir, b, info) == kResultOk && info.channelCount > 0)
                channels = info.channelCount;
            Bus& bus = busList[static_cast<size_t> (b)];
            bus.channels.assign (static_cast<size_t> (channels), scratch (dir));
            if (bufferSamples > 0)
            {
                for (int32 c = 0; c < channels; ++c)
                {
                    bus.own.emplace_back (new double[static_cast<size_t> (bufferSamples)] ());
                    // Own buffers replace the scratch only here. Passing null to a setter, or
                    // resetting, selects the scratch, and getOwnBuffer is then needed to route the
                    // channel back.
                    bus.channels[static_cast<size_t> (c)] = bus.own.back ().get ();
                }
            }
            AudioBusBuffers& buffers = array[static_cast<size_t> (b)];
            buffers.numChannels = channels;
            buffers.silenceFlags = 0;
            // The 32-bit and 64-bit channel pointers share a union, so this one assignment serves
            // both sample sizes. The table must not be resized afterwards, or this pointer would
            // dangle.
            buffers.channelBuffers32 = reinterpret_cast<Sample32**> (bus.channels.data ());
        }
    }
    numInputs = static_cast<int32> (mInputArray.size ());
    numOutputs = static_cast<int32> (mOutputArray.size ());
    inputs = mInputArray.empty () ? nullptr : mInputArray.data ();
    outputs = mOutputArray.empty () ? nullptr : mOutputArray.data ();
    mPrepared = true;
    return true;
}

void HostProcessData::unprepare ()
{
    inputs = outputs = nullptr;
    numInputs = numOutputs = 0;
    mInputArray.clear ();
    mOutputArray.clear ();
    mInputBuses.clear ();
    mOutputBuses.clear ();
    mInputScratch.reset ();
    mOutputScratch.reset ();
    mScratchSamples = 0;
    mPrepared = false;
}

bool HostProcessData::setChannelBuffer (BusDirection dir, int32 busIndex, int32 channelIndex, void* buffer)
{
    std::vector<Bus>& busList = buses (dir);
    if (busIndex < 0 || busIndex >= static_cast<int32> (busList.size ()))
        return false;
    Bus& bus = busList[static_cast<size_t> (busIndex)];
    if (channelIndex < 0 || channelIndex >= static_cast<int32> (bus.channels.size ()))
        return false;
    bus.channels[static_cast<size_t> (channelIndex)] = buffer != nullptr ? buffer : scratch (dir);
    return true;
}

bool HostProcessData::setChannelBuffers (BusDirection dir, int32 busIndex, void* const* buffers, int32 count)
{
    std::vector<Bus>& busList = buses (dir);
    if (busIndex < 0 || busIndex >= static_cast<int32> (busList.size ()))
        return false;
    Bus& bus = busList[static_cast<size_t> (busIndex)];
    const int32 channels = static_cast<int32> (bus.channels.size ());
    for (int32 c = 0; c < channels; ++c)
    {
        // Channels past count fall back to scratch: a two-channel bus given one buffer sends
        // channel 1 there. Surplus buffers are ignored.
        void* buffer = (buffers != nullptr && c < count) ? buffers[c] : nullptr;
        bus.channels[static_cast<size_t> (c)] = buffer != nullptr ? buffer : scratch (dir);
    }
    return true;
}

void HostProcessData::resetChannelBuffers (BusDirection dir)
{
    for (Bus& bus : buses (dir))
        for (void*& channel : bus.channels)
            channel = scratch (dir);
}

void HostProcessData::setSilenceFlags (BusDirection dir, int32 busIndex, uint64 flags)
{
    const int32 count = dir == kInput ? numInputs : numOutputs;
    // Flags hold one bit per channel, so 3 marks both channels of a stereo bus silent. They
    // persist until set again, because changing buffers leaves them alone.
    if (busIndex >= 0 && busIndex < count)
        busArray (dir)[busIndex].silenceFlags = flags;
}

void* HostProcessData::getOwnBuffer (BusDirection dir, int32 busIndex, int32 channelIndex) const
{
    const std::vector<Bus>& busList = buses (dir);
    if (busIndex < 0 || busIndex >= static_cast<int32> (busList.size ()))
        return nullptr;
    const Bus& bus = busList[static_cast<size_t> (busIndex)];
    if (channelIndex < 0 || channelIndex >= static_cast<int32> (bus.own.size ()))
        return nullptr;
    return bus.own[static_cast<size_t> (channelIndex)].get ();
}

int32 HostProcessData::getBusChannelCount (BusDirection dir, int32 busIndex) const
{
    const std::vector<Bus>& busList = buses (dir);
    if (busIndex < 0 || busIndex >= static_cast<int32> (busList.size ()))
        return 0;
    return static_cast<int32> (busList[static_cast<size_t> (busIndex)].channels.size ());
}

void HostProcessData::clearInputScratch (int32 samples)
{
    if (!mInputScratch)
        return;
    // A negative or oversized count clears the full scratch length for the current sample size.
    // For 512 samples that is 2048 bytes in 32-bit mode and 4096 in 64-bit.
    if (samples > mScratchSamples || samples < 0)
        samples = mScratchSamples;
    const size_t bytes = static_cast<size_t> (samples) * (symbolicSampleSize == kSample64 ? sizeof (Sample64) : sizeof (Sample32));
    std::memset (mInputScratch.get (), 0, bytes);
}

} // namespace Vst
} // namespace Steinberg
