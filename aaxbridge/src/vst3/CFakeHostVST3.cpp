/*
 * Runs one VST3 plug-in inside an AAX instance. The constructor loads the module and picks its
 * audio class, Init builds the loader around it, Setup activates the component, and Process then
 * carries each block's transport, MIDI and audio through the loader. Set-up changes go through
 * Reconfigure, which keeps the audio thread out, while calls on the edit controller hold the
 * loader's controller lock. Values meant for the controller gather in mGuiValues until TimerWakeup
 * or DrainToController delivers them. Before Init, after Quit or when loading failed there is no
 * loader, and the methods fall back to silence or neutral answers.
 */
#include "aaxbridge/src/vst3/CFakeHostVST3.h"

#include "aaxbridge/src/AAXBridge_Context.h"
#include "aaxbridge/src/vst3/CPlugFrame.h"
#include "aaxbridge/src/vst3/CVST3Loader.h"

#include "aaxkit/AAX_IMIDINode.h"
#include "aaxkit/AAX_ITransport.h"
#include "aaxkit/AAX_IViewContainer.h"

#include "basictools/Log.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <cstring>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
void SilenceOutputs(AAXBridge_Context* context, int channels, int32 sampleCount)
{
    if (context->mOutputs == nullptr || sampleCount <= 0)
        return;
    for (int c = 0; c < channels; ++c)
        if (context->mOutputs[c] != nullptr)
            std::memset(context->mOutputs[c], 0, static_cast<size_t>(sampleCount) * sizeof(float));
}

constexpr const char* kAudioModuleClass = "Audio Module Class";

// The assertion form of the logger with a text of our own after it. It only logs: these run
// inside AAX host calls, and nothing may unwind into the host.
void LogAssertFailure(const char* category, const char* expression, const char* file, int line, const std::string& extra)
{
    try
    {
        VLOG(category, kLogError, "assert fail  => " << expression << "\nat file : " << file << ":" << line << "\n" << extra);
    }
    catch (...)
    {
    }
}

