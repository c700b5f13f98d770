/*
 * Checks how a PresetDataId is saved and loaded: its round trips, the rebuilding and applying of
 * its extra attributes, and the reading of versions 0 to 9. The real class writes only its current
 * version and rebuilds its attribute map while saving, so bodies of other versions, or with chosen
 * map contents, come from the IdTwin templates and are then read into the real record.
 * ExpectedAfterReading restates the version rules as a second source to compare with. Refused
 * loads are also checked for leaving the target unchanged, and one text archive is pinned
 * character by character.
 */
#include "presets/PresetArchives.h"
#include "presets/PresetDataId.h"
#include "presets/tests/ArchiveFormats.h"
#include "presets/tests/PresetTestSupport.h"
#include "presets/tests/WriterTwins.h"

#include <gtest/gtest.h>

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

using namespace Veltrix::JuceVeltrixLib;
using namespace Veltrix::JuceVeltrixLib::PresetTests;

TEST(PresetDataId, DefaultAndRichRecordsRoundTripInEveryFormat)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        PresetDataId defaults;
        const PresetDataId loadedDefaults = RoundTrip(format, defaults);
        EXPECT_EQ(loadedDefaults, PresetDataId());
        EXPECT_EQ(loadedDefaults.mTextD, "Custom");
        // With the named members at their defaults the rebuild stores no attribute, so the map
        // comes back empty.
        EXPECT_TRUE(loadedDefaults.mExtraAttributes.empty());

        PresetDataId rich = MakeRichIdentity("x");
        // These members never reach the archive; they get values other than their defaults so that
        // a loaded copy would be noticed.
        rich.mTextD = "not archived";
        rich.mFlagC = true;
        rich.mTextG = "not archived";
        rich.mByteD = 9;
        PresetDataId loaded = RoundTrip(format, rich);
        // Members that are never archived keep their defaults; everything else is equal to the
        // record as saved (saving rebuilt its extra attributes).
        EXPECT_EQ(loaded.mTextD, "Custom");
        EXPECT_FALSE(loaded.mFlagC);
        // Copies the unarchived members across so that a single comparison can cover all the
        // archived ones.
        loaded.mTextD = rich.mTextD;
        loaded.mFlagC = rich.mFlagC;
        loaded.mTextG = rich.mTextG;
        loaded.mByteD = rich.mByteD;
        EXPECT_EQ(loaded, rich);
        // Looks at the saved record itself: saving takes it by non-const reference and changes its
        // map.
        EXPECT_EQ(rich.mExtraAttributes.count("Tags"), 0u);
        EXPECT_EQ(rich.mExtraAttributes.at("Unknown key"), "kept");
    }
}

