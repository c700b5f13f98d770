/*
 * Converts the one stored alternative to the type a caller asks for, by switching on the variant's
 * index. Each accessor returns the value or throws through ThrowInvalid or ThrowRange, which put
 * the value's display text into the message. The narrow accessors build on the wide ones: AsInt on
 * AsInt64, AsFloat on AsDouble, AsStringView on AsString, so the refusal of a wrong kind comes
 * from the wide one.
 */
#include "DeclarativeUI/AttributeValue.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
// The flag includes the alpha, so opaque red reads FFFF0000.
std::string ColourText(juce::Colour colour)
{
    return colour.toDisplayString(true).toUpperCase().toStdString();
}

// Being noreturn lets the switch cases that call it end without a return or break.
[[noreturn]] void ThrowInvalid(const char* prefix, const std::string& value, const char* suffix)
{
    throw std::invalid_argument(prefix + value + suffix);
}

// Writes the opening quote itself, so the suffix has to start with the closing one.
[[noreturn]] void ThrowRange(const std::string& value, const char* suffix)
{
    throw std::out_of_range("Attribute value '" + value + suffix);
}

// 2^63 is exact as a double, while the largest int64, 2^63-1, is not and would round up to it.
// Range checks therefore use this as an excluded upper bound.
constexpr double kTwoPow63 = 9223372036854775808.0;
constexpr double kFloatMax = static_cast<double>(std::numeric_limits<float>::max());
} // namespace

std::string AttributeValue::ToDisplayText() const
{
    switch (m_value.index())
    {
        case kBool: return std::get<kBool>(m_value) ? "1" : "0";
        case kInt64: return std::to_string(std::get<kInt64>(m_value));
        case kUInt64: return std::to_string(std::get<kUInt64>(m_value));
        // Six decimals, so 0.1234567 reads "0.123457".
        case kDouble: return std::to_string(std::get<kDouble>(m_value));
        case kOwnedString: return std::get<kOwnedString>(m_value);
        // The borrowed pointer is followed without a test, so it must not be null.
        case kBorrowedString: return *std::get<kBorrowedString>(m_value);
        default: return ColourText(std::get<kColour>(m_value));
    }
}

bool AttributeValue::AsBool() const
{
    switch (m_value.index())
    {
        case kBool: return std::get<kBool>(m_value);
        case kInt64: return std::get<kInt64>(m_value) != 0;
        case kUInt64: return std::get<kUInt64>(m_value) != 0;
        case kDouble:
        {
            const double d = std::get<kDouble>(m_value);
            return d < 0.0 || d > 0.0; // false for 0.0, -0.0 and NaN
        }
        case kOwnedString:
        case kBorrowedString: ThrowInvalid("std::string attribute '", ToDisplayText(), "' can't convert to bool.");
        default: ThrowInvalid("Colour attribute '", ToDisplayText(), "' can't convert to bool");
    }
}

std::int64_t AttributeValue::AsInt64() const
{
    switch (m_value.index())
    {
        case kBool: return std::get<kBool>(m_value) ? 1 : 0;
        case kInt64: return std::get<kInt64>(m_value);
        case kUInt64:
        {
            const std::uint64_t u = std::get<kUInt64>(m_value);
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                ThrowRange(ToDisplayText(), "' doesn't fit in an int64.");
            return static_cast<std::int64_t>(u);
        }
        case kDouble:
        {
            const double d = std::get<kDouble>(m_value);
            // The test comes before the cast because casting a real outside the int64 range is
            // undefined behaviour. In range, the cast drops the fraction: 2.9 gives 2 and -2.9
            // gives -2.
            if (!(d >= -kTwoPow63 && d < kTwoPow63)) // NaN fails both
                ThrowRange(ToDisplayText(), "' doesn't fit in an int64.");
            return static_cast<std::int64_t>(d);
        }
        case kOwnedString:
        case kBorrowedString:
            ThrowInvalid("std::string attribute '", ToDisplayText(), "' can't implicitly convert to int. Use ToInt()");
        default: ThrowInvalid("Colour attribute '", ToDisplayText(), "' can't convert to int");
    }
}

int AttributeValue::AsInt() const
{
    const std::int64_t v = AsInt64();
    // 3000000000 passes AsInt64 but is refused here. The message shows the converted integer, so a
    // stored 3000000000.5 is reported without its fraction.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        ThrowRange(std::to_string(v), "' doesn't fit in an int.");
    return static_cast<int>(v);
}

double AttributeValue::AsDouble() const
{
    switch (m_value.index())
    {
        case kBool: return std::get<kBool>(m_value) ? 1.0 : 0.0;
        case kInt64: return static_cast<double>(std::get<kInt64>(m_value));
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        case kUInt64: return static_cast<double>(std::get<kUInt64>(m_value));
        case kDouble: return std::get<kDouble>(m_value);
        case kOwnedString:
        case kBorrowedString:
            ThrowInvalid("std::string attribute '", ToDisplayText(), "' can't implicitly convert to double. Use ToDouble()");
        default: ThrowInvalid("Colour attribute '", ToDisplayText(), "' can't convert to double");
    }
}

float AttributeValue::AsFloat() const
{
    const double d = AsDouble();
    // Written as a negated "in range" so that NaN, which fails every comparison, is refused along
    // with infinities and values such as 1e39.
    if (!(d >= -kFloatMax && d <= kFloatMax))
        ThrowRange(std::to_string(d), "' doesn't fit in a float.");
    return static_cast<float>(d);
}

// Returns a reference, not a copy: owned text stays valid only while this value lives and is not
// assigned to, borrowed text as long as the caller's string.
const std::string& AttributeValue::AsString() const
{
    switch (m_value.index())
    {
        case kOwnedString: return std::get<kOwnedString>(m_value);
        case kBorrowedString: return *std::get<kBorrowedString>(m_value);
        case kColour:
            ThrowInvalid("Colour attribute '", ToDisplayText(), "' can't implicitly convert to string. Use ToString().");
        default: ThrowInvalid("Number attribute '", ToDisplayText(), "' can't implicitly convert to string. Use ToString().");
    }
}

std::string_view AttributeValue::AsStringView() const
{
    return AsString();
}

juce::Colour AttributeValue::AsColour() const
{
    switch (m_value.index())
    {
        case kColour: return std::get<kColour>(m_value);
        case kOwnedString:
        case kBorrowedString:
            ThrowInvalid("std::string attribute '", ToDisplayText(), "' can't implicitly convert to Colour. Use ToColour()");
        default: ThrowInvalid("Number attribute '", ToDisplayText(), "' can't convert to juce::Colour.");
    }
}

bool AttributeValue::operator==(const AttributeValue& other) const
{
    const auto isText = [](std::size_t kind) { return kind == kOwnedString || kind == kBorrowedString; };
    // The variant's own comparison would call owned and borrowed text unequal by index, and
    // compare two borrowed texts by address.
    if (isText(m_value.index()) && isText(other.m_value.index()))
        return AsStringView() == other.AsStringView();
    // The index counts too, so a signed 1 differs from an unsigned 1, and a NaN differs from
    // itself.
    return m_value == other.m_value;
}
} // namespace Veltrix::JuceVeltrixLib
