/*
 * Plays the AAX host for the tests of the VST2 fake host. A test queues MIDI in a TestBlock, hands
 * its context to the code under test, then looks at the output channels, the posted packets and
 * the canary; Reset readies the same block for another run. TestInstrument works from the other
 * side: it opens the test plug-in's library and calls its exported functions, so a test can
 * configure the instrument and read its report.
 */
#include "vst2/tests/Vst2TestSupport.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

void TestMidiNode::Add(std::uint32_t timestamp, std::initializer_list<unsigned char> bytes, bool immediate)
{
    input.push_back(MidiPacket(timestamp, bytes, immediate));
}

// The stream is refilled on each call, since Add may have moved the vector's storage. It points
// into input rather than copying it, so it holds good only until input changes again.
AAX_CMidiStream* TestMidiNode::GetNodeBuffer()
{
    m_stream.mBufferSize = static_cast<std::uint32_t>(input.size());
    m_stream.mBuffer = input.empty() ? nullptr : input.data();
    return &m_stream;
}

AAX_Result TestMidiNode::PostMIDIPacket(AAX_CMidiPacket* packet)
{
    posted.push_back(*packet);
    return AAX_SUCCESS;
}

// Each pointer array gets one entry more than there are channels, aimed at the shared canary. With
// 2 outputs, m_outputPointers has 3 entries, and a write through index 2 lands in m_canary instead
// of in foreign memory.
TestBlock::TestBlock(std::int32_t frames, std::int32_t inputs, std::int32_t outputs, float sampleRate)
    : m_frames(frames), m_sampleRate(sampleRate)
{
    m_inputs.assign(static_cast<std::size_t>(inputs), std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
    m_outputs.assign(static_cast<std::size_t>(outputs), std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
    m_canary.assign(static_cast<std::size_t>(frames), kMarker);
    for (auto& in : m_inputs)
        m_inputPointers.push_back(in.data());
    m_inputPointers.push_back(m_canary.data());
    for (auto& out : m_outputs)
        m_outputPointers.push_back(out.data());
    m_outputPointers.push_back(m_canary.data());
    transportNode.transport = &transport;
    // The context holds addresses of this block's own members, so it can be used only while the
    // block lives.
    m_context.mSampleRate = &m_sampleRate;
    m_context.mMIDINodeIn = &midiIn;
    m_context.mMIDINodeOut = &midiOut;
    m_context.mTransportNode = &transportNode;
    m_context.mInputs = m_inputPointers.data();
    m_context.mOutputs = m_outputPointers.data();
    m_context.mBufferLength = &m_frames;
    Reset();
}

// Leaves midiOut.posted and the canary alone, so both gather evidence over several blocks.
void TestBlock::Reset()
{
    for (auto& out : m_outputs)
        std::fill(out.begin(), out.end(), kMarker);
    midiIn.input.clear();
}

bool TestBlock::CanaryIntact() const
{
    for (float v : m_canary)
        if (v != kMarker)
            return false;
    return true;
}

AAX_Result TestViewContainer::GetModifiers(std::uint32_t* modifiers)
{
    *modifiers = 0;
    return AAX_SUCCESS;
}

AAX_Result TestViewContainer::SetViewSize(AAX_Point& size)
{
    sizes.push_back(size);
    return AAX_SUCCESS;
}

std::string TestInstrument::Path()
{
    return VST2_TEST_INSTRUMENT;
}

TestInstrument& TestInstrument::Get()
{
    static TestInstrument instrument;
    return instrument;
}

TestInstrument::TestInstrument()
{
    m_handle = dlopen(Path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr)
        throw std::runtime_error(std::string("cannot load the test instrument: ") + dlerror());
    m_configure = reinterpret_cast<ZephorinsTestVst2ConfigureProc>(dlsym(m_handle, "ZephorinsTestVst2_Configure"));
    m_report = reinterpret_cast<ZephorinsTestVst2ReportProc>(dlsym(m_handle, "ZephorinsTestVst2_Report"));
    m_automate = reinterpret_cast<ZephorinsTestVst2AutomateProc>(dlsym(m_handle, "ZephorinsTestVst2_Automate"));
    m_sizeWindow =
        reinterpret_cast<ZephorinsTestVst2SizeWindowProc>(dlsym(m_handle, "ZephorinsTestVst2_SizeWindow"));
    m_sendMidi = reinterpret_cast<ZephorinsTestVst2SendMidiProc>(dlsym(m_handle, "ZephorinsTestVst2_SendMidi"));
    if (!m_configure || !m_report || !m_automate || !m_sizeWindow || !m_sendMidi)
        throw std::runtime_error("the test instrument lacks its test window");
}

ZephorinsTestVst2Config TestInstrument::Defaults()
{
    ZephorinsTestVst2Config config{};
    config.numInputs = 0;
    config.numOutputs = 2;
    config.uniqueID = 0x5A547632;
    config.vendorVersion = 0x010203;
    config.chunkSize = 1000;
    // The value-initialised config is zero throughout, and copying at most size - 1 characters
    // keeps the final byte as terminator.
    std::strncpy(config.vendor, "Veltrix", sizeof config.vendor - 1);
    return config;
}

AAX_CMidiPacket MidiPacket(std::uint32_t timestamp, std::initializer_list<unsigned char> bytes, bool immediate)
{
    AAX_CMidiPacket packet{};
    packet.mTimestamp = timestamp;
    packet.mLength = static_cast<std::uint32_t>(bytes.size());
    std::size_t i = 0;
    for (unsigned char b : bytes)
        if (i < 4)
            packet.mData[i++] = b;
    packet.mIsImmediate = immediate;
    return packet;
}

// For {3, 4} this is sqrt(25 / 2), about 3.54; an empty buffer gives 0 instead of dividing by
// zero.
double Rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}
