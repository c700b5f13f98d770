#pragma once
// The samples manager's record of one audio sample, archived through the portable binary archive
// (class version 0): the 256 bytes of the character field one at a time (no count), then the
// 64-bit integer and the two 32-bit integers in the portable integer form. The character field
// need not end in a zero byte: terminate it before using it as text.

#include <boost/serialization/version.hpp>

#include <array>
#include <cstdint>

namespace Veltrix::JuceVeltrixLib
{
class ISamplesManager
{
public:
    struct AudioSample
    {
        std::array<char, 256> mName{};
        std::int64_t mValue64 = 0;
        std::int32_t mValueA = 0;
        std::int32_t mValueB = 0;

        bool operator==(const AudioSample& other) const
        {
            return mName == other.mName && mValue64 == other.mValue64 && mValueA == other.mValueA && mValueB == other.mValueB;
        }
        template <class Archive>
        void serialize(Archive& ar, unsigned int version);
    };

    virtual ~ISamplesManager() = default;
};
} // namespace Veltrix::JuceVeltrixLib

BOOST_CLASS_VERSION(Veltrix::JuceVeltrixLib::ISamplesManager::AudioSample, 0)
