/*
 * Plug-in side of a VST2 sine instrument that host tests drive and observe. The static callbacks
 * placed in the AEffect find their instance through its object field and forward to it, and what
 * arrives is noted in a report shared with the test. Dispatcher calls change state and queue event
 * lists; the next process call asks the host for the time, drains the queue, renders one block and
 * then sends transposed notes back. The instance lives until effClose, whose dispatcher call
 * deletes it, so the effect pointer must not be used after that.
 */
#include "TestVst2Instrument.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

constexpr const char* kParamNames[kZephorinsTestVst2Params] = {"Gain", "Cutoff", "Resonance", "Mode"};
constexpr const char* kProgramNames[2] = {"Init", "Bright"};
// Bytes before the filler: 4 of tag, 4 of version, 4 of count, then one 4-byte float per
// parameter. With 4 parameters that is 12 + 16 = 28.
constexpr std::int32_t kChunkHeader = 12 + 4 * kZephorinsTestVst2Params;

// room counts the terminator, and strncpy pads with zeros, so the whole room is written even for
// short text: "Init" with room 24 writes 4 letters and 20 zeros. The destination must therefore
// hold at least room bytes. Longer text is cut to room - 1 characters, and a null destination is
// ignored.
void CopyText(void* ptr, const char* text, std::size_t room)
{
    if (ptr == nullptr)
        return;
    std::strncpy(static_cast<char*>(ptr), text, room - 1);
    static_cast<char*>(ptr)[room - 1] = '\0';
}

} // namespace

// Copies the config, so later changes to it do not reach this instance, but keeps a reference to
// the report, which must outlive it. The effect is filled in before the host is called, because
// CallHost hands the host its address and the host may read it during the callback.
TestVst2Instrument::TestVst2Instrument(Vst2::audioMasterCallback host, const ZephorinsTestVst2Config& config,
                                       ZephorinsTestVst2Report& report)
    : m_host(host), m_config(config), m_report(report)
{
    m_effect.magic = Vst2::kEffectMagic;
    m_effect.dispatcher = &StaticDispatcher;
    m_effect.setParameter = &StaticSetParameter;
    m_effect.getParameter = &StaticGetParameter;
    m_effect.processReplacing = &StaticProcessReplacing;
    m_effect.numPrograms = 2;
    m_effect.numParams = kZephorinsTestVst2Params;
    m_effect.numInputs = config.numInputs;
    m_effect.numOutputs = config.numOutputs;
    m_effect.flags = Vst2::effFlagsHasEditor | Vst2::effFlagsCanReplacing | Vst2::effFlagsProgramChunks |
                     Vst2::effFlagsIsSynth;
    m_effect.object = this;
    m_effect.uniqueID = config.uniqueID;
    m_effect.version = 1;
    // Mirrors the defaults, so the report is right even when the host never sets a parameter.
    for (std::int32_t i = 0; i < kZephorinsTestVst2Params; ++i)
        m_report.params[i] = m_params[i];

    // What a plug-in typically asks while it is being created: some ask with a null effect.
    if (m_host != nullptr)
    {
        m_report.hostVersionWithoutEffect = m_host(nullptr, Vst2::audioMasterVersion, 0, 0, nullptr, 0.0f);
        m_report.hostVersion = CallHost(Vst2::audioMasterVersion, 0, 0, nullptr, 0.0f);
        m_report.hostBlockSizeAtCreation = CallHost(Vst2::audioMasterGetBlockSize, 0, 0, nullptr, 0.0f);
        CallHost(Vst2::audioMasterGetVendorString, 0, 0, m_report.hostVendor, 0.0f);
        CallHost(Vst2::audioMasterGetProductString, 0, 0, m_report.hostProduct, 0.0f);
    }
}

// Without a host callback the answer is 0, which ReadTime takes as a null time pointer.
Vst2::VstIntPtr TestVst2Instrument::CallHost(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value,
                                             void* ptr, float opt)
{
    return m_host != nullptr ? m_host(&m_effect, opcode, index, value, ptr, opt) : 0;
}

TestVst2Instrument* TestVst2Instrument::From(Vst2::AEffect* effect)
{
    return effect != nullptr ? static_cast<TestVst2Instrument*>(effect->object) : nullptr;
}

