#pragma once
// What the VST3 fake host asked of its owner, in a test build: the tests link this recording
// definition of CVST3OwnerLink instead of the one that calls an AAXBridge_Parameters.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vst3test
{

struct OwnerCall
{
    std::string what; // "touch", "set", "release", "forward", "refresh", "latency"
    std::string id;
    double value = 0.0;
};

struct OwnerRecorder
{
    std::mutex mutex;
    std::vector<OwnerCall> calls;
    bool hasController = true;
    double sampleRate = 48000.0;

    static OwnerRecorder& Get();
    void Clear();
    std::vector<OwnerCall> Calls();
    // The calls of every kind but `what` (most tests look past the latency reports of each block).
    std::vector<OwnerCall> CallsBut(const std::string& what);
    void Add(OwnerCall call);
};

} // namespace vst3test
