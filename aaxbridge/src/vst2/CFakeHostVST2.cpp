/*
 * Plays the VST2 host for one effect: loads its library, drives it through the dispatcher and
 * translates audio, MIDI, time, editor and state between AAX and VST2. The constructor only
 * creates the effect; Init opens it and makes the event storage Process needs, and Setup then
 * announces the sample rate and sizes the channel tables. Process cuts a host block into pieces of
 * at most kMaxBlockSize samples, each with its own time and events. Calls from the plug-in enter
 * at staticHostCallback and find the object through the effect's user field. A null mEffect stands
 * for a missing or closed effect.
 */
#include "vst2/CFakeHostVST2.h"

#include "AAXBridge_Context.h"
#include "AAXBridge_Parameters.h"
#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_IController.h"
#include "aaxkit/AAX_IMIDINode.h"
#include "aaxkit/AAX_ITransport.h"
#include "aaxkit/AAX_IViewContainer.h"
#include "basictools/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

using namespace Vst2;

namespace
{

constexpr const char* kHostText = "Veltrix AAX Bridge";
constexpr VstIntPtr kHostVersion = 2400;
// The AAX tick position divided by this gives VST2 quarters: 1440000 ticks become a ppqPos of 1.5.
constexpr double kTicksPerQuarter = 960000.0;
constexpr std::int32_t kStateHeaderSize = 60;
// Room for every text the bridge asks the plug-in for: more than any VST2 text limit.
constexpr std::size_t kTextRoom = 256;
// Bound on the events a plug-in can hand back in one call.
constexpr VstInt32 kMaxOutputEvents = 4096;
// The state of a plug-in without chunks: this tag, the parameter count (int32) and each
// parameter's value (float), in the machine's byte order.
constexpr char kParameterStateTag[4] = {'V', '2', 'p', 'm'};
// Tag and count take 4 bytes each, so the first parameter value starts at byte 8.
constexpr std::size_t kParameterStateHeader = 8;

// True while this thread runs CFakeHostVST2::Process: the host callback then logs nothing, as
// nothing on the real-time thread may take the logger's locks.
thread_local bool tInProcess = false;

// The AAX assertion form of the logger with an extra text; answers the condition. The caller
// goes on either way, so no exception is needed to leave the operation early.
bool CheckOrLog(bool condition, const char* expression, const char* category, int line, const std::string& extra)
{
    if (condition)
        return true;
    VLOG(category, kLogError,
         "assert fail  => " << expression << '\n' << "at file : " << VELTRIX_LOG_BASEFILE << ":" << line << '\n'
                            << extra);
    return false;
}

std::string TextOf(const char* buffer, std::size_t room)
{
    // strnlen stops at the room when the plug-in wrote no terminating zero, so the read stays
    // inside the buffer.
    return std::string(buffer, strnlen(buffer, room));
}

// Bytes a MIDI message of this status byte takes; 0 for what is not one whole short message
// (data bytes, sysex start and end).
std::uint32_t MidiMessageLength(unsigned char status)
{
    if (status < 0x80 || status == 0xF0 || status == 0xF7)
        return 0;
    // For example 0x90 (note on) and 0xE0 (pitch bend) take 3 bytes, 0xC0 (program change) takes 2
    // and 0xF8 (clock) takes 1.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2)
        return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3)
        return 2;
    return 1;
}

// The context fields this fake host reads (see the bridge's algorithm context description).
const float* SampleRateOf(const AAXBridge_Context* context) { return context->mSampleRate; }
AAX_IMIDINode* MidiInputOf(const AAXBridge_Context* context) { return context->mMIDINodeIn; }
AAX_IMIDINode* MidiOutputOf(const AAXBridge_Context* context) { return context->mMIDINodeOut; }
AAX_IMIDINode* TransportOf(const AAXBridge_Context* context) { return context->mTransportNode; }
float* const* InputsOf(const AAXBridge_Context* context) { return context->mInputs; }
float* const* OutputsOf(const AAXBridge_Context* context) { return context->mOutputs; }
const std::int32_t* BufferLengthOf(const AAXBridge_Context* context) { return context->mBufferLength; }

std::int32_t ChannelsOfStem(std::int32_t stemFormat)
{
    // The low 16 bits of an AAX stem format are its channel count: 0x00010002 gives 2.
    return stemFormat & 0xFFFF;
}

} // namespace

// Leaves mEffect null on each failure: no library, no entry symbol, an exception from the entry, a
// null answer or a wrong magic. The object can still be called then and answers with empty values
// or -1. A good effect is only created here; Init opens it.
CFakeHostVST2::CFakeHostVST2(AAXBridge_Parameters* owner, const std::string& path)
{
    mOwner = owner;
    VLOG("bundle", kLogInfo, "HOST> Load library...");
    const PluginEntryProc entry = LoadPluginEntry(path);
    if (entry == nullptr)
    {
        VLOG("bundle", kLogError, "VST Plugin main entry not found (" << path << ")");
        return;
    }
    VLOG("bundle", kLogDebug, "HOST> Create effect in progress...");
    AEffect* effect = nullptr;
    try
    {
        // The plug-in may call staticHostCallback from inside its entry, before its user field
        // names this object. Such calls get the answers that need no object, or 0.
        effect = entry(&CFakeHostVST2::staticHostCallback);
    }
    catch (...)
    {
        effect = nullptr;
    }
    // An effect must carry the VST2 magic; anything else is not an effect we can drive.
    if (effect != nullptr && effect->magic != kEffectMagic)
        effect = nullptr;
    mEffect = effect;
    if (mEffect != nullptr)
        VLOG("bundle", kLogNotice, "Audio Effect ok");
    else
        VLOG("bundle", kLogError, "Failed to create effect instance (" << path << ")");
}

