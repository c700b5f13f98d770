/*
 * Runs one plug-in instance behind the AAX parameter interface. The constructor finds, loads and
 * checks the plug-in and keeps it in mFakeHost; when that fails the instance lives on with a null
 * mFakeHost, which the methods here test before they use it. EffectInit mirrors the plug-in's
 * parameters as AAX parameters, and UpdateParameterNormalizedValue carries host changes back to
 * the plug-in. State is saved in two steps, GetChunkSize taking a snapshot and GetChunk handing it
 * out, while SetChunk restores it with audio processing held off through mRestoringChunk and
 * mBlocksInFlight.
 */
#include "AAXBridge_Parameters.h"

#include "AAXBridge_Constants.h"
#include "AAXBridge_Context.h"
#include "AAXBridge_Describe.h"
#include "AAXBridge_FakeHosts.h"
#include "AAXBridge_Guard.h"
#include "AAXBridge_PluginSearch.h"
#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_CBinaryDisplayDelegate.h"
#include "aaxkit/AAX_CBinaryTaperDelegate.h"
#include "aaxkit/AAX_CLinearTaperDelegate.h"
#include "aaxkit/AAX_CNumberDisplayDelegate.h"
#include "aaxkit/AAX_CParameter.h"
#include "aaxkit/AAX_IController.h"
#include "basictools/Log.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace AAXBridge;

namespace
{
// Not a number, so it cannot collide with the ids of the plug-in's parameters, which are decimal
// indexes.
constexpr const char* kMasterBypassID = "MasterBypassID";
constexpr AAX_CTypeID kStateChunkID = kProductID;  // 'SZph'
// Smallest valid state chunk: the header and the 32-bit length of the VST3 payload.
constexpr std::int32_t kMinStateChunkSize = kAAX_ChunkHeaderSize + 4;
// How long SetChunk waits for a block in flight to finish.
constexpr auto kPauseTimeout = std::chrono::seconds(2);

// The AAX id of a plug-in parameter is its index in decimal: index 12 becomes "12", and
// UpdateParameterNormalizedValue turns it back with atoi. 16 characters hold any 32-bit value, the
// longest being "-2147483648" with 11 characters and the terminator.
std::string ParamIDOf(std::int32_t index)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", index);
    return text;
}

const char* AutomatableText(bool automatable)
{
    return automatable ? "automatable" : "non automatable";
}
// Calls use(index, name, value, automatable) for every parameter the plug-in describes; those
// it gives no information on are passed over.
template <class Use>
void ForEachParameterInfo(IFakeHost& host, Use&& use)
{
    // The count is read once, before the loop. An index the plug-in does not describe leaves a gap
    // in the ids and does not shift the later ones, so id and plug-in index stay equal.
    const std::int32_t count = host.GetParameterCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::string name;
        float value = 0.0f;
        bool automatable = false;
        if (host.GetParameterInfo(i, name, value, automatable))
            use(i, name, value, automatable);
    }
}

} // namespace

// Lets no exception out to the host: a failed allocation gives null. Trouble with the plug-in does
// not end here, since the constructor catches it and still yields an object.
AAX_CEffectParameters* AAXBridge_Parameters::Create()
{
    try
    {
        VLOG("parameters", kLogError, "AAXBridge_Parameters::Create");
        return new AAXBridge_Parameters();
    }
    catch (...)
    {
        return nullptr;
    }
}

// An exception from StartPlugin is swallowed after the fake host is dropped, so a half-started
// plug-in is not kept and the instance behaves as one without a plug-in. mLoggingStarted keeps its
// value, and the destructor still balances the logger.
AAXBridge_Parameters::AAXBridge_Parameters()
{
    try
    {
        StartPlugin();
    }
    catch (const std::exception& e)
    {
        AAXBridge_LogEscaped("AAXBridge_Parameters::AAXBridge_Parameters", e.what());
        mFakeHost.reset();
    }
    catch (...)
    {
        AAXBridge_LogEscaped("AAXBridge_Parameters::AAXBridge_Parameters", "unknown exception");
        mFakeHost.reset();
    }
}

