#pragma once
// Named, typed attributes of drawables and components.
//
// Every class with attributes (an AttributesHolder) has one static AttributeTable mapping each
// attribute name ("color", "thickness", "bg-color", ...) to a row: its type code, its declared
// default, a getter, a setter, an optional text parser and flags. Code that knows only a name
// (the generic "Set" slots, the component base) finds the row and calls its getter or setter; the
// typed accessors of the class behind the rows hold the values.
//
// A row's default is what the row declares (copied by ImportWithPrefix); it is NOT what a getter
// returns for an unset attribute: getters walk the parent chain and end at their own fixed
// fallback (colours: default 0x00FFFFFF, fallback 0x00000000).
//
// Lookups take a string view and allocate nothing. Tables are function-local statics built on
// first use and read-only afterwards.
//
// Threads: tables are built under the thread-safe static initialisation; holders and their
// values belong to the UI thread.

#include "DeclarativeUI/AttributeValue.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Veltrix::JuceVeltrixLib
{
class AttributeTable;

// Abstract base of every class with attributes.
class AttributesHolder
{
public:
    virtual ~AttributesHolder();
    // The class's table (a function-local static of the class).
    virtual const AttributeTable& GetAttributeTable() const = 0;
};

// Type codes of a row.
enum AttributeType : std::int32_t
{
    kAttributeFlag = 0,     // setter reads AsBool, getter returns kind 0
    kAttributeInt = 1,      // AsInt, kind 1
    kAttributeInt2 = 2,     // counted as an integer by the generic slots; no table uses it
    kAttributeReal = 3,     // AsFloat, kind 3
    kAttributeText = 4,     // AsString / AsStringView, kind 4 or 5
    kAttributeColour = 5    // AsColour, kind 6
};

// Row flags. Bits other than read-only are carried along and tested by nothing here.
enum AttributeFlags : std::int32_t
{
    kAttributeReadOnly = 1 << 0,
    kAttributeFlagBit1 = 1 << 1
};

struct AttributeDescriptor
{
    using Getter = std::function<AttributeValue(const AttributesHolder&)>;
    using Setter = std::function<void(AttributesHolder&, const AttributeValue&)>;
    // XML text and the drawable's name to a value, for rows whose text the type's plain rules
    // cannot read. Carried along; called by no operation of the tables.
    using Parser = std::function<AttributeValue(std::string_view text, std::string_view drawableName)>;

    std::int32_t type = kAttributeFlag;
    AttributeValue defaultValue = false;
    Getter getter;
    Setter setter;
    Parser parser;
    std::int32_t flags = 0;
};

class AttributeTable
{
public:
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };
    struct NameEqual
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    };
    using RowMap = tsl::robin_map<std::string, AttributeDescriptor, NameHash, NameEqual>;

    explicit AttributeTable(std::string name);
    // A copy with the same name and copies of all rows; a derived class copies its base's table
    // and adds rows.
    AttributeTable(const AttributeTable&) = default;
    AttributeTable& operator=(const AttributeTable&) = default;

    const std::string& GetName() const noexcept { return m_name; }
    const RowMap& GetRows() const noexcept { return m_rows; }

    // The row of name; throws std::out_of_range "attribute <name> not found.".
    const AttributeDescriptor& Find(std::string_view name) const;
    // The row of name, or null.
    const AttributeDescriptor* TryFind(std::string_view name) const;

    // Inserts the row, replacing a row of the same name. Returns the table, so calls chain.
    AttributeTable& Add(std::string_view name, AttributeDescriptor row);

    // A text row (code 4) over a text accessor of the class.
    AttributeTable& AddTextAttribute(std::string_view name, std::string defaultText,
                                     std::function<AttributeValue(const AttributesHolder&)> getter,
                                     std::function<void(AttributesHolder&, std::string_view)> setter);

    // For each row of source adds prefix + name with the same type, default, parser and flags,
    // whose getter and setter reach the part through part (holder -> part) and call the part's
    // own row of that name (looked up in the part's GetAttributeTable at each call).
    AttributeTable& ImportWithPrefix(std::string_view prefix, std::function<AttributesHolder&(AttributesHolder&)> part,
                                     const AttributeTable& source);

    // ImportWithPrefix for a part that is a data member of Holder.
    template <class Holder, class Part>
    AttributeTable& ImportWithPrefix(std::string_view prefix, Part Holder::*member, const AttributeTable& source)
    {
        static_assert(std::is_base_of_v<AttributesHolder, Part>, "a part has attributes of its own");
        return ImportWithPrefix(
            prefix, [member](AttributesHolder& holder) -> AttributesHolder& { return dynamic_cast<Holder&>(holder).*member; }, source);
    }

private:
    std::string m_name;
    RowMap m_rows;
};

// ---- Adapters between a row and typed accessors --------------------------------------------------
// MakeAttributeRow(type, default, &Class::GetX, &Class::SetX [, flags]) builds a row whose getter
// returns the typed getter's value as an AttributeValue (bool kind 0, int kind 1, float kind 3,
// colour kind 6, std::string kind 4, const std::string& kind 5 borrowed) and whose setter passes
// AsBool / AsInt / AsFloat / AsColour / AsString / AsStringView of the value to the typed setter.
// The holder is reached by dynamic_cast, so a row used with the wrong class throws std::bad_cast.
namespace AttributeAdapters
{
template <class T>
T Convert(const AttributeValue& value)
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return value.AsBool();
    else if constexpr (std::is_same_v<U, int>)
        return value.AsInt();
    else if constexpr (std::is_same_v<U, float>)
        return value.AsFloat();
    else if constexpr (std::is_same_v<U, juce::Colour>)
        return value.AsColour();
    else if constexpr (std::is_same_v<U, std::string_view>)
        return value.AsStringView();
    else if constexpr (std::is_same_v<U, std::string>)
        return value.AsString();
    else
        static_assert(std::is_same_v<U, bool>, "no adapter for this stored type");
}

template <class R>
AttributeValue Wrap(R&& result)
{
    if constexpr (std::is_same_v<std::decay_t<R>, std::string> && std::is_lvalue_reference_v<R>)
        return AttributeValue(&result); // text held by the holder: borrowed
    else
        return AttributeValue(std::forward<R>(result));
}
} // namespace AttributeAdapters

template <class Holder, class R, class Arg>
AttributeDescriptor MakeAttributeRow(std::int32_t type, AttributeValue defaultValue, R (Holder::*getter)() const, void (Holder::*setter)(Arg),
                                     std::int32_t flags = 0)
{
    AttributeDescriptor row;
    row.type = type;
    row.defaultValue = std::move(defaultValue);
    row.getter = [getter](const AttributesHolder& holder) {
        return AttributeAdapters::Wrap<R>((dynamic_cast<const Holder&>(holder).*getter)());
    };
    row.setter = [setter](AttributesHolder& holder, const AttributeValue& value) {
        (dynamic_cast<Holder&>(holder).*setter)(AttributeAdapters::Convert<Arg>(value));
    };
    row.flags = flags;
    return row;
}
} // namespace Veltrix::JuceVeltrixLib
