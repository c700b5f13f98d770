/*
 * Pins the bytes of the portable binary archive and the errors its reader raises, from single
 * integers up to whole records. Expected bytes are written out as hex, so writer and reader are
 * each held against fixed data and not only against each other. The integer helpers work without
 * the archive header: EncodeInteger cuts off the leading flags byte and DecodeInteger puts one
 * back to choose the byte order. The later tests damage, shorten or block complete archives, and
 * where a load fails they also check that the target record is unchanged.
 */
#include "presets/AudioSample.h"
#include "presets/PortableBinaryArchive.h"
#include "presets/PresetArchives.h"
#include "presets/tests/PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

using namespace Veltrix::JuceVeltrixLib;
using namespace Veltrix::JuceVeltrixLib::PresetTests;

namespace
{
// Leaves out the signature and the library version; the flags byte is still written and read.
constexpr unsigned int kRaw = boost::archive::no_header;

// The bytes of one integer, without the flags byte that every archive starts with.
std::string EncodeInteger(std::int64_t value, unsigned int fieldSize, unsigned int endian)
{
    std::ostringstream out;
    {
        // The archive is destroyed at the end of this scope, before the bytes are taken from the
        // stream.
        portable_binary_oarchive archive(out, kRaw | endian);
        archive.savePortableInteger(value, fieldSize);
    }
    return out.str().substr(1);
}

// The reader learns the byte order from the flags byte built here, not from an argument. The limit
// is the largest number of magnitude bytes that it accepts.
std::int64_t DecodeInteger(const std::string& bytes, unsigned int limit, unsigned int endian)
{
    std::istringstream in(std::string(1, static_cast<char>(endian >> 8)) + bytes);
    portable_binary_iarchive archive(in, kRaw);
    EXPECT_EQ(archive.IsBigEndian(), endian == endian_big);
    // A start value that is not in the table, so a load that stores nothing does not pass as a
    // zero.
    std::int64_t value = 12345;
    archive.loadPortableInteger(value, limit);
    return value;
}

// One value with its encoding in both orders: a signed count byte, then that many bytes of the
// magnitude. The count is negative for negative values, and zero is the count alone. For -300 the
// magnitude is 012C, two bytes, so the count is -2 (FE), followed by 2C 01 or 01 2C.
struct IntegerCase
{
    std::int64_t value;
    unsigned int fieldSize;
    const char* littleEndian;
    const char* bigEndian;
};

// The rows sit at the edges. 255 still fits one byte because the sign lives in the count, while
// 256 needs two. The 32-bit minimum has the magnitude 80000000, which fits four bytes only as an
// unsigned number. The last row has five different bytes, so a wrong order cannot go unnoticed.
const IntegerCase kIntegerCases[] = {
    {0, 4, "00", "00"},
    {1, 4, "01 01", "01 01"},
    {-1, 4, "FF 01", "FF 01"},
    {300, 4, "02 2C 01", "02 01 2C"},
    {-300, 4, "FE 2C 01", "FE 01 2C"},
    {255, 4, "01 FF", "01 FF"},
    {-255, 4, "FF FF", "FF FF"},
    {256, 4, "02 00 01", "02 01 00"},
    {-256, 4, "FE 00 01", "FE 01 00"},
    {std::numeric_limits<std::int32_t>::max(), 4, "04 FF FF FF 7F", "04 7F FF FF FF"},
    {std::numeric_limits<std::int32_t>::min(), 4, "FC 00 00 00 80", "FC 80 00 00 00"},
    {std::numeric_limits<std::int64_t>::max(), 8, "08 FF FF FF FF FF FF FF 7F", "08 7F FF FF FF FF FF FF FF"},
    {std::numeric_limits<std::int64_t>::min(), 8, "F8 00 00 00 00 00 00 00 80", "F8 80 00 00 00 00 00 00 00"},
    {0x0102030405LL, 8, "05 05 04 03 02 01", "05 01 02 03 04 05"},
};
} // namespace

