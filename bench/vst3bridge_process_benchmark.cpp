// Per-block cost of the bridge's VST3 process path (IFakeHost::Process: transport into the
// process context, AAX MIDI packets into events and parameter changes, buffers, the process call,
// output events back to packets) around the test instrument's process(), beside the kit's bare
// BaseWrapper playing the same instrument, at 64 and 256 samples. Prints bridge / bare per size.

#include "aaxbridge/src/vst3/CFakeHostVST3.h"
#include "aaxbridge/src/vst3/tests/TestHostSide.h"

#include "vst3hosting/BaseWrapper.h"
#include "vst3hosting/PluginInstance.h"
#include "vst3hosting/PluginModule.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

const char* kBundle = VST3_TEST_INSTRUMENT_BUNDLE;

// A note every 8 blocks and a controller every block: the MIDI work of a playing instance.
std::vector<AAX_CMidiPacket> PacketsOf(std::int64_t block)
{
    std::vector<AAX_CMidiPacket> packets;
    packets.push_back(vst3test::Packet(1, 0xB0, 1, static_cast<unsigned char>(block % 128)));
    if (block % 8 == 0)
        packets.push_back(vst3test::Packet(2, 0x90, static_cast<unsigned char>(48 + block % 24), 100));
    if (block % 8 == 4)
        packets.push_back(vst3test::Packet(2, 0x80, static_cast<unsigned char>(48 + (block - 4) % 24), 0));
    return packets;
}

void BridgeProcess(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    CFakeHostVST3 host(nullptr, kBundle);
    host.Init();
    host.Setup();
    vst3test::TestBlock block(n);
    AAXBridge_Context* context = block.Context(n);
    std::int64_t count = 0;
    for (auto _ : state)
    {
        block.midiIn.SetPackets(PacketsOf(count));
        host.Process(context);
        if (++count % 64 == 0)
            block.midiOut.TakePosted();
        benchmark::DoNotOptimize(block.out[0][0]);
    }
    host.Quit();
}

void BareWrapperProcess(benchmark::State& state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    Steinberg::Vst::PluginModule module;
    if (!module.load(kBundle))
    {
        state.SkipWithError(module.getError().c_str());
        return;
    }
    Steinberg::Vst::BaseWrapper::SVST3Config config;
    if (!Steinberg::Vst::createPluginInstance(module.getFactory(), config))
    {
        state.SkipWithError("no audio module class");
        return;
    }
    auto wrapper = Steinberg::owned(new Steinberg::Vst::BaseWrapper(config));
    wrapper->init();
    wrapper->suspend();
    wrapper->setupBuses();
    wrapper->_setSampleRate(48000.0f);
    wrapper->_setBlockSize(n);
    wrapper->setupProcessing();
    wrapper->resume();
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    float* outputs[2] = {left.data(), right.data()};
    std::int64_t count = 0;
    for (auto _ : state)
    {
        for (const AAX_CMidiPacket& packet : PacketsOf(count))
        {
            Steinberg::Vst::Event event{};
            event.sampleOffset = static_cast<Steinberg::int32>(packet.mTimestamp);
            char bytes[3] = {static_cast<char>(packet.mData[0]), static_cast<char>(packet.mData[1]),
                             static_cast<char>(packet.mData[2])};
            wrapper->processMidiEvent(event, bytes);
        }
        ++count;
        wrapper->_processReplacing(nullptr, outputs, n);
        benchmark::DoNotOptimize(left[0]);
    }
    wrapper->term();
    wrapper = nullptr;
    module.unload();
}

BENCHMARK(BridgeProcess)->Arg(64)->Arg(256);
BENCHMARK(BareWrapperProcess)->Arg(64)->Arg(256);

// Keeps the mean time per iteration of every run, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"64", "256"})
    {
        const auto bridge = reporter.times.find(std::string("BridgeProcess/") + size);
        const auto bare = reporter.times.find(std::string("BareWrapperProcess/") + size);
        if (bridge != reporter.times.end() && bare != reporter.times.end() && bare->second > 0.0)
            std::printf("%s samples: bridge %.0f ns, bare BaseWrapper %.0f ns per block, ratio %.3f\n", size,
                        bridge->second, bare->second, bridge->second / bare->second);
    }
    benchmark::Shutdown();
    return 0;
}
