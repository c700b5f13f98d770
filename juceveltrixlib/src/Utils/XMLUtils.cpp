/*
 * Finds XML attributes by name or by prefix plus name and turns their values into bounded numbers.
 * Lookups try the element first and the fallback only when the element has no match; the numeric
 * readers pass the attribute they find to ReadBounded, which evaluates the expression, converts it
 * and then checks the maximum. Absence travels through as a null pointer and ends as an empty
 * optional or a default, while a null element or an excessive number throws.
 */
#include "Utils/XMLUtils.h"

#include "basictools/Exception.h"

#include <cmath>
#include <limits>

namespace Veltrix::JuceVeltrixLib::XMLUtils
{
namespace
{
constexpr const char* kSourceFile = "juceveltrixlib/src/Utils/XMLUtils.cpp";

// start itself or the first after it called name (any name when name is empty).
Attribute* NamedFrom(Attribute* start, std::string_view name)
{
    // A null start falls straight through to the null result, so callers can pass the end of the
    // list.
    for (Attribute* a = start; a != nullptr; a = a->next_attribute())
        if (name.empty() || NameOf(*a) == name)
            return a;
    return nullptr;
}

Attribute* FirstNamed(const Node* element, std::string_view name)
{
    return NamedFrom(element->first_attribute(), name);
}

Attribute* NextNamed(Attribute* after, std::string_view name)
{
    // Starting one past the current attribute is what makes the walk advance; starting at it would
    // return the same match for ever.
    return NamedFrom(after->next_attribute(), name);
}

bool HasPrefix(const Node* element, std::string_view prefix)
{
    for (Attribute* a = element->first_attribute(); a != nullptr; a = a->next_attribute())
        if (NameOf(*a).substr(0, prefix.size()) == prefix && a->name_size() >= prefix.size())
            return true;
    return false;
}

template <class T>
[[noreturn]] void ThrowTooBig(std::string_view name, T number, T maximum, int line)
{
    throw CException("attribute " + std::string(name) + " too big: " + std::to_string(number) + " (max " + std::to_string(maximum) + ")",
                     kSourceFile, line);
}

double Evaluate(const Attribute& attribute, const Constants& constants)
{
    return ArithmeticExpression::Evaluate(ValueOf(attribute), constants);
}
} // namespace

Attribute* GetAttribute(std::string_view name, const Node* element, const Node* fallback)
{
    // Tested before the fallback is considered, so a null element throws even when the fallback
    // has the attribute.
    if (element == nullptr)
        throw CException("Node null when accessing to attribute " + std::string(name), kSourceFile, __LINE__);
    // Presence decides, not content: an attribute with an empty value on the element still hides
    // the one on the fallback.
    if (Attribute* a = FirstNamed(element, name))
        return a;
    return fallback != nullptr ? FirstNamed(fallback, name) : nullptr;
}

Attribute* FindPrefixedAttribute(const Node* element, std::string_view name, std::string_view prefix)
{
    for (Attribute* a = element->first_attribute(); a != nullptr; a = a->next_attribute())
    {
        // The empty name is handled before the prefix is looked at, so the first attribute is
        // returned even if its name lacks the prefix.
        if (name.empty())
            return a;
        const std::string_view n = NameOf(*a);
        // The sizes must add up exactly: "bg-" and "color" match "bg-color" but not "bg-color2".
        // The size test also keeps the later substr from starting past the end of a short name,
        // which would throw.
        if (prefix.empty() ? n == name : (n.size() == prefix.size() + name.size() && n.substr(0, prefix.size()) == prefix &&
                                          n.substr(prefix.size()) == name))
            return a;
    }
    return nullptr;
}

Attribute* GetPrefixedAttribute(std::string_view name, std::string_view prefix, const Node* element, const Node* fallback)
{
    if (element == nullptr)
        throw CException("Node null when accessing to attribute " + std::string(prefix) + std::string(name), kSourceFile, __LINE__);
    if (Attribute* a = FindPrefixedAttribute(element, name, prefix))
        return a;
    return fallback != nullptr ? FindPrefixedAttribute(fallback, name, prefix) : nullptr;
}

bool HasPrefixedAttribute(std::string_view prefix, const Node* element, const Node* fallback)
{
    // Unlike the getters, this accepts a null element and simply moves on to the fallback.
    return (element != nullptr && HasPrefix(element, prefix)) || (fallback != nullptr && HasPrefix(fallback, prefix));
}

AttributeIterator::AttributeIterator(const Node* element, std::string_view name) : m_name(name)
{
    if (element != nullptr)
        m_current = FirstNamed(element, m_name);
}

AttributeIterator& AttributeIterator::operator++()
{
    // Advancing a finished iterator leaves it finished instead of dereferencing null.
    if (m_current != nullptr)
        m_current = NextNamed(m_current, m_name);
    return *this;
}

AttributeIterator FindAttribute(const Node* element, std::string_view name)
{
    return AttributeIterator(element, name);
}

int ClampToInt(double value) noexcept
{
    // NaN has to go first: it fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    // Casting a double outside the int range is undefined, so both ends are cut off before the
    // cast.
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

namespace
{
// The value of a (nullopt without it) as evaluated and converted by toValue; above maximum throws.
template <class T, class Convert>
std::optional<T> ReadBounded(const Attribute* a, std::string_view name, const Constants& constants, T maximum, Convert toValue)
{
    if (a == nullptr)
        return std::nullopt;
    const T value = toValue(Evaluate(*a, constants));
    // Compares the converted value, not the raw result: 4.5 read as an int is 4, which passes a
    // maximum of 4. A value equal to the maximum is accepted.
    if (maximum < value)
        ThrowTooBig(name, value, maximum, __LINE__);
    return value;
}

float ToFloat(double value) noexcept
{
    return static_cast<float>(value);
}
} // namespace

std::optional<float> ReadFloat(std::string_view name, std::string_view prefix, const Node* element, const Node* fallback,
                               const Constants& constants, float maximum)
{
    // The bare name goes to ReadBounded, so the "too big" message leaves out the prefix.
    return ReadBounded(GetPrefixedAttribute(name, prefix, element, fallback), name, constants, maximum, ToFloat);
}

std::optional<int> ReadInt(std::string_view name, std::string_view prefix, const Node* element, const Node* fallback,
                           const Constants& constants, int maximum)
{
    return ReadBounded(GetPrefixedAttribute(name, prefix, element, fallback), name, constants, maximum, ClampToInt);
}

std::optional<float> ReadFloat(std::string_view name, const Node* element, const Node* fallback, const Constants& constants, float maximum)
{
    return ReadBounded(GetAttribute(name, element, fallback), name, constants, maximum, ToFloat);
}

std::optional<int> ReadInt(std::string_view name, const Node* element, const Node* fallback, const Constants& constants, int maximum)
{
    return ReadBounded(GetAttribute(name, element, fallback), name, constants, maximum, ClampToInt);
}

float ReadFloat(std::string_view name, const Node* element, const Node* fallback, float defaultValue, const Constants& constants,
                float maximum)
{
    // The default replaces only an absent attribute; it is not checked against the maximum, and a
    // value that is too big still throws.
    return ReadFloat(name, element, fallback, constants, maximum).value_or(defaultValue);
}
} // namespace Veltrix::JuceVeltrixLib::XMLUtils