// Goes from logging to search, load, identity check and Init, in that order. Init is reached only
// when both the vendor and the unique id are accepted; each refusal leaves mFakeHost null.
void AAXBridge_Parameters::StartPlugin()
{
    const std::string configFile = AAXBridge_StartLogging();
    // Remembered for the destructor, which must stop the logger only if this instance started it.
    mLoggingStarted = !configFile.empty();
    if (mLoggingStarted)
        VLOG("fakehost", kLogInfo, "Config file : " << configFile);

    const std::string ext = AAXBridge_PluginSearch::SearchExtension(kPluginExtension);

    VLOG("fakehost", kLogNotice, "########################################");
    VLOG("fakehost", kLogNotice, "###########   Bundle Info   ############");
    VLOG("fakehost", kLogNotice, "########################################");
    VLOG("fakehost", kLogNotice, "## Bundle id           : " << kBundleId);
    VLOG("fakehost", kLogNotice, "## AAX Bridge Version : " << kBridgeVersion);
    VLOG("fakehost", kLogNotice, "## VST Plugin          : " << kProductName);
    VLOG("fakehost", kLogNotice, "## File extension      : " << ext);
    VLOG("fakehost", kLogNotice, "## AAX Unique ID       : " << kExpectedUniqueID);
    VLOG("fakehost", kLogNotice, "## Git Revision        : " << kSourceRevision);
    VLOG("fakehost", kLogNotice, "########################################");

    // The search works with the extension from SearchExtension, whereas the choice of fake host
    // below depends on the extension fixed by the build.
    const std::string path =
        AAXBridge_PluginSearch::ChoosePath(AAXBridge_PluginSearch::Candidates(kPluginExtension, kProductName, ext));

    const std::string buildExtension = kPluginExtension;
    if (buildExtension != "vst" && buildExtension != "vst3")
    {
        VLOG("fakehost", kLogError,
             "Extension not well defined "
                 << "\n[LOG] ## VST_PLUGIN_NAME = " << kProductName << "\n[LOG] ## file_extension = " << ext);
    }
    else if (!path.empty())
    {
        // An empty path is refused here: loading "" would give the host program itself.
        mFakeHost.reset(AAXBridge_CreateFakeHost(this, buildExtension, path));
    }

    if (!mFakeHost)
    {
        VLOG("fakehost", kLogError, "Fakehost null.");
        return;
    }

    const std::string vendor = mFakeHost->GetVendor();
    const std::int32_t uniqueID = mFakeHost->GetUniqueID();
    VLOG("fakehost", kLogNotice, "###########   Plugins Info   ###########");
    VLOG("fakehost", kLogNotice, "## Vendor   : " << vendor);
    VLOG("fakehost", kLogNotice, "## Version  : " << mFakeHost->GetVersion());
    VLOG("fakehost", kLogNotice, "## Unique ID: " << uniqueID);
    VLOG("fakehost", kLogNotice, "########################################");

    std::string lowerVendor = vendor;
    // The comparison ignores case on the plug-in's side only, so kExpectedVendor itself must be in
    // lower case. The cast to unsigned char is needed because tolower is undefined for negative
    // values, which a plain char can have for non-ASCII text.
    for (char& c : lowerVendor)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowerVendor != kExpectedVendor)
    {
        VLOG("fakehost", kLogError, "WARNING !!! Plugins not enabled, coming from " << lowerVendor);
        // Init has not run yet at this point, so the fake host is deleted without a call to Quit.
        mFakeHost.reset();
        return;
    }
    // A plug-in that reports 0 passes on its vendor alone; any other id has to equal the expected
    // one. The cast compares the bits as unsigned, so an id whose top bit is set, and which is
    // logged as negative, can still match.
    if (uniqueID == 0 || static_cast<std::uint32_t>(uniqueID) == kExpectedUniqueID)
    {
        mFakeHost->Init();
        return;
    }
    VLOG("fakehost", kLogError,
         "WARNING !!! AAX Plugins product ID different of VST unique id "
             << "\n[LOG] ## VSTUniqueID = " << uniqueID << "\n[LOG] ## cWrapper_ProductID = " << kExpectedUniqueID);
    mFakeHost.reset();
}

