#pragma once
// Writer twins: test-only types that write exactly the archive body of an older (or too new)
// class version, so the real records read them through their real version branches. Boost stores
// no class names for objects archived by value, so a twin's stream is the stream the record of
// that version wrote. A twin uses the record's own container types, so class information lines up.

#include "presets/PresetData.h"

#include <boost/serialization/list.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>

#include <cstdint>
#include <list>
#include <string>

namespace Veltrix::JuceVeltrixLib::PresetTests
{
template <unsigned int N>
struct IdTwin
{
    PresetDataId id;                 // the values to write; the extra attributes as they are
    std::uint64_t sampleDuration = 0; // version 6
    std::list<std::string> dropped;  // versions 8 and 9
    std::int32_t playlistAlone = 0;  // version 9

    template <class Archive>
    void serialize(Archive& ar, unsigned int)
    {
        static_assert(Archive::is_saving::value, "a writer twin only writes");
        ar & id.mTextA;
        if constexpr (N == 0)
        {
            ar & id.mTextB;
            ar & id.mTextC;
            ar & id.mFactory;
        }
        else
        {
            ar & id.mOrigin;
            ar & id.mIntegerA;
            ar & id.mTextB;
            ar & id.mTextC;
            ar & id.mTextList;
            ar & id.mFactory;
            ar & id.mFlagB;
            ar & id.mTextE;
            ar & id.mUnsignedValue;
            ar & id.mTextF;
            if constexpr (N >= 2)
            {
                ar & id.mByteA;
                ar & id.mByteB;
                ar & id.mByteC;
                ar & id.mIntegerC;
            }
            if constexpr (N >= 4)
                ar & id.mIntegerB;
            if constexpr (N >= 5)
            {
                ar & id.mIntegerList;
                ar & id.mTextH;
            }
            if constexpr (N == 6)
                ar & sampleDuration;
            if constexpr (N >= 7)
                ar & id.mExtraAttributes;
            if constexpr (N == 8 || N == 9)
                ar & dropped;
            if constexpr (N == 9)
                ar & playlistAlone;
        }
    }
};

// A PresetData body of version N around identities written as IdTwin<IdVersion>.
template <unsigned int N, unsigned int IdVersion>
struct PresetTwin
{
    std::uint8_t legacyBytes[3] = {0, 0, 0}; // version 0
    std::int32_t legacyNumber = 0;           // version 0
    bool legacyFlag = false;                 // version 0
    IdTwin<IdVersion> identity;
    std::list<IdTwin<IdVersion>> related;
    std::list<std::list<IdTwin<IdVersion>>> groups; // version 3 on
    std::map<std::string, float> values;
    std::map<std::string, std::string> textValues;

    template <class Archive>
    void serialize(Archive& ar, unsigned int)
    {
        static_assert(Archive::is_saving::value, "a writer twin only writes");
        if constexpr (N == 0)
        {
            ar & legacyBytes[0];
            ar & legacyBytes[1];
            ar & legacyBytes[2];
            ar & legacyNumber;
            ar & legacyFlag;
        }
        ar & identity;
        ar & related;
        if constexpr (N >= 3)
            ar & groups;
        ar & values;
        ar & textValues;
    }
};
} // namespace Veltrix::JuceVeltrixLib::PresetTests

namespace boost::serialization
{
template <unsigned int N>
struct version<Veltrix::JuceVeltrixLib::PresetTests::IdTwin<N>>
{
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<N> type;
    BOOST_STATIC_CONSTANT(int, value = N);
};
template <unsigned int N, unsigned int IdVersion>
struct version<Veltrix::JuceVeltrixLib::PresetTests::PresetTwin<N, IdVersion>>
{
    typedef mpl::integral_c_tag tag;
    typedef mpl::int_<N> type;
    BOOST_STATIC_CONSTANT(int, value = N);
};
} // namespace boost::serialization