CFakeHostVST2::~CFakeHostVST2()
{
    // An effect that was never quit (refused by the identity check, or Init never ran) is still
    // alive inside the module: close it before its code goes away.
    if (mEffect != nullptr)
    {
        SetMains(false);
        Dispatch(effClose);
        mEffect = nullptr;
    }
    VLOG("bundle", kLogInfo, "HOST> Unload library...");
    mModule.reset();
}

PluginEntryProc CFakeHostVST2::LoadPluginEntry(const std::string& path)
{
    mModule = std::make_unique<DynamicLibrary>();
    // An empty path would load the host program itself, and its "main" is no plug-in entry.
    if (path.empty() || !mModule->Load(path.c_str()))
    {
        VLOG("process", kLogNotice, "Library not found - Path = " << path);
        return nullptr;
    }
    VLOG("process", kLogNotice, "Loaded.");
    // The first name that resolves wins: VSTPluginMain is the entry name of VST 2.4, main the
    // older one. When none resolves, the library stays loaded in mModule until the destructor lets
    // it go.
    for (const char* name : {"VSTPluginMain", "main", "main_macho"})
        if (void* symbol = mModule->Symbol(name))
            return reinterpret_cast<PluginEntryProc>(symbol);
    return nullptr;
}

// Goes through mEffect without a null test, so the caller must have made one. The opcode decides
// which of index, value, ptr and opt the plug-in reads.
VstIntPtr CFakeHostVST2::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return mEffect->dispatcher(mEffect, opcode, index, value, ptr, opt);
}

void CFakeHostVST2::SetMains(bool on)
{
    // The VST2 protocol alternates on and off; a repeated switch is not passed on.
    if (mMainsOn == on)
        return;
    Dispatch(effMainsChanged, 0, on ? 1 : 0);
    mMainsOn = on;
}

void CFakeHostVST2::Init()
{
    if (mEffect == nullptr)
        return;
    VLOG("bundle", kLogDebug, "HOST> Create effect done");
    // staticHostCallback finds this object through user, so it has to be set before effOpen,
    // during which the plug-in may already call back.
    mEffect->user = this;
    Dispatch(effOpen);
    // The block size is known before the effect is switched on (and before the check sequence
    // processes its blocks).
    Dispatch(effSetBlockSize, 0, kMaxBlockSize);
    SetMains(true);
    // Sizes the tables from the channel counts held so far; Setup repeats this once the host's
    // stems have been asked for.
    PrepareChannels(mHostInputs, mHostOutputs);
    // The check sequence runs only with debug logging on for this category, and its answers go to
    // the log alone. It leaves the effect switched off; AnnounceFormat, called from Setup,
    // switches it on again.
    if (CLog::GetInstance()->IsEnabled("bundle", kLogDebug))
    {
        VLOG("init", kLogDebug, "*** This is a 64 Bit Build! ***");
        VLOG("init", kLogDebug,
             "VstIntPtr = " << sizeof(VstIntPtr) << " Bytes, VstInt32 = " << sizeof(VstInt32)
                            << " Bytes, Pointer = " << sizeof(void*) << " Bytes, AEffect = " << sizeof(AEffect)
                            << " Bytes");
        CheckEffect();
    }
    // The check sequence may have stepped through the programs to read their names, so program 0
    // is selected after it, not before.
    Dispatch(effSetProgram, 0, 0);
    mEventList = std::make_unique<EventList>();
    std::memset(mEventList.get(), 0, sizeof(EventList));
    mEventBlock = std::make_unique<VstMidiEvent[]>(kMaxEvents);
    std::memset(mEventBlock.get(), 0, sizeof(VstMidiEvent) * kMaxEvents);
    // Each slot of the list points for good at its own entry of the event block. PushInputEvents
    // can then fill entries in place, without allocating on the real-time thread.
    for (std::int32_t i = 0; i < kMaxEvents; ++i)
        mEventList->events[i] = reinterpret_cast<VstEvent*>(&mEventBlock[i]);
}

// Falls back to 44100 Hz and two channels each way without a controller, and to two channels where
// a stem query fails. It needs Init to have run, since AnnounceFormat switches and configures an
// effect that must already be open.
void CFakeHostVST2::Setup()
{
    if (mEffect == nullptr)
        return;
    float sampleRate = 44100.0f;
    std::int32_t hostInputs = 2;
    std::int32_t hostOutputs = 2;
    AAX_IController* controller = mOwner != nullptr ? mOwner->Controller() : nullptr;
    if (controller != nullptr)
    {
        const AAX_Result res = controller->GetSampleRate(&sampleRate);
        AAX_ASSERT(res == AAX_SUCCESS);
        std::int32_t stem = AAX_eStemFormat_Stereo;
        if (controller->GetInputStemFormat(&stem) == AAX_SUCCESS)
            hostInputs = ChannelsOfStem(stem);
        // Set back to stereo so that nothing the input query stored can pass for an output format.
        stem = AAX_eStemFormat_Stereo;
        if (controller->GetOutputStemFormat(&stem) == AAX_SUCCESS)
            hostOutputs = ChannelsOfStem(stem);
    }
    else
    {
        VLOG_SITE("warning", kLogNotice, " Setup hard-coded to 44100");
    }
    mTimeInfo.sampleRate = sampleRate;
    AnnounceFormat(sampleRate);
    PrepareChannels(hostInputs, hostOutputs);
}