AAXBridge_Parameters::~AAXBridge_Parameters()
{
    try
    {
        VLOG_SITE("parameters", kLogInfo, "");
        if (mFakeHost)
        {
            // Quit comes before the deletion. If it throws, the deletion is skipped and the
            // release below gives up the pointer, so the object is leaked on purpose instead of
            // being destroyed in an unknown state.
            mFakeHost->Quit();
            VLOG_SITE("parameters", kLogInfo, " QUIT OK");
            mFakeHost.reset();
            VLOG_SITE("parameters", kLogInfo, " DELETE  OK");
            VLOG_SITE("parameters", kLogInfo, " NULL  OK");
        }
    }
    catch (const std::exception& e)
    {
        AAXBridge_LogEscaped("AAXBridge_Parameters::~AAXBridge_Parameters", e.what());
    }
    catch (...)
    {
        AAXBridge_LogEscaped("AAXBridge_Parameters::~AAXBridge_Parameters", "unknown exception");
    }
    (void)mFakeHost.release();  // a fake host whose Quit or deletion threw is not touched again
    // Last, because the lines above still log.
    if (mLoggingStarted)
        AAXBridge_StopLogging();
}

// Creates the AAX side of all parameters: first the bridge's own master bypass, then one parameter
// for each one the plug-in describes. Setup follows only when they are all registered.
AAX_Result AAXBridge_Parameters::EffectInit()
{
    auto* bypass = new AAX_CParameter<bool>(kMasterBypassID, "Master Bypass", false, AAX_CBinaryTaperDelegate<bool>(),
                                            AAX_CBinaryDisplayDelegate<bool>("bypass", "on"), true);
    bypass->SetNumberOfSteps(2);
    bypass->SetType(AAX_eParameterType_Discrete);
    mParameterManager.AddParameter(bypass);
    // Ties the parameter to the context field that the process procedure reads as mBypass.
    mPacketDispatcher.RegisterPacket(kMasterBypassID, kField_Bypass);

    if (mFakeHost)
    {
        // Plug-in values are already normalized, hence the linear taper from 0 to 1, which leaves
        // them unchanged. The value the plug-in reports now becomes the default of the AAX
        // parameter.
        ForEachParameterInfo(*mFakeHost, [&](std::int32_t i, const std::string& name, float value, bool automatable) {
            const std::string id = ParamIDOf(i);
            auto* parameter = new AAX_CParameter<float>(id, name, value, AAX_CLinearTaperDelegate<float>(0.0f, 1.0f),
                                                        AAX_CNumberDisplayDelegate<float, 2>(), automatable);
            parameter->SetNumberOfSteps(50);
            mParameterManager.AddParameter(parameter);
            VLOG("parameters", kLogDebug,
                 "AAXBridge_Parameters::EffectInit" << " Add Parameter id:" << id << " name:" << name
                                                    << " value:" << value << " uid=" << parameter->Identifier());
        });
        mFakeHost->Setup();
    }
    return AAX_SUCCESS;
}

AAX_Result AAXBridge_Parameters::Initialize(AAX_IController* controller)
{
    return AAXBridge_Guarded("AAXBridge_Parameters::Initialize", [&]() -> AAX_Result {
        // The base class comes first, as it takes the controller that Controller() returns on the
        // next line.
        AAX_CEffectParameters::Initialize(controller);
        AAX_IController* ctrl = Controller();
        if (ctrl == nullptr)
            return AAX_SUCCESS;
        // Preset to None, so that a query that fails without writing leaves a defined value.
        std::int32_t input = AAX_eStemFormat_None;
        std::int32_t output = AAX_eStemFormat_None;
        ctrl->GetInputStemFormat(&input);
        ctrl->GetOutputStemFormat(&output);
        // The low 16 bits of an AAX stem format hold its channel count: mono gives 1 and stereo
        // gives 2. The process procedure uses these counts to decide which entries of the channel
        // arrays it may read.
        mInputChannels.store(input & 0xFFFF);
        mOutputChannels.store(output & 0xFFFF);
        // Only a mono input needs the plug-in's buses rearranged; for other inputs the stored
        // counts are enough.
        if (input != AAX_eStemFormat_Mono)
            return AAX_SUCCESS;
        if (mFakeHost)
            AAXBridge_ApplyMonoInput(mFakeHost.get(), output);
        return AAX_SUCCESS;
    });
}

