#pragma once
// The instrument's audio processor: one event input bus, one stereo output bus and one event
// output bus. It plays the synth sample-accurately (parameter points and events take effect at
// their sample offsets; at the same offset parameter points come first, then events, each in
// offset order and, within one offset, in the order the host gave them), echoes what it plays on
// the event output bus, reports the "Peak" output parameter, and records every block in the report.
//
// Echo on the event output bus (bus 0, at the offset of what caused it):
// - note-on, note-off and poly-pressure events as the same events;
// - points of "Gain" as legacy CC 7, "Brightness" as CC 1 (value = round(v * 127)), "Pressure"
//   as channel pressure (128, same value), "Pitch Bend" as pitch bend (129: b = round(v * 16383),
//   value = b & 0x7F, value2 = b >> 7), all on channel 0.
// "Peak" (the largest left-channel magnitude of the block, at most 1) is sent as an output
// parameter point at the block's last sample whenever it differs from the last one sent.

#include "RealtimeReport.h"
#include "SynthEngine.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <memory>

namespace Veltrix
{
namespace TestInstrument
{

class Processor : public Steinberg::Vst::IComponent,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IConnectionPoint,
                  public Steinberg::Vst::IProcessContextRequirements
{
public:
    explicit Processor(std::int64_t instance);
    virtual ~Processor();

    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                              Steinberg::int32 index, Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IConnectionPoint: the controller sends its values after setState.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // Any non-audio thread: these values replace the processor's at the start of the next block.
    void receiveValues(const double (&values)[kNumParameters]);

    // The latency getLatencySamples answers, for every instance of the module (a test knob).
    static void setModuleLatency(Steinberg::uint32 samples);

protected:
    Steinberg::tresult initializeProcessor(Steinberg::FUnknown* context);
    Steinberg::tresult terminateProcessor();
    bool queryProcessorInterface(const Steinberg::TUID iid, void** obj);

    const std::int64_t mInstance;
    // A "destroy" record for the test's count of live objects; the single-object variant writes
    // its own (one object, one record).
    bool mReportsDestroy = true;

private:
    struct QueuedEvent
    {
        Steinberg::Vst::Event event;
        Steinberg::int32 offset;
        Steinberg::int32 order;
    };
    struct QueuedPoint
    {
        Steinberg::Vst::ParamID id;
        Steinberg::int32 offset;
        double value;
        Steinberg::int32 order;
    };
    static constexpr int kMaxEvents = 1024;
    static constexpr int kMaxPoints = 1024;

    void applyPending();
    void gatherInput(Steinberg::Vst::ProcessData& data);
    void applyPoint(const QueuedPoint& point, Steinberg::Vst::ProcessData& data);
    void applyEvent(const QueuedEvent& queued, Steinberg::Vst::ProcessData& data);
    void addOutputEvent(Steinberg::Vst::ProcessData& data, const Steinberg::Vst::Event& event);
    void reportEvent(RealtimeRecord::Kind kind, const Steinberg::Vst::Event& event);
    // id: the parameter's index (or an unknown id as it came); tag: the id the host used.
    void reportPoint(RealtimeRecord::Kind kind, Steinberg::Vst::ParamID id, Steinberg::Vst::ParamID tag,
                     Steinberg::int32 offset, double value);
    void reportContext(const Steinberg::Vst::ProcessContext* context);
    void loadMirror(double (&values)[kNumParameters]) const;
    void storeMirror();

    std::atomic<Steinberg::uint32> mRefCount{1};
    const bool mHashedIds; // the test mode "hashed-ids" (ids are not indexes), read at creation
    const bool mAudioInput; // the test mode "audio-input" (a stereo input bus), read at creation

    // Audio thread (and the control thread while not processing, for setActive's reset).
    SynthEngine mEngine;
    QueuedEvent mEvents[kMaxEvents];
    QueuedPoint mPoints[kMaxPoints];
    int mEventCount = 0;
    int mPointCount = 0;
    std::int64_t mBlockNumber = 0;
    double mLastPeakSent = -1.0;

    // Written by control threads (setState, receiveValues), taken by the audio thread.
    std::atomic<double> mPending[kNumParameters];
    std::atomic<bool> mPendingSet{false};
    // Written by the audio thread after each block and by setState; read by getState.
    std::atomic<double> mMirror[kNumParameters];

    // Written on the control thread while not processing (setupProcessing, setActive,
    // setBusArrangements, activateBus); read by the audio thread.
    std::atomic<double> mSampleRate{44100.0};
    std::atomic<int> mOutputChannels{2};
    std::atomic<bool> mActive{false};
    std::atomic<bool> mThrowInProcess{false}; // setActive writes (the "process-throw" switch)
    std::atomic<bool> mProcessing{false};

    // Control thread only.
    Steinberg::Vst::IConnectionPoint* mPeer = nullptr;
    bool mInitialized = false;

    // Created by initialize, destroyed by terminate; the audio thread pushes while it exists.
    std::unique_ptr<RealtimeReport> mReport;
};

} // namespace TestInstrument
} // namespace Veltrix
