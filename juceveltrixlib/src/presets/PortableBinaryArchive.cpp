/*
 * Writes and reads a binary archive in which an integer takes a signed size byte plus only the
 * bytes its magnitude needs, so the format does not depend on the machine's integer widths or byte
 * order. The constructors store and read back an optional signature and library version, then one
 * byte that fixes the byte order for what follows. Integers and floating point values pass through
 * SaveOrderedBytes and LoadOrderedBytes, which reverse them for big-endian archives; text is
 * copied as it is. Each load must mirror its save exactly, because apart from integer sizes
 * nothing in the stream marks where a value ends.
 */
#include "presets/PortableBinaryArchive.h"

#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/string.hpp>

#include <array>
#include <cstring>
#include <type_traits>

// The primitive bases are templates that boost compiles only for its own binary archives.
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>

namespace boost::archive
{
template class basic_binary_oprimitive<Veltrix::JuceVeltrixLib::portable_binary_oarchive, char, std::char_traits<char>>;
template class basic_binary_iprimitive<Veltrix::JuceVeltrixLib::portable_binary_iarchive, char, std::char_traits<char>>;
template class detail::archive_serializer_map<Veltrix::JuceVeltrixLib::portable_binary_oarchive>;
template class detail::archive_serializer_map<Veltrix::JuceVeltrixLib::portable_binary_iarchive>;
} // namespace boost::archive

