#pragma once
// The identity of one preset: texts, numbers and flags, a map of extra attributes, and the named
// attributes that travel inside that map. Archived through boost.serialization (class version 7;
// readers accept every version up to 9).
//
// Saving is not const: before the extra attributes are written they are rebuilt from the named
// members (RebuildExtraAttributes), so a saved record holds exactly what was stored. Loading a
// body of version 7 or later sets every named member from the stored map (ApplyExtraAttributes).
//
// Threads: a plain value; one thread at a time.

#include <boost/serialization/version.hpp>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Veltrix::JuceVeltrixLib
{
class PresetDataId
{
public:
    static constexpr unsigned int kClassVersion = 7;
    // Readers refuse bodies above this version.
    static constexpr unsigned int kHighestReadableVersion = 9;

    using CharacteristicsMap = std::map<std::string, std::vector<std::string>>;

    //==============================================================================================
    // Archived members, in archive order. Their meaning belongs to the preset manager; this record
    // fixes only their types, defaults and positions.
    std::string mTextA;
    std::string mOrigin; // "Factory" or "User" after reading a version-0 body
    std::int32_t mIntegerA = 0;
    std::string mTextB;
    std::string mTextC = "Unknown";
    std::string mTextD = "Custom"; // never archived
    std::list<std::string> mTextList;
    bool mFactory = false;
    bool mFlagB = false;
    std::string mTextE;
    std::uint64_t mUnsignedValue = 0;
    std::string mTextF;
    std::int32_t mIntegerB = -1;
    std::uint8_t mByteA = 0;
    std::uint8_t mByteB = 0;
    std::uint8_t mByteC = 0;
    std::int32_t mIntegerC = 0;
    bool mFlagC = false;     // never archived
    std::string mTextG;      // never archived
    std::uint8_t mByteD = 0; // never archived
    std::uint8_t mByteE = 0; // never archived
    std::list<std::int32_t> mIntegerList;
    std::string mTextH;
    // Unknown keys are kept through loads and saves.
    std::map<std::string, std::string> mExtraAttributes;

    //==============================================================================================
    // Named attributes: each is stored in mExtraAttributes under its own member name.
    std::int32_t PlaylistPreset = 0;
    bool PlaylistPresetMappingInitialized = false;
    std::int32_t HardwareVersion = -1;
    std::int32_t IsInitPreset = -1;
    std::string OriginalPackName;
    std::string OriginalPresetName;
    bool OriginalFactory = false;
    std::int32_t InstrumentPart1 = 0;
    std::int32_t InstrumentPart2 = 0;
    std::int32_t InstrumentPart1VariationIdx = -1;
    std::int32_t InstrumentPart2VariationIdx = -1;
    std::string BrelmVersionFirst;
    std::string BrelmVersionLast;
    std::string InstVersionPart1;
    std::string InstVersionPart2;
    std::string Artist;
    std::string Subtype;
    std::string Type;
    // Stored as "key,value|value;key,value;" with no escaping: ',', '|' and ';' inside keys or
    // values do not survive a save and load.
    CharacteristicsMap Characteristics;

    //==============================================================================================
    // Writes the named members into mExtraAttributes (set or removed by each one's default rule)
    // and removes "Tags"; other keys stay.
    void RebuildExtraAttributes();
    // Sets every named member from mExtraAttributes (absent keys give the defaults). Numbers are
    // read by std::stoi, whose std::invalid_argument / std::out_of_range escape.
    void ApplyExtraAttributes();

    static std::string EncodeCharacteristics(const CharacteristicsMap& characteristics);
    // Fills characteristics from its stored text (the map is cleared first; within one text the
    // first occurrence of a key wins).
    static void DecodeCharacteristics(const std::string& text, CharacteristicsMap& characteristics);

    // Member by member, archived or not.
    bool operator==(const PresetDataId& other) const;
    bool operator!=(const PresetDataId& other) const { return !(*this == other); }

    // The archive body; instantiated for the archives of PresetArchives.h.
    template <class Archive>
    void serialize(Archive& ar, unsigned int version);
};

// Raises std::runtime_error("<typeName> version <v> is too high. Can't read preset.") when the
// version is above the highest one the readers know.
void CheckPresetVersion(const char* typeName, unsigned int version, unsigned int highestReadable);
} // namespace Veltrix::JuceVeltrixLib

BOOST_CLASS_VERSION(Veltrix::JuceVeltrixLib::PresetDataId, Veltrix::JuceVeltrixLib::PresetDataId::kClassVersion)
