/*
 * Loads a plug-in bundle from disk and drives its instrument the way a VST3 host would, without an
 * audio device. A Bundle opens the module and finds its audio class; an Instance creates the
 * component and controller from it, connects them and activates them. render() then cuts a
 * timeline of events and parameter points into process() calls and collects the sound and output
 * with absolute positions. The module's code runs until the last interface is released, so a
 * Bundle must outlive the Instances made from it. Setup steps that succeed are noted in flags, and
 * teardown undoes just those.
 */
#include "MiniHost.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace InstrumentTest
{

// Derives the module path from the bundle's name: "/x/Foo.vst3" gives
// "/x/Foo.vst3/Contents/x86_64-linux/Foo.so". Trailing slashes are dropped first, or the name
// would come out empty. The path must end in ".vst3"; five characters are cut off without a check.
Bundle::Bundle(const std::string& bundlePath)
{
    std::string name = bundlePath;
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    name = name.substr(0, name.size() - std::strlen(".vst3"));
    mModulePath = bundlePath + "/Contents/x86_64-linux/" + name + ".so";
    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of a
    // test. RTLD_LOCAL keeps the module's symbols out of the lookups of modules loaded later.
    mHandle = dlopen(mModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr)
    {
        mError = dlerror();
        return;
    }
    using EntryFn = bool (*)(void*);
    using FactoryFn = IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFn>(dlsym(mHandle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn>(dlsym(mHandle, "GetPluginFactory"));
    // The module is entered only when both symbols were found, and before the factory is asked
    // for, as its setup has to come first.
    if (entry == nullptr || getFactory == nullptr || !entry(mHandle))
    {
        mError = "entry points missing or ModuleEntry failed";
        return;
    }
    mFactory = getFactory();
}

// Runs in the reverse order of loading. Releasing the factory and calling ModuleExit both run code
// inside the module, so dlclose has to come last.
Bundle::~Bundle()
{
    if (mFactory != nullptr)
        mFactory->release();
    if (mHandle != nullptr)
    {
        using ExitFn = bool (*)();
        if (auto exitFn = reinterpret_cast<ExitFn>(dlsym(mHandle, "ModuleExit")))
            exitFn();
        dlclose(mHandle);
    }
}

// Takes the first class in the audio effect category and skips others, such as a separate
// controller class. The cid is written only when the result is true.
bool Bundle::audioClass(TUID cid) const
{
    if (mFactory == nullptr)
        return false;
    for (int32 i = 0; i < mFactory->countClasses(); ++i)
    {
        PClassInfo info = {};
        if (mFactory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy(cid, info.cid, sizeof(TUID));
            return true;
        }
    }
    return false;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
    // The macro compares the id and, on a match, adds a reference, stores the pointer and returns.
    // Execution goes on past it only when the id differs.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IHostApplication)
    QUERY_INTERFACE(iid, obj, IHostApplication::iid, IHostApplication)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::getName(String128 name)
{
    UString(name, 128).fromAscii("Instrument Test Host");
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj)
{
    // No host messages: the instrument must fall back to its own.
    *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id)
{
    calls.push_back({"begin", static_cast<int32>(id), 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value)
{
    calls.push_back({"perform", static_cast<int32>(id), value});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id)
{
    calls.push_back({"end", static_cast<int32>(id), 0.0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    // Stores the flags in the record's id field, so tests read them from there.
    calls.push_back({"restart", flags, 0.0});
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IEventList)
    QUERY_INTERFACE(iid, obj, IEventList::iid, IEventList)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= getEventCount())
        return kInvalidArgument;
    // Hands out a copy, so the plug-in can change it without touching the list.
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
    events.push_back(e);
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ParamQueue::getPoint(int32 index, int32& offset, ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kInvalidArgument;
    offset = points[static_cast<size_t>(index)].first;
    value = points[static_cast<size_t>(index)].second;
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::addPoint(int32 offset, ParamValue value, int32& index)
{
    // The new point's index is the count before it is added. Points stay in the order of arrival
    // and are not sorted, so the caller has to add them by rising offset.
    index = getPointCount();
    points.emplace_back(offset, value);
    return kResultOk;
}

tresult PLUGIN_API ParamChanges::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

IParamValueQueue* PLUGIN_API ParamChanges::getParameterData(int32 index)
{
    // The queue still belongs to this list; the pointer is good only as long as the list lives.
    return index >= 0 && index < getParameterCount() ? queues[static_cast<size_t>(index)].get() : nullptr;
}

// Keeps one queue for each parameter: a known id gets its existing queue back, so several points
// for it in one block end up together. Queues are allocated one by one, so pointers handed out
// earlier stay valid when the vector grows.
IParamValueQueue* PLUGIN_API ParamChanges::addParameterData(const ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues.size(); ++i)
        if (queues[i]->getParameterId() == id)
        {
            index = static_cast<int32>(i);
            return queues[i].get();
        }
    index = getParameterCount();
    queues.emplace_back(new ParamQueue(id));
    return queues.back().get();
}

Event NoteOn(int channel, int pitch, float velocity, int noteId)
{
    // Zeroing leaves the sample offset at 0; render() sets it on its own copy once the block is
    // known.
    Event e = {};
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = static_cast<int16>(channel);
    e.noteOn.pitch = static_cast<int16>(pitch);
    e.noteOn.velocity = velocity;
    e.noteOn.noteId = noteId;
    return e;
}

Event NoteOff(int channel, int pitch, float velocity, int noteId)
{
    Event e = {};
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = static_cast<int16>(channel);
    e.noteOff.pitch = static_cast<int16>(pitch);
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = noteId;
    return e;
}

// Each failing step returns early and leaves mOk unset, so callers must check ok() before
// rendering. What was set up until then is undone by the destructor.
Instance::Instance(Bundle& bundle, double sampleRate, int32 maxBlock) : mSampleRate(sampleRate), mMaxBlock(maxBlock)
{
    TUID cid;
    if (!bundle.audioClass(cid))
        return;
    void* object = nullptr;
    if (bundle.factory()->createInstance(cid, IComponent::iid, &object) != kResultOk || object == nullptr)
        return;
    mComponent = static_cast<IComponent*>(object);
    if (mComponent->initialize(&mHostApp) != kResultOk)
        return;
    // Set only after initialize succeeds, so that terminate is never called on a component that
    // was not initialized.
    mComponentInitialized = true;
    if (mComponent->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&mProcessor)) != kResultOk)
        return;
    // A component that is its own controller answers here. It must not be initialized or connected
    // a second time, so the whole separate path below is skipped.
    if (mComponent->queryInterface(IEditController::iid, reinterpret_cast<void**>(&mController)) == kResultOk)
        mSingle = true;
    else
    {
        TUID controllerCid;
        if (mComponent->getControllerClassId(controllerCid) != kResultOk ||
            bundle.factory()->createInstance(controllerCid, IEditController::iid, &object) != kResultOk)
            return;
        mController = static_cast<IEditController*>(object);
        if (mController->initialize(&mHostApp) != kResultOk)
            return;
        mControllerInitialized = true;
        IConnectionPoint* a = nullptr;
        IConnectionPoint* b = nullptr;
        if (mComponent->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&a)) == kResultOk &&
            mController->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&b)) == kResultOk)
        {
            // Each side is given the other, since messages travel both ways. The references taken
            // by the queries are dropped right after, and the destructor asks for the interfaces
            // again.
            a->connect(b);
            b->connect(a);
            mConnected = true;
        }
        if (a != nullptr)
            a->release();
        if (b != nullptr)
            b->release();
        // Brings the separate controller to the component's current values. getState leaves the
        // stream at its end, so without the seek the controller would find nothing to read.
        MemoryStream state;
        if (mComponent->getState(&state) == kResultOk)
        {
            state.seek(0, IBStream::kIBSeekSet, nullptr);
            mController->setComponentState(&state);
        }
    }
    mController->setComponentHandler(&mHandler);
    SpeakerArrangement out = SpeakerArr::kStereo;
    // No input buses and one stereo output, which matches the single output bus that render()
    // passes.
    mProcessor->setBusArrangements(nullptr, 0, &out, 1);
    mComponent->activateBus(kAudio, kOutput, 0, true);
    mComponent->activateBus(kEvent, kInput, 0, true);
    mComponent->activateBus(kEvent, kOutput, 0, true);
    // Sample rate and largest block are fixed while the component is still inactive, as VST3
    // requires. render() never exceeds this block size.
    ProcessSetup setup = {kRealtime, kSample32, maxBlock, sampleRate};
    if (mProcessor->setupProcessing(setup) != kResultOk)
        return;
    mComponent->setActive(true);
    mActive = true;
    mProcessor->setProcessing(true);
    mProcessing = true;
    mOk = true;
}

// Undoes the constructor's last two steps in reverse. Clearing the flags makes a second call do
// nothing, so tests may stop early and leave the rest to the destructor.
void Instance::stop()
{
    if (mProcessing)
        mProcessor->setProcessing(false);
    mProcessing = false;
    if (mActive)
        mComponent->setActive(false);
    mActive = false;
}

Instance::~Instance()
{
    stop();
    // Both sides are disconnected before either is terminated, so neither can send to a partner
    // that has already shut down.
    if (mConnected)
    {
        IConnectionPoint* a = nullptr;
        IConnectionPoint* b = nullptr;
        mComponent->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&a));
        mController->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&b));
        a->disconnect(b);
        b->disconnect(a);
        a->release();
        b->release();
    }
    if (mController != nullptr)
        mController->setComponentHandler(nullptr);
    // Stays false when one object serves as both, so that object is terminated once, through the
    // component. The controller reference from the query still has to be released below.
    if (mControllerInitialized)
        mController->terminate();
    if (mComponentInitialized)
        mComponent->terminate();
    if (mController != nullptr)
        mController->release();
    if (mProcessor != nullptr)
        mProcessor->release();
    if (mComponent != nullptr)
        mComponent->release();
}

