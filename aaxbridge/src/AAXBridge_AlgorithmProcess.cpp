#include "AAXBridge_AlgorithmProcess.h"

#include "AAXBridge_Context.h"
#include "AAXBridge_Parameters.h"
#include "basictools/Exception.h"
#include "basictools/Log.h"

#include <cstring>

namespace
{
void CopyOrSilence(float* out, const float* in, std::int32_t n)
{
    if (in != nullptr)
        std::memmove(out, in, static_cast<std::size_t>(n) * sizeof(float));
    else
        std::memset(out, 0, static_cast<std::size_t>(n) * sizeof(float));
}

// Counts the block in flight for SetChunk's pause, for as long as it runs.
struct BlockInFlight
{
    std::atomic<int>& count;
    explicit BlockInFlight(std::atomic<int>& c) : count(c) { count.fetch_add(1); }
    ~BlockInFlight() { count.fetch_sub(1); }
};

void ProcessInstance(AAXBridge_Context& context)
{
    const std::int32_t n = context.mBufferLength != nullptr ? *context.mBufferLength : 0;
    const std::int32_t bypass = context.mBypass != nullptr ? *context.mBypass : 0;
    // Field 7 (side-chain) is not used: the fake host is given no side-chain index.

    float* const* outputs = context.mOutputs;
    if (outputs == nullptr || outputs[0] == nullptr || n <= 0)
        return;
    if (context.mPrivateData == nullptr || context.mPrivateData->mParameters == nullptr)
        return;
    AAXBridge_Parameters& instance = *context.mPrivateData->mParameters;
    if (instance.mRestoringChunk.load())
        return;

    BlockInFlight inFlight(instance.mBlocksInFlight);
    // SetChunk sets the flag before it waits for blocks in flight: look again now that this
    // block counts, so a restore never runs beside it.
    if (instance.mRestoringChunk.load())
        return;

    IFakeHost* fakeHost = instance.mFakeHost.get();
    // Channel arrays hold as many entries as the instance's stems have channels.
    const std::int32_t inputChannels = instance.mInputChannels.load(std::memory_order_relaxed);
    const std::int32_t outputChannels = instance.mOutputChannels.load(std::memory_order_relaxed);
    float* const* inputs = context.mInputs;
    const float* in0 = inputs != nullptr && inputChannels > 0 ? inputs[0] : nullptr;
    const float* in1 = inputs != nullptr && inputChannels > 1 ? inputs[1] : nullptr;
    float* out1 = outputChannels > 1 ? outputs[1] : nullptr;
    if (fakeHost == nullptr)
    {
        // No plug-in: silence.
        std::memset(outputs[0], 0, static_cast<std::size_t>(n) * sizeof(float));
        if (out1 != nullptr)
            std::memset(out1, 0, static_cast<std::size_t>(n) * sizeof(float));
        return;
    }

    if (bypass == 0 || fakeHost->GetBypassParameterID() != -1)
    {
        fakeHost->Process(&context);
        return;
    }

    const std::int32_t mode = fakeHost->GetChannelMode();
    CopyOrSilence(outputs[0], in0, n);
    if (mode == 0)
        return;
    if (out1 != nullptr)
        CopyOrSilence(out1, mode == 2 ? in0 : in1, n);
}
} // namespace

void AAXBridge_AlgorithmProcessFunction(void* const inInstancesBegin[], const void* inInstancesEnd)
{
    try
    {
        for (void* const* it = inInstancesBegin; it != inInstancesEnd; ++it)
            if (*it != nullptr)
                ProcessInstance(*static_cast<AAXBridge_Context*>(*it));
    }
    catch (const Veltrix::CException& e)
    {
        VLOG("process", kLogError, "Exception in Process - " << e.what());
    }
    catch (const std::exception& e)
    {
        VLOG("process", kLogError, "Exception in Process - " << e.what());
    }
    catch (...)
    {
        VLOG("process", kLogError, "Exception in Process - unknown exception");
    }
}
