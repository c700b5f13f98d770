// What the paint hooks cost an ordinary JUCE component tree that overrides none of them: the
// same scenes (the widget scene and a grid of 200 components) painted with paintEntireComponent
// by the patched JUCE and by Debian's unpatched JUCE, built from the same scene source into two
// libraries with the same flags and loaded side by side in this run. Besides the separate
// Google Benchmark runs, an interleaved run alternates the two builds paint by paint so that
// drift of a loaded machine hits both alike; the ratio patched/unpatched is printed per scene
// (goal: 1 within noise).

#include "juce-patches/tests/HookSceneLibrary.h"
#include "testsupport/PrivateXServer.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kSceneNames[] = {"widgets", "grid200"};

struct Build
{
    const char* name;
    const JuceHooksSceneLibrary* library = nullptr;
    void* painters[2] = {nullptr, nullptr};
};

Build gBuilds[2] = {{"patched"}, {"unpatched"}};
std::map<std::string, double> gMeans; // ns per paint, "<build>/<scene>"

const JuceHooksSceneLibrary* Load(const char* path)
{
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::fprintf(stderr, "%s\n", ::dlerror());
        std::exit(1);
    }
    auto entry = reinterpret_cast<JuceHooksSceneLibraryEntry>(::dlsym(handle, JUCE_HOOKS_SCENE_LIBRARY_ENTRY));
    if (entry == nullptr)
        std::exit(1);
    return entry();
}

void BM_Paint(benchmark::State& state)
{
    auto& build = gBuilds[state.range(0)];
    const int scene = static_cast<int>(state.range(1));
    void* painter = build.painters[scene];
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        build.library->paint(painter);
    const auto end = std::chrono::steady_clock::now();
    state.SetLabel(std::string(build.name) + "/" + kSceneNames[scene]);
    if (state.iterations() > 0)
        gMeans[std::string(build.name) + "/" + kSceneNames[scene]] =
            std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Paint)->ArgsProduct({{0, 1}, {0, 1}});

// Median of many short rounds, the two builds alternating; returns ns per paint of each.
std::pair<double, double> Interleaved(int scene, int rounds, int paintsPerRound)
{
    std::vector<double> times[2];
    for (int r = 0; r < rounds; ++r)
        for (int b : {r % 2, 1 - r % 2}) // alternate which build goes first
        {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < paintsPerRound; ++i)
                gBuilds[b].library->paint(gBuilds[b].painters[scene]);
            const auto end = std::chrono::steady_clock::now();
            times[b].push_back(std::chrono::duration<double, std::nano>(end - start).count() / paintsPerRound);
        }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(times[0]), median(times[1])};
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // The scenes hold text editors, which JUCE sets up with a display at hand.
    Veltrix::TestSupport::PrivateXServer::Options x;
    x.exportDisplay = true;
    Veltrix::TestSupport::PrivateXServer server(x);
    std::string error;
    if (!server.Start(&error))
        std::fprintf(stderr, "private Xvfb: %s (painting without a display)\n", error.c_str());

    gBuilds[0].library = Load(JUCE_HOOKS_PATCHED_SCENE);
    gBuilds[1].library = Load(JUCE_HOOKS_STOCK_SCENE);
    for (auto& build : gBuilds)
    {
        build.library->initialise();
        for (int scene = 0; scene < 2; ++scene)
        {
            build.painters[scene] = build.library->createPainter(scene);
            build.library->paint(build.painters[scene]); // warm the glyph caches
        }
    }

    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nPainting a tree that overrides no hook, ns per paint (patched / unpatched JUCE)\n");
    std::printf("%-10s %14s %14s %10s %16s %16s %10s\n", "scene", "patched", "unpatched", "ratio",
                "interleaved p", "interleaved u", "ratio");
    for (int scene = 0; scene < 2; ++scene)
    {
        const double p = gMeans[std::string("patched/") + kSceneNames[scene]];
        const double u = gMeans[std::string("unpatched/") + kSceneNames[scene]];
        const auto [ip, iu] = Interleaved(scene, 201, scene == 0 ? 20 : 10);
        std::printf("%-10s %14.0f %14.0f %10.3f %16.0f %16.0f %10.3f\n", kSceneNames[scene], p, u,
                    u > 0 ? p / u : 0.0, ip, iu, iu > 0 ? ip / iu : 0.0);
    }

    for (auto& build : gBuilds)
    {
        for (void* painter : build.painters)
            build.library->destroyPainter(painter);
        build.library->shutdown();
    }
    benchmark::Shutdown();
    return 0;
}