Vst2::VstIntPtr TestVst2Instrument::StaticDispatcher(Vst2::AEffect* effect, Vst2::VstInt32 opcode,
                                                     Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                                                     float opt)
{
    TestVst2Instrument* self = From(effect);
    if (self == nullptr)
        return 0;
    // The result is taken before the delete, because both the instance and the AEffect inside it
    // are gone afterwards. Deleting here requires that the instance was created with new.
    const Vst2::VstIntPtr result = self->Dispatch(opcode, index, value, ptr, opt);
    if (opcode == Vst2::effClose)
        delete self;
    return result;
}

void TestVst2Instrument::StaticProcessReplacing(Vst2::AEffect* effect, float** inputs, float** outputs,
                                                Vst2::VstInt32 frames)
{
    if (TestVst2Instrument* self = From(effect))
        self->Process(inputs, outputs, frames);
}

void TestVst2Instrument::StaticSetParameter(Vst2::AEffect* effect, Vst2::VstInt32 index, float value)
{
    TestVst2Instrument* self = From(effect);
    if (self == nullptr)
        return;
    // Counted before the range check, so a call with index 4 raises the count and shows up as the
    // last index while the parameters keep their values.
    ++self->m_report.setParameterCalls;
    self->m_report.lastSetParameterIndex = index;
    // Out-of-range indexes are a host fault: record it, touch nothing.
    if (index < 0 || index >= kZephorinsTestVst2Params)
        return;
    self->m_params[index] = value;
    self->m_report.params[index] = value;
}

float TestVst2Instrument::StaticGetParameter(Vst2::AEffect* effect, Vst2::VstInt32 index)
{
    TestVst2Instrument* self = From(effect);
    if (self == nullptr || index < 0 || index >= kZephorinsTestVst2Params)
        return -100.0f;  // a value no caller should ever show
    return self->m_params[index];
}

