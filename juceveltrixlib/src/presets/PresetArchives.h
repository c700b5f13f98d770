#pragma once
// The archives the preset records are written and read through, and the calls that use them.
//
// Text: boost::archive::text_oarchive writes; CheckedTextIArchive reads (boost's own
// text_iarchive reads the same archives, but trusts their lengths and counts). Portable binary:
// portable_binary_oarchive and portable_binary_iarchive.
//
// The Load calls read into a copy and hand it over only when the whole record was read, so a
// failed load (any exception) leaves the record as it was. The Save calls take the record by
// non-const reference: saving a preset record rebuilds parts of it (see PresetDataId and
// PresetData).

#include "presets/CheckedTextIArchive.h"
#include "presets/PortableBinaryArchive.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <istream>
#include <ostream>
#include <utility>

namespace Veltrix::JuceVeltrixLib
{
namespace PresetArchivesDetail
{
// The record reads itself into a copy through its own InputArchive; the archive is closed (its
// destructor may still read) before record takes the copy.
template <class InputArchive, class Record>
void LoadThroughCopy(std::istream& input, Record& record)
{
    Record loaded(record);
    {
        InputArchive archive(input);
        archive >> loaded;
    }
    record = std::move(loaded);
}
} // namespace PresetArchivesDetail

template <class Record>
void SaveTextArchive(std::ostream& output, Record& record)
{
    boost::archive::text_oarchive archive(output);
    archive << static_cast<const Record&>(record);
}

template <class Record>
void LoadTextArchive(std::istream& input, Record& record)
{
    PresetArchivesDetail::LoadThroughCopy<CheckedTextIArchive>(input, record);
}

// flags: endian_little or endian_big, plus boost's archive flags.
template <class Record>
void SavePortableBinaryArchive(std::ostream& output, Record& record, unsigned int flags = endian_little)
{
    portable_binary_oarchive archive(output, flags);
    archive << static_cast<const Record&>(record);
}

template <class Record>
void LoadPortableBinaryArchive(std::istream& input, Record& record)
{
    PresetArchivesDetail::LoadThroughCopy<portable_binary_iarchive>(input, record);
}
} // namespace Veltrix::JuceVeltrixLib

// For the record sources: instantiates Type::serialize for every archive above.
#define VELTRIX_INSTANTIATE_PRESET_ARCHIVES(Type)                                                            \
    template void Type::serialize(boost::archive::text_oarchive&, unsigned int);                           \
    template void Type::serialize(boost::archive::text_iarchive&, unsigned int);                           \
    template void Type::serialize(::Veltrix::JuceVeltrixLib::CheckedTextIArchive&, unsigned int);          \
    template void Type::serialize(::Veltrix::JuceVeltrixLib::portable_binary_oarchive&, unsigned int);     \
    template void Type::serialize(::Veltrix::JuceVeltrixLib::portable_binary_iarchive&, unsigned int);
