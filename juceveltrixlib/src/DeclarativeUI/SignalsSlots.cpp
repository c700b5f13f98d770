/*
 * Implements two registries that find a signal or a slot by name, where the first registration of
 * a name wins. Each RegisterSignal or RegisterSlot overload fixes the tag that goes with its
 * parameter type and hands both to Insert, so the tag and the type inside the boost::any agree.
 * The typed lookups in the header build on FindSignalEntry and FindSlotEntry.
 */
#include "DeclarativeUI/SignalsSlots.h"

#include "basictools/Log.h"

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
namespace
{
// Indexed by tag, so the order must be that of the enumeration: e_void_string is 5 and picks the
// sixth name.
constexpr const char* kTagNames[] = {
    "e_void_void",          "e_void_int",           "e_void_int_int",       "e_void_int_int_int", "e_void_int_float",
    "e_void_string",        "e_void_string_string", "e_void_string_int",    "e_void_string_int_int",
    "e_void_double",        "e_void_double_double", "e_void_double_int",    "e_void_string_double",
    "e_void_bytes",
};
// Catches a missing or extra name, but not two that are swapped.
static_assert(sizeof(kTagNames) / sizeof(kTagNames[0]) == e_signature_count);
} // namespace

const char* GetSignatureTagName(SignatureTag tag)
{
    // The tag is a signed integer underneath, so a cast value can be negative; e_signature_count
    // itself also gives "".
    if (tag < 0 || tag >= e_signature_count)
        return "";
    return kTagNames[tag];
}

// Connections left in m_connections stay connected: destroying a plain boost::signals2::connection
// does not disconnect it.
Signals::~Signals() = default;

bool Signals::CreateSignal(const std::string& /*name*/)
{
    return false;
}

void Signals::Insert(std::string_view name, SignatureTag tag, boost::any value)
{
    // Looked up by view, so a duplicate is turned away before a key string is allocated.
    if (m_signals.find(name) != m_signals.end())
    {
        VLOG("internal", kLogWarning, "[RegisterSignal] signal is registered for the second time : " << name);
        return;
    }
    std::string key(name);
    m_signals.emplace(key, RegistryEntry{key, tag, std::move(value)});
}

// The any holds exactly VoidSignal*, the type FindSignal asks for; storing another pointer type
// would make that lookup return null.
void Signals::RegisterSignal(std::string_view name, VoidSignal* signal) { Insert(name, e_void_void, boost::any(signal)); }
void Signals::RegisterSignal(std::string_view name, IntSignal* signal) { Insert(name, e_void_int, boost::any(signal)); }
void Signals::RegisterSignal(std::string_view name, StringSignal* signal) { Insert(name, e_void_string, boost::any(signal)); }

// The pointer leads into the robin_map, where an insertion may move entries, so use it before the
// next registration.
const RegistryEntry* Signals::FindSignalEntry(std::string_view name) const
{
    auto it = m_signals.find(name);
    return it != m_signals.end() ? &it->second : nullptr;
}

Slots::~Slots() = default;

bool Slots::CreateSlot(const std::string& /*name*/)
{
    return false;
}

void Slots::Insert(std::string_view name, SignatureTag tag, boost::any value)
{
    if (m_slots.find(name) != m_slots.end())
    {
        VLOG("internal", kLogWarning, "[RegisterSlot] slot is registered for the second time : " << name);
        return;
    }
    std::string key(name);
    m_slots.emplace(key, RegistryEntry{key, tag, std::move(value)});
}

// Pass a named slot type: a bare lambda taking an int fits both IntSlot and DoubleSlot, which
// makes the call ambiguous.
void Slots::RegisterSlot(std::string_view name, const VoidSlot& slot) { Insert(name, e_void_void, boost::any(slot)); }
void Slots::RegisterSlot(std::string_view name, const IntSlot& slot) { Insert(name, e_void_int, boost::any(slot)); }
void Slots::RegisterSlot(std::string_view name, const StringSlot& slot) { Insert(name, e_void_string, boost::any(slot)); }
void Slots::RegisterSlot(std::string_view name, const StringStringSlot& slot) { Insert(name, e_void_string_string, boost::any(slot)); }
void Slots::RegisterSlot(std::string_view name, const StringIntSlot& slot) { Insert(name, e_void_string_int, boost::any(slot)); }
void Slots::RegisterSlot(std::string_view name, const DoubleSlot& slot) { Insert(name, e_void_double, boost::any(slot)); }
void Slots::RegisterSlot(std::string_view name, const StringDoubleSlot& slot) { Insert(name, e_void_string_double, boost::any(slot)); }

// FindSlot's result points into this entry too, so copy the function if it must survive a later
// RegisterSlot.
const RegistryEntry* Slots::FindSlotEntry(std::string_view name) const
{
    auto it = m_slots.find(name);
    return it != m_slots.end() ? &it->second : nullptr;
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
