#pragma once
// The three forms a preset record is archived in, the writing and reading through each, and the
// checks the record tests run in every form.

#include "presets/PortableBinaryArchive.h"
#include "presets/PresetArchives.h"

#include <boost/archive/text_oarchive.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace Veltrix::JuceVeltrixLib::PresetTests
{
enum class Format
{
    Text,
    PortableLittle,
    PortableBig
};
inline constexpr Format kFormats[] = {Format::Text, Format::PortableLittle, Format::PortableBig};

inline unsigned int EndianFlag(Format format)
{
    return format == Format::PortableBig ? endian_big : endian_little;
}

// The bytes of record written straight through the archive (no save hook of the record sources).
template <class Record>
std::string Write(Format format, const Record& record)
{
    std::ostringstream out;
    if (format == Format::Text)
    {
        boost::archive::text_oarchive archive(out);
        archive << record;
    }
    else
    {
        portable_binary_oarchive archive(out, EndianFlag(format));
        archive << record;
    }
    return out.str();
}

// The bytes of record as the library saves it.
template <class Record>
std::string Save(Format format, Record& record)
{
    std::ostringstream out;
    if (format == Format::Text)
        SaveTextArchive(out, record);
    else
        SavePortableBinaryArchive(out, record, EndianFlag(format));
    return out.str();
}

// Loads bytes into record as the library loads a file.
template <class Record>
void Read(Format format, const std::string& bytes, Record& record)
{
    std::istringstream in(bytes);
    if (format == Format::Text)
        LoadTextArchive(in, record);
    else
        LoadPortableBinaryArchive(in, record);
}

// record saved, then loaded into a default record.
template <class Record>
Record RoundTrip(Format format, Record& record)
{
    Record loaded;
    Read(format, Save(format, record), loaded);
    return loaded;
}
// Loading bytes into target must throw runtime_error with message and leave target as it was.
template <class Record>
void ExpectLoadRefusedLeavingRecord(Format format, const std::string& bytes, Record target, const std::string& message)
{
    const Record before = target;
    try
    {
        Read(format, bytes, target);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(target, before);
}
} // namespace Veltrix::JuceVeltrixLib::PresetTests