Vst2::VstIntPtr TestVst2Instrument::Dispatch(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value,
                                             void* ptr, float opt)
{
    // Logged before the switch, so opcodes without a case are recorded too. Once the log is full,
    // further calls are still carried out but no longer recorded.
    if (m_report.opcodeCount < kZephorinsTestVst2MaxOpcodes)
    {
        m_report.opcodes[m_report.opcodeCount] = opcode;
        m_report.opcodeValues[m_report.opcodeCount] = value;
        ++m_report.opcodeCount;
    }
    switch (opcode)
    {
    case Vst2::effSetProgram:
        // Values outside 0 to 1 leave the program unchanged, which keeps m_program a valid index
        // for kProgramNames below. Changing the program does not touch the parameters.
        if (value >= 0 && value < m_effect.numPrograms)
            m_program = static_cast<std::int32_t>(value);
        return 0;
    case Vst2::effGetProgram:
        return m_program;
    case Vst2::effGetProgramName:
        CopyText(ptr, kProgramNames[m_program], 24);
        return 0;
    case Vst2::effGetProgramNameIndexed:
        if (index < 0 || index >= m_effect.numPrograms)
            return 0;
        CopyText(ptr, kProgramNames[index], 24);
        return 1;
    case Vst2::effGetParamLabel:
        CopyText(ptr, index == 1 ? "Hz" : "", 8);
        return 0;
    case Vst2::effGetParamDisplay:
        if (ptr != nullptr && index >= 0 && index < kZephorinsTestVst2Params)
        {
            char text[16];
            // Formatted into a larger buffer first, then cut to 7 characters plus the terminator:
            // 0.5 gives "0.500", while 12345.678 would give "12345.6".
            std::snprintf(text, sizeof text, "%.3f", static_cast<double>(m_params[index]));
            CopyText(ptr, text, 8);
        }
        return 0;
    case Vst2::effGetParamName:
        if (index >= 0 && index < kZephorinsTestVst2Params)
            CopyText(ptr, kParamNames[index], 32);
        return 0;
    case Vst2::effSetSampleRate:
        m_sampleRate = opt;
        m_report.sampleRate = opt;
        return 0;
    case Vst2::effSetBlockSize:
        m_report.blockSize = value;
        return 0;
    case Vst2::effMainsChanged:
        m_report.resumed = value != 0 ? 1 : 0;
        return 0;
    case Vst2::effEditGetRect:
        if (ptr != nullptr)
        {
            // Static because the host receives a pointer to it and reads it after this call
            // returns. The third and fourth fields are bottom and right, hence height before
            // width.
            static Vst2::ERect rect{0, 0, TestVst2Editor::kHeight, TestVst2Editor::kWidth};
            *static_cast<Vst2::ERect**>(ptr) = &rect;
            return 1;
        }
        return 0;
    case Vst2::effEditOpen:
        // The count and the parent are recorded before the attempt, so a failed open still appears
        // in the report; editorWindow is set only on success.
        ++m_report.editorOpens;
        m_report.editorParent = reinterpret_cast<std::uintptr_t>(ptr);
        if (!m_editor.Open(reinterpret_cast<std::uintptr_t>(ptr)))
            return 0;
        m_report.editorWindow = m_editor.Window();
        return 1;
    case Vst2::effEditClose:
        ++m_report.editorCloses;
        m_editor.Close();
        m_report.editorWindow = 0;
        return 0;
    case Vst2::effEditIdle:
        ++m_report.editorIdles;
        m_report.editorXEvents += m_editor.Idle();
        return 0;
    case Vst2::effGetChunk:
        if (ptr == nullptr)
            return 0;
        // The host gets a pointer into m_chunk, not a copy. It holds good until the next
        // effGetChunk rebuilds the vector or the effect is closed.
        BuildChunk();
        *static_cast<void**>(ptr) = m_chunk.data();
        return static_cast<Vst2::VstIntPtr>(m_chunk.size());
    case Vst2::effSetChunk:
        return SetChunk(ptr, value);
    case Vst2::effProcessEvents:
        // Only the pointer is stored, and Process reads through it later. A 65th list before the
        // next block is dropped, though the answer is still 1.
        if (ptr != nullptr && m_pendingCount < static_cast<std::int32_t>(m_pendingLists.size()))
            m_pendingLists[m_pendingCount++] = static_cast<const Vst2::VstEvents*>(ptr);
        return 1;
    case Vst2::effGetEffectName:
        CopyText(ptr, "ZephorinsTestVst2", 32);
        return 1;
    case Vst2::effGetVendorString:
        CopyText(ptr, m_config.vendor, Vst2::kVstMaxVendorStrLen);
        return 1;
    case Vst2::effGetProductString:
        CopyText(ptr, "Zephorins Test Instrument", Vst2::kVstMaxProductStrLen);
        return 1;
    case Vst2::effGetVendorVersion:
        return m_config.vendorVersion;
    case Vst2::effCanDo:
    {
        const char* text = static_cast<const char*>(ptr);
        if (text == nullptr)
            return 0;
        // Answers 0, the VST2 "don't know", and counts the question; other unknown texts below get
        // -1, a plain "no".
        if (std::strcmp(text, "hasCockosViewAsConfig") == 0)
        {
            ++m_report.canDoCockosAsked;
            return 0;
        }
        if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0 ||
            std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0)
            return 1;
        return -1;
    }
    default:
        return 0;
    }
}

