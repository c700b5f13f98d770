/*
 * Checks that preset records survive saving and loading in each archive format, that older class
 * versions still load, and that damaged or too new archives are refused. Most tests go round the
 * formats in kFormats, turn a record into a byte string with Save, load it with Read into a fresh
 * or pre-filled target, and compare. Older layouts come from the PresetTwin writers, whose bytes
 * go through the real records' loading code. The refusal tests cut or edit saved bytes before
 * loading. Since Save can change the record it is given, comparisons with a source record come
 * after the save.
 */
#include "presets/AudioSample.h"
#include "presets/FileToImport.h"
#include "presets/PresetArchives.h"
#include "presets/PresetData.h"
#include "presets/tests/ArchiveFormats.h"
#include "presets/tests/PresetTestSupport.h"
#include "presets/tests/WriterTwins.h"

#include <gtest/gtest.h>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

using namespace Veltrix::JuceVeltrixLib;
using namespace Veltrix::JuceVeltrixLib::PresetTests;

TEST(PresetData, RichPresetRoundTripsInEveryFormat)
{
    for (const Format format : kFormats)
    {
        // Puts the format's number into each failure message, as the same checks run once per
        // format.
        SCOPED_TRACE(static_cast<int>(format));
        PresetData preset = MakeRichPreset();
        const std::string bytes = Save(format, preset);
        PresetData loaded;
        Read(format, bytes, loaded);
        // The source is compared as Save left it, so anything the save cleans out of the record
        // counts as expected on both sides.
        EXPECT_EQ(loaded, preset);
    }
}

TEST(PresetData, NaNAndInfinityAreSavedAsZeroAndLeftZero)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        PresetData preset;
        preset.mValues = {{"nan", std::numeric_limits<float>::quiet_NaN()},
                          {"inf", std::numeric_limits<float>::infinity()},
                          {"-inf", -std::numeric_limits<float>::infinity()},
                          {"kept", 1.5f}};
        const std::string bytes = Save(format, preset);
        const std::map<std::string, float> cleaned = {{"nan", 0.0f}, {"inf", 0.0f}, {"-inf", 0.0f}, {"kept", 1.5f}};
        // Saving cleans the source record itself, not just the bytes, so the caller's map already
        // holds zeros before anything is loaded.
        EXPECT_EQ(preset.mValues, cleaned);
        PresetData loaded;
        Read(format, bytes, loaded);
        EXPECT_EQ(loaded.mValues, cleaned);
    }
}

// Version 0 texts that begin with a decimal number become float values on loading, and the rest
// stay texts. Leading blanks and trailing characters are tolerated, so "3dB" gives 3, and an
// unfinished exponent is left off, so "1e+" gives 1.
TEST(PresetData, VersionZeroMovesDecimalTextValuesIntoTheValues)
{
    struct Case
    {
        const char* text;
        bool moves;
        // Checked only when moves is true; rows that stay texts carry a plain 0.
        float value;
    };
    // "0x1F" gives 0 because only the decimal "0" before the x counts. Words such as "inf" and
    // "nancy" must not be taken for the special floats, and "1e999" stays a text because it
    // overflows a float.
    const Case cases[] = {
        {"0.5", true, 0.5f},     {"3dB", true, 3.0f},        {"-2.5e3x", true, -2500.0f}, {"  7", true, 7.0f},
        {"+4", true, 4.0f},      {".25", true, 0.25f},       {"5.", true, 5.0f},          {"1e", true, 1.0f},
        {"2E-1", true, 0.2f},    {"1e+", true, 1.0f},        {"hello", false, 0},         {"", false, 0},
        {"Info", false, 0},      {"Infinity Pad", false, 0}, {"inf", false, 0},           {"nancy", false, 0},
        {"NaN", false, 0},       {"0x1F", true, 0.0f},       {"-", false, 0},             {".", false, 0},
        {"1e999", false, 0},     {"e5", false, 0},
    };
    PresetTwin<0, 0> twin;
    // The key c0 exists both as a value and as the text "0.5". The first case expects 0.5, so the
    // moved text has to replace the stored 9.
    twin.values = {{"c0", 9.0f}};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        twin.textValues["c" + std::to_string(i)] = cases[i].text;
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        PresetData loaded;
        Read(format, Write(format, twin), loaded);
        for (std::size_t i = 0; i < std::size(cases); ++i)
        {
            SCOPED_TRACE(cases[i].text);
            const std::string key = "c" + std::to_string(i);
            if (cases[i].moves)
            {
                // A moved entry must leave the texts, so that a key is never found in both maps.
                EXPECT_EQ(loaded.mTextValues.count(key), 0u);
                ASSERT_EQ(loaded.mValues.count(key), 1u);
                EXPECT_FLOAT_EQ(loaded.mValues[key], cases[i].value);
            }
            else
            {
                EXPECT_EQ(loaded.mTextValues.at(key), cases[i].text);
                EXPECT_EQ(loaded.mValues.count(key), 0u);
            }
        }
    }
}