// VST2 lets the sample rate and block size change only while the effect is switched off, hence the
// off and on around them. If the check sequence has left the effect off already, SetMains drops
// the first switch and the second one takes effect.
void CFakeHostVST2::AnnounceFormat(float sampleRate)
{
    SetMains(false);
    Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    Dispatch(effSetBlockSize, 0, kMaxBlockSize);
    SetMains(true);
}

// The host's counts come from the caller and the plug-in's from the effect; negative ones become
// 0. The silent and discard buffers hold kMaxBlockSize samples for each plug-in channel, channel c
// starting at c * kMaxBlockSize, so a longer piece would run into the next channel. The vectors
// are refilled without a lock while ProcessPiece reads them without one, so no block may be in
// progress during this call.
void CFakeHostVST2::PrepareChannels(std::int32_t hostInputs, std::int32_t hostOutputs)
{
    mHostInputs = std::max(0, hostInputs);
    mHostOutputs = std::max(0, hostOutputs);
    const std::size_t inputs = static_cast<std::size_t>(std::max(0, mEffect->numInputs));
    const std::size_t outputs = static_cast<std::size_t>(std::max(0, mEffect->numOutputs));
    mPluginInputs.assign(inputs, nullptr);
    mPluginOutputs.assign(outputs, nullptr);
    mSilentInputs.assign(inputs * kMaxBlockSize, 0.0f);
    mDiscardedOutputs.assign(outputs * kMaxBlockSize, 0.0f);
}

// Switches the effect off before closing it, as VST2 asks. The library stays loaded until the
// destructor. A second Quit returns at the null test, and the destructor likewise skips its own
// close.
void CFakeHostVST2::Quit()
{
    if (mEffect == nullptr)
        return;
    mEventList.reset();
    mEventBlock.reset();
    VLOG_SITE("fakehost", kLogInfo, "");
    SetMains(false);
    Dispatch(effClose);
    // The effect is gone: nothing may reach it any more.
    mEffect = nullptr;
}

std::string CFakeHostVST2::GetVendor()
{
    if (mEffect == nullptr)
        return std::string();
    char buffer[kTextRoom] = {};
    Dispatch(effGetVendorString, 0, 0, buffer);
    return TextOf(buffer, sizeof buffer);
}

std::string CFakeHostVST2::GetVersion()
{
    if (mEffect == nullptr)
        return std::string();
    const VstIntPtr version = Dispatch(effGetVendorVersion);
    VLOG("fakehost", kLogDebug, "Vendor version = _" << version << "_");
    const std::uint32_t v = static_cast<std::uint32_t>(version);
    if (v == 0)
        return std::string();
    int top = 3;
    // v is not 0 here, so some byte stops the loop before top can fall below 0.
    while (((v >> (8 * top)) & 0xFF) == 0)
        --top;
    std::string text = "V";
    for (int b = top; b >= 0; --b)
    {
        text += std::to_string((v >> (8 * b)) & 0xFF);
        if (b > 0)
            text += ".";
    }
    return text;
}

std::int32_t CFakeHostVST2::GetUniqueID()
{
    return mEffect != nullptr ? mEffect->uniqueID : -1;
}

std::int32_t CFakeHostVST2::GetParameterCount()
{
    return mEffect != nullptr ? mEffect->numParams : -1;
}

// A refused index leaves the three outputs as they were. Each index the effect has is exposed and
// reported as automatable; the plug-in is not asked whether it is.
bool CFakeHostVST2::GetParameterInfo(std::int32_t inID, std::string& outName, float& outValue, bool& outAutomatable)
{
    if (mEffect == nullptr)
        return false;
    std::ostringstream extra;
    extra << "Bad access to parameters info" << "\n[LOG] ## inID = " << inID
          << "\n[LOG] ## GetParameterCount() = " << GetParameterCount();
    // An index the plug-in does not have never reaches it.
    if (!CheckOrLog(0 <= inID && inID < GetParameterCount(), "0<=inID && inID<GetParameterCount()", "fakehost",
                    __LINE__, extra.str()))
        return false;
    char name[kTextRoom] = {};
    Dispatch(effGetParamName, inID, 0, name);
    outName = TextOf(name, sizeof name);
    outValue = mEffect->getParameter(mEffect, inID);
    outAutomatable = true;
    return true;
}

// The value goes into the effect at once through setParameter instead of waiting for the next
// block. The index test is unsigned, and a negative numParams counts as 0, which drops every id.
void CFakeHostVST2::AddInputChangeForProcessing(std::uint32_t id, double value)
{
    if (mEffect == nullptr)
        return;
    VLOG("process", kLogDebug, "VST2> AddInputChangeForProcessing... " << id << " " << value);
    if (id >= static_cast<std::uint32_t>(std::max(0, mEffect->numParams)))
        return;
    mEffect->setParameter(mEffect, static_cast<VstInt32>(id), static_cast<float>(value));
}

void CFakeHostVST2::SetParameterValue(std::uint32_t /*id*/, double /*value*/)
{
    // A VST2 effect has one parameter state: AddInputChangeForProcessing sets it.
}

