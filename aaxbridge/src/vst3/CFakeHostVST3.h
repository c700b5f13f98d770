#pragma once
// The VST3 fake host: plays host to one VST3 plug-in for one AAX instance. It loads the plug-in
// module, chooses the plug-in class, creates the CVST3Loader that drives the component and the
// edit controller, fills the VST3 process context from the AAX transport, turns AAX MIDI packets
// into VST3 events and parameter changes (and the plug-in's output events back into packets),
// saves and restores the controller state, and embeds the plug-in's editor in the AAX view,
// handing the editor this object as its Veltrix::IAAXHost.
//
// Threads: construction, Init, Quit and destruction on the instance thread; Setup,
// SetOfflineMode, the parameter and state calls on the AAX data-model thread; Process on the
// real-time thread; the editor calls (CreateGUI, CloseGUI, GetViewSize, TimerWakeup) and
// OnParameterMouseEvent on the GUI thread.

#include "aaxbridge/src/IFakeHost.h"
#include "aaxbridge/src/vst3/CGuiValueQueue.h"
#include "aaxbridge/src/vst3/CHandleMidi.h"
#include "aaxbridge/src/vst3/IAAXHost.h"

#include "vst3hosting/PluginModule.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"

#include <cstdint>
#include <memory>
#include <string>

class CPlugFrame;
class CVST3Loader;

class CFakeHostVST3 : public IFakeHost, public Veltrix::IAAXHost
{
public:
    // Loads the module at pluginPath (a bundle directory or a shared object) and chooses its
    // first "Audio Module Class". A failed load leaves a fake host without factory.
    CFakeHostVST3(AAXBridge_Parameters* owner, const std::string& pluginPath);
    ~CFakeHostVST3() override;

    CFakeHostVST3(const CFakeHostVST3&) = delete;
    CFakeHostVST3& operator=(const CFakeHostVST3&) = delete;

    void Init() override;
    // Sets processing up and activates the component (setupProcessing, then setActive(true)).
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
    std::int32_t GetChannelMode() override;
    std::int32_t GetBypassParameterID() override;
    const std::string& GetBypassParameterIDString() override;

    // Veltrix::IAAXHost: the editor's mouse gestures on a parameter, to the AAX view container.
    void OnParameterMouseEvent(std::uint32_t parameterId, std::int32_t eventKind) override;

    // A mono input stem (data-model thread, from the instance's Initialize): one mono input bus
    // and a mono (channel mode 0) or stereo (channel mode 2) output bus. The component is
    // deactivated around the change, as VST3 requires. Other output formats change nothing.
    // False without audio processor.
    bool ApplyMonoInput(std::int32_t outputStemFormat);

    // The loader, for the bridge's own checks; null before Init and after Quit.
    CVST3Loader* GetLoader() const { return mVst3Loader.get(); }

    // The size of the chunk header that precedes the state data (AAX_SPlugInChunk).
    static constexpr std::int32_t kChunkHeaderSize = 56;
    // Header plus the 32-bit length of the controller state.
    static constexpr std::int32_t kStateOverhead = 60;

private:
    void DrainToController();

    Steinberg::Vst::PluginModule mModule;                 // instance thread
    Steinberg::IPluginFactory* mFactory = nullptr;        // one reference of our own; instance thread
    bool mFactoryReferenceHandedOver = false;             // the loader released our reference
    std::unique_ptr<CVST3Loader> mVst3Loader;             // created by Init, deleted by Quit
    Steinberg::PClassInfo mClassInfo{};                   // constant after construction
    Steinberg::PClassInfo2 mClassInfo2{};                 // constant after construction
    std::int32_t mOfflineMode = 0;                        // data-model thread
    CPlugFrame* mPlugFrame = nullptr;                     // GUI thread
    Steinberg::IPlugView* mView = nullptr;                // GUI thread
    AAX_IViewContainer* mViewContainer = nullptr;         // GUI thread
    CGuiValueQueue mGuiValues;                            // producer real-time, consumers serialised
    CHandleMidi mMidi;                                    // real-time thread (counters: timer)
};
