#pragma once
// The console reporter the library benchmarks print their ratios from: the usual table, plus per
// benchmark name the mean real time of its iteration runs (in the benchmark's own unit) and the
// items per second of its last iteration run. Header only: each benchmark is one source.
//
// Threads: the benchmark library calls the reporter on the thread that runs the benchmarks.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace benchsupport {

class RunReporter : public benchmark::ConsoleReporter
{
public:
    // console: where the table goes when standard output is taken over while the benchmarks run
    // (a logger holding it); null for std::cout.
    explicit RunReporter (std::streambuf* console = nullptr)
        : ConsoleReporter (isatty (STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
        , mConsole (console != nullptr ? std::make_unique<std::ostream> (console) : nullptr)
    {
    }

    bool ReportContext (const Context& context) override
    {
        if (mConsole)
            SetOutputStream (mConsole.get());
        return ConsoleReporter::ReportContext (context);
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        if (mConsole)
            SetOutputStream (mConsole.get());
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            Mean& mean = mTimes[run.benchmark_name()];
            mean.sum += run.GetAdjustedRealTime();
            ++mean.count;
            const auto rate = run.counters.find ("items_per_second");
            if (rate != run.counters.end())
                mRates[run.benchmark_name()] = rate->second.value;
        }
        ConsoleReporter::ReportRuns (runs);
    }

    // Mean real time per iteration of the named benchmark; 0 when it did not run.
    double Time (const std::string& name) const
    {
        const auto found = mTimes.find (name);
        return found == mTimes.end() || found->second.count == 0 ? 0.0 : found->second.sum / found->second.count;
    }

    // Items per second of the named benchmark; 0 when it did not run or counts no items.
    double Rate (const std::string& name) const
    {
        const auto found = mRates.find (name);
        return found == mRates.end() ? 0.0 : found->second;
    }

private:
    struct Mean
    {
        double sum = 0.0;
        int count = 0;
    };
    std::map<std::string, Mean> mTimes;
    std::map<std::string, double> mRates;
    std::unique_ptr<std::ostream> mConsole;
};

// Reads the benchmark flags, runs the registered benchmarks into reporter and shuts the library
// down; false (nothing run) on a flag it does not know.
inline bool RunBenchmarks (int& argc, char** argv, RunReporter& reporter)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace benchsupport