// Runs one host block as a row of pieces, because the plug-in was told to expect at most
// kMaxBlockSize samples a call. If that were 1024, a block of 2500 samples would run as 1024, 1024
// and 452.
void CFakeHostVST2::Process(AAXBridge_Context* context)
{
    if (mEffect == nullptr || context == nullptr || mEventList == nullptr)
        return;
    const std::int32_t* lengthField = BufferLengthOf(context);
    float* const* hostOut = OutputsOf(context);
    // A missing length field counts as an empty block, which ends the call below before the
    // plug-in is touched.
    const std::int32_t total = lengthField != nullptr ? *lengthField : 0;
    if (total <= 0 || hostOut == nullptr)
        return;
    // The flag silences the host callback's logging and tells PostOutputEvents that mPieceOffset
    // applies; the stored context leads it to the MIDI output node. Both must be in place before
    // the plug-in is called.
    tInProcess = true;
    mCurrentContext.store(context, std::memory_order_release);
    const float* sampleRate = SampleRateOf(context);
    FillTimeInfo(TransportOf(context), sampleRate != nullptr ? *sampleRate : static_cast<float>(mTimeInfo.sampleRate));

    // FillTimeInfo has just described the start of the block. Each piece computes its position
    // from these two values, so rounding errors do not add up from piece to piece.
    const double startSample = mTimeInfo.samplePos;
    const double startPpq = mTimeInfo.ppqPos;
    // Quarters per second over samples per second: 120 bpm at 48000 Hz gives 2 / 48000, so a piece
    // that starts 24000 samples into the block lies one quarter later. A rate of 0 gives 0 instead
    // of a division by zero.
    const double quartersPerSample =
        mTimeInfo.sampleRate > 0.0 ? mTimeInfo.tempo / 60.0 / mTimeInfo.sampleRate : 0.0;
    for (std::int32_t offset = 0; offset < total; offset += kMaxBlockSize)
    {
        const std::int32_t length = std::min(kMaxBlockSize, total - offset);
        mTimeInfo.samplePos = startSample + offset;
        mTimeInfo.ppqPos = startPpq + offset * quartersPerSample;
        mPieceOffset = offset;
        // VST2 applies events to the processReplacing call that follows them, so they are sent
        // before the piece is processed. Only the last piece accepts packets stamped past the
        // block; otherwise each piece would play them again.
        PushInputEvents(MidiInputOf(context), static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length),
                        offset + length >= total);
        ProcessPiece(InputsOf(context), hostOut, offset, length);
    }
    mPieceOffset = 0;
    tInProcess = false;
}

void CFakeHostVST2::FillTimeInfo(AAX_IMIDINode* transportNode, float sampleRate)
{
    // The flags are rebuilt for each block, so the playing bit disappears once the transport has
    // stopped.
    mTimeInfo.flags = kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    mTimeInfo.sampleRate = sampleRate;
    AAX_ITransport* transport = transportNode != nullptr ? transportNode->GetTransport() : nullptr;
    if (transport == nullptr)
        return;
    std::int64_t sampleLocation = 0;
    double tempo = 0.0;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
    std::int64_t ticks = 0;
    bool playing = false;
    transport->GetCurrentNativeSampleLocation(&sampleLocation);
    transport->GetCurrentTempo(&tempo);
    transport->GetCurrentMeter(&numerator, &denominator);
    transport->GetCurrentTickPosition(&ticks);
    transport->IsTransportPlaying(&playing);
    mTimeInfo.samplePos = static_cast<double>(sampleLocation);
    mTimeInfo.tempo = tempo;
    mTimeInfo.timeSigNumerator = numerator;
    mTimeInfo.timeSigDenominator = denominator;
    mTimeInfo.ppqPos = static_cast<double>(ticks) / kTicksPerQuarter;
    if (playing)
        mTimeInfo.flags |= kVstTransportPlaying;
}

// Scans the node's whole buffer for packets of this piece and sends them in one effProcessEvents
// call; without a match the plug-in is not called. In a piece that starts at sample 1024 and is
// 1024 long, a packet stamped 1500 gets deltaFrames 476. Once kMaxEvents are collected, the scan
// ends and later packets of the piece are left out.
void CFakeHostVST2::PushInputEvents(AAX_IMIDINode* node, std::uint32_t blockStart, std::uint32_t blockLength,
                                    bool lastPiece)
{
    AAX_CMidiStream* stream = node != nullptr ? node->GetNodeBuffer() : nullptr;
    if (stream == nullptr || stream->mBuffer == nullptr)
        return;
    std::int32_t count = 0;
    for (std::uint32_t p = 0; p < stream->mBufferSize && count < kMaxEvents; ++p)
    {
        const AAX_CMidiPacket& packet = stream->mBuffer[p];
        // Late packets (time stamps past the block) play at the block's last sample.
        const bool inPiece = packet.mTimestamp >= blockStart && packet.mTimestamp < blockStart + blockLength;
        // In a 512-sample block that is one piece, a packet stamped 600 is late and plays at
        // sample 511.
        const bool late = lastPiece && packet.mTimestamp >= blockStart + blockLength;
        if (!inPiece && !late)
            continue;
        // Only whole short messages are MIDI events; sysex fragments are not.
        if (packet.mLength == 0 || MidiMessageLength(packet.mData[0]) == 0)
            continue;
        VstMidiEvent& event = mEventBlock[static_cast<std::size_t>(count)];
        // The entry may still hold an event of an earlier piece, whose fields would show through
        // where nothing is set below.
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.deltaFrames = static_cast<VstInt32>(inPiece ? packet.mTimestamp - blockStart : blockLength - 1);
        event.flags = packet.mIsImmediate ? kVstMidiEventIsRealtime : 0;
        std::memcpy(event.midiData, packet.mData, 4);
        // Only a note off, status 0x80 to 0x8F, carries a release velocity, in its third byte.
        if ((packet.mData[0] & 0xF0) == 0x80)
            event.noteOffVelocity = static_cast<char>(packet.mData[2] & 0x7F);
        ++count;
    }
    if (count == 0)
        return;
    // The count bounds what the plug-in may read: the slots after it still point at old entries.
    mEventList->numEvents = count;
    Dispatch(effProcessEvents, 0, 0, mEventList.get());
}