TEST(PresetData, VersionZeroLegacyHeaderFillsTheIdentity)
{
    // The number is capped at 1 from above only: 5 loads as 1, while -3 stays -3.
    for (const std::int32_t legacyNumber : {5, -3})
    {
        PresetTwin<0, 0> twin;
        // Distinct bytes show the stored order: the first goes to mByteB, the second to mByteA and
        // the third to mByteC.
        twin.legacyBytes[0] = 10;
        twin.legacyBytes[1] = 20;
        twin.legacyBytes[2] = 30;
        twin.legacyNumber = legacyNumber;
        twin.legacyFlag = true;
        twin.identity.id.mTextA = "legacy";
        twin.identity.id.mFactory = true;
        twin.related.resize(2);
        twin.related.back().id.mTextA = "second";
        PresetData loaded;
        Read(Format::Text, Write(Format::Text, twin), loaded);
        EXPECT_EQ(loaded.mIdentity.mByteB, 10);
        EXPECT_EQ(loaded.mIdentity.mByteA, 20);
        EXPECT_EQ(loaded.mIdentity.mByteC, 30);
        EXPECT_EQ(loaded.mIdentity.mIntegerC, std::min(legacyNumber, 1));
        EXPECT_EQ(loaded.mIdentity.mTextA, "legacy");
        // A version 0 identity stores no origin text, so loading has to supply one: "Factory"
        // here, where mFactory was set, and "User" for the related identity left at its default.
        EXPECT_EQ(loaded.mIdentity.mOrigin, "Factory");
        ASSERT_EQ(loaded.mRelatedIdentities.size(), 2u);
        EXPECT_EQ(loaded.mRelatedIdentities.back().mTextA, "second");
        EXPECT_EQ(loaded.mRelatedIdentities.back().mOrigin, "User");
    }
}

TEST(PresetData, VersionTwoReadsNoGroupsAndVersionThreeDoes)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        PresetData target;
        // Starts with a non-empty group list, so that a version 2 load which cleared or replaced
        // it would show.
        target.mIdentityGroups = {{PresetDataId()}};
        const auto before = target.mIdentityGroups;
        {
            PresetTwin<2, 6> twin;
            twin.identity.id.mTextA = "two";
            twin.values = {{"v", 2.0f}};
            twin.textValues = {{"t", "2.5"}}; // stays a text after version 0
            Read(format, Write(format, twin), target);
        }
        // A version 2 body carries no groups, so the target's own stay while the other members are
        // replaced.
        EXPECT_EQ(target.mIdentityGroups, before);
        EXPECT_EQ(target.mIdentity.mTextA, "two");
        EXPECT_EQ(target.mValues, (std::map<std::string, float>{{"v", 2.0f}}));
        EXPECT_EQ(target.mTextValues.at("t"), "2.5");

        // This load reuses the same target. Ending with exactly two groups shows that the stored
        // list replaces the old one instead of being added to it.
        PresetTwin<3, 9> twin;
        twin.groups.resize(2);
        twin.groups.front().resize(1);
        twin.groups.front().front().id.mTextA = "grouped";
        Read(format, Write(format, twin), target);
        ASSERT_EQ(target.mIdentityGroups.size(), 2u);
        EXPECT_EQ(target.mIdentityGroups.front().front().mTextA, "grouped");
    }
}

TEST(PresetData, VersionTenIsRefusedWithItsMessage)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        // The twin declares class version 10 to Boost, so the loader meets that number in the
        // stream just as it would in a real archive of that version.
        PresetTwin<10, 7> twin;
        ExpectLoadRefusedLeavingRecord(format, Write(format, twin), MakeRichPreset(), "PresetData version 10 is too high. Can't read preset.");
        // The identity-only reader has to refuse the version as well, although it needs just a
        // part of the body.
        PresetDataParseHelper helper;
        EXPECT_THROW(Read(format, Write(format, twin), helper), std::runtime_error);
    }
}

TEST(PresetDataParseHelper, ReadsTheIdentityAlone)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        PresetData preset = MakeRichPreset();
        const std::string bytes = Save(format, preset);
        PresetDataParseHelper helper;
        // Entries of the helper's own make it visible if loading touches its maps: the archive
        // holds other keys, and these must remain alone.
        helper.mValues = {{"own", 1.0f}};
        helper.mTextValues = {{"own", "text"}};
        Read(format, bytes, helper);
        EXPECT_EQ(helper.mIdentity, preset.mIdentity);
        EXPECT_EQ(helper.mValues, (std::map<std::string, float>{{"own", 1.0f}}));
        EXPECT_EQ(helper.mTextValues, (std::map<std::string, std::string>{{"own", "text"}}));

        // In version 0 the legacy header comes before the identity, so the helper must read past
        // it and still use its bytes: the first one, 4, ends up in mByteB.
        PresetTwin<0, 0> legacy;
        legacy.legacyBytes[0] = 4;
        legacy.identity.id.mTextA = "legacy";
        PresetDataParseHelper fromLegacy;
        Read(format, Write(format, legacy), fromLegacy);
        EXPECT_EQ(fromLegacy.mIdentity.mTextA, "legacy");
        EXPECT_EQ(fromLegacy.mIdentity.mByteB, 4);
    }
}