TEST(PresetDataId, SavingRebuildsTheExtraAttributesFromTheNamedMembers)
{
    PresetDataId id;
    // The rebuild goes from the members to the map and never the other way, so these texts do not
    // end up in the members. Keys whose member is at its default are removed, stale or not.
    id.mExtraAttributes = {{"Tags", "t"},          {"PlaylistPreset", "4"}, {"HardwareVersion", "3"},
                           {"Characteristics", "a,b;"}, {"Other", "o"},     {"InstVersionPart1", "stale"}};
    // Every named member at its default: only the unknown key survives.
    id.RebuildExtraAttributes();
    EXPECT_EQ(id.mExtraAttributes, (std::map<std::string, std::string>{{"Other", "o"}}));

    struct Case
    {
        const char* what;
        void (*set)(PresetDataId&);
        std::map<std::string, std::string> expected;
    };
    // What counts as unset differs by member. PlaylistPreset is left out at 0 and at -2, whereas
    // InstrumentPart2 is stored at -1. The variations and HardwareVersion default to -1, so their
    // 0 is a real value and is stored. An instrument version follows its part: it is written, even
    // empty, when the part is set, and dropped when the part is 0.
    const Case cases[] = {
        {"PlaylistPreset 0 is left out", [](PresetDataId& r) { r.PlaylistPreset = 0; }, {}},
        {"PlaylistPreset -2 is left out", [](PresetDataId& r) { r.PlaylistPreset = -2; }, {}},
        {"PlaylistPreset 1", [](PresetDataId& r) { r.PlaylistPreset = 1; }, {{"PlaylistPreset", "1"}}},
        {"mapping initialized", [](PresetDataId& r) { r.PlaylistPresetMappingInitialized = true; }, {{"PlaylistPresetMappingInitialized", "1"}}},
        {"part 1 carries its version, even empty", [](PresetDataId& r) { r.InstrumentPart1 = 5; }, {{"InstrumentPart1", "5"}, {"InstVersionPart1", ""}}},
        {"part 1 = 0 drops its version", [](PresetDataId& r) { r.InstVersionPart1 = "v"; }, {}},
        {"part 2", [](PresetDataId& r) { r.InstrumentPart2 = -1; r.InstVersionPart2 = "v2"; }, {{"InstrumentPart2", "-1"}, {"InstVersionPart2", "v2"}}},
        {"variation 0 is stored", [](PresetDataId& r) { r.InstrumentPart1VariationIdx = 0; }, {{"InstrumentPart1VariationIdx", "0"}}},
        {"variation 2", [](PresetDataId& r) { r.InstrumentPart2VariationIdx = 2; }, {{"InstrumentPart2VariationIdx", "2"}}},
        {"texts", [](PresetDataId& r) { r.BrelmVersionFirst = "f"; r.BrelmVersionLast = "l"; r.OriginalPackName = "p"; r.OriginalPresetName = "n"; },
         {{"BrelmVersionFirst", "f"}, {"BrelmVersionLast", "l"}, {"OriginalPackName", "p"}, {"OriginalPresetName", "n"}}},
        {"original factory", [](PresetDataId& r) { r.OriginalFactory = true; }, {{"OriginalFactory", "1"}}},
        {"artist, subtype, type", [](PresetDataId& r) { r.Artist = "a"; r.Subtype = "s"; r.Type = "t"; }, {{"Artist", "a"}, {"Subtype", "s"}, {"Type", "t"}}},
        {"characteristics in key order", [](PresetDataId& r) { r.Characteristics = {{"k2", {"c"}}, {"k1", {"a", "b"}}, {"k3", {}}}; },
         {{"Characteristics", "k1,a|b;k2,c;k3,;"}}},
        {"hardware version 0 is stored", [](PresetDataId& r) { r.HardwareVersion = 0; }, {{"HardwareVersion", "0"}}},
        {"init preset", [](PresetDataId& r) { r.IsInitPreset = 1; }, {{"IsInitPreset", "1"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PresetDataId r;
        c.set(r);
        // Each row starts from a fresh record, so the map can hold only what its one setter
        // caused.
        r.RebuildExtraAttributes();
        EXPECT_EQ(r.mExtraAttributes, c.expected);
    }
}

TEST(PresetDataId, CharacteristicsDecodeTable)
{
    using Map = PresetDataId::CharacteristicsMap;
    // In the first row the pieces between semicolons are "k1,a|b", "k2", an empty one and a lone
    // comma. A key without a comma gets an empty list, and the last two pieces add nothing. The
    // second row shows that values end at a second comma and that the final semicolon may be
    // missing. Empty values are skipped, and with an empty key position the next text becomes the
    // key, as in ",v;".
    const std::pair<const char*, Map> cases[] = {
        {"k1,a|b;k2;;,;", {{"k1", {"a", "b"}}, {"k2", {}}}},
        {"k,a|b,c", {{"k", {"a", "b"}}}},
        {"k,||a||;", {{"k", {"a"}}}},
        {",v;", {{"v", {}}}},
        {"k,a;k,b;", {{"k", {"a"}}}},
        {"", {}},
        {";;;", {}},
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        // The old entry must disappear in every row, including those whose text yields no entries.
        Map decoded = {{"stale", {"entry"}}};
        PresetDataId::DecodeCharacteristics(text, decoded);
        EXPECT_EQ(decoded, expected);
    }
}

TEST(PresetDataId, LoadingIntoAUsedRecordReplacesItsCharacteristics)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        PresetDataId stored;
        stored.Characteristics = {{"mood", {"dark"}}};
        // Write makes no call to RebuildExtraAttributes, so the characteristics reach the bytes
        // through the archive body itself.
        std::string bytes = Write(format, stored);
        PresetDataId reused;
        reused.Characteristics = {{"mood", {"bright"}}, {"old", {"x"}}};
        Read(format, bytes, reused);
        EXPECT_EQ(reused.Characteristics, (PresetDataId::CharacteristicsMap{{"mood", {"dark"}}}));

        PresetDataId none;
        // Without characteristics the stored map has no such key. Its absence must empty the
        // member, which still holds "mood" from the load above.
        bytes = Write(format, none);
        Read(format, bytes, reused);
        EXPECT_TRUE(reused.Characteristics.empty());
    }
}

TEST(PresetDataId, NamedMembersAreReadByTheStandardConversion)
{
    // The twin writes its map as given. The real record would replace these texts with ones built
    // from its members.
    IdTwin<7> twin;
    // std::stoi skips the leading space and stops at the first character that is not a digit, so "
    // 12abc" gives 12. For the flags any nonzero number means true, as the 2 shows.
    twin.id.mExtraAttributes = {{"HardwareVersion", " 12abc"}, {"PlaylistPresetMappingInitialized", "2"}, {"OriginalFactory", "0"}};
    PresetDataId loaded;
    Read(Format::Text, Write(Format::Text, twin), loaded);
    EXPECT_EQ(loaded.HardwareVersion, 12);
    EXPECT_TRUE(loaded.PlaylistPresetMappingInitialized);
    EXPECT_FALSE(loaded.OriginalFactory);
    EXPECT_EQ(loaded.IsInitPreset, -1);
    // Loading converts the text into the member but leaves the map entry as it was stored.
    EXPECT_EQ(loaded.mExtraAttributes.at("HardwareVersion"), " 12abc");

    // "high" has no digits to convert, and 99999999999 is above the 32-bit maximum of 2147483647;
    // std::stoi reports these with different exception types.
    for (const auto& [value, isRange] : {std::pair<const char*, bool>{"high", false}, {"99999999999", true}})
    {
        SCOPED_TRACE(value);
        twin.id.mExtraAttributes = {{"HardwareVersion", value}};
        PresetDataId target = MakeRichIdentity("untouched");
        const PresetDataId before = target;
        if (isRange)
            EXPECT_THROW(Read(Format::Text, Write(Format::Text, twin), target), std::out_of_range);
        else
            EXPECT_THROW(Read(Format::Text, Write(Format::Text, twin), target), std::invalid_argument);
        // The map stands at the end of the body, so the conversion fails after the other members
        // have been read. None of them may show in the target.
        EXPECT_EQ(target, before);
    }
}

//==================================================================================================
namespace
{
// What the real record holds after reading a version-N twin of source into a default record.
template <unsigned int N>
PresetDataId ExpectedAfterReading(const IdTwin<N>& twin)
{
    const PresetDataId& s = twin.id;
    PresetDataId e;
    e.mTextA = s.mTextA;
    e.mTextB = s.mTextB;
    e.mTextC = s.mTextC;
    e.mFactory = s.mFactory;
    // A version-0 body has no origin, numbers, lists or flag B. They stay at their defaults, and
    // the origin is derived from the factory flag.
    if (N == 0)
    {
        e.mOrigin = s.mFactory ? "Factory" : "User";
        return e;
    }
    e.mOrigin = s.mOrigin;
    e.mIntegerA = s.mIntegerA;
    e.mTextList = s.mTextList;
    e.mFlagB = s.mFlagB;
    e.mTextE = s.mTextE;
    e.mUnsignedValue = s.mUnsignedValue;
    e.mTextF = s.mTextF;
    // Members that joined the body in a later version keep their defaults when an older body is
    // read.
    if (N >= 2)
    {
        e.mByteA = s.mByteA;
        e.mByteB = s.mByteB;
        e.mByteC = s.mByteC;
        e.mIntegerC = s.mIntegerC;
    }
    if (N >= 4)
        e.mIntegerB = s.mIntegerB;
    if (N >= 5)
    {
        e.mIntegerList = s.mIntegerList;
        e.mTextH = s.mTextH;
    }
    // Only version 6 turns the separate duration into an attribute, and zero counts as no
    // duration.
    if (N == 6 && twin.sampleDuration != 0)
        e.mExtraAttributes["SampleDuration"] = std::to_string(twin.sampleDuration);
    if (N >= 7)
    {
        e.mExtraAttributes = s.mExtraAttributes;
        // Uses the class's own conversion, so this comparison does not prove the conversion right;
        // the test of the named members covers it with fixed values.
        e.ApplyExtraAttributes();
    }
    // Has to follow ApplyExtraAttributes, which sets PlaylistPreset from the map and would
    // overwrite the separate number.
    if (N == 9)
        e.PlaylistPreset = twin.playlistAlone;
    return e;
}

template <unsigned int N>
void CheckReadingVersion(Format format)
{
    SCOPED_TRACE("version " + std::to_string(N));
    IdTwin<N> twin;
    twin.id = MakeRichIdentity("v" + std::to_string(N));
    // Even versions get true and odd ones false, so version 0 takes the "Factory" branch here.
    twin.id.mFactory = N % 2 == 0;
    // Replaces the map after the rich record is built, so the named members and the map disagree.
    // From version 7 on the map must win: PlaylistPreset becomes 6, except in version 9, where the
    // separate 9 does.
    twin.id.mExtraAttributes = {{"PlaylistPreset", "6"}, {"Artist", "someone"}, {"Characteristics", "k,a|b;"}, {"Extra", "e"}};
    twin.sampleDuration = 44100;
    // Filled for every version although the expectation never mentions it: whatever a body carries
    // here must be read past without a trace.
    twin.dropped = {"dropped", "list"};
    twin.playlistAlone = 9;
    PresetDataId loaded;
    Read(format, Write(format, twin), loaded);
    EXPECT_EQ(loaded, ExpectedAfterReading(twin));
}

// The version is a template argument of the twin, so a run-time loop cannot supply it; the fold
// calls the check once for each number, in ascending order.
template <unsigned int... N>
void CheckReadingVersions(Format format, std::integer_sequence<unsigned int, N...>)
{
    (CheckReadingVersion<N>(format), ...);
}
} // namespace

TEST(PresetDataId, ReadsEveryVersionFromZeroToNine)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        // The sequence of ten runs from 0 to 9, ending at kHighestReadableVersion.
        CheckReadingVersions(format, std::make_integer_sequence<unsigned int, 10>());
    }
}

