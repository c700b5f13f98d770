#pragma once
// What both preset archive fuzz targets check. The first input byte picks the record, the rest is
// the archive. Garbage must never crash a reader, never make it allocate beyond the input (a
// std::bad_alloc or std::length_error is a missed bound), and a failed load must leave the record
// exactly as it was. A load that succeeds must give a record that saves and reads back equal.

#include "presets/AudioSample.h"
#include "presets/FileToImport.h"
#include "presets/PresetArchives.h"
#include "presets/PresetData.h"

#include <boost/serialization/list.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Veltrix::JuceVeltrixLib::Fuzzing
{
struct TextArchives
{
    template <class Record>
    static void Load(std::istream& in, Record& record)
    {
        LoadTextArchive(in, record);
    }
    template <class Record>
    static void Save(std::ostream& out, Record& record)
    {
        SaveTextArchive(out, record);
    }
};

struct PortableBinaryArchives
{
    template <class Record>
    static void Load(std::istream& in, Record& record)
    {
        LoadPortableBinaryArchive(in, record);
    }
    template <class Record>
    static void Save(std::ostream& out, Record& record)
    {
        SavePortableBinaryArchive(out, record, endian_big);
    }
};

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "preset archive fuzzing: %s\n", what);
    std::abort();
}

// Returns whether the load succeeded; aborts on a broken promise.
template <class Archives, class Record>
bool LoadChecked(const std::string& bytes, Record& record)
{
    const Record before = record;
    std::istringstream in(bytes);
    try
    {
        Archives::Load(in, record);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        Fail("an allocation beyond the input");
    }
    catch (const std::length_error&)
    {
        Fail("a length beyond the input");
    }
    catch (const std::exception&)
    {
        if (!(record == before))
            Fail("a failed load changed the record");
        return false;
    }
}

template <class Archives, class Record>
void CheckRecord(const std::string& bytes, Record sentinel)
{
    Record record = sentinel;
    if (!LoadChecked<Archives>(bytes, record))
        return;
    // Saving rebuilds parts of a record (an import path's "\" is written as "/", a NaN value as
    // 0), so the record compared is the one read back from its first save: that one must come
    // back equal from every later save.
    const auto roundTrip = [](Record& from) {
        std::stringstream saved;
        Archives::Save(saved, from);
        Record back;
        std::istringstream in(saved.str());
        Archives::Load(in, back);
        return back;
    };
    Record saved = roundTrip(record);
    if (!(roundTrip(saved) == saved))
        Fail("a saved record does not survive saving and loading");
}

template <class Archives>
void FuzzOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    PresetData sentinelPreset;
    sentinelPreset.mTextValues["sentinel"] = "s";
    sentinelPreset.mIdentityGroups.resize(1);
    switch (data[0] % 7)
    {
    case 0:
        CheckRecord<Archives>(bytes, sentinelPreset);
        break;
    case 1:
    {
        PresetDataId id;
        id.Characteristics = {{"sentinel", {"s"}}};
        CheckRecord<Archives>(bytes, id);
        break;
    }
    case 2:
    {
        // Load only: the identity is all it reads.
        PresetDataParseHelper helper;
        helper.mTextValues["sentinel"] = "s";
        LoadChecked<Archives>(bytes, helper);
        break;
    }
    case 3:
    {
        IPresetManager::SPresetState state;
        state.mPreset = sentinelPreset;
        CheckRecord<Archives>(bytes, state);
        break;
    }
    case 4:
    {
        FileToImportList files(1);
        files.front().mText = "sentinel";
        CheckRecord<Archives>(bytes, files);
        break;
    }
    case 5:
    {
        ISamplesManager::AudioSample sample;
        sample.mValueA = 77;
        CheckRecord<Archives>(bytes, sample);
        break;
    }
    default:
    {
        PresetDataFactoryModified flag;
        flag.mFactoryModified = true;
        CheckRecord<Archives>(bytes, flag);
        break;
    }
    }
}
} // namespace Veltrix::JuceVeltrixLib::Fuzzing
