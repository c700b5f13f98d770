#pragma once
// MIDI between the AAX MIDI nodes and the VST3 plug-in, on the real-time thread.
// Input: AAX packets become VST3 events (notes, poly pressure) and parameter changes (controllers,
// channel pressure and pitch bend through the plug-in's MIDI mapping; program changes through the
// program-change parameter of the channel's unit). Output: the plug-in's output events become
// packets on the AAX MIDI output node.
//
// Nothing here allocates, locks or logs: conditions the log should show (a controller without
// mapping) are counted, and the instance timer logs them (TakeDeferredLogs).

#include "aaxbridge/src/vst3/CVST3Loader.h"

#include <atomic>
#include <cstdint>

struct AAX_CMidiStream;
class AAX_IMIDINode;
class CGuiValueQueue;

class CHandleMidi : public IVST3OutputEventSink
{
public:
    // Translates the packets of one block into the loader's input events and parameter changes;
    // time stamps beyond the block are clamped to its last sample.
    void PushInputMidiEvents(const AAX_CMidiStream* stream, CVST3Loader& loader, CGuiValueQueue& guiValues,
                             Steinberg::int32 sampleCount);

    // The node the next block's output events go to (real-time thread, before ProcessBlock).
    void SetOutputNode(AAX_IMIDINode* node) { mOutputNode = node; }
    void OnOutputEvent(const Steinberg::Vst::Event& event, Steinberg::int32 blockOffset) override;

    // Instance thread: logs what the real-time thread counted since the last call.
    void TakeDeferredLogs();

private:
    AAX_IMIDINode* mOutputNode = nullptr; // real-time thread only
    // Real-time thread increments; the instance timer takes them.
    std::atomic<std::uint32_t> mParamNotDefined{0};
    std::atomic<std::uint32_t> mChannelEmpty{0};
};
