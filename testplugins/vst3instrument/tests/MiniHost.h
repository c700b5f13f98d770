#pragma once
// A minimal VST3 host for the instrument's own tests: loads a bundle, creates the instrument
// through its factory and runs blocks on the calling thread. Deliberately small and separate from
// the project's hosting kit, so the instrument is checked on its own.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <string>
#include <vector>

namespace InstrumentTest
{

// Objects of the test host live on the stack or in the test: no reference counting.
#define MINIHOST_NO_REFCOUNT                                                                                          \
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                                                     \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

class Bundle
{
public:
    // bundlePath: the .vst3 folder; the module is Contents/x86_64-linux/<name>.so.
    explicit Bundle(const std::string& bundlePath);
    ~Bundle();

    bool loaded() const { return mFactory != nullptr; }
    const std::string& error() const { return mError; }
    std::string modulePath() const { return mModulePath; }
    Steinberg::IPluginFactory* factory() const { return mFactory; }

    // The id of the first class of category "Audio Module Class" (false when none).
    bool audioClass(Steinberg::TUID cid) const;

private:
    std::string mModulePath;
    std::string mError;
    void* mHandle = nullptr;
    Steinberg::IPluginFactory* mFactory = nullptr;
};

class HostApplication : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    MINIHOST_NO_REFCOUNT
    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override;
};

class ComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
    struct Call
    {
        std::string what; // "begin", "perform", "end", "restart"
        Steinberg::int32 id;
        double value;
    };
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    MINIHOST_NO_REFCOUNT
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    std::vector<Call> calls;
};

class EventList : public Steinberg::Vst::IEventList
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    MINIHOST_NO_REFCOUNT
    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    std::vector<Steinberg::Vst::Event> events;
};

class ParamQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamQueue(Steinberg::Vst::ParamID id) : mId(id) {}
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    MINIHOST_NO_REFCOUNT
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    std::vector<std::pair<Steinberg::int32, double>> points;

private:
    Steinberg::Vst::ParamID mId;
};

class ParamChanges : public Steinberg::Vst::IParameterChanges
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    MINIHOST_NO_REFCOUNT
    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(queues.size()); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    std::vector<std::unique_ptr<ParamQueue>> queues;
};

// Something to play at an absolute sample position.
struct TimedEvent
{
    Steinberg::int64 position;
    Steinberg::Vst::Event event;
};
struct TimedParam
{
    Steinberg::int64 position;
    Steinberg::Vst::ParamID id;
    double value;
};

Steinberg::Vst::Event NoteOn(int channel, int pitch, float velocity, int noteId = -1);
Steinberg::Vst::Event NoteOff(int channel, int pitch, float velocity = 0.0f, int noteId = -1);

struct Rendered
{
    std::vector<float> left;
    std::vector<float> right;
    std::vector<TimedEvent> outEvents; // at absolute positions
    std::vector<TimedParam> outParams;
};

// One instrument instance: component, processor and controller, set up and processing.
class Instance
{
public:
    Instance(Bundle& bundle, double sampleRate = 48000.0, Steinberg::int32 maxBlock = 1024);
    ~Instance();

    bool ok() const { return mOk; }
    Steinberg::Vst::IComponent* component() const { return mComponent; }
    Steinberg::Vst::IAudioProcessor* processor() const { return mProcessor; }
    Steinberg::Vst::IEditController* controller() const { return mController; }
    bool single() const { return mSingle; }
    ComponentHandler& handler() { return mHandler; }

    // Renders total samples in blocks whose sizes cycle through blockSizes.
    Rendered render(const std::vector<TimedEvent>& events, const std::vector<TimedParam>& params, Steinberg::int64 total,
                    const std::vector<Steinberg::int32>& blockSizes);

    // Stops processing (the report then holds every block run so far).
    void stop();

private:
    bool mOk = false;
    bool mSingle = false;
    bool mConnected = false;
    bool mProcessing = false;
    bool mActive = false;
    bool mControllerInitialized = false;
    bool mComponentInitialized = false;
    HostApplication mHostApp;
    ComponentHandler mHandler;
    Steinberg::Vst::IComponent* mComponent = nullptr;
    Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
    Steinberg::Vst::IEditController* mController = nullptr;
    double mSampleRate;
    Steinberg::int32 mMaxBlock;
    Steinberg::int64 mPosition = 0;
};

std::string BundlePath(bool single);

} // namespace InstrumentTest
