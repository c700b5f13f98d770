/*
 * Reads and writes the preset records as plain sequences of items, so the order of the ar & lines
 * is the stored format. PresetData::serialize runs serializeHeader first and then the lists and
 * maps; PresetDataParseHelper runs the same serializeHeader and stops there. The stored class
 * version picks the layout, and version-0 data is converted to the current fields once it has been
 * read.
 */
#include "presets/PresetData.h"

#include "presets/AudioSample.h"
#include "presets/FileToImport.h"
#include "presets/PresetArchives.h"

#include <boost/serialization/list.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace Veltrix::JuceVeltrixLib
{
// Values compare as floats, so a record holding a NaN is unequal even to itself until a save has
// set that value to 0.
bool PresetData::operator==(const PresetData& o) const
{
    return std::tie(mValues, mTextValues, mIdentity, mRelatedIdentities, mIdentityGroups)
        == std::tie(o.mValues, o.mTextValues, o.mIdentity, o.mRelatedIdentities, o.mIdentityGroups);
}

// Marks off the numeral by hand and converts just that range, so whatever follows it is ignored:
// "1.5e3 Hz" gives 1500 and "3 voices" gives 3. value is written only on success.
bool PresetData::ParseLeadingDecimal(const std::string& text, float& value)
{
    // Only a plain decimal numeral, read without the process locale: the C library's conversion
    // would also take "Info" and "nancy" for infinity and NaN, "0x1F" for 31, and "0,5" or "0.5"
    // depending on the locale.
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    // from_chars reads no '+'.
    if (start < i && text[start] == '+')
        start = i;
    const auto isDigit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    std::size_t digits = 0;
    while (isDigit(i))
        ++i, ++digits;
    if (i < n && text[i] == '.')
    {
        ++i;
        while (isDigit(i))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E'))
    {
        std::size_t k = i + 1;
        if (k < n && (text[k] == '+' || text[k] == '-'))
            ++k;
        // An exponent counts only when a digit follows; in "2em" the numeral ends before the e and
        // the result is 2.
        if (isDigit(k))
        {
            while (isDigit(k))
                ++k;
            i = k;
        }
    }
    float parsed = 0.0f;
    const auto result = std::from_chars(text.data() + start, text.data() + i, parsed, std::chars_format::general);
    // "1e50" does not fit a float and fails here, so a version-0 entry like it stays a text.
    if (result.ec != std::errc() || result.ptr != text.data() + i)
        return false;
    value = parsed;
    return true;
}

template <class Archive>
void PresetData::serializeHeader(Archive& ar, PresetDataId& identity, const unsigned int version)
{
    CheckPresetVersion("PresetData", version, kHighestReadableVersion);
    std::uint8_t legacyBytes[3] = {0, 0, 0};
    std::int32_t legacyNumber = 0;
    bool legacyFlag = false;
    if (version == 0)
    {
        ar & legacyBytes[0];
        ar & legacyBytes[1];
        ar & legacyBytes[2];
        ar & legacyNumber;
        ar & legacyFlag;
    }
    ar & identity;
    if constexpr (Archive::is_loading::value)
    {
        // Assigned after the identity was read, so that these win over what it brought. The first
        // stored byte goes to mByteB, the second to mByteA. The number is capped from above only:
        // 5 becomes 1, -3 stays. legacyFlag is read just to reach the identity.
        if (version == 0)
        {
            identity.mByteB = legacyBytes[0];
            identity.mByteA = legacyBytes[1];
            identity.mByteC = legacyBytes[2];
            identity.mIntegerC = std::min(legacyNumber, std::int32_t{1});
        }
    }
}

template <class Archive>
void PresetData::serialize(Archive& ar, const unsigned int version)
{
    constexpr bool loading = Archive::is_loading::value;
    serializeHeader(ar, mIdentity, version);
    ar & mRelatedIdentities;
    if (version >= 3)
        ar & mIdentityGroups;
    if constexpr (!loading)
    {
        for (auto& entry : mValues)
            if (!std::isfinite(entry.second))
                entry.second = 0.0f;
    }
    ar & mValues;
    ar & mTextValues;
    if constexpr (loading)
    {
        if (version == 0)
        {
            // A moved numeral replaces a value already stored under the same key: "Cutoff" ->
            // "0.75" becomes the value 0.75 and its text entry goes. erase returns the next entry,
            // so none is skipped.
            for (auto it = mTextValues.begin(); it != mTextValues.end();)
            {
                float value = 0.0f;
                if (ParseLeadingDecimal(it->second, value))
                {
                    mValues[it->first] = value;
                    it = mTextValues.erase(it);
                }
                else
                {
                    ++it;
                }
            }
        }
    }
}

template <class Archive>
void PresetDataParseHelper::serialize(Archive& ar, const unsigned int version)
{
    static_assert(Archive::is_loading::value, "PresetDataParseHelper is only ever read");
    // The rest of the stored preset stays unread, which works only while serializeHeader covers
    // the first items of PresetData::serialize.
    PresetData::serializeHeader(ar, mIdentity, version);
}

template <class Archive>
void PresetDataFactoryModified::serialize(Archive& ar, unsigned int /*version*/)
{
    ar & mFactoryModified;
}

template <class Archive>
void IPresetManager::SPresetState::serialize(Archive& ar, unsigned int /*version*/)
{
    ar & mPreset;
    ar & mFlag;
}

template <class Archive>
void IPresetManager::serialize(Archive& ar, unsigned int /*version*/)
{
    ar & mPresetState;
}

template <class Archive>
void FileToImport::serialize(Archive& ar, unsigned int /*version*/)
{
    if constexpr (Archive::is_loading::value)
    {
        std::string stored;
        ar & stored;
        mPath = Utf8ToWidePath(stored);
    }
    else
    {
        std::string stored = WidePathToUtf8(mPath);
        ar & stored;
    }
    ar & mText;
}

// No length is stored, so the size of mName is part of the format.
template <class Archive>
void ISamplesManager::AudioSample::serialize(Archive& ar, unsigned int /*version*/)
{
    // One byte at a time: a whole-array item would add an element count.
    for (char& c : mName)
        ar & c;
    ar & mValue64;
    ar & mValueA;
    ar & mValueB;
}

VELTRIX_INSTANTIATE_PRESET_ARCHIVES(PresetData)
VELTRIX_INSTANTIATE_PRESET_ARCHIVES(PresetDataFactoryModified)
VELTRIX_INSTANTIATE_PRESET_ARCHIVES(IPresetManager::SPresetState)
VELTRIX_INSTANTIATE_PRESET_ARCHIVES(IPresetManager)
VELTRIX_INSTANTIATE_PRESET_ARCHIVES(FileToImport)
VELTRIX_INSTANTIATE_PRESET_ARCHIVES(ISamplesManager::AudioSample)
template void PresetDataParseHelper::serialize(boost::archive::text_iarchive&, unsigned int);
// Listed by hand because the macro also instantiates the writing archives, which the static_assert
// in serialize refuses.
template void PresetDataParseHelper::serialize(CheckedTextIArchive&, unsigned int);
template void PresetDataParseHelper::serialize(portable_binary_iarchive&, unsigned int);
} // namespace Veltrix::JuceVeltrixLib
