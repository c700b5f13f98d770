#pragma once
// What the VST2 fake host's tests drive it with: the AAX side of one block (context, audio
// buffers, MIDI nodes, transport), a view container and the test instrument's window. Tests
// that need X start testsupport's PrivateXServer.

#include "AAXBridge_Context.h"
#include "aaxkit/AAX_IMIDINode.h"
#include "aaxkit/AAX_ITransport.h"
#include "aaxbridge/tests/TestTransport.h"
#include "aaxkit/AAX_IViewContainer.h"
#include "testplugins/vst2instrument/TestVst2Report.h"

#include <cstdint>
#include <string>
#include <vector>

class TestMidiNode : public AAX_IMIDINode
{
public:
    std::vector<AAX_CMidiPacket> input;   // the block's packets (input node)
    std::vector<AAX_CMidiPacket> posted;  // packets the plug-in side posted (output node)
    AAX_ITransport* transport = nullptr;  // transport node

    void Add(std::uint32_t timestamp, std::initializer_list<unsigned char> bytes, bool immediate = false);
    AAX_CMidiStream* GetNodeBuffer() override;
    AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override;
    AAX_ITransport* GetTransport() override { return transport; }

private:
    AAX_CMidiStream m_stream;
};

// One block of an instance: the context the process callback would hand over, with its own
// buffers. Output channels start filled with a marker value so unwritten samples show.
class TestBlock
{
public:
    static constexpr float kMarker = 7.0f;

    TestBlock(std::int32_t frames, std::int32_t inputs = 2, std::int32_t outputs = 2, float sampleRate = 48000.0f);

    AAXBridge_Context* Context() { return &m_context; }
    void Reset();  // outputs back to the marker, MIDI input emptied
    std::vector<float>& Out(std::size_t channel) { return m_outputs[channel]; }
    std::vector<float>& Canary() { return m_canary; }
    bool CanaryIntact() const;

    TestMidiNode midiIn;
    TestMidiNode midiOut;
    TestMidiNode transportNode;
    TestTransport transport;

private:
    std::int32_t m_frames;
    float m_sampleRate;
    std::vector<std::vector<float>> m_inputs;
    std::vector<std::vector<float>> m_outputs;
    std::vector<float> m_canary;  // what a plug-in would write through one pointer too many
    std::vector<float*> m_inputPointers;
    std::vector<float*> m_outputPointers;
    AAXBridge_Context m_context{};
};

class TestViewContainer : public AAX_IViewContainer
{
public:
    explicit TestViewContainer(std::uintptr_t window) : m_window(window) {}
    std::vector<AAX_Point> sizes;  // every SetViewSize

    std::int32_t GetType() override { return AAX_eViewContainer_Type_X11; }
    void* GetPtr() override { return reinterpret_cast<void*>(m_window); }
    AAX_Result GetModifiers(std::uint32_t* modifiers) override;
    AAX_Result SetViewSize(AAX_Point& size) override;
    AAX_Result HandleParameterMouseDown(AAX_CParamID, std::uint32_t) override { return AAX_SUCCESS; }
    AAX_Result HandleParameterMouseDrag(AAX_CParamID, std::uint32_t) override { return AAX_SUCCESS; }
    AAX_Result HandleParameterMouseUp(AAX_CParamID, std::uint32_t) override { return AAX_SUCCESS; }

private:
    std::uintptr_t m_window;
};

// The test instrument module as the tests see it: loaded once more by path (the same copy the
// fake host loads), with its exported window.
class TestInstrument
{
public:
    static std::string Path();
    static TestInstrument& Get();

    void Configure(const ZephorinsTestVst2Config* config) { m_configure(config); }
    static ZephorinsTestVst2Config Defaults();
    const ZephorinsTestVst2Report& Report() { return *m_report(); }
    std::intptr_t Automate(std::int32_t index, float value) { return m_automate(index, value); }
    std::intptr_t SizeWindow(std::int32_t width, std::int32_t height) { return m_sizeWindow(width, height); }
    std::intptr_t SendMidi(unsigned char s, unsigned char d1, unsigned char d2) { return m_sendMidi(s, d1, d2); }

private:
    TestInstrument();
    void* m_handle = nullptr;
    ZephorinsTestVst2ConfigureProc m_configure = nullptr;
    ZephorinsTestVst2ReportProc m_report = nullptr;
    ZephorinsTestVst2AutomateProc m_automate = nullptr;
    ZephorinsTestVst2SizeWindowProc m_sizeWindow = nullptr;
    ZephorinsTestVst2SendMidiProc m_sendMidi = nullptr;
};

// A MIDI packet of up to 4 bytes (more are dropped).
AAX_CMidiPacket MidiPacket(std::uint32_t timestamp, std::initializer_list<unsigned char> bytes, bool immediate = false);

// Root-mean-square of a buffer.
double Rms(const std::vector<float>& samples);
