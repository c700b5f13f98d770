#pragma once
// One plug-in instance as the test AAX host runs it, on the threads a real host uses:
//   instance thread   creates and deletes the effect-parameters object; its run loop pumps the
//                     plug-in's timers and descriptor handlers
//   data-model thread Initialize, ResetFieldData, queued parameter updates, notifications, chunks
//   real-time thread  the process procedure, with a context laid out from the recorded fields
//   GUI thread        the effect-GUI object (a run loop of its own, or the JUCE message thread
//                     when a GUI runner is given)
// It is the instance's AAX_IController and AAX_IAutomationDelegate.

#include "AAXTestLibrary.h"
#include "AAXTestNodes.h"
#include "AAXTestRunLoop.h"
#include "aaxkit/AAX_IAutomationDelegate.h"
#include "aaxkit/AAX_IController.h"
#include "aaxkit/AAX_IEffectGUI.h"
#include "aaxkit/AAX_IEffectParameters.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct AAXTestInstanceOptions
{
    float sampleRate = 48000.0f;
    std::int32_t inputStem = AAX_eStemFormat_Stereo;
    std::int32_t outputStem = AAX_eStemFormat_Stereo;
    std::int32_t blockSize = 64;
    bool createGUI = true;
    // Runs a function on the GUI thread and waits (null: the instance's own GUI run loop).
    std::function<void(const std::function<void()>&)> guiRunner;
};

class AAXTestInstance : public AAX_IController, public AAX_IAutomationDelegate
{
public:
    AAXTestInstance(AAXTestLibrary& library, AAXTestInstanceOptions options = {});
    ~AAXTestInstance() override;

    AAX_IEffectParameters* Parameters() const { return mParameters; }
    AAX_IEffectGUI* GUI() const { return mGUI; }

    template <class F>
    auto OnDataModel(F&& f) -> decltype(f())
    {
        return mDataModel.Call(std::forward<F>(f));
    }
    void RunOnGUI(const std::function<void()>& f);
    // Waits until the queued parameter updates have been delivered.
    void DrainDataModel() { mDataModel.Drain(); }

    // As the host's automation or a user move on the host's control: the update, delivered on the
    // data-model thread, then GenerateCoefficients.
    AAX_Result HostSetParameter(const std::string& id, double value);
    double ParameterValue(const std::string& id);
    std::vector<std::string> ParameterIDs();
    AAX_Result Notify(AAX_CTypeID type, const void* data, std::uint32_t size);

    // The chunk as GetChunkSize and GetChunk give it (empty with result set on failure).
    std::vector<unsigned char> GetChunk(AAX_CTypeID id, AAX_Result* result = nullptr);
    AAX_Result SetChunk(AAX_CTypeID id, const std::vector<unsigned char>& chunk);

    // Runs blocks on the real-time thread. inputs[c] holds blocks * blockSize samples per input
    // channel (missing channels: null buffers); answers the output channels.
    std::vector<std::vector<float>> Process(const std::vector<std::vector<float>>& inputs, int blocks,
                                            const std::vector<AAX_CMidiPacket>& firstBlockMidi = {});
    // One block of several instances in one call of the process procedure.
    static void ProcessBatch(const std::vector<AAXTestInstance*>& instances);

    // GUI: shows the view in a container (type, native handle), takes it away, asks its size.
    void OpenView(std::int32_t type, void* nativeHandle);
    void CloseView();
    AAX_Point ViewSize(AAX_Point given = {});
    void GUITimer();
    AAXTestViewContainer* ViewContainer() const { return mView.get(); }

    AAXTestTransport& Transport() { return mTransport; }
    // The packets posted to the MIDI output node during the blocks run so far (read between blocks).
    const std::vector<AAX_CMidiPacket>& PostedMIDI() const { return mMIDIOut.mPosted; }
    std::vector<std::string> AutomationCalls();
    std::thread::id InstanceThread() const { return mInstanceLoop.ThreadId(); }

    // AAX_IController
    AAX_Result GetSampleRate(float* rate) const override;
    AAX_Result GetInputStemFormat(std::int32_t* stem) const override;
    AAX_Result GetOutputStemFormat(std::int32_t* stem) const override;
    AAX_Result GetSignalLatency(std::int32_t* samples) const override;
    AAX_Result SetSignalLatency(std::int32_t samples) override;
    AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, std::uint32_t size) override;
    AAX_IAutomationDelegate* GetAutomationDelegate() override { return this; }
    // AAX_IAutomationDelegate
    AAX_Result PostSetValueRequest(AAX_CParamID id, double value) override;
    AAX_Result PostTouchRequest(AAX_CParamID id) override;
    AAX_Result PostReleaseRequest(AAX_CParamID id) override;

private:
    void BuildContext();
    void ApplyPackets();  // real-time thread

    AAXTestLibrary& mLibrary;
    AAXTestInstanceOptions mOptions;
    AAXTestRunLoop mInstanceLoop{"instance"};
    AAXTestRunLoop mDataModel{"data-model"};
    AAXTestRunLoop mRealTime{"real-time"};
    std::unique_ptr<AAXTestRunLoop> mGUILoop;
    AAX_IEffectParameters* mParameters = nullptr;
    AAX_IEffectGUI* mGUI = nullptr;
    std::unique_ptr<AAXTestViewContainer> mView;

    // Context storage, laid out from the recorded fields.
    std::vector<void*> mContext;
    std::vector<std::vector<unsigned char>> mFieldBuffers;  // private data and data-in ports
    std::vector<float*> mInputPtrs, mOutputPtrs;
    std::vector<std::vector<float>> mInputBuffers, mOutputBuffers;
    std::int32_t mBufferLength = 0;
    float mSampleRateValue = 0.0f;
    AAXTestTransport mTransport;
    AAXTestMIDINode mMIDIIn, mMIDIOut, mTransportNode{&mTransport};

    std::mutex mPacketMutex;  // posted packets: data-model thread writes, real-time thread reads
    std::vector<std::pair<AAX_CFieldIndex, std::vector<unsigned char>>> mPendingPackets;
    std::mutex mAutomationMutex;
    std::vector<std::string> mAutomationCalls;
    // The bridge sets it on the real-time thread (with every block's buffers); any thread reads.
    std::atomic<std::int32_t> mLatency{0};
};