// Passes a host change on to the plug-in, keeps the two bypass parameters in step, and lets the
// base class update the AAX parameter last. The master bypass is left out of the first block
// because its id is not a plug-in index.
AAX_Result AAXBridge_Parameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source)
{
    return AAXBridge_Guarded("AAXBridge_Parameters::UpdateParameterNormalizedValue", [&]() -> AAX_Result {
        // Refused before anything is forwarded: the current value stays.
        if (!AcceptsValue("AAXBridge_Parameters::UpdateParameterNormalizedValue", id, value))
            return AAX_ERROR_INVALID_ARGUMENT;
        const std::string paramID = id != nullptr ? id : "";
        if (mFakeHost && paramID != kMasterBypassID)
        {
            // While this flag is false the change came from the plug-in's own GUI, so the plug-in
            // has the value already and sending it back would be redundant.
            if (mForwardHostChanges.load())
            {
                const std::int32_t index = std::atoi(paramID.c_str());
                std::string name;
                float current = 0.0f;
                bool automatable = false;
                // The tolerance absorbs the rounding between the plug-in's float and the host's
                // double: 0.1f and 0.1 differ by about 1.5e-9 and count as equal, while 0.10 to
                // 0.11 is forwarded. A parameter that reports exactly -1 is not forwarded.
                if (mFakeHost->GetParameterInfo(index, name, current, automatable) &&
                    std::fabs(static_cast<double>(current) - value) > 1e-6 && current != -1.0f)
                {
                    VLOG("parameters", kLogDebug,
                         "AAXBridge_Parameters::UpdateParameterNormalizedValue"
                             << " Update parameter " << name << " from " << current << " to " << value);
                    mFakeHost->SetParameterValue(static_cast<std::uint32_t>(index), value);
                    mFakeHost->AddInputChangeForProcessing(static_cast<std::uint32_t>(index), value);
                }
            }
            else
            {
                VLOG("parameters", kLogDebug,
                     "AAXBridge_Parameters::UpdateParameterNormalizedValue"
                         << " Parameter " << paramID << " was changed from GUI: no need to process it.");
            }
        }

        if (mFakeHost)
        {
            const std::int32_t bypassID = mFakeHost->GetBypassParameterID();
            // With an id other than -1 the plug-in handles bypass itself, and the process
            // procedure keeps calling it during bypass. Its own bypass parameter and the master
            // bypass then have to agree, whichever of them the host changes.
            if (bypassID != -1)
            {
                if (paramID == mFakeHost->GetBypassParameterIDString())
                {
                    // Goes through the AAX parameter, whereas the branch for the master bypass
                    // writes straight to the plug-in. The two branches therefore do not call each
                    // other in a circle.
                    SetParameterNormalizedValue(kMasterBypassID, value);
                }
                else if (paramID == kMasterBypassID)
                {
                    mFakeHost->SetParameterValue(static_cast<std::uint32_t>(bypassID), value);
                    mFakeHost->AddInputChangeForProcessing(static_cast<std::uint32_t>(bypassID), value);
                }
            }
        }

        const AAX_Result result = AAX_CEffectParameters::UpdateParameterNormalizedValue(id, value, source);
        if (result != 0)
            AAX_ASSERT(result == 0);
        return result;
    });
}

AAX_Result AAXBridge_Parameters::SetParameterNormalizedValue(AAX_CParamID id, double value)
{
    return AAXBridge_Guarded("AAXBridge_Parameters::SetParameterNormalizedValue", [&]() -> AAX_Result {
        if (!AcceptsValue("AAXBridge_Parameters::SetParameterNormalizedValue", id, value))
            return AAX_ERROR_INVALID_ARGUMENT;
        return AAX_CEffectParameters::SetParameterNormalizedValue(id, value);
    });
}

// Refuses NaN and infinities, and only those; a finite value outside 0 to 1 passes. An infinite
// value would otherwise pass the difference test and reach the plug-in, and a NaN would fail that
// test but still reach the base class.
bool AAXBridge_Parameters::AcceptsValue(const char* where, AAX_CParamID id, double value)
{
    if (std::isfinite(value))
        return true;
    VLOG("parameters", kLogWarning,
         where << " refused value " << value << " for parameter " << (id != nullptr ? id : "") << ": kept the current one");
    return false;
}

