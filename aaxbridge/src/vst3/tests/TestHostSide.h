#pragma once
// The AAX host's side of an instance, as the VST3 fake host meets it: MIDI nodes, transport,
// view container, the algorithm context of a block, and an instance thread with a run loop.

#include "aaxbridge/src/AAXBridge_Context.h"

#include "aaxkit/AAX_IMIDINode.h"
#include "aaxkit/AAX_ITransport.h"
#include "aaxbridge/tests/TestTransport.h"
#include "aaxkit/AAX_IViewContainer.h"

#include "vst3hosting/ThreadEventLoop.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vst3test
{

using ::TestTransport;

// A MIDI node: the packets of the next block (input), the packets posted (output), a transport.
class TestMidiNode : public AAX_IMIDINode
{
public:
    explicit TestMidiNode(AAX_ITransport* transport = nullptr) : mTransport(transport) {}

    void SetPackets(std::vector<AAX_CMidiPacket> packets);
    std::vector<AAX_CMidiPacket> TakePosted();

    AAX_CMidiStream* GetNodeBuffer() override { return &mStream; }
    AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override;
    AAX_ITransport* GetTransport() override { return mTransport; }

private:
    AAX_ITransport* mTransport;
    std::vector<AAX_CMidiPacket> mPackets;
    AAX_CMidiStream mStream;
    std::mutex mMutex;
    std::vector<AAX_CMidiPacket> mPosted;
};

AAX_CMidiPacket Packet(std::uint32_t timestamp, unsigned char status, unsigned char data1, unsigned char data2,
                       bool immediate = false);

// The host's view: an X11 window id (or any pointer), resize requests and mouse gestures.
class TestViewContainer : public AAX_IViewContainer
{
public:
    struct MouseCall
    {
        std::string kind; // "down", "drag", "up"
        std::string id;
        std::uint32_t modifiers;
    };

    std::int32_t type = AAX_eViewContainer_Type_X11;
    void* ptr = nullptr;
    std::uint32_t modifiers = 0;

    std::vector<AAX_Point> sizes;      // every SetViewSize
    std::vector<MouseCall> mouseCalls; // every HandleParameterMouse*
    std::mutex mutex;

    std::int32_t GetType() override { return type; }
    void* GetPtr() override { return ptr; }
    AAX_Result GetModifiers(std::uint32_t* value) override
    {
        *value = modifiers;
        return AAX_SUCCESS;
    }
    AAX_Result SetViewSize(AAX_Point& size) override;
    AAX_Result HandleParameterMouseDown(AAX_CParamID id, std::uint32_t mods) override;
    AAX_Result HandleParameterMouseDrag(AAX_CParamID id, std::uint32_t mods) override;
    AAX_Result HandleParameterMouseUp(AAX_CParamID id, std::uint32_t mods) override;
};

// One block's algorithm context with its own stereo buffers.
class TestBlock
{
public:
    explicit TestBlock(std::int32_t maxSamples = 4096);

    // Lays the context out for a block of n samples; inputs filled with `input`.
    AAXBridge_Context* Context(std::int32_t n, float input = 0.0f);

    TestTransport transport;
    TestMidiNode midiIn{nullptr};
    TestMidiNode midiOut{nullptr};
    TestMidiNode transportNode{&transport};
    float sampleRate = 48000.0f;
    std::vector<float> in[2];
    std::vector<float> out[2];

private:
    float* mIn[2];
    float* mOut[2];
    std::int32_t mBufferLength = 0;
    std::int32_t mBypass = 0;
    AAXBridge_Context mContext{};
};

// A thread that owns a kit run loop (the AAX host's instance thread): timers registered from it
// fire on it. Run executes a task there and waits for it.
class InstanceThread
{
public:
    InstanceThread();
    ~InstanceThread();

    void Run(const std::function<void()>& task);
    // Lets the loop dispatch (timers) for the given time.
    void Pump(int milliseconds);

private:
    void Main();

    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mDone;
    std::vector<std::function<void()>> mTasks;
    std::atomic<bool> mStop{false};
    std::atomic<Steinberg::Vst::ThreadEventLoop*> mLoop{nullptr};
    std::uint64_t mQueued = 0;
    std::uint64_t mFinished = 0;
};

} // namespace vst3test
