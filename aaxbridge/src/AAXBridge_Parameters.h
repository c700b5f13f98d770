#pragma once
// The effect-parameters object of one instance: finds, checks and starts the instrument's
// plug-in through its fake host, mirrors the plug-in's parameters as AAX parameters plus a master
// bypass, forwards host changes, keeps the plug-in's state as the 'SZph' chunk and answers the
// host's notifications.
//
// Threads: construction and destruction on the host's instance thread; every override on its
// data-model thread; the process callback reads the flags below on the real-time thread; the
// plug-in's editor writes mForwardHostChanges on the GUI thread.

#include "IFakeHost.h"
#include "aaxkit/AAX_CEffectParameters.h"

#include <atomic>
#include <memory>
#include <vector>

class AAXBridge_Parameters : public AAX_CEffectParameters
{
public:
    // The factory the description registers: always answers an object, owned by the host.
    static AAX_CEffectParameters* Create();

    AAXBridge_Parameters();
    ~AAXBridge_Parameters() override;

    AAX_Result Initialize(AAX_IController* controller) override;
    AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, std::uint32_t size) override;
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    // The plug-in's own edits (VST3 editor, VST2 automation) arrive here.
    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
    AAX_Result ResetFieldData(AAX_CFieldIndex iFieldIndex, void* oData, std::uint32_t iDataSize) const override;
    AAX_Result GetNumberOfChunks(std::int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(std::int32_t index, AAX_CTypeID* id) const override;
    AAX_Result GetChunkSize(AAX_CTypeID id, std::uint32_t* size) const override;
    AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;

    // Renames the AAX parameters after the plug-in's titles changed.
    AAX_Result RefreshParameterInfo();

    // The fake host that drives the plug-in; null without a usable plug-in (instance thread).
    std::unique_ptr<IFakeHost> mFakeHost;
    // True while SetChunk restores a state; the process callback leaves the instance alone then
    // (written by the data-model thread).
    std::atomic<bool> mRestoringChunk{false};
    // False between the plug-in editor's begin-edit and end-edit (written by the GUI thread).
    std::atomic<bool> mForwardHostChanges{true};
    // Blocks of this instance being processed now (written by the real-time thread); SetChunk
    // waits for it to reach 0 after setting mRestoringChunk.
    std::atomic<int> mBlocksInFlight{0};
    // Channels of the input and output stems (written by Initialize on the data-model thread).
    std::atomic<std::int32_t> mInputChannels{2};
    std::atomic<std::int32_t> mOutputChannels{2};

protected:
    AAX_Result EffectInit() override;

private:
    void StartPlugin();
    // False, with a log line, for a value no parameter may take (NaN, an infinity): it would be
    // stored, saved in the controls chunk and make that chunk unloadable.
    static bool AcceptsValue(const char* where, AAX_CParamID id, double value);
    AAX_Result GetStateChunkSize(std::uint32_t* size) const;
    AAX_Result GetStateChunk(AAX_SPlugInChunk* chunk) const;
    AAX_Result SetStateChunk(const AAX_SPlugInChunk* chunk);
    // Sets mRestoringChunk and waits until no block of this instance is in flight; false when
    // processing did not pause in time (mRestoringChunk is then cleared again).
    bool PauseProcessing();

    bool mLoggingStarted = false;                    // instance thread
    // The plug-in state taken by GetChunkSize and served by the next GetChunk (data-model thread).
    mutable std::vector<unsigned char> mStateSnapshot;
    mutable std::int32_t mStateSnapshotSize = 0;
};
