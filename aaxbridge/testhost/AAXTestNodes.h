#pragma once
// The test host's MIDI nodes, transport and view container.

#include "aaxkit/AAX_IMIDINode.h"
#include "aaxkit/AAX_ITransport.h"
#include "aaxkit/AAX_IViewContainer.h"

#include <mutex>
#include <string>
#include <vector>

// The transport the real-time thread reads (set by the test before a block).
class AAXTestTransport : public AAX_ITransport
{
public:
    AAX_Result GetCurrentTempo(double* tempo) const override { *tempo = mTempo; return AAX_SUCCESS; }
    AAX_Result GetCurrentMeter(std::int32_t* n, std::int32_t* d) const override
    {
        *n = mNumerator;
        *d = mDenominator;
        return AAX_SUCCESS;
    }
    AAX_Result IsTransportPlaying(bool* playing) const override { *playing = mPlaying; return AAX_SUCCESS; }
    AAX_Result GetCurrentTickPosition(std::int64_t* ticks) const override { *ticks = mTicks; return AAX_SUCCESS; }
    AAX_Result GetCurrentNativeSampleLocation(std::int64_t* s) const override { *s = mSample; return AAX_SUCCESS; }

    double mTempo = 120.0;
    std::int32_t mNumerator = 4, mDenominator = 4;
    bool mPlaying = false;
    std::int64_t mTicks = 0, mSample = 0;
};

// A MIDI node: the packets of the current block (input), the posted packets (output) and, for a
// transport node, the transport. Real-time thread while a block runs.
class AAXTestMIDINode : public AAX_IMIDINode
{
public:
    explicit AAXTestMIDINode(AAX_ITransport* transport = nullptr) : mTransport(transport) { mPackets.reserve(256); }
    AAX_CMidiStream* GetNodeBuffer() override
    {
        mStream.mBuffer = mPackets.data();
        mStream.mBufferSize = static_cast<std::uint32_t>(mPackets.size());
        return &mStream;
    }
    AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override
    {
        if (packet == nullptr || mPosted.size() >= 256)
            return AAX_ERROR_BUSY;
        mPosted.push_back(*packet);
        return AAX_SUCCESS;
    }
    AAX_ITransport* GetTransport() override { return mTransport; }

    std::vector<AAX_CMidiPacket> mPackets;  // this block's input
    std::vector<AAX_CMidiPacket> mPosted;   // output posted during blocks

private:
    AAX_ITransport* mTransport;
    AAX_CMidiStream mStream;
};

// A view container of a given type and native handle; records what the plug-in asks of it
// (GUI thread).
class AAXTestViewContainer : public AAX_IViewContainer
{
public:
    AAXTestViewContainer(std::int32_t type, void* ptr) : mType(type), mPtr(ptr) {}
    std::int32_t GetType() override { return mType; }
    void* GetPtr() override { return mPtr; }
    AAX_Result GetModifiers(std::uint32_t* modifiers) override
    {
        *modifiers = 0;
        return AAX_SUCCESS;
    }
    AAX_Result SetViewSize(AAX_Point& size) override
    {
        Record("SetViewSize " + std::to_string(static_cast<int>(size.horz)) + "x" +
               std::to_string(static_cast<int>(size.vert)));
        return AAX_SUCCESS;
    }
    AAX_Result HandleParameterMouseDown(AAX_CParamID id, std::uint32_t) override { return Record("down " + std::string(id)); }
    AAX_Result HandleParameterMouseDrag(AAX_CParamID id, std::uint32_t) override { return Record("drag " + std::string(id)); }
    AAX_Result HandleParameterMouseUp(AAX_CParamID id, std::uint32_t) override { return Record("up " + std::string(id)); }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

private:
    AAX_Result Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(call);
        return AAX_SUCCESS;
    }
    std::int32_t mType;
    void* mPtr;
    std::mutex mMutex;
    std::vector<std::string> mCalls;
};
