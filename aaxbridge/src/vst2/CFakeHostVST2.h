#pragma once
// The fake host of the VST2 form of the instrument: loads the plug-in module, creates the
// effect through its VST2 entry point, answers the plug-in's host callback, and forwards
// parameters, MIDI, time information, audio and the editor between the AAX side and the effect.
//
// Threads (see each member): the AAX instance thread constructs and destroys it; the data-model
// thread runs Init, Setup, Quit, the parameter, identity and state operations; the real-time
// thread runs Process and the host-callback answers the plug-in makes inside it; the GUI thread
// runs the editor operations and TimerWakeup. Nothing here takes a lock.

#include "IFakeHost.h"
#include "vst2/VST2Abi.h"

#include "basictools/DynamicLibrary.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AAX_IMIDINode;
class AAX_IViewContainer;

class CFakeHostVST2 : public IFakeHost
{
public:
    // Longest block handed to the plug-in; longer AAX blocks are processed in pieces. It is
    // what effSetBlockSize announces and what audioMasterGetBlockSize answers.
    static constexpr std::int32_t kMaxBlockSize = 1024;
    // Events one block can carry to the plug-in; further packets of the block are dropped.
    static constexpr std::int32_t kMaxEvents = 2048;

    CFakeHostVST2(AAXBridge_Parameters* owner, const std::string& path);
    ~CFakeHostVST2() override;

    CFakeHostVST2(const CFakeHostVST2&) = delete;
    CFakeHostVST2& operator=(const CFakeHostVST2&) = delete;

    void Init() override;
    void Setup() override;
    void Quit() override;
    std::string GetVendor() override;
    std::string GetVersion() override;
    std::int32_t GetUniqueID() override;
    std::int32_t GetParameterCount() override;
    bool GetParameterInfo(std::int32_t inID, std::string& outName, float& outValue, bool& outAutomatable) override;
    void Process(AAXBridge_Context* context) override;
    void AddInputChangeForProcessing(std::uint32_t id, double value) override;
    void SetParameterValue(std::uint32_t id, double value) override;
    void CloseGUI() override;
    void CreateGUI(AAX_IViewContainer* container) override;
    void GetViewSize(float& width, float& height) override;
    std::int32_t TimerWakeup() override;
    void GetState(std::int32_t& size, void* data) override;
    void SetState(std::uint32_t size, const void* data) override;

    // The VST2 host callback the effect is created with.
    static Vst2::VstIntPtr staticHostCallback(Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                              Vst2::VstIntPtr value, void* ptr, float opt);

private:
    // The event list handed to effProcessEvents: the header of VstEvents with room for every
    // event of a block.
    struct EventList
    {
        Vst2::VstInt32 numEvents;
        Vst2::VstIntPtr reserved;
        Vst2::VstEvent* events[kMaxEvents];
    };

    Vst2::PluginEntryProc LoadPluginEntry(const std::string& path);
    // Switches the effect on or off (effMainsChanged) when that changes its state.
    void SetMains(bool on);
    Vst2::VstIntPtr Dispatch(Vst2::VstInt32 opcode, Vst2::VstInt32 index = 0, Vst2::VstIntPtr value = 0,
                             void* ptr = nullptr, float opt = 0.0f);
    Vst2::VstIntPtr HostCallback(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                                 float opt);
    void PostOutputEvents(const Vst2::VstEvents* events);
    void AnnounceFormat(float sampleRate);
    void PrepareChannels(std::int32_t hostInputs, std::int32_t hostOutputs);
    void FillTimeInfo(AAX_IMIDINode* transportNode, float sampleRate);
    void PushInputEvents(AAX_IMIDINode* node, std::uint32_t blockStart, std::uint32_t blockLength, bool lastPiece);
    void ProcessPiece(float* const* hostIn, float* const* hostOut, std::int32_t offset, std::int32_t length);
    void BuildParameterState();
    bool RestoreParameterState(const unsigned char* data, std::uint32_t length);
    void CheckEffect();
    void CheckEffectProperties();
    void CheckEffectProcessing();

    std::unique_ptr<DynamicLibrary> mModule;    // instance thread
    Vst2::AEffect* mEffect = nullptr;           // instance thread (constructor); null again after Quit
    bool mMainsOn = false;                      // data-model thread: the effect is switched on
    Vst2::VstTimeInfo mTimeInfo{};              // real-time thread per block; Setup sets the rate before
    std::unique_ptr<EventList> mEventList;      // created by Init, freed by Quit; filled on the real-time thread
    std::unique_ptr<Vst2::VstMidiEvent[]> mEventBlock;  // the events mEventList points at; same threads
    AAX_IViewContainer* mViewContainer = nullptr;       // GUI thread
    bool mResizePending = false;                        // GUI thread
    // The context of the last block processed; written by Process (real-time thread), read by
    // the host callback when the plug-in sends MIDI.
    std::atomic<AAXBridge_Context*> mCurrentContext{nullptr};
    // Where the piece being processed starts in its block (real-time thread only): the plug-in's
    // output delta frames count from the piece, the AAX packets from the block.
    std::int32_t mPieceOffset = 0;

    // Channel routing, sized by PrepareChannels (data-model thread, before processing) and used
    // by the real-time thread: the pointer arrays handed to the plug-in, and silent buffers for
    // the plug-in channels the AAX side does not have.
    std::int32_t mHostInputs = 2;
    std::int32_t mHostOutputs = 2;
    std::vector<float*> mPluginInputs;
    std::vector<float*> mPluginOutputs;
    std::vector<float> mSilentInputs;
    std::vector<float> mDiscardedOutputs;
    // The saved parameter values of a plug-in without chunks (data-model thread).
    std::vector<unsigned char> mParameterState;
    // The chunk last handed to effSetChunk, followed by kChunkTerminatorBytes zero bytes
    // (data-model thread).
    static constexpr std::size_t kChunkTerminatorBytes = 2;
    std::vector<unsigned char> mRestoredChunk;
};