// Applies every queued event before rendering the first sample, so deltaFrames has no effect on
// the sound: a note switched on and off within one block stays silent. The input buffers are not
// read.
void TestVst2Instrument::Process(float** /*inputs*/, float** outputs, Vst2::VstInt32 frames)
{
    ++m_report.processCalls;
    m_report.lastSampleFrames = frames;
    if (frames > m_report.maxSampleFrames)
        m_report.maxSampleFrames = frames;
    // Taken before the queue is emptied below, otherwise it would read 0 for each block.
    m_report.lastBlockEventLists = m_pendingCount;
    ReadTime();

    m_echoCount = 0;
    for (std::int32_t l = 0; l < m_pendingCount; ++l)
    {
        const Vst2::VstEvents* list = m_pendingLists[l];
        for (std::int32_t e = 0; e < list->numEvents; ++e)
        {
            const Vst2::VstEvent* event = list->events[e];
            // The type is checked first because the cast to the MIDI layout only fits events of
            // that type. Other types and null entries are skipped.
            if (event != nullptr && event->type == Vst2::kVstMidiType)
                HandleMidi(*reinterpret_cast<const Vst2::VstMidiEvent*>(event));
        }
    }
    m_pendingCount = 0;

    // Phase advance per sample, in radians, with note 69 at 440 Hz and twelve notes to a doubling.
    // At 44100 Hz note 69 gives about 0.0627, and note 81 (880 Hz) twice that.
    const double step = m_note >= 0 ? 2.0 * M_PI * 440.0 * std::pow(2.0, (m_note - 69) / 12.0) / m_sampleRate : 0.0;
    const float gain = 0.5f * m_params[0];
    for (Vst2::VstInt32 i = 0; i < frames; ++i)
    {
        const float sample = m_note >= 0 ? gain * static_cast<float>(std::sin(m_phase)) : 0.0f;
        m_phase += step;
        // Each output channel gets the same sample, overwriting what the buffer held.
        for (std::int32_t c = 0; c < m_effect.numOutputs; ++c)
            outputs[c][i] = sample;
    }
    SendEchoes();
}

void TestVst2Instrument::HandleMidi(const Vst2::VstMidiEvent& event)
{
    // A full log stops the recording only; the event still plays and echoes.
    if (m_report.midiSeenCount < kZephorinsTestVst2MaxMidi)
    {
        ZephorinsTestVst2MidiSeen& seen = m_report.midiSeen[m_report.midiSeenCount++];
        seen.deltaFrames = event.deltaFrames;
        seen.flags = event.flags;
        seen.byteSize = event.byteSize;
        std::memcpy(seen.data, event.midiData, 4);
    }
    const unsigned char status = static_cast<unsigned char>(event.midiData[0]);
    // The masks keep data bytes within 0 to 127, and the unsigned casts stop a signed char from
    // turning negative.
    const int note = static_cast<unsigned char>(event.midiData[1]) & 0x7F;
    const int velocity = static_cast<unsigned char>(event.midiData[2]) & 0x7F;
    // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
    const bool noteOn = (status & 0xF0) == 0x90 && velocity > 0;
    const bool noteOff = (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && velocity == 0);
    // The newest note takes over the single voice, and only its own note-off silences it: hold 60,
    // press 64, release 60, and 64 keeps sounding.
    if (noteOn)
        m_note = note;
    else if (noteOff && note == m_note)
        m_note = -1;
    // Notes above 115 get no echo, since 116 + 12 = 128 is no longer a MIDI note. The echo copies
    // the whole event, so channel, velocity and deltaFrames stay the same.
    if ((noteOn || noteOff) && m_echoCount < static_cast<std::int32_t>(m_echo.size()) && note + 12 < 128)
    {
        Vst2::VstMidiEvent& echo = m_echo[m_echoCount++];
        echo = event;
        echo.midiData[1] = static_cast<char>(note + 12);
    }
}

void TestVst2Instrument::SendEchoes()
{
    if (m_echoCount == 0)
        return;
    // The MIDI echoes and one sysex event, which a host must not pass on as MIDI.
    static char dump[6] = {char(0xF0), 0x7D, 0x01, 0x02, 0x03, char(0xF7)};
    Vst2::VstMidiSysexEvent sysex{};
    sysex.type = Vst2::kVstSysExType;
    sysex.byteSize = sizeof(sysex);
    sysex.dumpBytes = sizeof(dump);
    sysex.sysexDump = dump;
    // Stands in for the VstEvents layout with a longer pointer array: 256 echoes, the capacity of
    // m_echo, plus the sysex event. The field order must match, as the host reads it as an event
    // list.
    struct
    {
        Vst2::VstInt32 numEvents;
        Vst2::VstIntPtr reserved;
        Vst2::VstEvent* events[257];
    } list{};
    list.events[0] = reinterpret_cast<Vst2::VstEvent*>(&sysex);
    for (std::int32_t i = 0; i < m_echoCount; ++i)
        list.events[i + 1] = reinterpret_cast<Vst2::VstEvent*>(&m_echo[i]);
    list.numEvents = m_echoCount + 1;
    // The list and the sysex event are on the stack and m_echo is refilled in the next block, so
    // the host must read or copy them during this call. The counts below rise whatever the host
    // answers.
    CallHost(Vst2::audioMasterProcessEvents, 0, 0, &list, 0.0f);
    m_report.sentMidiCount += m_echoCount;
    ++m_report.sentSysexCount;
}