TEST(PresetDataId, VersionBranchesThatChangeTheRecord)
{
    // Version 0: the origin comes from the factory flag.
    for (const bool factory : {true, false})
    {
        IdTwin<0> twin;
        twin.id.mFactory = factory;
        PresetDataId loaded;
        Read(Format::Text, Write(Format::Text, twin), loaded);
        EXPECT_EQ(loaded.mOrigin, factory ? "Factory" : "User");
    }
    // Version 6: a stored duration joins the extra attributes unless the key is there; 0 does not.
    {
        IdTwin<6> twin;
        twin.sampleDuration = 44100;
        PresetDataId loaded;
        Read(Format::Text, Write(Format::Text, twin), loaded);
        EXPECT_EQ(loaded.mExtraAttributes, (std::map<std::string, std::string>{{"SampleDuration", "44100"}}));
        // A version-6 body carries no map, so the entry set here survives the next load and keeps
        // the stored 44100 out.
        loaded.mExtraAttributes["SampleDuration"] = "kept";
        Read(Format::Text, Write(Format::Text, twin), loaded);
        EXPECT_EQ(loaded.mExtraAttributes.at("SampleDuration"), "kept");
        PresetDataId none;
        twin.sampleDuration = 0;
        Read(Format::Text, Write(Format::Text, twin), none);
        EXPECT_TRUE(none.mExtraAttributes.empty());
    }
    // Version 9: the separate playlist number wins over the extra attributes.
    {
        IdTwin<9> twin;
        twin.id.mExtraAttributes = {{"PlaylistPreset", "3"}};
        // Differs from the 3 in the map, so the result shows which source was used. The map entry
        // itself is not brought into line.
        twin.playlistAlone = 8;
        PresetDataId loaded;
        Read(Format::Text, Write(Format::Text, twin), loaded);
        EXPECT_EQ(loaded.PlaylistPreset, 8);
        EXPECT_EQ(loaded.mExtraAttributes.at("PlaylistPreset"), "3");
    }
}