// Pairs host and plug-in channels by index and makes one processReplacing call. A stereo plug-in
// with one host input gets that input and a silent one; a mono plug-in with two host outputs fills
// the first, and the second is zeroed here. length must not exceed kMaxBlockSize, the room each
// silent or discard channel has.
void CFakeHostVST2::ProcessPiece(float* const* hostIn, float* const* hostOut, std::int32_t offset, std::int32_t length)
{
    const std::size_t inputs = mPluginInputs.size();
    const std::size_t outputs = mPluginOutputs.size();
    for (std::size_t c = 0; c < inputs; ++c)
    {
        // A null pointer from the host is treated like a channel it does not have.
        float* host = (hostIn != nullptr && c < static_cast<std::size_t>(mHostInputs)) ? hostIn[c] : nullptr;
        if (host != nullptr)
        {
            mPluginInputs[c] = host + offset;
        }
        else
        {
            // A plug-in may write into its inputs: give it fresh silence every piece.
            float* silent = &mSilentInputs[c * kMaxBlockSize];
            std::fill(silent, silent + length, 0.0f);
            mPluginInputs[c] = silent;
        }
    }
    for (std::size_t c = 0; c < outputs; ++c)
    {
        float* host = c < static_cast<std::size_t>(mHostOutputs) ? hostOut[c] : nullptr;
        // processReplacing needs a valid pointer for each of the plug-in's outputs, so those
        // without a host channel write into a buffer that is not read.
        mPluginOutputs[c] = host != nullptr ? host + offset : &mDiscardedOutputs[c * kMaxBlockSize];
    }
    mEffect->processReplacing(mEffect, mPluginInputs.data(), mPluginOutputs.data(), length);
    // Host outputs the plug-in does not have stay silent.
    for (std::int32_t c = static_cast<std::int32_t>(outputs); c < mHostOutputs; ++c)
        if (hostOut[c] != nullptr)
            std::fill(hostOut[c] + offset, hostOut[c] + offset + length, 0.0f);
}

// Receives the plug-in's calls, on whichever thread it makes them. The cases answered here need no
// object and so work even while the effect is being created; the others need the user field that
// Init sets. The catch keeps exceptions from unwinding through the plug-in's code, and the plug-in
// sees 0 instead.
VstIntPtr CFakeHostVST2::staticHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt)
{
    try
    {
        switch (opcode)
        {
        case audioMasterVersion:
            return kHostVersion;
        case audioMasterGetVendorString:
        case audioMasterGetProductString:
            if (ptr != nullptr)
            {
                // strncpy writes no terminating zero when the text fills the room, so the last
                // byte is set by hand.
                std::strncpy(static_cast<char*>(ptr), kHostText, kVstMaxVendorStrLen - 1);
                static_cast<char*>(ptr)[kVstMaxVendorStrLen - 1] = '\0';
            }
            return 1;
        case audioMasterIdle:
            return 1;
        case audioMasterGetBlockSize:
            return kMaxBlockSize;
        default:
            break;
        }
        // Plug-ins call before their effect exists, or with a null effect.
        CFakeHostVST2* host = effect != nullptr ? static_cast<CFakeHostVST2*>(effect->user) : nullptr;
        if (host == nullptr)
            return 0;
        return host->HostCallback(opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        return 0;
    }
}

VstIntPtr CFakeHostVST2::HostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case audioMasterAutomate:
    {
        if (!tInProcess)
            VLOG("fakehost", kLogDebug, "Plugin asked us to automate parameter " << index << " " << opt);
        // Without an instance, or with an index the effect does not have, the edit is dropped
        // before an id is made of it.
        if (mOwner == nullptr || mEffect == nullptr || index < 0 || index >= mEffect->numParams)
            return 0;
        // The AAX parameters are named by their decimal index, so index 12 becomes the id "12". A
        // 32-bit number takes at most 11 characters and the zero, which fits.
        char id[16];
        std::snprintf(id, sizeof id, "%d", index);
        // Called through the kit's base class: the VST2 test programs link this unit without the
        // bridge's parameters object, and UBSan's type check of a call through the derived type
        // would need its type information.
        AAX_CEffectParameters& parameters = *mOwner;
        const AAX_Result res = parameters.SetParameterNormalizedValue(id, static_cast<double>(opt));
        AAX_ASSERT(res == AAX_SUCCESS);
        return 0;
    }
    case audioMasterGetTime:
        // The plug-in gets a pointer into this object, not a copy. Process changes the position
        // behind it for each piece, so an answer is current only for the piece being processed.
        return reinterpret_cast<VstIntPtr>(&mTimeInfo);
    case audioMasterProcessEvents:
        PostOutputEvents(static_cast<const VstEvents*>(ptr));
        return 0;
    case audioMasterSizeWindow:
        VLOG("fakehost", kLogInfo,
             "VST2 - staticHostCallback - audioMasterSizeWindow " << "\n[LOG] ## index = " << index
                                                                 << "\n[LOG] ## value = " << value);
        // In this call VST2 passes the width in index and the height in value. While no container
        // is set, as after CloseGUI, or when a size is below 1, the request is ignored, yet the
        // answer stays 1.
        if (mViewContainer != nullptr && index >= 1 && value >= 1)
        {
            AAX_Point size;
            size.vert = static_cast<float>(value);
            size.horz = static_cast<float>(index);
            mViewContainer->SetViewSize(size);
        }
        return 1;
    case audioMasterGetSampleRate:
        if (!tInProcess)
            VLOG("fakehost", kLogWarning, "VST2 - audioMasterGetSampleRate ");
        // The answer is an integer, so a fraction of the sample rate is cut off.
        return static_cast<VstIntPtr>(mTimeInfo.sampleRate);
    default:
        if (!tInProcess)
            VLOG("fakehost", kLogDebug, "VST2 - staticHostCallback - .. opcode = " << opcode);
        return 0;
    }
}