namespace Veltrix::JuceVeltrixLib
{
namespace
{
// The byte order flags are moved down by this many bits to fit the single stored byte, and back up
// on reading.
constexpr unsigned int kFlagsShift = 8;
// Size of the scratch buffers below, so no count passed to the ordered-byte methods may exceed it.
constexpr unsigned int kMaxIntegerBytes = 8;

[[noreturn]] void ThrowInputError(const char* what)
{
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error, what);
}

// Shifting takes the lowest byte first on any host: 0x012C with count 2 gives 2C 01. A count above
// 8 would shift by 64 bits or more, which is undefined.
void ToLittleEndianBytes(std::uint64_t bits, unsigned char* bytes, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::uint64_t FromLittleEndianBytes(const unsigned char* bytes, unsigned int count)
{
    std::uint64_t bits = 0;
    // Each byte is widened before the shift; as a plain int it could not be shifted by 32 bits or
    // more.
    for (unsigned int i = 0; i < count; ++i)
        bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return bits;
}

// Floating point travels as its IEEE bits, little endian, whatever the archive's byte order
// does to them afterwards: 4 bytes for a float, 8 for a double.
template <class Real>
using RealBits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;

template <class Real>
std::array<unsigned char, sizeof(RealBits<Real>)> RealToLittleEndianBytes(Real value)
{
    RealBits<Real> bits = 0;
    // Copies the bit pattern without converting the number: 1.0f is 0x3F800000 and becomes 00 00
    // 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    std::array<unsigned char, sizeof bits> bytes{};
    ToLittleEndianBytes(bits, bytes.data(), sizeof bits);
    return bytes;
}

template <class Real>
Real RealFromLittleEndianBytes(const unsigned char (&bytes)[sizeof(RealBits<Real>)])
{
    const RealBits<Real> bits = static_cast<RealBits<Real>>(FromLittleEndianBytes(bytes, sizeof bytes));
    Real value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
} // namespace

//==================================================================================================
portable_binary_oarchive::portable_binary_oarchive(std::ostream& output, unsigned int flags)
    : PrimitiveBase(*output.rdbuf(), (flags & boost::archive::no_codecvt) != 0),
      ArchiveBase(flags)
{
    // The header is read before the flags byte tells the byte order, so it is always little-endian.
    if ((flags & boost::archive::no_header) == 0)
    {
        const std::string signature(boost::archive::BOOST_ARCHIVE_SIGNATURE());
        *this << signature;
        const boost::archive::library_version_type version(boost::archive::BOOST_ARCHIVE_VERSION());
        *this << version;
    }
    // Set only after the header has been written. Without endian_big in the flags the archive is
    // marked little-endian.
    mBigEndian = (flags & endian_big) != 0;
    SaveByte(static_cast<unsigned char>((mBigEndian ? endian_big : endian_little) >> kFlagsShift));
}

// Writes the size byte, then the magnitude. In a little-endian archive 300 becomes 02 2C 01 and
// -300 becomes FE 2C 01. The width comes from the value alone, so the same number is stored alike
// from a 16-bit or a 64-bit field.
void portable_binary_oarchive::savePortableInteger(std::int64_t value, [[maybe_unused]] unsigned int fieldSize)
{
    // Zero is the size byte alone; the reader stops there too.
    if (value == 0)
    {
        SaveByte(0);
        return;
    }
    // The magnitude in unsigned arithmetic: the smallest 64-bit value has no signed magnitude.
    const bool negative = value < 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = negative ? std::uint64_t{0} - bits : bits;
    unsigned int count = 1;
    // The count test comes first, so the shift never reaches 64 bits. For 300, shifting by 8
    // leaves 1 and shifting by 16 leaves 0, so count ends at 2.
    while (count < kMaxIntegerBytes && (magnitude >> (8 * count)) != 0)
        ++count;
    SaveByte(static_cast<unsigned char>(negative ? 256u - count : count));
    unsigned char bytes[kMaxIntegerBytes];
    ToLittleEndianBytes(magnitude, bytes, count);
    SaveOrderedBytes(bytes, count);
}

void portable_binary_oarchive::save(const bool& value)
{
    // A raw byte without a size byte, unlike the integers.
    SaveByte(value ? 1 : 0);
}

void portable_binary_oarchive::save(const float& value)
{
    // No size byte is needed: the type tells the reader whether 4 or 8 bytes follow.
    const auto bytes = RealToLittleEndianBytes(value);
    SaveOrderedBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

void portable_binary_oarchive::save(const double& value)
{
    const auto bytes = RealToLittleEndianBytes(value);
    SaveOrderedBytes(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

void portable_binary_oarchive::save(const std::string& text)
{
    // The length goes first in integer form, so "ab" is stored as 01 02 61 62 and an empty text as
    // a single 0 byte.
    savePortableInteger(static_cast<std::int64_t>(text.size()), 8);
    if (!text.empty())
        save_binary(text.data(), text.size());
}

void portable_binary_oarchive::save_override(const boost::archive::class_name_type& name)
{
    const std::string text(name);
    save(text);
}

void portable_binary_oarchive::SaveByte(unsigned char byte)
{
    // One byte at a time through the primitive, which raises output_stream_error when the
    // stream takes less.
    save_binary(&byte, 1);
}

void portable_binary_oarchive::SaveOrderedBytes(const unsigned char* littleEndianBytes, unsigned int count)
{
    unsigned char ordered[kMaxIntegerBytes];
    for (unsigned int i = 0; i < count; ++i)
        ordered[i] = mBigEndian ? littleEndianBytes[count - 1 - i] : littleEndianBytes[i];
    save_binary(ordered, count);
}

//==================================================================================================
portable_binary_iarchive::portable_binary_iarchive(std::istream& input, unsigned int flags)
    : ArchiveInputBoundsMember(*input.rdbuf()),
      PrimitiveBase(*input.rdbuf(), (flags & boost::archive::no_codecvt) != 0),
      ArchiveBase(flags)
{
    // The no_header flag must match the one used for writing, or the header bytes would be taken
    // for data.
    if ((flags & boost::archive::no_header) == 0)
    {
        std::string signature;
        load(signature);
        if (signature != boost::archive::BOOST_ARCHIVE_SIGNATURE())
            throw boost::archive::archive_exception(boost::archive::archive_exception::invalid_signature);
        std::int64_t version = 0;
        loadPortableInteger(version, sizeof(boost::archive::library_version_type));
        // Archives from a newer boost archive version are refused; older ones are accepted, and
        // the version is recorded below for boost's loading code to consult.
        if (version < 0 || version > static_cast<std::int64_t>(boost::archive::BOOST_ARCHIVE_VERSION()))
            throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version);
        set_library_version(boost::archive::library_version_type(static_cast<unsigned int>(version)));
    }
    // Present even without a header. Another value is refused because the order of all later
    // multi-byte values depends on it.
    const unsigned int stored = static_cast<unsigned int>(LoadByte()) << kFlagsShift;
    if (stored != endian_big && stored != endian_little)
        ThrowInputError("the archive's byte order flags are invalid");
    mBigEndian = stored == endian_big;
}

void portable_binary_iarchive::loadPortableInteger(std::int64_t& dest, unsigned int limit)
{
    dest = 0;
    const unsigned char sizeByte = LoadByte();
    if (sizeByte == 0)
        return;
    // A negative size byte holds -n in two's complement: 0xFF is 1 byte, 0x80 would be 128.
    const bool negative = (sizeByte & 0x80) != 0;
    // Size byte FE gives 256 - 254 = 2 bytes. The limit is the widest size the caller accepts, and
    // the second test keeps count within the buffer; both run before any magnitude byte is read.
    const unsigned int count = negative ? 256u - sizeByte : sizeByte;
    if (count > limit || count > kMaxIntegerBytes)
        throw portable_binary_iarchive_exception();
    unsigned char bytes[kMaxIntegerBytes];
    LoadOrderedBytes(bytes, count);
    const std::uint64_t magnitude = FromLittleEndianBytes(bytes, count);
    // Negated in unsigned arithmetic: the magnitude 2^63 is the smallest 64-bit value.
    const std::uint64_t bits = negative ? std::uint64_t{0} - magnitude : magnitude;
    std::memcpy(&dest, &bits, sizeof dest);
}

// The overloads for boost's bookkeeping types read a plain integer of the type named in the
// LoadNarrow argument and wrap it again.
void portable_binary_iarchive::load(boost::archive::version_type& value)
{
    value = boost::archive::version_type(LoadNarrow<std::uint_least32_t>());
}

void portable_binary_iarchive::load(boost::archive::class_id_type& value)
{
    // Signed, since boost marks a null pointer with class id -1.
    value = boost::archive::class_id_type(static_cast<int>(LoadNarrow<std::int_least16_t>()));
}

void portable_binary_iarchive::load(boost::archive::class_id_reference_type& value)
{
    // A reference is stored in the same form as the id it refers to, so the id overload does the
    // reading.
    boost::archive::class_id_type id;
    load(id);
    value = boost::archive::class_id_reference_type(id);
}

void portable_binary_iarchive::load(boost::archive::object_id_type& value)
{
    value = boost::archive::object_id_type(static_cast<std::size_t>(LoadNarrow<std::uint_least32_t>()));
}

void portable_binary_iarchive::load(boost::archive::object_reference_type& value)
{
    boost::archive::object_id_type id;
    load(id);
    value = boost::archive::object_reference_type(id);
}

void portable_binary_iarchive::load(boost::archive::tracking_type& value)
{
    // Any value but 0 means tracked; the bool overload below is stricter.
    value = boost::archive::tracking_type(LoadNarrow<unsigned char>() != 0);
}

void portable_binary_iarchive::load(boost::archive::library_version_type& value)
{
    value = boost::archive::library_version_type(static_cast<unsigned int>(LoadNarrow<std::uint_least16_t>()));
}

void portable_binary_iarchive::load(boost::serialization::item_version_type& value)
{
    value = boost::serialization::item_version_type(LoadNarrow<unsigned int>());
}

void portable_binary_iarchive::load(bool& value)
{
    const unsigned char byte = LoadByte();
    if (byte > 1)
        ThrowInputError("a stored bool is neither 0 nor 1");
    value = byte == 1;
}

void portable_binary_iarchive::load(float& value)
{
    unsigned char bytes[sizeof(RealBits<float>)];
    LoadOrderedBytes(bytes, sizeof bytes);
    value = RealFromLittleEndianBytes<float>(bytes);
}

void portable_binary_iarchive::load(double& value)
{
    unsigned char bytes[sizeof(RealBits<double>)];
    LoadOrderedBytes(bytes, sizeof bytes);
    value = RealFromLittleEndianBytes<double>(bytes);
}

void portable_binary_iarchive::load(std::string& text)
{
    // ReadText takes the characters from the same stream buffer as the primitive base, so both
    // share one read position and the text starts right after its length.
    mBounds.ReadText(text, LoadLength());
}

void portable_binary_iarchive::load(boost::serialization::collection_size_type& count)
{
    const std::uint64_t stored = LoadLength();
    // Checked before the count is handed out, because container loaders may reserve memory for it
    // before reading an element: 1000 elements with 40 bytes left throws here.
    mBounds.CheckCount(stored);
    count = boost::serialization::collection_size_type(static_cast<std::size_t>(stored));
}

void portable_binary_iarchive::load_override(boost::archive::class_name_type& name)
{
    std::string text;
    load(text);
    // The caller's buffer must hold BOOST_SERIALIZATION_MAX_KEY_SIZE characters; one is kept for
    // the closing zero.
    if (text.size() > BOOST_SERIALIZATION_MAX_KEY_SIZE - 1)
        throw boost::archive::archive_exception(boost::archive::archive_exception::invalid_class_name);
    std::memcpy(static_cast<char*>(name), text.data(), text.size());
    static_cast<char*>(name)[text.size()] = '\0';
}

unsigned char portable_binary_iarchive::LoadByte()
{
    unsigned char byte = 0;
    // Throws input_stream_error when the stream is exhausted, so the initial 0 is never returned
    // as if it had been read.
    load_binary(&byte, 1);
    return byte;
}

void portable_binary_iarchive::LoadOrderedBytes(unsigned char* littleEndianBytes, unsigned int count)
{
    // Undoes SaveOrderedBytes: callers get the lowest byte first in either byte order. Count must
    // be at most 8; callers pass a type's size or a count already checked.
    unsigned char stored[kMaxIntegerBytes];
    load_binary(stored, count);
    for (unsigned int i = 0; i < count; ++i)
        littleEndianBytes[i] = mBigEndian ? stored[count - 1 - i] : stored[i];
}

std::uint64_t portable_binary_iarchive::LoadLength()
{
    std::int64_t stored = 0;
    loadPortableInteger(stored, 8);
    // Also catches a positive size byte with a magnitude of 2^63 or more, which
    // loadPortableInteger returns as a negative number.
    if (stored < 0)
        ThrowInputError("a stored length is negative");
    return static_cast<std::uint64_t>(stored);
}
} // namespace Veltrix::JuceVeltrixLib
