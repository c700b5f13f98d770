#pragma once
// The project's own VST2 test instrument: a sine voice per held note, four parameters, a
// chunk state, MIDI out (each note echoed an octave up, plus one sysex event the host must not
// turn into MIDI), the host's time information read every block, and an X11 editor. It records
// what it sees in the module's report (TestVst2Report.h).
//
// The effect keeps the event lists that effProcessEvents hands it and reads them only in the
// next processReplacing, as the interface allows: a host that reuses one event record per
// call makes this instrument see the wrong events.

#include "aaxbridge/src/vst2/VST2Abi.h"
#include "TestVst2Editor.h"
#include "TestVst2Report.h"

#include <array>
#include <vector>

class TestVst2Instrument
{
public:
    TestVst2Instrument(Vst2::audioMasterCallback host, const ZephorinsTestVst2Config& config,
                       ZephorinsTestVst2Report& report);

    Vst2::AEffect* Effect() { return &m_effect; }
    Vst2::VstIntPtr CallHost(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                             float opt);

private:
    static TestVst2Instrument* From(Vst2::AEffect* effect);
    static Vst2::VstIntPtr StaticDispatcher(Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index,
                                            Vst2::VstIntPtr value, void* ptr, float opt);
    static void StaticProcessReplacing(Vst2::AEffect* effect, float** inputs, float** outputs,
                                       Vst2::VstInt32 frames);
    static void StaticSetParameter(Vst2::AEffect* effect, Vst2::VstInt32 index, float value);
    static float StaticGetParameter(Vst2::AEffect* effect, Vst2::VstInt32 index);

    Vst2::VstIntPtr Dispatch(Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr,
                             float opt);
    void Process(float** inputs, float** outputs, Vst2::VstInt32 frames);
    void HandleMidi(const Vst2::VstMidiEvent& event);
    void SendEchoes();
    void ReadTime();
    Vst2::VstIntPtr SetChunk(const void* data, Vst2::VstIntPtr size);
    void BuildChunk();

    Vst2::AEffect m_effect{};
    Vst2::audioMasterCallback m_host;
    ZephorinsTestVst2Config m_config;
    ZephorinsTestVst2Report& m_report;
    TestVst2Editor m_editor;
    float m_sampleRate = 44100.0f;
    std::array<float, kZephorinsTestVst2Params> m_params{{0.5f, 0.25f, 0.75f, 0.0f}};
    std::int32_t m_program = 0;
    std::vector<unsigned char> m_chunk;

    // The lists handed in since the last block (kept as pointers, read at process time).
    std::array<const Vst2::VstEvents*, 64> m_pendingLists{};
    std::int32_t m_pendingCount = 0;

    // Voices: the held note and its phase (one voice is enough for the tests).
    std::int32_t m_note = -1;
    double m_phase = 0.0;

    // Echo events for the host, built in the block.
    std::array<Vst2::VstMidiEvent, 256> m_echo{};
    std::int32_t m_echoCount = 0;
};