// Goes from the single flag to the state that holds a preset and on to the manager that holds a
// state, so a fault in an inner record shows in the outer ones too.
TEST(PresetRecords, SmallRecordsRoundTripInEveryFormat)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        PresetDataFactoryModified flag;
        flag.mFactoryModified = true;
        PresetDataFactoryModified loadedFlag;
        Read(format, Save(format, flag), loadedFlag);
        EXPECT_TRUE(loadedFlag.mFactoryModified);

        IPresetManager::SPresetState state;
        state.mPreset = MakeRichPreset();
        state.mFlag = true;
        IPresetManager::SPresetState loadedState;
        Read(format, Save(format, state), loadedState);
        EXPECT_EQ(loadedState, state);

        IPresetManager manager;
        manager.mPresetState = state;
        IPresetManager loadedManager;
        Read(format, Save(format, manager), loadedManager);
        EXPECT_EQ(loadedManager.mPresetState, state);
    }
}

TEST(FileToImport, PathsAreStoredWithSlashesAsUtf8)
{
    FileToImport file;
    file.mPath = u"C:\\Sounds\\kit.wav";
    file.mText = "drums";
    const std::string text = Save(Format::Text, file);
    // A text archive writes a string as its length, a blank and its characters.
    // "C:/Sounds/kit.wav" has 17 bytes and "drums" has 5, and the backslashes must already be
    // slashes in the stored form.
    EXPECT_NE(text.find(" 17 C:/Sounds/kit.wav 5 drums"), std::string::npos) << text;
    FileToImport loaded;
    Read(Format::Text, text, loaded);
    EXPECT_EQ(loaded.mPath, WidePath(u"C:/Sounds/kit.wav"));
    EXPECT_EQ(loaded.mText, "drums");

    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        FileToImportList files(2);
        // The note sign takes two UTF-16 units but four UTF-8 bytes, and each accented letter
        // takes two bytes, so a length counted in the wrong units would break the round trip.
        files.front().mPath = u"/samples/\U0001F3B5 \u00E9t\u00E9.wav";
        files.back().mText = "second";
        FileToImportList loadedFiles;
        Read(format, Save(format, files), loadedFiles);
        EXPECT_EQ(loadedFiles, files);
    }
}

TEST(FileToImport, InvalidPathsRaiseTheConversionError)
{
    FileToImport bad;
    // Half of a surrogate pair on its own has no UTF-8 form, so the save must fail.
    bad.mPath = WidePath(1, static_cast<char16_t>(0xD800));
    EXPECT_THROW(Save(Format::Text, bad), std::range_error);

    FileToImport good;
    good.mPath = u"abc";
    std::string text = Save(Format::Text, good);
    const auto at = text.find("abc");
    ASSERT_NE(at, std::string::npos);
    // One byte replaces another, so the stored length 3 still fits and the archive itself reads
    // normally. Only the conversion to UTF-16 can fail.
    text[at] = '\xC3'; // a lead byte followed by ASCII
    FileToImport loaded;
    EXPECT_THROW(Read(Format::Text, text, loaded), std::range_error);
}

//==================================================================================================
namespace
{
// Every prefix of the archive of record either fails, leaving the target as it was, or reads the
// whole record; only the text archive's final line break may go.
template <class Record>
void CheckEveryCut(Format format, Record record, const Record& sentinel)
{
    // Taken by value because Save can alter its argument; the later comparisons use the record as
    // saved.
    const std::string whole = Save(format, record);
    std::size_t fullReads = 0;
    // The cuts run from the empty string to one byte short of the whole, so the complete archive
    // is not among them.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
    {
        Record target = sentinel;
        try
        {
            Read(format, whole.substr(0, cut), target);
            EXPECT_EQ(target, record) << "cut at " << cut << " of " << whole.size();
            ++fullReads;
        }
        catch (const std::exception&)
        {
            // The sentinel differs from the record, so a target filled halfway equals neither. The
            // assertion leaves the function at the first such cut instead of reporting each one
            // that follows.
            ASSERT_EQ(target, sentinel) << "cut at " << cut;
        }
    }
    // Only a text archive without its last line break may count as a full read, hence at most one;
    // the other formats allow none.
    EXPECT_LE(fullReads, format == Format::Text ? 1u : 0u);
}
} // namespace

