/*
 * Keeps rows by name in one hash map and builds rows whose closures forward to accessors
 * elsewhere. Text rows and prefixed imports are assembled here and stored through Add, so a later
 * row of the same name wins. An imported row copies its source's plain fields once, but its getter
 * and setter look up the part's own row on every call.
 */
#include "graphics/AttributeTable.h"

#include <stdexcept>

namespace Veltrix::JuceVeltrixLib
{
AttributesHolder::~AttributesHolder() = default;

AttributeTable::AttributeTable(std::string name) : m_name(std::move(name)) {}

const AttributeDescriptor& AttributeTable::Find(std::string_view name) const
{
    if (const AttributeDescriptor* row = TryFind(name))
        return *row;
    throw std::out_of_range("attribute " + std::string(name) + " not found.");
}

const AttributeDescriptor* AttributeTable::TryFind(std::string_view name) const
{
    // The pointer handed out refers into the map, so it must not be kept across a later Add, which
    // may move rows.
    auto it = m_rows.find(name);
    return it != m_rows.end() ? &it->second : nullptr;
}

AttributeTable& AttributeTable::Add(std::string_view name, AttributeDescriptor row)
{
    auto it = m_rows.find(name);
    // robin_map iterators give const access to the pair; value() is the way to overwrite a row in
    // place.
    if (it != m_rows.end())
        it.value() = std::move(row);
    else
        m_rows.emplace(std::string(name), std::move(row));
    return *this;
}

AttributeTable& AttributeTable::AddTextAttribute(std::string_view name, std::string defaultText,
                                                 std::function<AttributeValue(const AttributesHolder&)> getter,
                                                 std::function<void(AttributesHolder&, std::string_view)> setter)
{
    AttributeDescriptor row;
    row.type = kAttributeText;
    row.defaultValue = AttributeValue(std::move(defaultText));
    row.getter = std::move(getter);
    // The setter receives a view that owns nothing, so it must copy any text it keeps.
    row.setter = [setter = std::move(setter)](AttributesHolder& holder, const AttributeValue& value) { setter(holder, value.AsStringView()); };
    return Add(name, std::move(row));
}

AttributeTable& AttributeTable::ImportWithPrefix(std::string_view prefix, std::function<AttributesHolder&(AttributesHolder&)> part,
                                                 const AttributeTable& source)
{
    // Add changes this table's map during the loop, so source must be a different table.
    for (const auto& [name, sourceRow] : source.GetRows())
    {
        AttributeDescriptor row;
        row.type = sourceRow.type;
        row.defaultValue = sourceRow.defaultValue;
        row.parser = sourceRow.parser;
        row.flags = sourceRow.flags;
        row.getter = [part, name = name](const AttributesHolder& holder) {
            // The getter reads only; the accessor is shared with the setter and takes a mutable holder.
            AttributesHolder& p = part(const_cast<AttributesHolder&>(holder));
            return p.GetAttributeTable().Find(name).getter(p);
        };
        // With prefix "bg-" and source row "color", this row is stored as "bg-color" but captures
        // "color", the name the part's table knows. The captured copy keeps the closure
        // independent of source; Find throws if the part's table has no such row.
        row.setter = [part, name = name](AttributesHolder& holder, const AttributeValue& value) {
            AttributesHolder& p = part(holder);
            p.GetAttributeTable().Find(name).setter(p, value);
        };
        Add(std::string(prefix) + name, std::move(row));
    }
    return *this;
}
} // namespace Veltrix::JuceVeltrixLib