// Positions in events and params count from the start of this call, while mPosition runs on over
// calls and gives the song position. blockSizes must not be empty, because it is the divisor
// below, and its sizes must be positive for the loop to advance.
Rendered Instance::render(const std::vector<TimedEvent>& events, const std::vector<TimedParam>& params, int64 total,
                          const std::vector<int32>& blockSizes)
{
    Rendered out;
    out.left.assign(static_cast<size_t>(total), 0.0f);
    out.right.assign(static_cast<size_t>(total), 0.0f);
    int64 done = 0;
    size_t blockIndex = 0;
    while (done < total)
    {
        // The smallest of three limits: the samples left, the next size in the cycle and the
        // maximum announced at setup.
        const int32 n = static_cast<int32>(
            std::min<int64>({total - done, static_cast<int64>(blockSizes[blockIndex++ % blockSizes.size()]), mMaxBlock}));
        EventList inEvents;
        EventList outEvents;
        ParamChanges inParams;
        ParamChanges outParams;
        // The window includes its start and excludes its end, so an event on a block border goes
        // to the later block and none is sent twice. With blocks of 1024, position 1500 becomes
        // offset 476 of the second block. Positions at or past total are never sent.
        for (const TimedEvent& e : events)
            if (e.position >= done && e.position < done + n)
            {
                Event copy = e.event;
                copy.sampleOffset = static_cast<int32>(e.position - done);
                inEvents.addEvent(copy);
            }
        for (const TimedParam& p : params)
            if (p.position >= done && p.position < done + n)
            {
                int32 index = 0;
                inParams.addParameterData(p.id, index)->addPoint(static_cast<int32>(p.position - done), p.value, index);
            }
        // The plug-in writes straight into the result at the current position, so no copy follows.
        float* channels[2] = {out.left.data() + done, out.right.data() + done};
        AudioBusBuffers bus = {};
        bus.numChannels = 2;
        bus.channelBuffers32 = channels;
        ProcessContext context = {};
        // Only tempo and musical time are flagged as valid, so the plug-in should not rely on
        // other optional fields.
        context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
        context.sampleRate = mSampleRate;
        context.tempo = 120.0;
        context.projectTimeSamples = mPosition;
        // In quarter notes: 120 beats a minute are 2 a second, so position 48000 at 48 kHz is 2.0.
        context.projectTimeMusic = static_cast<double>(mPosition) / mSampleRate * 2.0;
        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = 0;
        data.numOutputs = 1;
        data.outputs = &bus;
        data.inputEvents = &inEvents;
        data.outputEvents = &outEvents;
        data.inputParameterChanges = &inParams;
        data.outputParameterChanges = &outParams;
        data.processContext = &context;
        mProcessor->process(data);
        // Turns block offsets back into positions from the start of the call, so results from
        // different block sizes can be compared.
        for (const Event& e : outEvents.events)
            out.outEvents.push_back({done + e.sampleOffset, e});
        for (const auto& queue : outParams.queues)
            for (const auto& point : queue->points)
                out.outParams.push_back({done + point.first, queue->getParameterId(), point.second});
        done += n;
        mPosition += n;
    }
    return out;
}

// Both paths are macros, so they are fixed when the tests are compiled.
std::string BundlePath(bool single) { return single ? VELTRIX_TEST_INSTRUMENT_SINGLE_BUNDLE : VELTRIX_TEST_INSTRUMENT_BUNDLE; }

} // namespace InstrumentTest