// Turns the plug-in's MIDI events into AAX packets on the output node of the context that Process
// stored last. Without an event list or an output node the events are dropped. A negative event
// count makes the loop run zero times.
void CFakeHostVST2::PostOutputEvents(const VstEvents* events)
{
    AAXBridge_Context* context = mCurrentContext.load(std::memory_order_acquire);
    AAX_IMIDINode* node = context != nullptr ? MidiOutputOf(context) : nullptr;
    if (events == nullptr || node == nullptr)
        return;
    const VstInt32 count = std::min(events->numEvents, kMaxOutputEvents);
    for (VstInt32 e = 0; e < count; ++e)
    {
        const VstEvent* event = events->events[e];
        // Only MIDI events become MIDI packets; sysex and other kinds have no packet form here.
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        AAX_CMidiPacket packet;
        std::memcpy(packet.mData, midi->midiData, 4);
        // The length is worked out from the status byte; an event that does not begin with one, or
        // holds sysex, gets 0 and is passed over.
        packet.mLength = MidiMessageLength(packet.mData[0]);
        if (packet.mLength == 0)
            continue;
        // Bytes after the message may hold anything, so they are zeroed: a program change keeps 2
        // bytes and gets 2 zeros.
        for (std::uint32_t b = packet.mLength; b < 4; ++b)
            packet.mData[b] = 0;
        // Events sent from another thread than the real-time one belong to no piece.
        const std::int32_t pieceOffset = tInProcess ? mPieceOffset : 0;
        // deltaFrames counts from the start of the piece, the packet's stamp from the start of the
        // block: an event at 10 in a piece that starts at 1024 is stamped 1034. A negative
        // deltaFrames is raised to 0 before the offset is added.
        packet.mTimestamp = static_cast<std::uint32_t>(std::max<VstInt32>(0, midi->deltaFrames) + pieceOffset);
        node->PostMIDIPacket(&packet);
    }
}

// Opens the plug-in's editor as a child of the container's native window. The pending flag makes
// the next TimerWakeup pass the editor's size to the container, by which time the editor has been
// opened and can give its real size.
void CFakeHostVST2::CreateGUI(AAX_IViewContainer* container)
{
    mResizePending = true;
    mViewContainer = container;
    if (mEffect == nullptr || container == nullptr)
        return;
    void* window = container->GetPtr();
    if (window == nullptr)
        return;
    ERect* rect = nullptr;
    Dispatch(effEditGetRect, 0, 0, &rect);
    Dispatch(effCanDo, 0, 0, const_cast<char*>("hasCockosViewAsConfig"));
    Dispatch(effEditOpen, 0, 0, window);
}

// The container is forgotten even without an effect: a later audioMasterSizeWindow or timer tick
// would otherwise resize a view that the host is taking down.
void CFakeHostVST2::CloseGUI()
{
    if (mEffect != nullptr)
    {
        VLOG_SITE("gui", kLogInfo, "HOST> Close editor...");
        Dispatch(effEditClose);
    }
    mViewContainer = nullptr;
    mResizePending = false;
}

// Leaves width and height untouched without an effect or when the plug-in gives no rectangle, so
// the caller has to preset them.
void CFakeHostVST2::GetViewSize(float& width, float& height)
{
    if (mEffect == nullptr)
        return;
    VLOG_SITE("gui", kLogInfo, "Ask Get View Size...");
    // The plug-in answers with a pointer to a rectangle it owns; starting from null shows when it
    // has set none.
    ERect* eRect = nullptr;
    Dispatch(effEditGetRect, 0, 0, &eRect);
    std::ostringstream extra;
    extra << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " ";
    if (!CheckOrLog(eRect != nullptr, "eRect != 0", "gui", __LINE__, extra.str()))
        return;
    width = static_cast<float>(eRect->right - eRect->left);
    height = static_cast<float>(eRect->bottom - eRect->top);
    VLOG("gui", kLogInfo, "VST2 Get View Size Width = " << width << " - Height = " << height);
    VLOG("gui", kLogDebug,
         "[LOG] ## eRect->bottom = " << eRect->bottom << "\n[LOG] ## eRect->top = " << eRect->top
                                     << "\n[LOG] ## eRect->right = " << eRect->right
                                     << "\n[LOG] ## eRect->left = " << eRect->left);
}

// Gives the open editor its idle time and, once after CreateGUI, passes the editor's size to the
// container. The flag is cleared even if no rectangle came back, so a plug-in without one is
// asked, and logged, once and not on each tick.
std::int32_t CFakeHostVST2::TimerWakeup()
{
    if (mEffect == nullptr)
        return 0;
    Dispatch(effEditIdle);
    if (mResizePending && mViewContainer != nullptr)
    {
        ERect* eRect = nullptr;
        Dispatch(effEditGetRect, 0, 0, &eRect);
        std::ostringstream extra;
        extra << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << " ";
        if (CheckOrLog(eRect != nullptr, "eRect != 0", "gui", __LINE__, extra.str()))
        {
            const int height = eRect->bottom - eRect->top;
            const int width = eRect->right - eRect->left;
            VLOG("gui", kLogInfo, "VST2 - TimerWakeup set view size to " << height << "x" << width);
            AAX_Point size;
            size.vert = static_cast<float>(height);
            size.horz = static_cast<float>(width);
            mViewContainer->SetViewSize(size);
        }
        mResizePending = false;
    }
    return 0;
}