// Brings the AAX names in line with the plug-in's after they change. Values are ignored here, and
// a parameter that has no AAX counterpart is skipped, not added.
AAX_Result AAXBridge_Parameters::RefreshParameterInfo()
{
    return AAXBridge_Guarded("AAXBridge_Parameters::RefreshParameterInfo", [&]() -> AAX_Result {
        if (!mFakeHost)
            return AAX_SUCCESS;
        ForEachParameterInfo(*mFakeHost, [&](std::int32_t i, const std::string& name, float, bool automatable) {
            AAX_IParameter* parameter = mParameterManager.GetParameterByID(ParamIDOf(i).c_str());
            if (parameter == nullptr)
                return;
            if (parameter->Name() != name)
                parameter->SetName(name);
            // The automatable state is given to the parameter when EffectInit creates it, so a
            // later change in the plug-in is only logged.
            if (parameter->Automatable() != automatable)
                VLOG("parameters", kLogError,
                     "Can't change status of parameter " << name << " from " << AutomatableText(parameter->Automatable())
                                                         << " to " << AutomatableText(automatable));
        });
        return AAX_SUCCESS;
    });
}

AAX_Result AAXBridge_Parameters::NotificationReceived(AAX_CTypeID type, const void* data, std::uint32_t size)
{
    return AAXBridge_Guarded("AAXBridge_Parameters::NotificationReceived", [&]() -> AAX_Result {
        switch (type)
        {
        case AAX_eNotificationEvent_EnteringOfflineMode:
            if (mFakeHost)
                mFakeHost->SetOfflineMode(true);
            break;
        case AAX_eNotificationEvent_ExitingOfflineMode:
            if (mFakeHost)
                mFakeHost->SetOfflineMode(false);
            break;
        case AAX_eNotificationEvent_PreviewState:
            if (AAX_IParameter* preview = mParameterManager.GetParameterByID("PreviewID"))
            {
                // The state is the first 32-bit word of the data, and any non-zero word switches
                // the preview on. It is copied with memcpy because data carries no promise of
                // alignment; a missing or shorter block leaves the parameter as it is.
                if (data != nullptr && size >= 4)
                {
                    std::int32_t word = 0;
                    std::memcpy(&word, data, sizeof word);
                    preview->SetNormalizedValue(word != 0 ? 1.0 : 0.0);
                }
            }
            break;
        default:
            break;
        }
        return AAX_SUCCESS;
    });
}

// Gives a context field its initial contents: zeros for each field, and for the private data field
// the pointer back to this instance. Without that pointer the process procedure returns before it
// does any work for the instance.
AAX_Result AAXBridge_Parameters::ResetFieldData(AAX_CFieldIndex iFieldIndex, void* oData, std::uint32_t iDataSize) const
{
    return AAXBridge_Guarded("AAXBridge_Parameters::ResetFieldData", [&]() -> AAX_Result {
        VLOG("parameters", kLogInfo, "AAXBridge_Parameters::ResetFieldData");
        if (oData == nullptr)
            return AAX_SUCCESS;
        std::memset(oData, 0, iDataSize);
        if (iFieldIndex == kField_PrivateData)
        {
            AAX_ASSERT(iDataSize == sizeof(AAXBridge_PrivateData));
            // Only a block that can hold the pointer gets it.
            if (iDataSize >= sizeof(AAXBridge_PrivateData))
            {
                // The method is const, but the process procedure needs a mutable instance, as it
                // counts its blocks in mBlocksInFlight.
                AAXBridge_PrivateData privateData{const_cast<AAXBridge_Parameters*>(this)};
                std::memcpy(oData, &privateData, sizeof privateData);
            }
        }
        return AAX_SUCCESS;
    });
}

