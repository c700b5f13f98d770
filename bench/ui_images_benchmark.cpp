// Fetching a picture by name while painting: the image manager's cached image and a strip frame,
// against juce::ImageCache::getFromFile on the same files, in the same run. Everything is loaded
// once before timing; the loops measure the lookups that every paint pays.

#include "VeltrixImageManager.h"
#include "tests/StripFileBytes.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"

#include "bench/support/QuietLog.h"
#include "bench/support/RunReporter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using Veltrix::JuceVeltrixLib::VeltrixImageManager;

// Writes eight 64 by 64 PNG frames and a strip of the same bytes into a per-process temporary
// directory, then times four lookups in two pairs, the manager against JUCE. The manager is asked
// by relative name and JUCE by full path, so main creates the files and registers the directory as
// a resource path before the benchmarks run. The reporter collects the rates and PrintRatio
// divides them. The singletons are released before the directory is removed.
constexpr int kFrames = 8;
std::filesystem::path g_dir;

std::string PngBytes(juce::Colour colour)
{
    // The false skips clearing the pixels, which is fine only because the clear below sets all of
    // them.
    juce::Image image(juce::Image::ARGB, 64, 64, false);
    image.clear(image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(image, out);
    // PNG data contains zero bytes, so the length must be passed; a string built from the pointer
    // alone would stop at the first one.
    return std::string(static_cast<const char*>(out.getData()), out.getDataSize());
}

// images/knob1.png .. knobN.png and images/knob.vstr holding the same frames.
void WriteFixtures()
{
    std::filesystem::create_directories(g_dir / "images");
    std::vector<std::string> frames;
    for (int i = 0; i < kFrames; ++i)
    {
        frames.push_back(PngBytes(juce::Colour::fromHSV(static_cast<float>(i) / kFrames, 0.8f, 0.9f, 1.0f)));
        // File names count from 1, so i = 0 writes knob1.png. The temporary stream closes at the
        // end of the statement, which flushes the file before it is read.
        std::ofstream(g_dir / "images" / ("knob" + std::to_string(i + 1) + ".png"), std::ios::binary) << frames.back();
    }
    std::ofstream(g_dir / "images" / "knob.vstr", std::ios::binary) << UiTest::PackStrip(frames, 64, 64);
}

juce::File FrameFile(int frame)
{
    return juce::File((g_dir / "images" / ("knob" + std::to_string(frame) + ".png")).string());
}

void BM_ManagerCachedImage(benchmark::State& state)
{
    VeltrixImageManager& manager = *VeltrixImageManager::GetInstance();
    manager.ReloadImage("images/knob1.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.GetCachedImage("images/knob1.png"));
    state.SetItemsProcessed(state.iterations());
}

void BM_JuceImageCacheFile(benchmark::State& state)
{
    const juce::File file = FrameFile(1);
    // The result is dropped because the cache itself holds the image, so the timed calls find it
    // there.
    juce::ImageCache::getFromFile(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(juce::ImageCache::getFromFile(file));
    state.SetItemsProcessed(state.iterations());
}

void BM_ManagerStripFrame(benchmark::State& state)
{
    VeltrixImageManager& manager = *VeltrixImageManager::GetInstance();
    for (std::uint32_t n = 1; n <= kFrames; ++n)
        manager.GetImageFromStrip("images/knob.vstr", n);
    // n runs from 0 to 7 and the call adds 1, giving frames 1 to 8 before wrapping.
    std::uint32_t n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.GetImageFromStrip("images/knob.vstr", n + 1));
        n = (n + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_JuceImageCacheFrameFile(benchmark::State& state)
{
    // The File objects are built up front so that path building stays out of the timing.
    std::vector<juce::File> files;
    for (int i = 1; i <= kFrames; ++i)
    {
        files.push_back(FrameFile(i));
        juce::ImageCache::getFromFile(files.back());
    }
    size_t n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(juce::ImageCache::getFromFile(files[n]));
        n = (n + 1) % files.size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ManagerCachedImage);
BENCHMARK(BM_JuceImageCacheFile);
BENCHMARK(BM_ManagerStripFrame);
BENCHMARK(BM_JuceImageCacheFrameFile);

// Above 1 means ours is faster: 20 million against 10 million fetches/s prints 2.000. A rate of
// zero or less prints nothing, which also avoids dividing by zero.
void PrintRatio(const benchsupport::RunReporter& reporter, const std::string& ours, const std::string& reference)
{
    const double a = reporter.Rate(ours);
    const double b = reporter.Rate(reference);
    if (a <= 0 || b <= 0)
        return;
    std::printf("ratio %-28s / %-28s = %.3f (fetches/s %.0f vs %.0f)\n", ours.c_str(), reference.c_str(),
                a / b, a, b);
}
} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the JUCE objects released below.
    juce::ScopedJuceInitialiser_GUI juce;
    g_dir = std::filesystem::temp_directory_path() / ("veltrix_ui_images_benchmark_" + std::to_string(::getpid()));
    WriteFixtures();

    benchsupport::InitQuietLog(g_dir);

    Veltrix::Resources::GetInstance()->AddNewResourcesPath(g_dir.string());

    benchmark::Initialize(&argc, argv);
    benchsupport::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "BM_ManagerCachedImage", "BM_JuceImageCacheFile");
    PrintRatio(reporter, "BM_ManagerStripFrame", "BM_JuceImageCacheFrameFile");

    VeltrixImageManager::ReleaseInstance();
    Veltrix::Resources::ReleaseInstance();
    CLog::ReleaseInstance();
    juce::ImageCache::releaseUnusedImages();
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(g_dir, error);
    return 0;
}