void TestVst2Instrument::ReadTime()
{
    const Vst2::VstIntPtr answer = CallHost(Vst2::audioMasterGetTime, 0,
                                            Vst2::kVstPpqPosValid | Vst2::kVstTempoValid | Vst2::kVstTimeSigValid,
                                            nullptr, 0.0f);
    const auto* time = reinterpret_cast<const Vst2::VstTimeInfo*>(answer);
    m_report.timeAsked = 1;
    // No time from the host is marked by flags of -1; the other time fields keep the values of an
    // earlier block.
    if (time == nullptr)
    {
        m_report.timeFlags = -1;
        return;
    }
    m_report.timeFlags = time->flags;
    m_report.timeSamplePos = time->samplePos;
    m_report.timeSampleRate = time->sampleRate;
    m_report.timePpqPos = time->ppqPos;
    m_report.timeTempo = time->tempo;
    m_report.timeSigNumerator = time->timeSigNumerator;
    m_report.timeSigDenominator = time->timeSigDenominator;
}

void TestVst2Instrument::BuildChunk()
{
    // A configured size below the 28-byte header is raised to it, so the parameters always fit.
    const std::int32_t size = m_config.chunkSize < kChunkHeader ? kChunkHeader : m_config.chunkSize;
    m_chunk.assign(static_cast<std::size_t>(size), 0);
    std::memcpy(m_chunk.data(), "ZTV2", 4);
    const std::int32_t version = 1;
    const std::int32_t count = kZephorinsTestVst2Params;
    std::memcpy(m_chunk.data() + 4, &version, 4);
    std::memcpy(m_chunk.data() + 8, &count, 4);
    std::memcpy(m_chunk.data() + 12, m_params.data(), 4 * kZephorinsTestVst2Params);
    // Fills the rest with a pattern that depends on position, wrapping at 256: byte 28 is 196 and
    // byte 37 is 3 (259 - 256). A shifted or shortened copy thus differs from the original.
    for (std::int32_t i = kChunkHeader; i < size; ++i)
        m_chunk[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7);
}

Vst2::VstIntPtr TestVst2Instrument::SetChunk(const void* data, Vst2::VstIntPtr size)
{
    m_report.lastSetChunkSize = size;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Runs before any validation, so rejected chunks are reported too. For non-null data the
    // caller's buffer must be readable for two bytes beyond size.
    for (int i = 0; i < 2; ++i)
        m_report.lastSetChunkBytesAfter[i] = bytes != nullptr && size >= 0 ? bytes[size + i] : -1;
    std::int32_t version = 0;
    std::int32_t count = 0;
    // The fields are read only when the full header is there; otherwise both stay 0 and the check
    // below rejects the chunk.
    if (bytes != nullptr && size >= kChunkHeader)
    {
        std::memcpy(&version, bytes + 4, 4);
        std::memcpy(&count, bytes + 8, 4);
    }
    // Nothing is changed unless every check passes, so a rejected chunk leaves the parameters as
    // they were. The filler after the header is not compared, and any size from 28 bytes up is
    // accepted.
    if (bytes == nullptr || size < kChunkHeader || std::memcmp(bytes, "ZTV2", 4) != 0 || version != 1 ||
        count != kZephorinsTestVst2Params)
    {
        ++m_report.chunksRejected;
        return 0;
    }
    std::memcpy(m_params.data(), bytes + 12, 4 * kZephorinsTestVst2Params);
    // Restoring bypasses StaticSetParameter, so the report's copy is refreshed here and
    // setParameterCalls does not rise.
    for (std::int32_t i = 0; i < kZephorinsTestVst2Params; ++i)
        m_report.params[i] = m_params[i];
    ++m_report.chunksRestored;
    return 1;
}
