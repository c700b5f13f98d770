#pragma once
// The three forms a preset record is archived in, and the writing and reading through each, for
// the record tests that run every case in every form.

#include "presets/PortableBinaryArchive.h"
#include "presets/PresetArchives.h"

#include <boost/archive/text_oarchive.hpp>

#include <sstream>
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
} // namespace Veltrix::JuceVeltrixLib::PresetTests