void CFakeHostVST2::GetState(std::int32_t& size, void* data)
{
    if (mEffect == nullptr)
        return;
    const void* payload = nullptr;
    VstIntPtr length = 0;
    // The same flag decides in SetState how the payload is read, so chunk data goes back through
    // the chunk call and a parameter list through RestoreParameterState.
    if ((mEffect->flags & effFlagsProgramChunks) != 0)
    {
        void* chunk = nullptr;
        // Index 0 asks for the whole bank rather than the current program, and SetState uses the
        // same index. The chunk's memory belongs to the plug-in and is not freed here.
        length = Dispatch(effGetChunk, 0, 0, &chunk);
        payload = chunk;
    }
    else
    {
        // A plug-in without chunks keeps its state in its parameters: save their values.
        BuildParameterState();
        // The list is held in a member because payload must stay valid after this branch ends.
        payload = mParameterState.data();
        length = static_cast<VstIntPtr>(mParameterState.size());
    }
    if (payload == nullptr || length < 0 || length > std::numeric_limits<std::int32_t>::max() - kStateHeaderSize)
        length = 0;
    // With data, size holds the chunk size the caller has room for: write only what fits.
    const std::int32_t room = size;
    size = static_cast<std::int32_t>(length) + kStateHeaderSize;
    if (data != nullptr && length > 0 && size <= room)
        std::memcpy(data, payload, static_cast<std::size_t>(length));
}

void CFakeHostVST2::SetState(std::uint32_t size, const void* data)
{
    if (mEffect == nullptr)
        return;
    // A size below the header is no state of ours; an empty state has nothing to restore.
    if (size < static_cast<std::uint32_t>(kStateHeaderSize) || (size > kStateHeaderSize && data == nullptr))
    {
        VLOG("fakehost", kLogError, "SetState refused: size " << size);
        return;
    }
    const std::uint32_t length = size - kStateHeaderSize;
    if (length == 0)
        return;
    if ((mEffect->flags & effFlagsProgramChunks) != 0)
    {
        // Plug-ins that keep their state as text read the chunk with strlen: it goes to them
        // from a copy with a zero byte after the data (the size handed on stays the data's).
        // Those made with DPF read it as key and value texts, each ended by a zero; of a damaged
        // chunk whose last key runs to the end they read the value after that zero: a second
        // zero byte gives them an empty one. The copy lives until the next restore, for
        // plug-ins that read it after the call.
        const auto* bytes = static_cast<const unsigned char*>(data);
        // Room for the data and the added zero bytes is reserved together, so the insert does not
        // move the data a second time.
        mRestoredChunk.reserve(static_cast<std::size_t>(length) + kChunkTerminatorBytes);
        mRestoredChunk.assign(bytes, bytes + length);
        mRestoredChunk.insert(mRestoredChunk.end(), kChunkTerminatorBytes, 0);
        Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(length), mRestoredChunk.data());
    }
    else if (!RestoreParameterState(static_cast<const unsigned char*>(data), length))
        VLOG("fakehost", kLogError, "SetState refused: not a parameter state of this plug-in");
}

// With 3 parameters the result has 8 + 3 * 4 = 20 bytes: the tag, the count 3, and the values at
// bytes 8, 12 and 16. An effect without parameters gives the 8-byte head alone.
void CFakeHostVST2::BuildParameterState()
{
    const std::int32_t count = std::max(0, mEffect->numParams);
    mParameterState.assign(kParameterStateHeader + 4 * static_cast<std::size_t>(count), 0);
    std::memcpy(mParameterState.data(), kParameterStateTag, 4);
    std::memcpy(mParameterState.data() + 4, &count, 4);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const float value = mEffect->getParameter(mEffect, i);
        std::memcpy(mParameterState.data() + kParameterStateHeader + 4 * static_cast<std::size_t>(i), &value, 4);
    }
}

// Checks the whole layout before setting anything, so a refused state leaves the plug-in as it
// was. Length, tag and stored count must all agree with the effect's present count: with 3
// parameters only 20 bytes that store a 3 are accepted.
bool CFakeHostVST2::RestoreParameterState(const unsigned char* data, std::uint32_t length)
{
    const std::int32_t count = std::max(0, mEffect->numParams);
    // count is at least 0, so -1 cannot match it when the data is too short to hold a count. The
    // length test below also comes first, which keeps memcmp from reading past short data.
    std::int32_t stored = -1;
    if (length >= kParameterStateHeader)
        std::memcpy(&stored, data + 4, 4);
    if (length != kParameterStateHeader + 4 * static_cast<std::size_t>(count) ||
        std::memcmp(data, kParameterStateTag, 4) != 0 || stored != count)
        return false;
    for (std::int32_t i = 0; i < count; ++i)
    {
        float value = 0.0f;
        std::memcpy(&value, data + kParameterStateHeader + 4 * static_cast<std::size_t>(i), 4);
        // std::clamp would let a NaN through, so values that are not finite are skipped and their
        // parameters stay unchanged. The others are brought into the 0 to 1 range of VST2: 1.5
        // becomes 1.
        if (!std::isfinite(value))
            continue;
        mEffect->setParameter(mEffect, i, std::clamp(value, 0.0f, 1.0f));
    }
    return true;
}

