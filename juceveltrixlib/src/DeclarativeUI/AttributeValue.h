#pragma once
// The one value type that crosses every attribute table of the UI library: getters return it,
// setters take it, table rows hold one as their default.
//
// It holds exactly one of seven kinds, in a fixed index order that tables and callers store and
// compare (see Kind). The accessors convert strictly: numbers never become text or colours, text
// never becomes a number or a colour, a colour never becomes a number or text. A refused
// conversion throws std::invalid_argument (wrong kind) or std::out_of_range (number out of range)
// and leaves the value unchanged; only those error paths allocate.
//
// Construction is implicit from each alternative, so a getter can simply `return m_flag;`.
// Integers of any width pick the signed or unsigned 64-bit kind by their signedness, floats the
// real kind; a string literal becomes owned text (never a bool), and a pointer to a std::string
// becomes borrowed text, which must not outlive the string it points to.
//
// Threads: none of its own; a value is used by one thread at a time (the UI thread here).

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Veltrix::JuceVeltrixLib
{
class AttributeValue
{
public:
    // Index of each kind in the variant; fixed.
    enum Kind : int
    {
        kBool = 0,
        kInt64 = 1,
        kUInt64 = 2,
        kDouble = 3,
        kOwnedString = 4,
        kBorrowedString = 5,
        kColour = 6
    };

    using Storage = std::variant<bool, std::int64_t, std::uint64_t, double, std::string, const std::string*, juce::Colour>;

    // bool only from a real bool: no pointer or number slips into the flag kind.
    template <class T, std::enable_if_t<std::is_same_v<T, bool>, int> = 0>
    AttributeValue(T value) : m_value(std::in_place_index<kBool>, value) {}

    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>, int> = 0>
    AttributeValue(T value) : m_value(std::in_place_index<kInt64>, static_cast<std::int64_t>(value)) {}

    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>, int> = 0>
    AttributeValue(T value) : m_value(std::in_place_index<kUInt64>, static_cast<std::uint64_t>(value)) {}

    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    AttributeValue(T value) : m_value(std::in_place_index<kDouble>, static_cast<double>(value)) {}

    AttributeValue(std::string text) : m_value(std::in_place_index<kOwnedString>, std::move(text)) {}
    AttributeValue(const char* text) : m_value(std::in_place_index<kOwnedString>, std::string(text)) {}
    AttributeValue(std::string_view text) : m_value(std::in_place_index<kOwnedString>, std::string(text)) {}

    // Borrowed text: the pointed-to string must outlive this value (and every copy of it).
    AttributeValue(const std::string* text) : m_value(std::in_place_index<kBorrowedString>, text) {}

    AttributeValue(juce::Colour colour) : m_value(std::in_place_index<kColour>, colour) {}

    // The kind held (the variant index).
    int GetKind() const noexcept { return static_cast<int>(m_value.index()); }
    const Storage& GetStorage() const noexcept { return m_value; }

    // Kinds 0-3. A real is true unless it is 0.0, -0.0 or NaN.
    bool AsBool() const;
    // Kinds 0-3: an unsigned above 2^63-1, or a real outside [-2^63, 2^63) or NaN, is out of range.
    std::int64_t AsInt64() const;
    // AsInt64, then the result must fit in an int.
    int AsInt() const;
    // Kinds 0-3, no range check.
    double AsDouble() const;
    // AsDouble, then within +-FLT_MAX (both ends included, NaN refused), rounded to nearest.
    float AsFloat() const;
    // Kinds 4 and 5: the owned text or the referenced one.
    const std::string& AsString() const;
    std::string_view AsStringView() const;
    // Kind 6.
    juce::Colour AsColour() const;

    // The value's text as the error messages write it: bool "0"/"1", integers in decimal, a real
    // as "%f", a colour as AARRGGBB, text unchanged.
    std::string ToDisplayText() const;

    // Same kind and value; owned and borrowed text compare by their characters.
    bool operator==(const AttributeValue& other) const;
    bool operator!=(const AttributeValue& other) const { return !(*this == other); }

private:
    Storage m_value;
};
} // namespace Veltrix::JuceVeltrixLib
