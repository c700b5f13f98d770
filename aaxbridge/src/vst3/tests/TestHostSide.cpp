/*
 * Plays the host towards the plug-in: it feeds MIDI packets and audio buffers into a block's
 * context, and records what comes back through the nodes and the view container. InstanceThread
 * adds a thread with its own event loop, to which Run hands tasks and waits until they are done.
 * Posted packets, view calls and the task queue each sit behind a mutex, since they may be touched
 * from different threads.
 */
#include "aaxbridge/src/vst3/tests/TestHostSide.h"

#include <algorithm>
#include <chrono>

namespace vst3test
{

void TestMidiNode::SetPackets(std::vector<AAX_CMidiPacket> packets)
{
    // The stream points into mPackets, so it must be set again after each move and stays valid
    // until the next SetPackets. No mutex is taken here: call it from the thread that processes
    // the block.
    mPackets = std::move(packets);
    mStream.mBufferSize = static_cast<std::uint32_t>(mPackets.size());
    mStream.mBuffer = mPackets.empty() ? nullptr : mPackets.data();
}

std::vector<AAX_CMidiPacket> TestMidiNode::TakePosted()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<AAX_CMidiPacket> posted;
    // The swap empties mPosted, so each posted packet is handed out once.
    posted.swap(mPosted);
    return posted;
}

AAX_Result TestMidiNode::PostMIDIPacket(AAX_CMidiPacket* packet)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPosted.push_back(*packet);
    return AAX_SUCCESS;
}

AAX_CMidiPacket Packet(std::uint32_t timestamp, unsigned char status, unsigned char data1, unsigned char data2, bool immediate)
{
    AAX_CMidiPacket packet;
    packet.mTimestamp = timestamp;
    packet.mLength = 3;
    packet.mData[0] = status;
    packet.mData[1] = data1;
    packet.mData[2] = data2;
    packet.mIsImmediate = immediate;
    return packet;
}

AAX_Result TestViewContainer::SetViewSize(AAX_Point& size)
{
    std::lock_guard<std::mutex> lock(mutex);
    sizes.push_back(size);
    return AAX_SUCCESS;
}

AAX_Result TestViewContainer::HandleParameterMouseDown(AAX_CParamID id, std::uint32_t mods)
{
    std::lock_guard<std::mutex> lock(mutex);
    mouseCalls.push_back({"down", id, mods});
    return AAX_SUCCESS;
}

AAX_Result TestViewContainer::HandleParameterMouseDrag(AAX_CParamID id, std::uint32_t mods)
{
    std::lock_guard<std::mutex> lock(mutex);
    mouseCalls.push_back({"drag", id, mods});
    return AAX_SUCCESS;
}

AAX_Result TestViewContainer::HandleParameterMouseUp(AAX_CParamID id, std::uint32_t mods)
{
    std::lock_guard<std::mutex> lock(mutex);
    mouseCalls.push_back({"up", id, mods});
    return AAX_SUCCESS;
}

TestBlock::TestBlock(std::int32_t maxSamples)
{
    for (int c = 0; c < 2; ++c)
    {
        in[c].assign(static_cast<size_t>(maxSamples), 0.0f);
        out[c].assign(static_cast<size_t>(maxSamples), 0.0f);
        // These pointers hold only while the vectors are not resized.
        mIn[c] = in[c].data();
        mOut[c] = out[c].data();
    }
}

// n must not exceed the maxSamples given to the constructor, as the fills do not check it. The
// returned context points into this TestBlock, and the next call overwrites it.
AAXBridge_Context* TestBlock::Context(std::int32_t n, float input)
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill(in[c].begin(), in[c].begin() + n, input);
        // Garbage the plug-in must overwrite.
        std::fill(out[c].begin(), out[c].begin() + n, 12345.0f);
    }
    mBufferLength = n;
    mContext = AAXBridge_Context{};
    mContext.mBypass = &mBypass;
    mContext.mSampleRate = &sampleRate;
    mContext.mMIDINodeIn = &midiIn;
    mContext.mMIDINodeOut = &midiOut;
    mContext.mTransportNode = &transportNode;
    mContext.mInputs = mIn;
    mContext.mOutputs = mOut;
    mContext.mBufferLength = &mBufferLength;
    return &mContext;
}

InstanceThread::InstanceThread()
{
    mThread = std::thread([this] { Main(); });
    // Waits for the loop to exist, so that a Run right after construction finds one to wake.
    while (mLoop.load() == nullptr)
        std::this_thread::yield();
}

InstanceThread::~InstanceThread()
{
    mStop.store(true);
    {
        // Under the mutex: Main clears mLoop under it before its loop is destroyed.
        std::lock_guard<std::mutex> lock(mMutex);
        if (auto* loop = mLoop.load())
            loop->wake();
    }
    mThread.join();
}

void InstanceThread::Main()
{
    Steinberg::Vst::ThreadEventLoop loop(true);
    mLoop.store(&loop);
    while (!mStop.load())
    {
        loop.runOnce(5);
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Taking the whole queue lets tasks run without the mutex, so Run can queue more
            // meanwhile.
            tasks.swap(mTasks);
        }
        for (auto& task : tasks)
        {
            task();
            // The count changes under the mutex so that a waiting Run cannot miss the notification
            // between its check and its sleep.
            std::lock_guard<std::mutex> lock(mMutex);
            ++mFinished;
            mDone.notify_all();
        }
    }
    // Declared after loop, this lock is released before loop is destroyed; by then mLoop is null
    // and nobody wakes it.
    std::lock_guard<std::mutex> lock(mMutex);
    mLoop.store(nullptr);
}

// Must be called from another thread, since the instance thread would wait for itself here.
void InstanceThread::Run(const std::function<void()>& task)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Tasks finish in queue order, so a count reaching the ticket means this task is done: with
    // tickets 1 and 2 queued, the second caller waits until mFinished is 2.
    const std::uint64_t ticket = ++mQueued;
    mTasks.push_back(task);
    if (auto* loop = mLoop.load())
        loop->wake();
    mDone.wait(lock, [&] { return mFinished >= ticket; });
}

void InstanceThread::Pump(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace vst3test