// Properties come first and processing last, because processing ends with the effect switched off.
void CFakeHostVST2::CheckEffect()
{
    VLOG("init", kLogDebug, "HOST> Init check sequence...");
    CheckEffectProperties();
    CheckEffectProcessing();
    VLOG("init", kLogDebug, "HOST> Done...");
}

void CFakeHostVST2::CheckEffectProperties()
{
    VLOG("init", kLogDebug, "HOST> Gathering properties...");
    // The buffers start zeroed, so a text the plug-in does not supply is logged as empty.
    char name[kTextRoom] = {};
    char vendor[kTextRoom] = {};
    char product[kTextRoom] = {};
    Dispatch(effGetEffectName, 0, 0, name);
    Dispatch(effGetVendorString, 0, 0, vendor);
    Dispatch(effGetProductString, 0, 0, product);
    VLOG("init", kLogDebug, "Name = " << TextOf(name, kTextRoom));
    VLOG("init", kLogDebug, "Vendor = " << TextOf(vendor, kTextRoom));
    VLOG("init", kLogDebug, "Product = " << TextOf(product, kTextRoom));
    VLOG("init", kLogDebug, "numPrograms = " << mEffect->numPrograms);
    VLOG("init", kLogDebug, "numParams = " << mEffect->numParams);
    VLOG("init", kLogDebug, "numInputs = " << mEffect->numInputs);
    VLOG("init", kLogDebug, "numOutputs = " << mEffect->numOutputs);

    for (VstInt32 i = 0; i < mEffect->numPrograms; ++i)
    {
        char program[kTextRoom] = {};
        // An answer of 0 means the plug-in cannot name a program by index. The program is then
        // selected and asked for its current name, which leaves it selected; Init goes back to
        // program 0 afterwards.
        if (Dispatch(effGetProgramNameIndexed, i, 0, program) == 0)
        {
            Dispatch(effSetProgram, 0, i);
            Dispatch(effGetProgramName, 0, 0, program);
        }
        VLOG("init", kLogDebug, "Program " << i << ": " << TextOf(program, kTextRoom));
    }
    VLOG("init", kLogDebug, "Iterate Program OK");

    for (VstInt32 i = 0; i < mEffect->numParams; ++i)
    {
        char paramName[kTextRoom] = {};
        char display[kTextRoom] = {};
        char label[kTextRoom] = {};
        Dispatch(effGetParamName, i, 0, paramName);
        Dispatch(effGetParamDisplay, i, 0, display);
        Dispatch(effGetParamLabel, i, 0, label);
        const float value = mEffect->getParameter(mEffect, i);
        VLOG("init", kLogDebug,
             "Param " << i << ": " << TextOf(paramName, kTextRoom) << "[" << TextOf(display, kTextRoom) << ","
                      << TextOf(label, kTextRoom) << "] normalized = " << value);
    }
    VLOG("init", kLogDebug, "Iterate parameters OK");

    for (const char* canDo : {"receiveVstEvents", "receiveVstMidiEvent", "midiProgramNames"})
    {
        VLOG("init", kLogDebug, "Can do " << canDo);
        const VstIntPtr answer = Dispatch(effCanDo, 0, 0, const_cast<char*>(canDo));
        // VST2 answers a can-do query with 1 for yes, -1 for no and 0 for unknown; other values
        // are logged as question marks.
        const char* text = answer == -1 ? "definitely not!" : answer == 0 ? "don't know" : answer == 1 ? "yes" : "?????";
        VLOG("init", kLogDebug, text);
    }
    VLOG("init", kLogDebug, "Can-Do OK");
}

// Sends five blocks of 512 silent samples through the effect to see it run; the output is not
// looked at. The buffers are its own, so the channel tables that Process uses stay untouched.
void CFakeHostVST2::CheckEffectProcessing()
{
    constexpr VstInt32 kFrames = 512;
    const std::size_t inputs = static_cast<std::size_t>(std::max(0, mEffect->numInputs));
    const std::size_t outputs = static_cast<std::size_t>(std::max(0, mEffect->numOutputs));
    // Room for at least one channel exists even when the effect reports none.
    std::vector<float> inBuffers(std::max<std::size_t>(1, inputs) * kFrames, 0.0f);
    std::vector<float> outBuffers(std::max<std::size_t>(1, outputs) * kFrames, 0.0f);
    // The extra slot keeps data() from being null for an effect without channels and ends each
    // list with a null pointer.
    std::vector<float*> in(inputs + 1, nullptr);
    std::vector<float*> out(outputs + 1, nullptr);
    for (std::size_t c = 0; c < inputs; ++c)
        in[c] = &inBuffers[c * kFrames];
    for (std::size_t c = 0; c < outputs; ++c)
        out[c] = &outBuffers[c * kFrames];

    VLOG("init", kLogDebug, "HOST> Resume effect...");
    // Init has already switched the effect on, so SetMains passes nothing on here; the call
    // matters only if the effect is off.
    SetMains(true);
    for (int i = 0; i < 5; ++i)
    {
        VLOG("init", kLogDebug, "HOST> Process Replacing...");
        // processReplacing may write into its inputs, so they are silenced again before each
        // round.
        std::fill(inBuffers.begin(), inBuffers.end(), 0.0f);
        mEffect->processReplacing(mEffect, in.data(), out.data(), kFrames);
    }
    VLOG("init", kLogDebug, "HOST> Suspend effect...");
    SetMains(false);
}