TEST(PresetDataId, VersionTenIsRefusedWithItsMessage)
{
    for (const Format format : kFormats)
    {
        SCOPED_TRACE(static_cast<int>(format));
        // One above the highest readable version, so this is the first number that must be
        // refused.
        IdTwin<10> twin;
        ExpectLoadRefusedLeavingRecord(format, Write(format, twin), MakeRichIdentity("untouched"), "PresetDataId version 10 is too high. Can't read preset.");
    }
}

TEST(PresetDataId, TextArchivesOfThisProgramAreBoostTextArchives)
{
    // The layout of a default record, pinned: boost's header; the class information (tracking 0,
    // version 7); text A, origin, integer A, text B, text C; the text list (its class information,
    // count, item version); the flags, text E, the unsigned value, text F, bytes A-C, integers C
    // and B; the integer list (count and item version only: boost gives lists of numbers no class
    // information); text H; the extra attributes (class information, count, item version).
    PresetDataId defaults;
    std::ostringstream out;
    SaveTextArchive(out, defaults);
    // Each text is its length, a space and its characters, so an empty one is a 0 followed by two
    // spaces, and text C is "7 Unknown". The header holds the signature's length, 22, and Boost's
    // archive version, 18; a Boost with another archive version changes this string, as does a new
    // class version, default or member order.
    EXPECT_EQ(out.str(), "22 serialization::archive 18 0 7 0  0  0 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 0 0 0  0 0 0 0\n");

    // Boost's own reader takes them too (from a file).
    ScratchFolder folder;
    PresetDataId rich = MakeRichIdentity("file");
    {
        std::ofstream file(folder.Path("id.txt"));
        // Saving also rebuilds the attributes of the rich record, which the comparison at the end
        // depends on. The scope closes the file before it is opened for reading.
        SaveTextArchive(file, rich);
    }
    std::ifstream file(folder.Path("id.txt"));
    boost::archive::text_iarchive archive(file);
    PresetDataId loaded;
    archive >> loaded;
    // No unarchived member is copied across here, so the equality also requires that
    // MakeRichIdentity leaves those at their defaults.
    EXPECT_EQ(loaded, rich);
}