TEST(PresetArchiveReaders, EveryCutOfAnArchiveFailsOrReadsItAll)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        IPresetManager::SPresetState state;
        state.mPreset = MakeRichPreset();
        state.mFlag = true;
        IPresetManager::SPresetState sentinelState;
        sentinelState.mPreset.mTextValues = {{"sentinel", "s"}};
        CheckEveryCut(format, state, sentinelState);

        // Ends in a number of several digits: a cut inside it must not read a shorter number.
        ISamplesManager::AudioSample sample;
        sample.mName[0] = 'n';
        // Cut after nine digits, the text would end in 214748364, which is a valid number by
        // itself.
        sample.mValueB = 2147483647;
        ISamplesManager::AudioSample sentinelSample;
        sentinelSample.mValueA = 77;
        CheckEveryCut(format, sample, sentinelSample);
    }
}

TEST(PresetArchiveReaders, StoredLengthsAndCountsPastTheEndAreRefused)
{
    // A text whose stored length is far beyond the archive, and a list count likewise.
    PresetDataId id;
    id.mTextA = "abc";
    std::string text = Save(Format::Text, id);
    const auto at = text.find(" 3 abc");
    ASSERT_NE(at, std::string::npos);
    // The six characters of " 3 abc" are swapped for the same text behind a huge length, so the
    // reader must notice that the input ends long before that.
    const std::string hugeText = text.substr(0, at) + " 999999999999 abc" + text.substr(at + 6);
    PresetDataId target;
    try
    {
        Read(Format::Text, hugeText, target);
        ADD_FAILURE() << "no exception";
    }
    catch (const boost::archive::archive_exception& e)
    {
        EXPECT_EQ(e.code, boost::archive::archive_exception::input_stream_error);
    }

    // The related identities' count (then the item version 7; the element needs no class information: the
    // identity before it carried it), raised far past the end.
    PresetData preset;
    preset.mRelatedIdentities.resize(1);
    preset.mRelatedIdentities.front().mTextA = "RELATED";
    text = Save(Format::Text, preset);
    std::string hugeCount = text;
    const auto listAt = hugeCount.find(" 1 7 7 RELATED");
    ASSERT_NE(listAt, std::string::npos) << text;
    // Only the two characters " 1" are replaced. The item version 7 and the length 7 of "RELATED"
    // stay in place behind the new count.
    hugeCount.replace(listAt, 2, " 4000000000");
    EXPECT_THROW(Read(Format::Text, hugeCount, preset), boost::archive::archive_exception);

    // The same in the portable archive: a text length of 2^40.
    id.mTextA = "x";
    std::string binary = Save(Format::PortableLittle, id);
    const auto xAt = binary.find("\x01\x01x");
    ASSERT_NE(xAt, std::string::npos);
    // The portable archive stores a number as a count of bytes followed by those bytes. The pair
    // 1, 1 is the length 1; it becomes 6 followed by six little-endian bytes with only the last
    // set, which is 1 * 256^5 = 2^40. The explicit 7 keeps the zero bytes, at which a plain
    // literal would end.
    binary.replace(xAt, 2, std::string("\x06\x00\x00\x00\x00\x00\x01", 7));
    EXPECT_THROW(Read(Format::PortableLittle, binary, target), boost::archive::archive_exception);
}

TEST(PresetArchiveReaders, ArchivesWrittenToFilesReadBack)
{
    ScratchFolder folder;
    PresetData preset = MakeRichPreset();
    {
        std::ofstream text(folder.Path("preset.txt"));
        SaveTextArchive(text, preset);
        // Binary mode keeps platforms that translate line ends from changing bytes of the archive.
        std::ofstream binary(folder.Path("preset.bin"), std::ios::binary);
        SavePortableBinaryArchive(binary, preset, endian_big);
    }
    PresetData fromText;
    PresetData fromBinary;
    PresetData fromBoostReader;
    {
        std::ifstream text(folder.Path("preset.txt"));
        LoadTextArchive(text, fromText);
        std::ifstream binary(folder.Path("preset.bin"), std::ios::binary);
        // The file was written big-endian, yet no byte order is passed here, so the loader has to
        // find it out from the data.
        LoadPortableBinaryArchive(binary, fromBinary);
        std::ifstream again(folder.Path("preset.txt"));
        // Boost's own reader loads the same file, which keeps SaveTextArchive's output compatible
        // with the standard text format.
        boost::archive::text_iarchive archive(again);
        archive >> fromBoostReader;
    }
    EXPECT_EQ(fromText, preset);
    EXPECT_EQ(fromBinary, preset);
    EXPECT_EQ(fromBoostReader, preset);
}
