#pragma once
// The preset records around the identity: the preset itself (parameter values, text values,
// identity, related identities and identity groups), a reader of a stored preset's identity
// alone, the factory-modified flag and the preset manager's archived state. Archived through
// boost.serialization with the class versions below; see PresetArchives.h for the archives.
//
// Threads: plain values; one thread at a time.

#include "presets/PresetDataId.h"

#include <boost/serialization/version.hpp>

#include <list>
#include <map>
#include <string>

namespace Veltrix::JuceVeltrixLib
{
class PresetData
{
public:
    static constexpr unsigned int kClassVersion = 7;
    static constexpr unsigned int kHighestReadableVersion = 9;

    std::map<std::string, float> mValues;
    std::map<std::string, std::string> mTextValues;
    PresetDataId mIdentity;
    std::list<PresetDataId> mRelatedIdentities;
    std::list<std::list<PresetDataId>> mIdentityGroups; // archived from version 3 on

    bool operator==(const PresetData& other) const;
    bool operator!=(const PresetData& other) const { return !(*this == other); }

    // Saving first sets every NaN or infinite value to 0 in the record: boost's text archives
    // write them but cannot read them back. A version-0 body moves the text values that start
    // with a decimal numeral into the values.
    template <class Archive>
    void serialize(Archive& ar, unsigned int version);

    // The version check, the legacy header of version 0 and the identity: the part of a stored
    // preset that PresetDataParseHelper reads.
    template <class Archive>
    static void serializeHeader(Archive& ar, PresetDataId& identity, unsigned int version);

    // Version-0 text values: the leading decimal numeral (blanks, sign, digits, point, exponent;
    // read in the C locale) of text, or false when there is none or it is out of float range.
    // "inf", "nan" and hexadecimal forms are texts.
    static bool ParseLeadingDecimal(const std::string& text, float& value);
};

// Reads a stored PresetData's header only (the stored PresetData's class information and version
// are read as this type's); values and text values stay as they were. Load only.
class PresetDataParseHelper
{
public:
    std::map<std::string, float> mValues;
    std::map<std::string, std::string> mTextValues;
    PresetDataId mIdentity;

    bool operator==(const PresetDataParseHelper& other) const
    {
        return mValues == other.mValues && mTextValues == other.mTextValues && mIdentity == other.mIdentity;
    }

    template <class Archive>
    void serialize(Archive& ar, unsigned int version);
};

class PresetDataFactoryModified
{
public:
    static constexpr unsigned int kClassVersion = 7;
    bool mFactoryModified = false;

    bool operator==(const PresetDataFactoryModified& other) const { return mFactoryModified == other.mFactoryModified; }

    template <class Archive>
    void serialize(Archive& ar, unsigned int version);
};

// The preset manager interface; only its preset state is archived.
class IPresetManager
{
public:
    struct SPresetState
    {
        PresetData mPreset;
        bool mFlag = false;

        bool operator==(const SPresetState& other) const { return mPreset == other.mPreset && mFlag == other.mFlag; }
        template <class Archive>
        void serialize(Archive& ar, unsigned int version);
    };

    IPresetManager() = default;
    IPresetManager(const IPresetManager&) = default;
    IPresetManager& operator=(const IPresetManager&) = default;
    virtual ~IPresetManager() = default;

    SPresetState mPresetState;

    template <class Archive>
    void serialize(Archive& ar, unsigned int version);
};
} // namespace Veltrix::JuceVeltrixLib

BOOST_CLASS_VERSION(Veltrix::JuceVeltrixLib::PresetData, Veltrix::JuceVeltrixLib::PresetData::kClassVersion)
BOOST_CLASS_VERSION(Veltrix::JuceVeltrixLib::PresetDataParseHelper, 0)
BOOST_CLASS_VERSION(Veltrix::JuceVeltrixLib::PresetDataFactoryModified, Veltrix::JuceVeltrixLib::PresetDataFactoryModified::kClassVersion)
BOOST_CLASS_VERSION(Veltrix::JuceVeltrixLib::IPresetManager, 0)
BOOST_CLASS_VERSION(Veltrix::JuceVeltrixLib::IPresetManager::SPresetState, 0)
