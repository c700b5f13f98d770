// Log lines per second through CLog into a log file, against spdlog writing the same line shape
// to a file in the same run. Both flush every line (CLog always does; spdlog is told to).

#include "basictools/Log.h"

#include "bench/support/RunReporter.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <string>

namespace
{

// Times four statements, an enabled and a disabled log line through CLog and through spdlog, and
// prints CLog's rate divided by spdlog's for each pair. main writes a configuration file into a
// temporary directory, sets up both loggers and only then runs the benchmarks, which reach spdlog
// through this global and CLog through its macro. std::cout is diverted while CLog is in use, so
// the reporter is handed the real console buffer, and the ratios are printed after that buffer is
// put back.
std::shared_ptr<spdlog::logger> g_spdlog;

void BM_CLogFileLine(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
    {
        VLOG("description", kLogInfo, "[CONF] File found on /usr/share/veltrix/resources/item" << i << ".xml");
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SpdlogFileLine(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
    {
        g_spdlog->info("[CONF] File found on /usr/share/veltrix/resources/item{}.xml", i);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CLogDisabledStatement(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
    {
        VLOG("description", kLogDebug, "hidden " << i);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SpdlogDisabledStatement(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state)
    {
        g_spdlog->debug("hidden {}", i);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time is the base here because CPU time would leave out the time a thread spends
// waiting. Google Benchmark appends /real_time and /threads:N to the names, and main looks the
// rates up by exactly those strings.
BENCHMARK(BM_CLogFileLine)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_SpdlogFileLine)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_CLogDisabledStatement);
BENCHMARK(BM_SpdlogDisabledStatement);

void PrintRatio(const benchsupport::RunReporter& reporter, const std::string& ours, const std::string& reference)
{
    const double a = reporter.Rate(ours);
    const double b = reporter.Rate(reference);
    // A rate that is not positive prints no line, which also keeps the division by b from meeting
    // zero.
    if (a <= 0 || b <= 0)
        return;
    std::printf("ratio %-44s / %-46s = %.3f (lines/s %.0f vs %.0f)\n", ours.c_str(), reference.c_str(),
                a / b, a, b);
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("veltrix_log_benchmark_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string conf = (dir / "log.conf").string();
    // The temporary stream closes at the end of this statement, so the file is written out before
    // Init is given its path.
    std::ofstream(conf) << "OutputFile " << (dir / "clog.log").string() << "\nExtendedFilename 0\ndescription info\n";

    // The logger's configuration notes go to standard output; keep the report clean.
    std::ostringstream quiet;
    std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
    CLog::GetInstance()->Init(conf);

    g_spdlog = spdlog::basic_logger_mt("description", (dir / "spdlog.log").string(), true);
    // The same columns: elapsed ms, thread id, category, level, message.
    g_spdlog->set_pattern("| %-9o | T%-5t | %-11n | %-7l | %v");
    g_spdlog->set_level(spdlog::level::info);
    g_spdlog->flush_on(spdlog::level::info);

    benchmark::Initialize(&argc, argv);
    benchsupport::RunReporter reporter(console);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    CLog::ReleaseInstance();
    std::cout.rdbuf(console);
    PrintRatio(reporter, "BM_CLogFileLine/real_time/threads:1", "BM_SpdlogFileLine/real_time/threads:1");
    PrintRatio(reporter, "BM_CLogFileLine/real_time/threads:4", "BM_SpdlogFileLine/real_time/threads:4");
    PrintRatio(reporter, "BM_CLogDisabledStatement", "BM_SpdlogDisabledStatement");

    // Dropping this reference and then spdlog's registry entry releases the logger, and with it
    // the open file, before the directory is removed.
    g_spdlog.reset();
    spdlog::shutdown();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
