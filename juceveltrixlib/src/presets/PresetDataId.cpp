/*
 * Reads and writes the identity record and keeps its named fields in step with a map of texts.
 * From version 7 on, serialize carries the named fields through that map: saving first rebuilds
 * the map from them, loading fills them from the map afterwards. RebuildExtraAttributes and
 * ApplyExtraAttributes therefore have to agree on the keys and on what a missing key means. Lower
 * versions store fewer items, chosen by the version tests in serialize.
 */
#include "presets/PresetDataId.h"

#include "presets/PresetArchives.h"

#include "basictools/stlutils/utils.h"

#include <boost/serialization/list.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>

#include <stdexcept>
#include <tuple>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
using AttributeMap = std::map<std::string, std::string>;

// Erasing matters as much as setting, since the map may still hold the key from an earlier load.
// Keys that are never passed here stay in the map and are saved again.
void SetOrRemove(AttributeMap& attributes, const char* key, bool keep, const std::string& value)
{
    if (keep)
        attributes[key] = value;
    else
        attributes.erase(key);
}

// A stored text that does not start with a number makes std::stoi throw, and so does one too large
// for int; either ends the load.
std::int32_t NumberOr(const AttributeMap& attributes, const char* key, std::int32_t absent)
{
    const auto it = attributes.find(key);
    return it == attributes.end() ? absent : std::stoi(it->second);
}

std::string TextOr(const AttributeMap& attributes, const char* key)
{
    const auto it = attributes.find(key);
    return it == attributes.end() ? std::string() : it->second;
}
} // namespace

void CheckPresetVersion(const char* typeName, unsigned int version, unsigned int highestReadable)
{
    if (version > highestReadable)
        throw std::runtime_error(std::string(typeName) + " version " + std::to_string(version) + " is too high. Can't read preset.");
}

//==================================================================================================
void PresetDataId::RebuildExtraAttributes()
{
    AttributeMap& a = mExtraAttributes;
    // "Tags" is dropped at each rebuild, and ApplyExtraAttributes does not read it.
    a.erase("Tags");
    // A key is left out where ApplyExtraAttributes would supply the same value for a missing one:
    // 0 here, -1 or an empty text further down. Change a condition and its default together.
    SetOrRemove(a, "PlaylistPreset", PlaylistPreset >= 1, std::to_string(PlaylistPreset));
    SetOrRemove(a, "PlaylistPresetMappingInitialized", PlaylistPresetMappingInitialized, "1");
    // A part's version travels with the part, even when it is empty.
    SetOrRemove(a, "InstrumentPart1", InstrumentPart1 != 0, std::to_string(InstrumentPart1));
    SetOrRemove(a, "InstVersionPart1", InstrumentPart1 != 0, InstVersionPart1);
    SetOrRemove(a, "InstrumentPart2", InstrumentPart2 != 0, std::to_string(InstrumentPart2));
    SetOrRemove(a, "InstVersionPart2", InstrumentPart2 != 0, InstVersionPart2);
    SetOrRemove(a, "InstrumentPart1VariationIdx", InstrumentPart1VariationIdx != -1, std::to_string(InstrumentPart1VariationIdx));
    SetOrRemove(a, "InstrumentPart2VariationIdx", InstrumentPart2VariationIdx != -1, std::to_string(InstrumentPart2VariationIdx));
    SetOrRemove(a, "BrelmVersionFirst", !BrelmVersionFirst.empty(), BrelmVersionFirst);
    SetOrRemove(a, "BrelmVersionLast", !BrelmVersionLast.empty(), BrelmVersionLast);
    SetOrRemove(a, "OriginalPackName", !OriginalPackName.empty(), OriginalPackName);
    SetOrRemove(a, "OriginalPresetName", !OriginalPresetName.empty(), OriginalPresetName);
    SetOrRemove(a, "OriginalFactory", OriginalFactory, "1");
    SetOrRemove(a, "Artist", !Artist.empty(), Artist);
    SetOrRemove(a, "Subtype", !Subtype.empty(), Subtype);
    SetOrRemove(a, "Type", !Type.empty(), Type);
    SetOrRemove(a, "Characteristics", !Characteristics.empty(), EncodeCharacteristics(Characteristics));
    SetOrRemove(a, "HardwareVersion", HardwareVersion != -1, std::to_string(HardwareVersion));
    SetOrRemove(a, "IsInitPreset", IsInitPreset != -1, std::to_string(IsInitPreset));
}

// Sets its fields whether the key is found or not, so a missing key resets its field and nothing
// of an earlier load remains there. The map itself is left alone.
void PresetDataId::ApplyExtraAttributes()
{
    const AttributeMap& a = mExtraAttributes;
    PlaylistPreset = NumberOr(a, "PlaylistPreset", 0);
    PlaylistPresetMappingInitialized = NumberOr(a, "PlaylistPresetMappingInitialized", 0) > 0;
    InstrumentPart1 = NumberOr(a, "InstrumentPart1", 0);
    InstrumentPart2 = NumberOr(a, "InstrumentPart2", 0);
    InstrumentPart1VariationIdx = NumberOr(a, "InstrumentPart1VariationIdx", -1);
    InstrumentPart2VariationIdx = NumberOr(a, "InstrumentPart2VariationIdx", -1);
    InstVersionPart1 = TextOr(a, "InstVersionPart1");
    InstVersionPart2 = TextOr(a, "InstVersionPart2");
    BrelmVersionFirst = TextOr(a, "BrelmVersionFirst");
    BrelmVersionLast = TextOr(a, "BrelmVersionLast");
    OriginalPackName = TextOr(a, "OriginalPackName");
    OriginalPresetName = TextOr(a, "OriginalPresetName");
    OriginalFactory = NumberOr(a, "OriginalFactory", 0) > 0;
    Artist = TextOr(a, "Artist");
    Subtype = TextOr(a, "Subtype");
    Type = TextOr(a, "Type");
    DecodeCharacteristics(TextOr(a, "Characteristics"), Characteristics);
    HardwareVersion = NumberOr(a, "HardwareVersion", -1);
    IsInitPreset = NumberOr(a, "IsInitPreset", -1);
}

