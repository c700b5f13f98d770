#pragma once
// Attribute readers of the drawables' XML (rapidxml, parsed in place).
//
// Every drawable reader finds its attributes through these functions: on the element or, failing
// that, on a fallback element (a template or default element the caller supplies); under a prefix
// ("bg-" + "color") without building the joined name; and as numbers, by evaluating the value as
// an arithmetic expression over the build's numeric constants with a maximum check.
//
// rapidxml values are not NUL-terminated in general: names and values are handled as
// (pointer, length) throughout and never passed to C string functions. No view into a document
// is kept beyond the call.
//
// Errors throw Veltrix::CException: a null element ("Node null when accessing to attribute "
// + name) and a number above the maximum ("attribute <name> too big: <number> (max <maximum>)");
// expression errors of ArithmeticExpression pass through unchanged.
//
// Threads: pure functions, no state.

#include "basictools/math/ArithmeticExpression.h"

#include <rapidxml/rapidxml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib::XMLUtils
{
using Node = rapidxml::xml_node<>;
using Attribute = rapidxml::xml_attribute<>;
using Constants = ArithmeticExpression::ConstantTable;

inline std::string_view NameOf(const Attribute& attribute) { return {attribute.name(), attribute.name_size()}; }
inline std::string_view ValueOf(const Attribute& attribute) { return {attribute.value(), attribute.value_size()}; }

// The element's first attribute called name (its first attribute at all for an empty name), else
// the same on fallback (may be null). element must not be null.
Attribute* GetAttribute(std::string_view name, const Node* element, const Node* fallback);

// FindPrefixedAttribute on element, else on fallback (may be null). element must not be null.
Attribute* GetPrefixedAttribute(std::string_view name, std::string_view prefix, const Node* element, const Node* fallback);

// The first attribute whose name is prefix followed by name, compared in place. An empty name
// gives the first attribute; an empty prefix the first attribute called name.
Attribute* FindPrefixedAttribute(const Node* element, std::string_view name, std::string_view prefix);

// True when an attribute of element, else of fallback, has a name starting with prefix (an empty
// prefix matches any attribute). Null elements are skipped.
bool HasPrefixedAttribute(std::string_view prefix, const Node* element, const Node* fallback);

// Walks the attributes called name (all attributes for an empty name), in document order.
class AttributeIterator
{
public:
    AttributeIterator(const Node* element, std::string_view name);
    Attribute* Get() const noexcept { return m_current; }
    explicit operator bool() const noexcept { return m_current != nullptr; }
    AttributeIterator& operator++();

private:
    std::string m_name; // a copy: the iterator may outlive the caller's text
    Attribute* m_current = nullptr;
};
AttributeIterator FindAttribute(const Node* element, std::string_view name);

// Numeric readers. The value is evaluated over constants; floats round to nearest, ints truncate
// toward zero after clamping to the int range (so a huge value reads as INT_MAX or INT_MIN; NaN
// reads as 0). A value above maximum throws; there is no lower limit. Absent: empty optional.
std::optional<float> ReadFloat(std::string_view name, std::string_view prefix, const Node* element, const Node* fallback,
                               const Constants& constants, float maximum);
std::optional<int> ReadInt(std::string_view name, std::string_view prefix, const Node* element, const Node* fallback,
                           const Constants& constants, int maximum);
std::optional<float> ReadFloat(std::string_view name, const Node* element, const Node* fallback, const Constants& constants,
                               float maximum);
std::optional<int> ReadInt(std::string_view name, const Node* element, const Node* fallback, const Constants& constants, int maximum);
// As ReadFloat, giving defaultValue when the attribute is absent on both elements.
float ReadFloat(std::string_view name, const Node* element, const Node* fallback, float defaultValue, const Constants& constants,
                float maximum);

// The value of an int-converted expression result: clamped to the int range, NaN as 0.
int ClampToInt(double value) noexcept;
} // namespace Veltrix::JuceVeltrixLib::XMLUtils
