#pragma once
// The fake host of the bridge's test libraries: it plays a scripted plug-in described by the
// plug-in file the bridge found, so the bridge can be driven end to end without a real
// instrument. It writes what it is asked to a journal file (never on the real-time thread) and
// makes its audio from its processor-side parameter values, so tests can see both sides.
//
// Plug-in file, one "key=value" per line:
//   vendor=<text>  version=<text>  uid=<int32>  bypass=<index or -1>  view=<w>x<h>
//   journal=<file>                      the journal's path
//   param=<name>|<normalized value>|<flags>   flags: 'a' automatable, 'r' read-only (not exposed)
//   throw=<operation>                   that operation throws std::runtime_error (fault tests);
//                                       "Process#<n>": only the library's n-th process call
//   edit=<index>:<v1>,<v2>,...          CreateGUI runs an editor drag of that parameter
//                                       (begin-edit, one edit per value); CloseGUI ends it
//   retitle=<index>|<name>|<flags>      entering offline mode gives that parameter this name and
//                                       these flags and reports the new titles to the instance
//                                       (RefreshParameterInfo), as a plug-in whose titles change
//
// Audio: out[c][i] = in[c][i] * p0 + p1 (p0, p1: processor values of parameters 0 and 1) plus the
// count of note-ons of the block's MIDI input in every sample of output 0 when "notes" is set.
//
// State payload (VST3 form): uint32 L, then L bytes: one little-endian double per parameter.

#include "IFakeHost.h"
#include "aaxkit/AAX_IHostServices.h"

#include <array>
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CTestFakeHost : public IFakeHost, private AAX_ITimerTarget
{
public:
    CTestFakeHost(AAXBridge_Parameters* owner, const std::string& path);
    ~CTestFakeHost() override;

    void Init() override;
    void Setup() override;
    void Quit() override;
    std::string GetVendor() override;
    std::string GetVersion() override;
    std::int32_t GetUniqueID() override;
    std::int32_t GetParameterCount() override;
    bool GetParameterInfo(std::int32_t index, std::string& name, float& value, bool& automatable) override;
    void Process(AAXBridge_Context* context) override;
    void SetOfflineMode(bool offline) override;
    void AddInputChangeForProcessing(std::uint32_t id, double value) override;
    void SetParameterValue(std::uint32_t id, double value) override;
    void CloseGUI() override;
    void CreateGUI(AAX_IViewContainer* container) override;
    void GetViewSize(float& width, float& height) override;
    std::int32_t TimerWakeup() override;
    void GetState(std::int32_t& size, void* data) override;
    void SetState(std::uint32_t size, const void* data) override;
    std::int32_t GetChannelMode() override { return mChannelMode.load(); }
    std::int32_t GetBypassParameterID() override { return mBypassID; }
    const std::string& GetBypassParameterIDString() override { return mName; }

    // The bus arrangement of a mono input (0 mono out, 2 stereo out).
    void SetChannelMode(std::int32_t mode);

private:
    struct Parameter
    {
        std::string name;
        double value = 0.0;  // controller side (data-model and GUI threads)
        bool automatable = false;
        bool exposed = true;
    };
    struct Change
    {
        std::uint32_t id;
        double value;
    };

    void OnTimer() override;
    void Journal(const std::string& line);
    void ThrowIf(const char* operation) const;
    void PushChange(std::uint32_t id, double value);

    std::string mVendor, mVersion, mThrowIn, mEditScript;
    std::int32_t mUniqueID = 0;
    std::int32_t mBypassID = -1;
    float mViewWidth = 0, mViewHeight = 0;
    bool mNotes = false;
    std::vector<Parameter> mParameters;
    std::vector<std::pair<std::size_t, Parameter>> mRetitles;  // applied by SetOfflineMode(true)
    std::atomic<std::int32_t> mChannelMode{1};  // data-model thread writes

    std::mutex mJournalMutex;
    std::ofstream mJournal;

    // Host-to-processor changes: producers are the data-model and GUI threads (under
    // mChangeMutex, never the real-time thread), the consumer is the real-time thread.
    std::mutex mChangeMutex;
    std::array<Change, 1024> mChanges{};
    std::atomic<std::size_t> mChangeWrite{0};
    std::atomic<std::size_t> mChangeRead{0};
    std::array<std::atomic<double>, 64> mProcessorValues{};  // real-time thread writes

    // Observed by SetState to prove no restore overlaps a block (real-time thread writes).
    std::atomic<bool> mInProcess{false};
    std::atomic<bool> mOverlapSeen{false};
    std::atomic<long> mBlocks{0};
    std::atomic<long> mTimerTicks{0};
    std::thread::id mInstanceThread;
    std::atomic<bool> mTimerOnOtherThread{false};
    AAX_IRunLoop* mRunLoop = nullptr;  // the instance thread's, while the timer runs
    long mGuiTimerCalls = 0;           // GUI thread
    unsigned long mChildWindow = 0;    // GUI thread: the editor's X11 window
    void* mDisplay = nullptr;          // GUI thread
};
