#pragma once
// Binary boost archives whose integers do not depend on the writer's word size or byte order.
// An integer is a size byte and its magnitude: 0 is the single byte 00; otherwise the size byte is
// n (positive) or -n in two's complement (negative), followed by the n low bytes of the magnitude,
// least significant first, or most significant first when the archive carries endian_big.
// Examples: 1 -> 01 01, -1 -> FF 01, 300 -> 02 2C 01 (02 01 2C big-endian), INT64_MIN ->
// F8 00 00 00 00 00 00 00 80.
//
// Other items: 8-bit characters and integers as one raw byte each; bool as one byte 0 or 1; float
// and double as their IEEE bit patterns (4 and 8 bytes) in the archive's byte order; a text as its
// length (an integer) and its bytes. The stream starts, unless no_header, with boost's archive
// signature (a text) and library version (an integer), both little-endian, then always one flags byte (the archive
// flags shifted right by 8: 0x80 little-endian, 0x40 big-endian).
//
// The reader refuses (with archive_exception) lengths and counts that run past the end of the
// stream, bool bytes other than 0 and 1, and a flags byte other than the two above; an integer
// wider than its field raises portable_binary_iarchive_exception.

#include "presets/ArchiveInputBounds.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_archive.hpp>
#include <boost/archive/basic_binary_iprimitive.hpp>
#include <boost/archive/basic_binary_oprimitive.hpp>
#include <boost/archive/detail/common_iarchive.hpp>
#include <boost/archive/detail/common_oarchive.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

namespace Veltrix::JuceVeltrixLib
{
enum PortableBinaryArchiveFlags : unsigned int
{
    endian_big = 0x4000,
    endian_little = 0x8000
};

// An integer whose stored size does not fit its field.
class portable_binary_iarchive_exception : public boost::archive::archive_exception
{
public:
    portable_binary_iarchive_exception() : boost::archive::archive_exception(other_exception) {}
    const char* what() const noexcept override { return "integer cannot be represented"; }
};

//==================================================================================================
class portable_binary_oarchive
    : public boost::archive::basic_binary_oprimitive<portable_binary_oarchive, char, std::char_traits<char>>,
      public boost::archive::detail::common_oarchive<portable_binary_oarchive>
{
    using PrimitiveBase = boost::archive::basic_binary_oprimitive<portable_binary_oarchive, char, std::char_traits<char>>;
    using ArchiveBase = boost::archive::detail::common_oarchive<portable_binary_oarchive>;

public:
    // flags: boost's archive flags plus endian_big or endian_little (little when neither).
    explicit portable_binary_oarchive(std::ostream& output, unsigned int flags = endian_little);

    // Writes value in the integer form above. fieldSize (8 or 4) is the size of the member being
    // written; the form itself depends only on the value.
    void savePortableInteger(std::int64_t value, unsigned int fieldSize);

    bool IsBigEndian() const { return mBigEndian; }

protected:
    friend class boost::archive::detail::interface_oarchive<portable_binary_oarchive>;
    friend class boost::archive::save_access;
    friend ArchiveBase;
    friend PrimitiveBase;

    // Integers and boost's integer-like strong typedefs (versions, ids, counts, tracking).
    template <class T>
    void save(const T& value)
    {
        // The strong typedefs convert to their integer through their const conversion operator.
        savePortableInteger(static_cast<std::int64_t>(value), static_cast<unsigned int>(sizeof(T)));
    }
    void save(const bool& value);
    void save(const char& value) { SaveByte(static_cast<unsigned char>(value)); }
    void save(const signed char& value) { SaveByte(static_cast<unsigned char>(value)); }
    void save(const unsigned char& value) { SaveByte(value); }
    void save(const float& value);
    void save(const double& value);
    void save(const std::string& text);

    template <class T>
    void save_override(const T& value)
    {
        ArchiveBase::save_override(value);
    }
    // Only polymorphic pointers carry class names; written as texts.
    void save_override(const boost::archive::class_name_type& name);
    // Binary archives leave the optional class id out.
    void save_override(const boost::archive::class_id_optional_type&) {}

private:
    void SaveByte(unsigned char byte);
    void SaveOrderedBytes(const unsigned char* littleEndianBytes, unsigned int count);

    bool mBigEndian = false;
};

//==================================================================================================
class portable_binary_iarchive
    : private ArchiveInputBoundsMember,
      public boost::archive::basic_binary_iprimitive<portable_binary_iarchive, char, std::char_traits<char>>,
      public boost::archive::detail::common_iarchive<portable_binary_iarchive>
{
    using PrimitiveBase = boost::archive::basic_binary_iprimitive<portable_binary_iarchive, char, std::char_traits<char>>;
    using ArchiveBase = boost::archive::detail::common_iarchive<portable_binary_iarchive>;

public:
    // Reads the header (unless no_header) and the flags byte. Throws archive_exception for a
    // stream that cannot report its length, a wrong signature, a newer library version or a bad
    // flags byte.
    explicit portable_binary_iarchive(std::istream& input, unsigned int flags = 0);

    // dest becomes the stored integer; throws portable_binary_iarchive_exception when its byte
    // count is above limit, archive_exception(input_stream_error) when the stream ends.
    void loadPortableInteger(std::int64_t& dest, unsigned int limit);

    bool IsBigEndian() const { return mBigEndian; }

protected:
    friend class boost::archive::detail::interface_iarchive<portable_binary_iarchive>;
    friend class boost::archive::load_access;
    friend ArchiveBase;
    friend PrimitiveBase;

    // Integers; a field narrower than the stored value takes its low bytes.
    template <class T>
    void load(T& value)
    {
        static_assert(std::is_integral_v<T>, "the portable archive reads integers, texts, bool and floating point");
        value = LoadNarrow<T>();
    }
    // boost's strong typedefs, each through its own integer type, so that no value reaches their
    // range-checking constructors out of range.
    void load(boost::archive::version_type& value);
    void load(boost::archive::class_id_type& value);
    void load(boost::archive::class_id_reference_type& value);
    void load(boost::archive::object_id_type& value);
    void load(boost::archive::object_reference_type& value);
    void load(boost::archive::tracking_type& value);
    void load(boost::archive::library_version_type& value);
    void load(boost::serialization::item_version_type& value);
    void load(bool& value);
    void load(char& value) { value = static_cast<char>(LoadByte()); }
    void load(signed char& value) { value = static_cast<signed char>(LoadByte()); }
    void load(unsigned char& value) { value = LoadByte(); }
    void load(float& value);
    void load(double& value);
    void load(std::string& text);
    void load(boost::serialization::collection_size_type& count);

    template <class T>
    void load_override(T& value)
    {
        ArchiveBase::load_override(value);
    }
    void load_override(boost::archive::class_name_type& name);
    void load_override(boost::archive::class_id_optional_type&) {}

private:
    template <class T>
    T LoadNarrow()
    {
        std::int64_t stored = 0;
        loadPortableInteger(stored, static_cast<unsigned int>(sizeof(T)));
        return static_cast<T>(stored);
    }
    unsigned char LoadByte();
    void LoadOrderedBytes(unsigned char* littleEndianBytes, unsigned int count);
    std::uint64_t LoadLength();

    bool mBigEndian = false;
};
} // namespace Veltrix::JuceVeltrixLib

BOOST_SERIALIZATION_REGISTER_ARCHIVE(Veltrix::JuceVeltrixLib::portable_binary_oarchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(Veltrix::JuceVeltrixLib::portable_binary_iarchive)
