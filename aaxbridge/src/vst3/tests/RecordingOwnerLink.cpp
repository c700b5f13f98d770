/*
 * Turns each request to the owner into an entry of one process-wide recorder, which tests then
 * read back. The link methods append through Add, and a mutex guards the list because calls can
 * come from several threads. Sample rate requests are the exception: they are answered from the
 * recorder's settings and leave no entry.
 */
#include "aaxbridge/src/vst3/tests/RecordingOwnerLink.h"

#include "aaxbridge/src/vst3/CVST3OwnerLink.h"

#include <atomic>

namespace vst3test
{

OwnerRecorder& OwnerRecorder::Get()
{
    static OwnerRecorder recorder;
    return recorder;
}

// Empties the list only; hasController and sampleRate keep what the last test set.
void OwnerRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
}

std::vector<OwnerCall> OwnerRecorder::Calls()
{
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
}

std::vector<OwnerCall> OwnerRecorder::CallsBut(const std::string& what)
{
    std::vector<OwnerCall> kept;
    // Calls locks and returns a copy, so the filtering runs without the mutex.
    for (const OwnerCall& call : Calls())
        if (call.what != what)
            kept.push_back(call);
    return kept;
}

void OwnerRecorder::Add(OwnerCall call)
{
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(call));
}

} // namespace vst3test

using vst3test::OwnerRecorder;

bool CVST3OwnerLink::GetSampleRate(double& rate) const
{
    OwnerRecorder& recorder = OwnerRecorder::Get();
    // Without a controller the caller's rate stays untouched.
    if (!recorder.hasController)
        return false;
    rate = recorder.sampleRate;
    return true;
}

void CVST3OwnerLink::SetSignalLatency(std::int32_t samples) const
{
    // Reported on every block: recorded only when it changes.
    static std::atomic<std::int32_t> last{-1};
    // The exchange stores and compares in one step. last outlives Clear and is shared by all
    // links, so a latency equal to the previous one adds no entry even in a later test.
    if (last.exchange(samples) != samples)
    {
        OwnerRecorder::Get().Add({"latency", "", static_cast<double>(samples)});
    }
}

void CVST3OwnerLink::TouchParameter(const std::string& id) const
{
    OwnerRecorder::Get().Add({"touch", id, 0.0});
}

void CVST3OwnerLink::SetParameterNormalizedValue(const std::string& id, double value) const
{
    OwnerRecorder::Get().Add({"set", id, value});
}

void CVST3OwnerLink::ReleaseParameter(const std::string& id) const
{
    OwnerRecorder::Get().Add({"release", id, 0.0});
}

void CVST3OwnerLink::SetForwardHostChanges(bool forward) const
{
    OwnerRecorder::Get().Add({"forward", "", forward ? 1.0 : 0.0});
}

void CVST3OwnerLink::RefreshParameterInfo() const
{
    OwnerRecorder::Get().Add({"refresh", "", 0.0});
}
