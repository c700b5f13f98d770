#pragma once
// The process data a host hands to IAudioProcessor::process, with its bus and channel arrays.
//
// Every channel pointer is always valid: a channel without a buffer of the caller points at
// scratch memory (zeroed for inputs, a discard area for outputs), so a plug-in never sees a
// null channel. Storage is allocated by prepare; nothing on the process path allocates.

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <memory>
#include <vector>

namespace Steinberg {
namespace Vst {

class HostProcessData : public ProcessData
{
public:
    HostProcessData ();
    ~HostProcessData ();

    HostProcessData (const HostProcessData&) = delete;
    HostProcessData& operator= (const HostProcessData&) = delete;

    // Builds the audio bus arrays of the component (channel counts from its bus infos). With
    // bufferSamples > 0 every channel gets its own buffer of that size; otherwise channels point
    // at scratch until the caller sets them. Scratch holds max(bufferSamples, scratchSamples).
    bool prepare (IComponent& component, int32 bufferSamples, int32 symbolicSampleSize,
                  int32 scratchSamples = 0);
    void unprepare ();
    bool isPrepared () const { return mPrepared; }
    int32 getScratchSamples () const { return mScratchSamples; }

    // Channel pointers; a null pointer selects scratch. Answer false for a bus or channel that
    // does not exist. Sample32 or Sample64 as prepared.
    bool setChannelBuffer (BusDirection dir, int32 busIndex, int32 channelIndex, void* buffer);
    bool setChannelBuffers (BusDirection dir, int32 busIndex, void* const* buffers, int32 count);
    // Points every channel of every bus of the direction at scratch.
    void resetChannelBuffers (BusDirection dir);
    void setSilenceFlags (BusDirection dir, int32 busIndex, uint64 flags);
    // The own buffer of a channel when prepared with bufferSamples > 0, else nullptr.
    void* getOwnBuffer (BusDirection dir, int32 busIndex, int32 channelIndex) const;
    int32 getBusChannelCount (BusDirection dir, int32 busIndex) const;

    // Zeroes the input scratch (samples of the sample size), in case a plug-in wrote into an
    // input. Cheap enough for every block.
    void clearInputScratch (int32 samples);
    void* getInputScratch () const { return mInputScratch.get (); }
    void* getOutputScratch () const { return mOutputScratch.get (); }

private:
    struct Bus
    {
        std::vector<void*> channels;
        std::vector<std::unique_ptr<double[]>> own;
    };
    AudioBusBuffers* busArray (BusDirection dir) const { return dir == kInput ? inputs : outputs; }
    std::vector<Bus>& buses (BusDirection dir) { return dir == kInput ? mInputBuses : mOutputBuses; }
    const std::vector<Bus>& buses (BusDirection dir) const { return dir == kInput ? mInputBuses : mOutputBuses; }
    void* scratch (BusDirection dir) const { return dir == kInput ? mInputScratch.get () : mOutputScratch.get (); }

    std::vector<AudioBusBuffers> mInputArray;
    std::vector<AudioBusBuffers> mOutputArray;
    std::vector<Bus> mInputBuses;
    std::vector<Bus> mOutputBuses;
    // Scratch storage in doubles, large enough for either sample size.
    std::unique_ptr<double[]> mInputScratch;
    std::unique_ptr<double[]> mOutputScratch;
    int32 mScratchSamples = 0;
    bool mPrepared = false;
};

} // namespace Vst
} // namespace Steinberg