// The key "Mood" with the values "Dark" and "Warm" becomes "Mood,Dark|Warm;". The separators are
// not escaped, so keys and values have to be free of comma, bar and semicolon.
std::string PresetDataId::EncodeCharacteristics(const CharacteristicsMap& characteristics)
{
    std::string text;
    for (const auto& [key, values] : characteristics)
    {
        text += key;
        text += ',';
        text += stlutils::join("|", values.begin(), values.end());
        text += ';';
    }
    return text;
}

void PresetDataId::DecodeCharacteristics(const std::string& text, CharacteristicsMap& characteristics)
{
    // Cleared first: a record loaded twice must not keep the entries of the first load.
    characteristics.clear();
    for (const std::string& part : stlutils::split(text, ";"))
    {
        const std::vector<std::string> pieces = stlutils::split(part, ",");
        if (pieces.empty())
            continue;
        std::vector<std::string> values;
        if (pieces.size() >= 2)
            values = stlutils::split(pieces[1], "|");
        characteristics.emplace(pieces[0], std::move(values));
    }
}

// Compares both the map and the named fields. A save from version 7 on rewrites the map, so a
// record can differ from a copy taken before the save. mTextD, mFlagC, mTextG, mByteD and mByteE
// count here although serialize does not archive them.
bool PresetDataId::operator==(const PresetDataId& o) const
{
    const auto archivedAndNot = [](const PresetDataId& r) {
        return std::tie(r.mTextA, r.mOrigin, r.mIntegerA, r.mTextB, r.mTextC, r.mTextD, r.mTextList, r.mFactory, r.mFlagB,
                        r.mTextE, r.mUnsignedValue, r.mTextF, r.mIntegerB, r.mByteA, r.mByteB, r.mByteC, r.mIntegerC,
                        r.mFlagC, r.mTextG, r.mByteD, r.mByteE, r.mIntegerList, r.mTextH, r.mExtraAttributes);
    };
    const auto named = [](const PresetDataId& r) {
        return std::tie(r.PlaylistPreset, r.PlaylistPresetMappingInitialized, r.HardwareVersion, r.IsInitPreset,
                        r.OriginalPackName, r.OriginalPresetName, r.OriginalFactory, r.InstrumentPart1, r.InstrumentPart2,
                        r.InstrumentPart1VariationIdx, r.InstrumentPart2VariationIdx, r.BrelmVersionFirst,
                        r.BrelmVersionLast, r.InstVersionPart1, r.InstVersionPart2, r.Artist, r.Subtype, r.Type,
                        r.Characteristics);
    };
    return archivedAndNot(*this) == archivedAndNot(o) && named(*this) == named(o);
}

//==================================================================================================
template <class Archive>
void PresetDataId::serialize(Archive& ar, const unsigned int version)
{
    constexpr bool loading = Archive::is_loading::value;
    CheckPresetVersion("PresetDataId", version, kHighestReadableVersion);

    ar & mTextA;
    if (version == 0)
    {
        // The shortest layout: mOrigin is not stored but derived from mFactory, and the return
        // leaves the later fields as they were.
        ar & mTextB;
        ar & mTextC;
        ar & mFactory;
        mOrigin = mFactory ? "Factory" : "User";
        return;
    }

    ar & mOrigin;
    ar & mIntegerA;
    ar & mTextB;
    ar & mTextC;
    ar & mTextList;
    ar & mFactory;
    ar & mFlagB;
    ar & mTextE;
    ar & mUnsignedValue;
    ar & mTextF;
    // Each test admits the items its version added; version 3 has no test of its own and reads
    // like 2.
    if (version >= 2)
    {
        ar & mByteA;
        ar & mByteB;
        ar & mByteC;
        ar & mIntegerC;
    }
    if (version >= 4)
        ar & mIntegerB;
    if (version >= 5)
    {
        ar & mIntegerList;
        ar & mTextH;
    }
    if (version == 6)
    {
        // Version 6 alone stores this number as a separate item. 44100 becomes the entry
        // "SampleDuration" -> "44100", 0 adds none, and emplace keeps an entry already there.
        // RebuildExtraAttributes does not touch the key, so later saves carry it in the map.
        std::uint64_t sampleDuration = 0;
        ar & sampleDuration;
        if (loading && sampleDuration != 0)
            mExtraAttributes.emplace("SampleDuration", std::to_string(sampleDuration));
    }
    if (version >= 7)
    {
        // The rebuild has to come before the map is written and the apply after it is read;
        // otherwise outdated entries would be saved or outdated fields kept.
        if constexpr (!loading)
            RebuildExtraAttributes();
        ar & mExtraAttributes;
        if constexpr (loading)
            ApplyExtraAttributes();
    }
    if (version == 8 || version == 9)
    {
        // Read only to move past it, so that the items behind it are found at their place.
        std::list<std::string> dropped;
        ar & dropped;
    }
    // Comes after ApplyExtraAttributes, so this number replaces the one taken from the map.
    if (version == 9)
        ar & PlaylistPreset;
}

VELTRIX_INSTANTIATE_PRESET_ARCHIVES(PresetDataId)
} // namespace Veltrix::JuceVeltrixLib