AAX_Result AAXBridge_Parameters::GetNumberOfChunks(std::int32_t* count) const
{
    if (count == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *count = 2;
    return AAX_SUCCESS;
}

// Index 0 is the base class's controls chunk and index 1 the plug-in state. The number of cases
// must match the count that GetNumberOfChunks answers.
AAX_Result AAXBridge_Parameters::GetChunkIDFromIndex(std::int32_t index, AAX_CTypeID* id) const
{
    if (id == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    switch (index)
    {
    case 0:
        *id = kAAX_ControlsChunkID;
        return AAX_SUCCESS;
    case 1:
        *id = kStateChunkID;
        return AAX_SUCCESS;
    default:
        *id = 0;
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    }
}

AAX_Result AAXBridge_Parameters::GetChunkSize(AAX_CTypeID id, std::uint32_t* size) const
{
    return AAXBridge_Guarded("AAXBridge_Parameters::GetChunkSize", [&]() -> AAX_Result {
        if (size == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        if (id == kStateChunkID)
            return GetStateChunkSize(size);
        if (id == kAAX_ControlsChunkID)
            return AAX_CEffectParameters::GetChunkSize(id, size);
        *size = 0;
        return AAX_ERROR_INVALID_CHUNK_ID;
    });
}

// Takes the plug-in state once and keeps it, so that the following GetChunk writes exactly the
// size answered here even when the state changes in between.
AAX_Result AAXBridge_Parameters::GetStateChunkSize(std::uint32_t* size) const
{
    // The old snapshot goes first, so that after a failure GetChunk finds size 0 and refuses
    // instead of writing an outdated state.
    mStateSnapshot.clear();
    mStateSnapshotSize = 0;
    if (!mFakeHost)
    {
        // No plug-in: an empty VST3-form state (length 0), which SetChunk accepts.
        *size = static_cast<std::uint32_t>(kMinStateChunkSize);
        return AAX_SUCCESS;
    }
    std::int32_t needed = 0;
    // With a null buffer only the size is asked for. Sizes exchanged with GetState include the
    // chunk header, but the buffer holds only what follows it.
    mFakeHost->GetState(needed, nullptr);
    // Example with a header of 56 bytes: a needed size of 160 allocates 104 bytes. An answer of
    // 150 trims them to 94 and is kept; an answer of 200 makes the next round allocate 144. After
    // three rounds without a fit the call fails.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (needed < kMinStateChunkSize)
            return AAX_ERROR_INCORRECT_CHUNK_SIZE;
        std::vector<unsigned char> data(static_cast<std::size_t>(needed - kAAX_ChunkHeaderSize), 0);
        std::int32_t answered = needed;
        mFakeHost->GetState(answered, data.data());
        if (answered >= kMinStateChunkSize && answered <= needed)
        {
            data.resize(static_cast<std::size_t>(answered - kAAX_ChunkHeaderSize));
            mStateSnapshot = std::move(data);
            mStateSnapshotSize = answered;
            *size = static_cast<std::uint32_t>(answered);
            return AAX_SUCCESS;
        }
        needed = answered;  // the state grew between the two calls: take it again
    }
    return AAX_ERROR_INCORRECT_CHUNK_SIZE;
}

AAX_Result AAXBridge_Parameters::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) const
{
    return AAXBridge_Guarded("AAXBridge_Parameters::GetChunk", [&]() -> AAX_Result {
        if (chunk == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        VLOG("parameters", kLogInfo, "AAXBridge_Parameters::GetChunk" << " IN " << id << " size = " << chunk->fSize);
        if (id == kStateChunkID)
            return GetStateChunk(chunk);
        if (id == kAAX_ControlsChunkID)
            return AAX_CEffectParameters::GetChunk(id, chunk);
        return AAX_ERROR_INVALID_CHUNK_ID;
    });
}

// Hands out the snapshot and then drops it, so with a plug-in each call needs its own GetChunkSize
// before it. A snapshot of 160 bytes is refused for a chunk that states 120.
AAX_Result AAXBridge_Parameters::GetStateChunk(AAX_SPlugInChunk* chunk) const
{
    if (!mFakeHost)
        return AAX_SUCCESS;
    // Only the state kept by GetChunkSize is written: the host allocated for its size.
    if (mStateSnapshotSize == 0 || (chunk->fSize > 0 && chunk->fSize < mStateSnapshotSize))
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    chunk->fSize = mStateSnapshotSize;
    // The snapshot holds no header, so it is copied to fData, and its length is fSize less the
    // header size.
    std::memcpy(chunk->fData, mStateSnapshot.data(), mStateSnapshot.size());
    mStateSnapshot.clear();
    mStateSnapshotSize = 0;
    VLOG("parameters", kLogInfo,
         "AAXBridge_Parameters::GetChunk" << " OUT " << kStateChunkID << " size = " << chunk->fSize);
    return AAX_SUCCESS;
}

// Raises the flag first and then waits for the count to reach 0, while the process procedure
// raises the count first and then looks at the flag. With this crossed order at least one side
// sees the other, so no block gets past both checks. On a timeout the flag is lowered again so
// that audio goes on; on success it stays up and the caller must clear it.
bool AAXBridge_Parameters::PauseProcessing()
{
    mRestoringChunk.store(true);
    const auto deadline = std::chrono::steady_clock::now() + kPauseTimeout;
    while (mBlocksInFlight.load() != 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            mRestoringChunk.store(false);
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Holds off processing for every chunk id, the controls chunk included, and restores nothing when
// the pause fails. Blocks that arrive meanwhile return early.
AAX_Result AAXBridge_Parameters::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk)
{
    return AAXBridge_Guarded("AAXBridge_Parameters::SetChunk", [&]() -> AAX_Result {
        if (chunk == nullptr)
            return AAX_ERROR_NULL_OBJECT;
        if (!PauseProcessing())
        {
            VLOG("parameters", kLogError, "AAXBridge_Parameters::SetChunk" << " processing did not pause: chunk "
                                                                           << id << " not restored");
            return AAX_ERROR_BUSY;
        }
        // Clears the flag on every way out, exceptions included.
        struct RestoreScope
        {
            std::atomic<bool>& flag;
            ~RestoreScope() { flag.store(false); }
        } scope{mRestoringChunk};

        VLOG("parameters", kLogInfo, "AAXBridge_Parameters::SetChunk" << " IN " << id << " size = " << chunk->fSize);
        if (id == kStateChunkID)
            return SetStateChunk(chunk);
        const AAX_Result result = AAX_CEffectParameters::SetChunk(id, chunk);
        if (result != AAX_SUCCESS)
            VLOG("parameters", kLogError,
                 "AAXBridge_Parameters::SetChunk" << " refused chunk " << chunk->fChunkID << " size = " << chunk->fSize);
        return result;
    });
}

// Checks the chunk's header and sizes before the plug-in sees a byte of it: a short or lying
// chunk is refused whole.
AAX_Result AAXBridge_Parameters::SetStateChunk(const AAX_SPlugInChunk* chunk)
{
    if (!mFakeHost)
        return AAX_SUCCESS;
    const std::int32_t size = chunk->fSize;
    // The size is tested first: the four length bytes read below exist only if the chunk has at
    // least the minimum size.
    bool valid = size >= kMinStateChunkSize && chunk->fChunkID == kStateChunkID;
    if (valid && std::string(kPluginExtension) == "vst3")
    {
        // VST3 form: a little-endian 32-bit length L, then L bytes; the chunk size is 60 + L.
        const auto* p = reinterpret_cast<const unsigned char*>(chunk->fData);
        const std::uint32_t length = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24);
        // The first test limits the length while it is still unsigned, and the 64-bit sum cannot
        // overflow. A chunk of 160 bytes needs a length of exactly 100: with 99 the sum is 159 and
        // the chunk is refused, and 0xFFFFFFFF already fails the first test.
        valid = length <= static_cast<std::uint32_t>(size - kMinStateChunkSize) &&
                static_cast<std::int64_t>(length) + kMinStateChunkSize == size;
    }
    if (!valid)
    {
        VLOG("parameters", kLogError,
             "AAXBridge_Parameters::SetChunk" << " refused chunk " << chunk->fChunkID << " size = " << size);
        return AAX_ERROR_INCORRECT_CHUNK_SIZE;
    }
    // The size passed on counts the header, as in GetState, while the pointer starts after it.
    mFakeHost->SetState(static_cast<std::uint32_t>(size), chunk->fData);
    VLOG("parameters", kLogInfo, "AAXBridge_Parameters::SetChunk" << " OUT " << kStateChunkID << " size = " << size);
    return AAX_SUCCESS;
}