#define FAKEHOST_ASSERT(cond, category, extra)                                                    \
    do                                                                                            \
    {                                                                                             \
        if (!(cond))                                                                              \
            LogAssertFailure((category), #cond, VELTRIX_LOG_BASEFILE, __LINE__, (extra));         \
    } while (0)

// UTF-16 title to UTF-8 text.
std::string ToUtf8(const char16* text, size_t maxLength)
{
    std::string out;
    // Stops at the terminator or at maxLength, so a title that fills its whole field is not read
    // past the end.
    for (size_t i = 0; i < maxLength && text[i] != 0; ++i)
    {
        uint32_t code = static_cast<uint16_t>(text[i]);
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra increment skips the low half, and the bound check keeps text[i + 1]
        // inside the field.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < maxLength)
        {
            const uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000)
            {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80)
        {
            out += static_cast<char>(code);
        }
        else if (code < 0x800)
        {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 becomes F0 9F 98 80.
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Written byte by byte, so the saved state does not depend on the machine's byte order and out
// needs no alignment. 1000 (0x3E8) becomes E8 03 00 00.
void WriteLittleEndian32(unsigned char* out, uint32_t value)
{
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t ReadLittleEndian32(const unsigned char* in)
{
    return uint32_t{in[0]} | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

std::string Address(const void* pointer)
{
    std::ostringstream text;
    text << pointer;
    return text.str();
}
} // namespace

CFakeHostVST3::CFakeHostVST3(AAXBridge_Parameters* owner, const std::string& pluginPath)
{
    mOwner = owner;
    VLOG_SITE("fakehost", kLogInfo, "");
    VLOG("bundle", kLogInfo, "Load Bundle " << pluginPath);
    const bool loaded = mModule.load(pluginPath);
    // The kit's loader tells a library that did not load from one without factory.
    const bool libraryLoaded = loaded || mModule.getError().rfind("Function not loaded", 0) == 0;
    if (libraryLoaded)
        VLOG("process", kLogNotice, "Loaded.");
    else
        VLOG("process", kLogNotice, "Library not found - Path = " << pluginPath);
    if (!loaded)
    {
        VLOG_SITE("bundle", kLogError, "Invalid Module " << pluginPath);
        return;
    }
    mFactory = mModule.getFactory();

    // Stops at the first audio class, leaving its record in mClassInfo for Init to hand to the
    // loader. Classes whose info cannot be read are passed over.
    const int32 count = mFactory->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        if (mFactory->getClassInfo(i, &mClassInfo) != kResultOk)
            continue;
        if (std::strncmp(mClassInfo.category, kAudioModuleClass, PClassInfo::kCategorySize) == 0)
            break;
    }
    // IPluginFactory2 is optional in VST3. Its larger class record supplies the version string
    // that GetVersion returns, so the search is repeated on it.
    FUnknownPtr<IPluginFactory2> factory2(mFactory);
    if (!factory2)
    {
        VLOG("fakehost", kLogInfo, "VST3 cast to IPluginFactory2 failed...");
    }
    else
    {
        for (int32 i = 0; i < count; ++i)
        {
            if (factory2->getClassInfo2(i, &mClassInfo2) != kResultOk)
                continue;
            if (std::strncmp(mClassInfo2.category, kAudioModuleClass, PClassInfo::kCategorySize) == 0)
                break;
        }
    }
    mFactory->addRef();
}

// The order matters: the view and the loader use code inside the module, so both go, and the
// factory reference with them, before unload takes that code away.
CFakeHostVST3::~CFakeHostVST3()
{
    VLOG_SITE("fakehost", kLogInfo, "");
    CloseGUI();
    mVst3Loader.reset();
    // The reference added at construction: the loader released it when Init ran; without Init
    // it is still ours. The module releases the factory's own reference when it unloads.
    if (mFactory != nullptr && !mFactoryReferenceHandedOver)
        mFactory->release();
    mFactory = nullptr;
    mModule.unload();
}

// Works once per object, as the factory reference can be handed over only once. A second call
// leaves the loader as it is; after Quit it builds no new one and merely logs the failed
// assertion.
void CFakeHostVST3::Init()
{
    if (mFactory != nullptr && !mFactoryReferenceHandedOver)
    {
        mVst3Loader = std::make_unique<CVST3Loader>(mFactory, mClassInfo, mOwner);
        mFactoryReferenceHandedOver = true;
        mGuiValues.SetParameterIds(mVst3Loader->GetParameterIds());
        // The loader now holds a pointer to mGuiValues and a hook that captures this, so it must
        // be gone before these members are; the destructor resets it explicitly.
        mVst3Loader->SetGuiValueQueue(&mGuiValues);
        mVst3Loader->SetTimerHook([this] { mMidi.TakeDeferredLogs(); });
    }
    if (mVst3Loader == nullptr)
        LogAssertFailure("bundle", "mVst3Loader!=0", VELTRIX_LOG_BASEFILE, __LINE__, "");
}

void CFakeHostVST3::Setup()
{
    if (!mVst3Loader)
        return;
    CVST3Loader& loader = *mVst3Loader;
    // VST3 order: set-up while inactive, then activate. A second Setup deactivates first.
    loader.Reconfigure([&] {
        const bool wasActive = loader.IsComponentActive();
        if (wasActive)
        {
            loader.SetProcessorProcessing(false);
            loader.SetComponentActive(false);
        }
        loader.setupProcessing(mOfflineMode != 0);
        loader.SetComponentActive(true);
    });
}

// The module and factory stay loaded until destruction, so GetVendor and GetVersion still answer
// after this.
void CFakeHostVST3::Quit()
{
    VLOG_SITE("fakehost", kLogInfo, "");
    CloseGUI();
    mVst3Loader.reset();
}

std::string CFakeHostVST3::GetVendor()
{
    if (mFactory == nullptr)
        return {};
    PFactoryInfo info{};
    if (mFactory->getFactoryInfo(&info) != kResultOk)
        return {};
    // strnlen bounds the copy in case the plug-in filled the field without a terminator.
    return std::string(info.vendor, strnlen(info.vendor, PFactoryInfo::kNameSize));
}

std::string CFakeHostVST3::GetVersion()
{
    if (mFactory == nullptr)
        return {};
    return std::string(mClassInfo2.version, strnlen(mClassInfo2.version, PClassInfo2::kVersionSize));
}

std::int32_t CFakeHostVST3::GetUniqueID()
{
    return 0;
}

// -1 means there is no controller to ask, as distinct from 0 for a controller without parameters.
std::int32_t CFakeHostVST3::GetParameterCount()
{
    IEditController* controller = mVst3Loader ? mVst3Loader->GetController() : nullptr;
    if (controller == nullptr)
        return -1;
    auto lock = mVst3Loader->LockController();
    return controller->getParameterCount();
}

// The result tells whether the parameter should be exposed, not just whether the query worked. For
// a read-only parameter, name, value and automatable are filled in and the answer is still false.
bool CFakeHostVST3::GetParameterInfo(std::int32_t index, std::string& name, float& value, bool& automatable)
{
    IEditController* controller = mVst3Loader ? mVst3Loader->GetController() : nullptr;
    if (controller == nullptr)
        return false;
    auto lock = mVst3Loader->LockController();
    ParameterInfo info{};
    if (controller->getParameterInfo(index, info) != kResultOk)
        return false;
    value = static_cast<float>(controller->getParamNormalized(info.id));
    name = ToUtf8(info.title, sizeof(info.title) / sizeof(info.title[0]));
    const int inParamIndex = index;
    // Only logs a plug-in whose ids differ from its indices. The query goes on, and the setters
    // below translate index to id through the loader.
    FAKEHOST_ASSERT(inParamIndex == (int)info.id, "fakehost",
                    std::string("Bad access to parameters info") + "\n[LOG] ## inParamIndex = " + std::to_string(index) +
                        "\n[LOG] ## info.id = " + std::to_string(info.id) + "\n[LOG] ## outName = " + name);
    automatable = (info.flags & ParameterInfo::kCanAutomate) != 0;
    return (info.flags & (ParameterInfo::kIsReadOnly | Veltrix::kVeltrixParamNotExposed)) == 0;
}

void CFakeHostVST3::Process(AAXBridge_Context* context)
{
    if (context == nullptr)
        return;
    const int32 sampleCount = context->mBufferLength != nullptr ? *context->mBufferLength : 0;
    // Channel mode 0 is mono out; modes 1 and 2 both have two output channels.
    const int channels = GetChannelMode() == 0 ? 1 : 2;
    // Without plug-in, or while its set-up changes, the block is silence.
    if (!mVst3Loader || !mVst3Loader->BeginBlock())
    {
        // A BeginBlock that answered false is not paired with EndBlock; the scope object below
        // exists only after a true answer.
        SilenceOutputs(context, channels, sampleCount);
        return;
    }
    CVST3Loader& loader = *mVst3Loader;
    // The block ends on every way out, a plug-in that throws included: a set-up change waits for
    // it. Outputs of a block the plug-in did not finish are silence, never the host's old buffers.
    struct BlockScope
    {
        CVST3Loader& loader;
        AAXBridge_Context* context;
        int channels;
        int32 sampleCount;
        bool finished = false;
        ~BlockScope()
        {
            if (!finished)
                SilenceOutputs(context, channels, sampleCount);
            loader.EndBlock();
        }
    } scope{loader, context, channels, sampleCount};
    if (loader.HasProcessContext())
    {
        ProcessContext& pc = *loader.GetProcessContext();
        // Assigned afresh for every block, so kPlaying from an earlier block does not linger once
        // the transport stops.
        pc.state = ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
        pc.sampleRate = context->mSampleRate != nullptr ? static_cast<double>(*context->mSampleRate) : 0.0;
        AAX_ITransport* transport = context->mTransportNode != nullptr ? context->mTransportNode->GetTransport() : nullptr;
        if (transport != nullptr)
        {
            double tempo = 0.0;
            int32_t numerator = 0;
            int32_t denominator = 0;
            int64_t ticks = 0;
            int64_t samples = 0;
            bool playing = false;
            transport->GetCurrentTempo(&tempo);
            transport->GetCurrentMeter(&numerator, &denominator);
            transport->GetCurrentTickPosition(&ticks);
            transport->GetCurrentNativeSampleLocation(&samples);
            transport->IsTransportPlaying(&playing);
            pc.tempo = tempo;
            pc.timeSigNumerator = numerator;
            pc.timeSigDenominator = denominator;
            // AAX counts 960000 ticks to the quarter note and VST3 wants quarter notes: 1440000
            // ticks become 1.5.
            pc.projectTimeMusic = static_cast<double>(ticks) * (1.0 / 960000.0);
            pc.projectTimeSamples = samples;
            if (playing)
                pc.state |= ProcessContext::kPlaying;
        }
    }
    if (context->mMIDINodeIn != nullptr)
        mMidi.PushInputMidiEvents(context->mMIDINodeIn->GetNodeBuffer(), loader, mGuiValues, sampleCount);
    loader.PrepareAudioBuffers(context->mInputs, context->mOutputs, nullptr);
    mMidi.SetOutputNode(context->mMIDINodeOut);
    loader.ProcessBlock(sampleCount, &mMidi);
    scope.finished = true;
}

void CFakeHostVST3::SetOfflineMode(bool offline)
{
    // Remembered even without a loader, so that a later Setup applies it.
    mOfflineMode = offline ? 1 : 0;
    if (!mVst3Loader)
        return;
    CVST3Loader& loader = *mVst3Loader;
    // The real-time thread is kept out of the plug-in while the set-up changes.
    loader.Reconfigure([&] {
        // Processing stops before deactivation and resumes after activation, the order VST3
        // prescribes. Unlike Setup, this does not look at the earlier state: the component is told
        // to be active and processing at the end.
        loader.SetProcessorProcessing(false);
        loader.SetComponentActive(false);
        loader.setupProcessing(offline);
        loader.SetComponentActive(true);
        loader.SetProcessorProcessing(true);
    });
}

// Goes to the loader's host change queue, while SetParameterValue below goes straight to the
// controller, so neither call does the other's work. An index that yields no id is dropped.
void CFakeHostVST3::AddInputChangeForProcessing(std::uint32_t index, double value)
{
    ParamID id = 0;
    if (mVst3Loader && mVst3Loader->GetParameterIdOfIndex(static_cast<int32>(index), id))
        mVst3Loader->QueueHostChange(id, value);
}

void CFakeHostVST3::SetParameterValue(std::uint32_t index, double value)
{
    ParamID id = 0;
    IEditController* controller = mVst3Loader ? mVst3Loader->GetController() : nullptr;
    if (controller != nullptr && mVst3Loader->GetParameterIdOfIndex(static_cast<int32>(index), id))
    {
        auto lock = mVst3Loader->LockController();
        controller->setParamNormalized(id, value);
    }
}

void CFakeHostVST3::CreateGUI(AAX_IViewContainer* container)
{
    mViewContainer = container;
    if (container == nullptr)
        return;
    const char* platformType = nullptr;
    const int32 type = container->GetType();
    switch (type)
    {
    case AAX_eViewContainer_Type_X11:
        platformType = kPlatformTypeX11EmbedWindowID;
        break;
    case AAX_eViewContainer_Type_HWND:
        platformType = kPlatformTypeHWND;
        break;
    case AAX_eViewContainer_Type_NSView:
        platformType = kPlatformTypeNSView;
        break;
    case AAX_eViewContainer_Type_UIView:
        VLOG_SITE("fakehost", kLogError, "");
        platformType = kPlatformTypeHIView;
        break;
    default:
        VLOG_SITE(type == AAX_eViewContainer_Type_NULL ? "gui" : "fakehost", kLogError, "");
        break;
    }
    IEditController* controller = mVst3Loader ? mVst3Loader->GetController() : nullptr;
    // An existing view is kept rather than created twice; the controller is locked only for the
    // creation, not while the view attaches.
    if (mView == nullptr && controller != nullptr)
    {
        auto lock = mVst3Loader->LockController();
        mView = controller->createView(ViewType::kEditor);
    }
    void* parent = container->GetPtr();
    if (mView != nullptr && parent != nullptr)
    {
        // Linux editors take their run loop from the frame while they attach: frame first.
        mPlugFrame = new CPlugFrame(container);
        mView->setFrame(mPlugFrame);
        mView->attached(parent, platformType);
        // A view that also implements AAXHostNotifier gets a pointer back to this host. CloseGUI
        // clears it before taking the view down, so a view kept alive elsewhere is left without a
        // dangling pointer.
        if (auto* notifier = dynamic_cast<Veltrix::AAXHostNotifier*>(mView))
            notifier->mAAXHost = this;
    }
    else
    {
        VLOG("gui", kLogError, "Standard View not created by Controller");
    }
}

// May be called repeatedly: Quit and the destructor both do so, and the second call finds mView
// null.
void CFakeHostVST3::CloseGUI()
{
    if (mView != nullptr)
    {
        if (auto* notifier = dynamic_cast<Veltrix::AAXHostNotifier*>(mView))
            notifier->mAAXHost = nullptr;
        // Linux order: removed first, then the frame goes.
        mView->removed();
        mView->setFrame(nullptr);
        if (mPlugFrame != nullptr)
        {
            // release gives up only our reference. The plug-in may still hold its own, so the
            // frame is detached first and can outlive this call.
            mPlugFrame->Detach();
            mPlugFrame->release();
        }
        const uint32 ret = mView->release();
        FAKEHOST_ASSERT(ret == 0, "fakehost", " mView not released");
    }
    mPlugFrame = nullptr;
    mView = nullptr;
    mViewContainer = nullptr;
}

// Leaves width and height untouched without a view or when getSize fails, so the caller must
// preset them. A rect from 10 to 810 is 800 wide.
void CFakeHostVST3::GetViewSize(float& width, float& height)
{
    if (mView == nullptr)
        return;
    ViewRect rect{};
    if (mView->getSize(&rect) != kResultOk)
        return;
    width = static_cast<float>(rect.right - rect.left);
    height = static_cast<float>(rect.bottom - rect.top);
}

std::int32_t CFakeHostVST3::TimerWakeup()
{
    if (IEditController* controller = mVst3Loader ? mVst3Loader->GetController() : nullptr)
    {
        auto lock = mVst3Loader->LockController();
        mGuiValues.DrainInto(controller);
    }
    return 0;
}

void CFakeHostVST3::OnParameterMouseEvent(std::uint32_t parameterId, std::int32_t eventKind)
{
    AAX_IViewContainer* container = mViewContainer;
    if (container == nullptr)
        return;
    try
    {
        std::uint32_t modifiers = 0;
        container->GetModifiers(&modifiers);
        // The AAX parameter is named by the parameter's index; an id of no parameter has none.
        const int32 index = mVst3Loader ? mVst3Loader->GetParameterIndexOfId(parameterId) : -1;
        if (index < 0)
            return;
        // If id 70 sits at index 3, the container is told "3".
        const std::string id = std::to_string(index);
        switch (eventKind)
        {
        case kMouseDown:
            container->HandleParameterMouseDown(id.c_str(), modifiers);
            break;
        case kMouseUp:
            container->HandleParameterMouseUp(id.c_str(), modifiers);
            break;
        case kMouseDrag:
            container->HandleParameterMouseDrag(id.c_str(), modifiers);
            break;
        default:
            break;
        }
    }
    catch (...)
    {
    }
}

// GetState calls this while it already holds the controller lock, so LockController has to let the
// same thread take it again. Processor values are drained first, then those in mGuiValues.
void CFakeHostVST3::DrainToController()
{
    if (!mVst3Loader || mVst3Loader->GetController() == nullptr)
        return;
    auto lock = mVst3Loader->LockController();
    mVst3Loader->DrainProcessorToController();
    mGuiValues.DrainInto(mVst3Loader->GetController());
}

// size is read as the room available, overhead included, and returned as the size needed. A caller
// can pass null data first to learn the size, then call again with a buffer. If the state does not
// fit, nothing is copied, yet size still reports what it would take: a 100-byte state gives 100 +
// kStateOverhead.
void CFakeHostVST3::GetState(std::int32_t& size, void* data)
{
    VLOG("fakehost", kLogDebug, "GetState " << "\n[LOG] ## outpData = " << Address(data));
    const std::int32_t room = size;
    IEditController* controller = mVst3Loader ? mVst3Loader->GetController() : nullptr;
    uint32_t length = 0;
    if (controller != nullptr)
    {
        auto lock = mVst3Loader->LockController();
        // Values the processor and MIDI input changed belong in the saved state.
        DrainToController();
        MemoryStream stream;
        if (controller->getState(&stream) == kResultOk)
        {
            length = static_cast<uint32_t>(stream.getSize());
            // Added in 64 bits so that a very large length cannot wrap and seem to fit.
            const int64_t total = int64_t{length} + kStateOverhead;
            if (data != nullptr && total <= room)
            {
                auto* out = static_cast<unsigned char*>(data);
                WriteLittleEndian32(out, length);
                if (length > 0)
                    std::memcpy(out + 4, stream.getData(), length);
            }
        }
    }
    else if (data != nullptr && room >= kStateOverhead)
    {
        // A defined length without controller: the payload is an empty state.
        WriteLittleEndian32(static_cast<unsigned char*>(data), 0);
    }
    size = static_cast<std::int32_t>(length) + kStateOverhead;
    VLOG("fakehost", kLogDebug, "GetState " << "\n[LOG] ## controller_size = " << length);
}

void CFakeHostVST3::SetState(std::uint32_t size, const void* data)
{
    VLOG("fakehost", kLogDebug, "SetState " << "\n[LOG] ## inSize = " << size << "\n[LOG] ## inpData = " << Address(data));
    IEditController* controller = mVst3Loader ? mVst3Loader->GetController() : nullptr;
    if (controller == nullptr)
        return;
    // The stored length must fit in what the caller can read: size counts the chunk header and
    // the length word.
    if (data == nullptr || size < static_cast<std::uint32_t>(kStateOverhead))
    {
        VLOG_SITE("fakehost", kLogError, "SetState rejected: size " << size << " below " << kStateOverhead);
        return;
    }
    const auto* in = static_cast<const unsigned char*>(data);
    const uint32_t length = ReadLittleEndian32(in);
    // The subtraction cannot wrap because size is at least kStateOverhead by now. Adding the
    // overhead to length instead could: a stored length of 0xFFFFFFFF would become a small number
    // and pass.
    if (length > size - static_cast<std::uint32_t>(kStateOverhead))
    {
        VLOG_SITE("fakehost", kLogError, "SetState rejected: stored length " << length << " exceeds " << (size - kStateOverhead));
        return;
    }
    auto lock = mVst3Loader->LockController();
    mVst3Loader->MarkStateRestored();
    MemoryStream stream;
    int32 written = 0;
    if (length > 0)
        stream.write(const_cast<unsigned char*>(in + 4), static_cast<int32>(length), &written);
    // write left the position at the end; without the rewind the controller would find nothing to
    // read. With length 0 it is still called, with an empty stream.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    controller->setState(&stream);
    VLOG("fakehost", kLogDebug, "SetState " << "\n[LOG] ## controller_size = " << length);
}

std::int32_t CFakeHostVST3::GetChannelMode()
{
    return mVst3Loader ? mVst3Loader->GetChannelMode() : 1;
}

std::int32_t CFakeHostVST3::GetBypassParameterID()
{
    return mVst3Loader ? mVst3Loader->GetBypassParameterID() : -1;
}

// Returns a reference, so the fallback has to be a member that outlives the call; a temporary
// string would dangle.
const std::string& CFakeHostVST3::GetBypassParameterIDString()
{
    return mVst3Loader ? mVst3Loader->GetBypassParameterIDString() : mName;
}

// Answers false only when there is no loader or processor. Stem formats other than the two handled
// here return true with nothing changed, so true does not mean that a mono input was set up.
bool CFakeHostVST3::ApplyMonoInput(std::int32_t outputStemFormat)
{
    if (!mVst3Loader || mVst3Loader->GetProcessor() == nullptr)
        return false;
    CVST3Loader& loader = *mVst3Loader;
    SpeakerArrangement input = SpeakerArr::kMono;
    SpeakerArrangement output = 0;
    int32 mode = 1;
    if (outputStemFormat == 1)
    {
        output = SpeakerArr::kMono;
        mode = 0;
    }
    else if (outputStemFormat == 0x10002)
    {
        output = SpeakerArr::kStereo;
        mode = 2;
    }
    else
    {
        return true;
    }
    loader.Reconfigure([&] {
        // VST3 accepts new bus arrangements only while the component is inactive. One that was
        // inactive before stays so until Setup activates it.
        const bool wasActive = loader.IsComponentActive();
        if (wasActive)
        {
            loader.SetProcessorProcessing(false);
            loader.SetComponentActive(false);
        }
        loader.GetProcessor()->setBusArrangements(&input, 1, &output, 1);
        loader.SetChannelMode(mode);
        loader.SetupBuses();
        if (wasActive)
            loader.SetComponentActive(true);
    });
    return true;
}
