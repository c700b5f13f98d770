// A bank of 10,000 preset records saved and loaded through the text archive and the portable
// binary archive, in the same run. Each prints records/s; after the table come the binary/text
// ratios (above 1: binary is faster) and the cost of the checked text reader against boost's own
// text_iarchive reading the same bytes (above 1: the checks cost that much more time).
#include "presets/PresetArchives.h"
#include "presets/PresetData.h"

#include "bench/support/RunReporter.h"

#include <benchmark/benchmark.h>
#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/list.hpp>
#include <unistd.h>

#include <cstdio>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Veltrix::JuceVeltrixLib;

namespace
{
// Builds one bank of preset records from their indexes and times writing it and reading it back in
// two archive formats, with a third reader as reference. Save and Load share the bank held by
// TheBank; Load first turns it into bytes through Saved, so that only reading is timed. main
// registers the runs by name and looks the same names up in the reporter, so a renamed benchmark
// must be changed in both places.
constexpr int kRecords = 10000;
using Bank = std::list<PresetData>;

// A typical instrument preset: 48 parameter values, a few texts, an identity with attributes.
PresetData MakePreset(int index)
{
    PresetData preset;
    // Values depend only on the index and stay within 0 to 1: index 1 and p = 2 give 33 / 999,
    // about 0.033. The modulo tops out at 999, hence that divisor.
    for (int p = 0; p < 48; ++p)
        preset.mValues["Param" + std::to_string(p)] = static_cast<float>((index * 31 + p) % 1000) / 999.0f;
    preset.mTextValues = {{"Comment", "Preset number " + std::to_string(index)}, {"Category", "Pads"}};
    PresetDataId& id = preset.mIdentity;
    id.mTextA = "Bank A / Preset " + std::to_string(index);
    id.mOrigin = index % 3 == 0 ? "Factory" : "User";
    id.mTextB = "Author";
    id.mTextList = {"warm", "slow"};
    id.mFactory = index % 3 == 0;
    id.mUnsignedValue = static_cast<std::uint64_t>(index) * 977;
    id.mIntegerList = {index, index + 1};
    id.Artist = "Someone";
    id.Type = "Pad";
    id.InstrumentPart1 = 3;
    id.InstVersionPart1 = "1.2.0";
    id.Characteristics = {{"mood", {"dark", "wide"}}, {"tempo", {"slow"}}};
    return preset;
}

// Built on the first call and then shared. Save and Load both reach it before their timing loops,
// so the building is not measured.
Bank& TheBank()
{
    static Bank bank = [] {
        Bank b;
        for (int i = 0; i < kRecords; ++i)
            b.push_back(MakePreset(i));
        return b;
    }();
    return bank;
}

std::string Saved(bool binary)
{
    std::ostringstream out;
    if (binary)
        SavePortableBinaryArchive(out, TheBank());
    else
        SaveTextArchive(out, TheBank());
    return out.str();
}

void Save(benchmark::State& state, bool binary)
{
    Bank& bank = TheBank();
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        std::ostringstream out;
        if (binary)
            SavePortableBinaryArchive(out, bank);
        else
            SaveTextArchive(out, bank);
        // str() copies the whole archive, and this copy is part of the measured time for both
        // formats.
        bytes = out.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["archive_bytes"] = static_cast<double>(bytes);
}

// The two text readers are given the same kind of archive; only PortableBinary makes Load prepare
// binary bytes.
enum class Reader
{
    CheckedText,
    BoostText,
    PortableBinary
};

void Load(benchmark::State& state, Reader reader)
{
    const std::string bytes = Saved(reader == Reader::PortableBinary);
    for (auto _ : state)
    {
        // A new list and stream per iteration keep records from piling up. Filling the stream and
        // destroying the list are timed too, equally for the three readers.
        Bank loaded;
        std::istringstream in(bytes);
        if (reader == Reader::CheckedText)
            LoadTextArchive(in, loaded);
        else if (reader == Reader::PortableBinary)
            LoadPortableBinaryArchive(in, loaded);
        else
        {
            boost::archive::text_iarchive archive(in);
            archive >> loaded;
        }
        // A short read would look fast, so it is reported as an error instead of passing for a
        // good result.
        if (loaded.size() != static_cast<std::size_t>(kRecords))
            state.SkipWithError("the bank did not load whole");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

int main(int argc, char** argv)
{
    // The millisecond unit set on each run is what recordsPerSecond relies on; another unit would
    // scale its results wrongly.
    benchmark::RegisterBenchmark("Save/text", [](benchmark::State& s) { Save(s, false); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Save/portable_binary", [](benchmark::State& s) { Save(s, true); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Load/text_checked", [](benchmark::State& s) { Load(s, Reader::CheckedText); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Load/text_boost_reference", [](benchmark::State& s) { Load(s, Reader::BoostText); })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Load/portable_binary", [](benchmark::State& s) { Load(s, Reader::PortableBinary); })->Unit(benchmark::kMillisecond);

    benchsupport::RunReporter reporter;
    if (!benchsupport::RunBenchmarks(argc, argv, reporter))
        return 1;

    // For 250 ms per archive this gives 10,000 * 1000 / 250 = 40,000 records/s. It returns 0 when
    // no positive time was recorded, and the checks below then leave the row out.
    const auto recordsPerSecond = [&](const char* name) {
        const double ms = reporter.Time(name); // the unit is milliseconds
        return ms > 0.0 ? kRecords * 1000.0 / ms : 0.0;
    };
    const double saveText = recordsPerSecond("Save/text");
    const double saveBinary = recordsPerSecond("Save/portable_binary");
    const double loadText = recordsPerSecond("Load/text_checked");
    const double loadBoost = recordsPerSecond("Load/text_boost_reference");
    const double loadBinary = recordsPerSecond("Load/portable_binary");
    std::printf("\n%d preset records per archive (same run)\n", kRecords);
    std::printf("%-34s %14s %14s %12s\n", "", "text rec/s", "binary rec/s", "binary/text");
    if (saveText > 0.0 && saveBinary > 0.0)
        std::printf("%-34s %14.0f %14.0f %12.3f\n", "save", saveText, saveBinary, saveBinary / saveText);
    if (loadText > 0.0 && loadBinary > 0.0)
        std::printf("%-34s %14.0f %14.0f %12.3f\n", "load", loadText, loadBinary, loadBinary / loadText);
    // The rates are divided the other way round to give a time ratio: 50,000 for boost over 40,000
    // for the checked reader is 1.250, so the checks take 25 % more time.
    if (loadText > 0.0 && loadBoost > 0.0)
        std::printf("checked text reader / boost text_iarchive time: %.3f\n", loadBoost / loadText);
    return 0;
}
