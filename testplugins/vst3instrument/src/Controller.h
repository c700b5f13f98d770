#pragma once
// The instrument's edit controller: the parameter table of InstrumentParameters.h, the "Sound"
// unit with its program list, the MIDI mapping, the state (same bytes as the component's), the
// X11 editor, and the side-channel faces: it is a StandaloneHostNotifier (the host hands it the
// side channel) and an IStandaloneHostListener (it records every notification). It runs the test
// script's actions (TestScript.h) when their triggers fire.
//
// After setState it hands its values to the processor (through the connection point, or
// directly in the single-component variant) and asks the host to re-read them
// (restartComponent kParamValuesChanged) when it has a component handler.

#include "TestScript.h"

#include "standalonevst3/src/IStandaloneHost.h"
#include "testplugins/vst3instrument/InstrumentParameters.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <atomic>
#include <string>

namespace Veltrix
{
namespace TestInstrument
{

class EditorView;

class Controller : public Steinberg::Vst::IEditController,
                   public Steinberg::Vst::IEditController2,
                   public Steinberg::Vst::IMidiMapping,
                   public Steinberg::Vst::IUnitInfo,
                   public Steinberg::Vst::IConnectionPoint,
                   public JuceVeltrixLib::StandaloneHostNotifier,
                   public JuceVeltrixLib::IStandaloneHostListener
{
public:
    explicit Controller(std::int64_t instance);
    virtual ~Controller();

    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override;
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex, Steinberg::Vst::ParameterInfo& info) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized,
                                                        Steinberg::Vst::String128 string) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue plainValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IEditController2
    Steinberg::tresult PLUGIN_API setKnobMode(Steinberg::Vst::KnobMode mode) override;
    Steinberg::tresult PLUGIN_API openHelp(Steinberg::TBool onlyCheck) override;
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool onlyCheck) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;

    // IUnitInfo
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override;
    Steinberg::tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
    Steinberg::tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                 Steinberg::Vst::CString attributeId,
                                                 Steinberg::Vst::String128 attributeValue) override;
    Steinberg::tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID listId,
                                                       Steinberg::int32 programIndex) override;
    Steinberg::tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                                      Steinberg::int16 midiPitch, Steinberg::Vst::String128 name) override;
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override;
    Steinberg::tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID unitId) override;
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                               Steinberg::int32 busIndex, Steinberg::int32 channel,
                                               Steinberg::Vst::UnitID& unitId) override;
    Steinberg::tresult PLUGIN_API setUnitProgramData(Steinberg::int32 listOrUnitId, Steinberg::int32 programIndex,
                                                     Steinberg::IBStream* data) override;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    // The side channel.
    void SetStandaloneHost(JuceVeltrixLib::IStandaloneHost* host) override;
    void OnHostNotification(std::int32_t notification, void* data) override;

    // For the editor view (message thread).
    std::int64_t instanceNumber() const { return mInstance; }
    // The id hosts know parameter `index` by (the test mode "hashed-ids" makes them differ).
    Steinberg::Vst::ParamID exposedId(std::uint32_t index) const { return ExposedParameterId(index, mHashedIds); }
    void viewHostSet(EditorView& view, JuceVeltrixLib::IStandaloneHost* host);
    void viewAttached(EditorView& view);
    bool viewTick(EditorView& view, int tick);
    void viewDestroyed(EditorView& view);

protected:
    Steinberg::tresult initializeController(Steinberg::FUnknown* context);
    Steinberg::tresult terminateController();
    bool queryControllerInterface(const Steinberg::TUID iid, void** obj);

    // Hands the values to the processor; the single-component variant calls it directly.
    virtual void sendValuesToProcessor(const double (&values)[kNumParameters]);

    const std::int64_t mInstance;
    // A "destroy" record for the test's count of live objects; the single-object variant writes
    // its own (one object, one record).
    bool mReportsDestroy = true;

private:
    bool readState(Steinberg::IBStream* state, double (&values)[kNumParameters], Steinberg::int32& bytesRead);
    void applyValues(const double (&values)[kNumParameters]);
    bool runTrigger(const std::string& trigger, JuceVeltrixLib::IStandaloneHost* host);
    void runAction(const TestScript::Entry& entry, JuceVeltrixLib::IStandaloneHost* host);

    // The index of the parameter hosts know as `id`, kNumParameters when none.
    std::uint32_t indexOf(Steinberg::Vst::ParamID id) const { return ParameterIndexOf(id, mHashedIds); }

    std::atomic<Steinberg::uint32> mRefCount{1};
    const bool mHashedIds; // the test mode "hashed-ids", read at creation

    // Message thread only (every controller call comes on it).
    double mValues[kNumParameters];
    std::string mTitles[kNumParameters];
    Steinberg::FUnknown* mHostContext = nullptr;
    Steinberg::Vst::IComponentHandler* mHandler = nullptr;
    Steinberg::Vst::IConnectionPoint* mPeer = nullptr;
    EditorView* mView = nullptr; // not owned: the view unregisters itself when it goes
    TestScript mScript;
    bool mInitialized = false;
};

} // namespace TestInstrument
} // namespace Veltrix