TEST(PortableBinaryIntegers, EncodeAndDecodeTheTableInBothByteOrders)
{
    for (const IntegerCase& c : kIntegerCases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Hex(EncodeInteger(c.value, c.fieldSize, endian_little)), c.littleEndian);
        EXPECT_EQ(Hex(EncodeInteger(c.value, c.fieldSize, endian_big)), c.bigEndian);
        EXPECT_EQ(DecodeInteger(FromHex(c.littleEndian), c.fieldSize, endian_little), c.value);
        EXPECT_EQ(DecodeInteger(FromHex(c.bigEndian), c.fieldSize, endian_big), c.value);
    }
}

TEST(PortableBinaryIntegers, SizesAboveTheFieldAreRefused)
{
    struct Case
    {
        const char* bytes;
        unsigned int limit;
    };
    // The count is a signed byte: FB is -5, 7F is 127 and 80 is -128, whose magnitude does not fit
    // a signed byte again. The rows with 80 and 7F carry no further bytes, so the refusal has to
    // come from the count alone, before the magnitude is read.
    const Case cases[] = {
        {"05 00 00 00 00 01", 4}, // five bytes into a 32-bit field
        {"FB 00 00 00 00 01", 4}, // minus five bytes
        {"80", 8},                // magnitude 128
        {"80", 4},
        {"09 00 00 00 00 00 00 00 00 01", 8},
        {"7F", 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        try
        {
            DecodeInteger(FromHex(c.bytes), c.limit, endian_little);
            ADD_FAILURE() << "no exception";
        }
        catch (const portable_binary_iarchive_exception& e)
        {
            EXPECT_STREQ(e.what(), "integer cannot be represented");
        }
    }
}

TEST(PortableBinaryIntegers, AStreamEndingInsideAnIntegerIsAStreamError)
{
    // The three inputs end before the count, after three of four magnitude bytes, and after one of
    // eight (F8 is -8).
    for (const char* bytes : {"", "04 FF FF FF", "F8 00"})
    {
        SCOPED_TRACE(bytes);
        try
        {
            DecodeInteger(FromHex(bytes), 8, endian_little);
            ADD_FAILURE() << "no exception";
        }
        catch (const portable_binary_iarchive_exception&)
        {
            // This handler stands before the general one, so a size refusal is not mistaken for
            // the stream error expected here.
            ADD_FAILURE() << "wrong exception";
        }
        catch (const boost::archive::archive_exception& e)
        {
            EXPECT_EQ(e.code, boost::archive::archive_exception::input_stream_error);
        }
    }
}

//==================================================================================================
namespace
{
ISamplesManager::AudioSample MakeSample()
{
    ISamplesManager::AudioSample sample;
    // Seven is odd, so 256 steps modulo 256 visit each byte value once. The zero falls at index
    // 219 (219 * 7 + 3 = 1536), in the middle of the name, so code that stopped at a zero would
    // lose the rest.
    for (std::size_t i = 0; i < sample.mName.size(); ++i)
        sample.mName[i] = static_cast<char>(i * 7 + 3); // no terminating zero, every byte value
    // The three numbers take 9, 3 and 2 bytes in the archive; the truncation test relies on these
    // sizes.
    sample.mValue64 = std::numeric_limits<std::int64_t>::min();
    sample.mValueA = 300;
    sample.mValueB = -1;
    return sample;
}
} // namespace

TEST(AudioSampleRecord, BodyIsTheRawFieldThenThreeIntegers)
{
    for (const unsigned int endian : {endian_little, endian_big})
    {
        SCOPED_TRACE(endian);
        ISamplesManager::AudioSample sample = MakeSample();
        std::ostringstream out;
        {
            portable_binary_oarchive archive(out, kRaw | endian);
            archive << static_cast<const ISamplesManager::AudioSample&>(sample);
        }
        const std::string bytes = out.str();
        // flags byte, class information (tracking 0, version 0), then the body with no count
        // before the 256 bytes.
        std::string expected;
        expected += static_cast<char>(endian >> 8);
        expected += FromHex("00 00");
        expected.append(sample.mName.data(), sample.mName.size());
        // The 64-bit minimum has the magnitude 2^63, a single 80 among zeros, which stands last in
        // little-endian and first in big-endian order. Then come 300 and -1.
        expected += FromHex(endian == endian_big ? "F8 80 00 00 00 00 00 00 00 02 01 2C FF 01" : "F8 00 00 00 00 00 00 00 80 02 2C 01 FF 01");
        EXPECT_EQ(Hex(bytes), Hex(expected));
    }
}

TEST(AudioSampleRecord, RoundTripsThroughFilesInBothByteOrders)
{
    ScratchFolder folder;
    for (const unsigned int endian : {endian_little, endian_big})
    {
        SCOPED_TRACE(endian);
        const auto path = folder.Path("sample.bin");
        ISamplesManager::AudioSample sample = MakeSample();
        {
            // Binary mode matters because the name contains the byte 0A, which a text stream on
            // Windows would expand to two bytes. The scope closes the file before it is read back,
            // and the second round overwrites the first.
            std::ofstream out(path, std::ios::binary);
            SavePortableBinaryArchive(out, sample, endian);
        }
        ISamplesManager::AudioSample loaded;
        {
            std::ifstream in(path, std::ios::binary);
            LoadPortableBinaryArchive(in, loaded);
        }
        EXPECT_EQ(loaded, sample);
    }
}

TEST(AudioSampleRecord, ThirtyTwoBitMembersTakeTheLowBitsAndRefuseFiveBytes)
{
    // Everything ahead of mValueA: the flags byte, two bytes of class information, the 256 name
    // bytes, and mValue64 as a zero, which is one byte.
    const std::string head = FromHex("80 00 00") + std::string(256, 'x') + FromHex("00");
    {
        std::istringstream in(head + FromHex("04 FF FF FF FF 00"));
        portable_binary_iarchive archive(in, kRaw);
        ISamplesManager::AudioSample sample;
        archive >> sample;
        // Four magnitude bytes are within the limit although FFFFFFFF is above the signed 32-bit
        // maximum; its low 32 bits read as -1.
        EXPECT_EQ(sample.mValueA, -1);
    }
    {
        // A count of five is above the four bytes of a 32-bit member, so the load throws instead
        // of cutting the value down.
        std::istringstream in(head + FromHex("05 00 00 00 00 01 00"));
        portable_binary_iarchive archive(in, kRaw);
        ISamplesManager::AudioSample sample;
        EXPECT_THROW(archive >> sample, portable_binary_iarchive_exception);
    }
}

TEST(AudioSampleRecord, TruncatedFilesAreStreamErrorsAndLeaveTheRecordAlone)
{
    ISamplesManager::AudioSample sample = MakeSample();
    std::ostringstream out;
    SavePortableBinaryArchive(out, sample);
    const std::string whole = out.str();
    // Counts back from the end over the name and the three integers, 270 bytes, so the length of
    // the header need not be known.
    const std::size_t bodyStart = whole.size() - (256 + 9 + 3 + 2);
    // The cuts fall before the header, inside the name, right after the name, inside the 64-bit
    // integer (its count and one byte are present), and one byte before the end.
    for (const std::size_t cut : {std::size_t{0}, bodyStart + 100, bodyStart + 256, bodyStart + 258, whole.size() - 1})
    {
        SCOPED_TRACE(cut);
        std::istringstream in(whole.substr(0, cut));
        ISamplesManager::AudioSample loaded;
        // A marker that differs from the stored 300. At the last cut mValueA has already been read
        // from the stream, so a load straight into the target would show here.
        loaded.mValueA = 77;
        try
        {
            LoadPortableBinaryArchive(in, loaded);
            ADD_FAILURE() << "no exception";
        }
        catch (const boost::archive::archive_exception& e)
        {
            EXPECT_EQ(e.code, boost::archive::archive_exception::input_stream_error);
        }
        EXPECT_EQ(loaded, [] {
            ISamplesManager::AudioSample untouched;
            untouched.mValueA = 77;
            return untouched;
        }());
    }
}

TEST(AudioSampleRecord, AWriteThatTheStreamRefusesIsAnOutputStreamError)
{
    // A stream buffer that takes 100 bytes and then no more.
    struct ShortBuffer : std::streambuf
    {
        char storage[100];
        ShortBuffer() { setp(storage, storage + sizeof storage); }
        // Returning eof tells the stream that nothing more can be written. The 256 name bytes
        // alone exceed the buffer, so the save must run into this.
        int_type overflow(int_type) override { return traits_type::eof(); }
    } buffer;
    std::ostream out(&buffer);
    ISamplesManager::AudioSample sample = MakeSample();
    try
    {
        SavePortableBinaryArchive(out, sample);
        ADD_FAILURE() << "no exception";
    }
    catch (const boost::archive::archive_exception& e)
    {
        EXPECT_EQ(e.code, boost::archive::archive_exception::output_stream_error);
    }
}

//==================================================================================================
TEST(PortableBinaryArchive, HeaderAndFlagsAreChecked)
{
    ISamplesManager::AudioSample sample = MakeSample();
    std::ostringstream out;
    SavePortableBinaryArchive(out, sample, endian_big);
    const std::string whole = out.str();
    // The signature text, then the library version, both little-endian, then the flags byte.
    const std::string signature = boost::archive::BOOST_ARCHIVE_SIGNATURE();
    ASSERT_GT(whole.size(), signature.size() + 4);
    // The signature's length is an integer like those in the table: the count 01, then one length
    // byte. Its text therefore starts at offset 2.
    EXPECT_EQ(Hex(whole.substr(0, 2)), "01 " + Hex(std::string(1, static_cast<char>(signature.size()))));
    EXPECT_EQ(whole.substr(2, signature.size()), signature);
    std::string badSignature = whole;
    badSignature[3] = 'X';
    std::string badFlags = whole;
    // The version after the signature also takes two bytes, a count and a value, which puts the
    // flags byte at this offset.
    badFlags[2 + signature.size() + 2] = static_cast<char>(0xC0);
    for (const std::string& bytes : {badSignature, badFlags})
    {
        std::istringstream in(bytes);
        ISamplesManager::AudioSample loaded;
        EXPECT_THROW(LoadPortableBinaryArchive(in, loaded), boost::archive::archive_exception);
    }
}

TEST(PortableBinaryArchive, FloatsBoolsAndTextsRoundTripExactlyInBothByteOrders)
{
    for (const unsigned int endian : {endian_little, endian_big})
    {
        SCOPED_TRACE(endian);
        PresetData preset = MakeRichPreset();
        // The smallest positive float becomes zero if a conversion flushes denormals.
        preset.mValues["denormal"] = std::numeric_limits<float>::denorm_min();
        preset.mValues["negative zero"] = -0.0f;
        std::stringstream bytes;
        SavePortableBinaryArchive(bytes, preset, endian);
        PresetData loaded;
        LoadPortableBinaryArchive(bytes, loaded);
        EXPECT_EQ(loaded, preset);
        // Negative zero compares equal to zero, so the comparison of the records cannot show a
        // lost sign.
        EXPECT_TRUE(std::signbit(loaded.mValues["negative zero"]));
    }
}

TEST(PortableBinaryArchive, BoolBytesOtherThanZeroAndOneAreRefused)
{
    PresetDataFactoryModified flag;
    flag.mFactoryModified = true;
    std::ostringstream out;
    SavePortableBinaryArchive(out, flag);
    std::string bytes = out.str();
    // Makes sure that the last byte of the archive is the flag before it is overwritten.
    ASSERT_EQ(bytes.back(), '\x01');
    bytes.back() = '\x02';
    std::istringstream in(bytes);
    PresetDataFactoryModified loaded;
    EXPECT_THROW(LoadPortableBinaryArchive(in, loaded), boost::archive::archive_exception);
    // A reader that took any nonzero byte as true would have set this.
    EXPECT_FALSE(loaded.mFactoryModified);
}
