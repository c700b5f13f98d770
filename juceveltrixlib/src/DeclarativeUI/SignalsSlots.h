#pragma once
// Named signals and slots of a declarative component or action.
//
// A UI description connects, by name, a signal of one object ("MouseClick") to a slot of another
// ("SetWidth"). Both registries map a name to a type-erased object and a SignatureTag, so the
// connecting code can check that both ends agree before it takes the typed object out of the
// boost::any. Entries are created on demand by the virtual factories CreateSignal / CreateSlot,
// which the component base overrides; the base versions create nothing.
//
// Ownership: a Signals entry holds a NON-owning pointer to a boost::signals2::signal that belongs
// to the registering object, which keeps it alive as long as the registry. A Slots entry holds an
// owned copy of the std::function.
//
// A connecting caller must look the registry up first and ask the factory only for names that
// are not registered yet: registering a name twice keeps the first entry (and logs a warning).
//
// Threads: UI (message) thread only.

#include <boost/any.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <tsl/robin_map.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
// Call signatures of signals and slots; all return nothing. Only tags 0, 1, 5 (signals) and
// 0, 1, 5, 6, 7, 9, 12 (slots) can be registered; the others are names only.
enum SignatureTag : std::int32_t
{
    e_void_void = 0,
    e_void_int,
    e_void_int_int,
    e_void_int_int_int,
    e_void_int_float,
    e_void_string,
    e_void_string_string,
    e_void_string_int,
    e_void_string_int_int,
    e_void_double,
    e_void_double_double,
    e_void_double_int,
    e_void_string_double,
    e_void_bytes,
    e_signature_count
};

// The enumerator's name ("e_void_int"); "" for a value outside the enumeration.
const char* GetSignatureTagName(SignatureTag tag);

// Hash and equality over the bytes of a name, so that a std::string_view finds a std::string key
// without allocating.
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

struct RegistryEntry
{
    std::string name;
    SignatureTag tag = e_void_void;
    boost::any value;
};

using VoidSignal = boost::signals2::signal<void()>;
using IntSignal = boost::signals2::signal<void(int)>;
using StringSignal = boost::signals2::signal<void(const std::string&)>;

class Signals
{
public:
    using EntryMap = tsl::robin_map<std::string, RegistryEntry, NameHash, NameEqual>;

    // A connection kept under a text key, with a text of its own. Created empty; nothing in the
    // library adds to it yet.
    struct ConnectionRecord
    {
        std::string text;
        boost::signals2::connection connection;
    };

    Signals() = default;
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;
    // Destroys the entries, not the signals they point to.
    virtual ~Signals();

    // Creates and registers the signal called name; true when it did. The base creates nothing.
    virtual bool CreateSignal(const std::string& name);

    // Register a signal under name (tag 0, 1 or 5 by the overload). A name already registered
    // keeps its entry unchanged and logs "[RegisterSignal] signal is registered for the second
    // time : " + name (category "internal", warning).
    void RegisterSignal(std::string_view name, VoidSignal* signal);
    void RegisterSignal(std::string_view name, IntSignal* signal);
    void RegisterSignal(std::string_view name, StringSignal* signal);

    // The entry of name, or null.
    const RegistryEntry* FindSignalEntry(std::string_view name) const;
    // The signal of name when it is registered with exactly the signature S, else null.
    template <class S>
    S* FindSignal(std::string_view name) const
    {
        const RegistryEntry* entry = FindSignalEntry(name);
        if (entry == nullptr)
            return nullptr;
        S* const* held = boost::any_cast<S*>(&entry->value);
        return held != nullptr ? *held : nullptr;
    }

    const EntryMap& GetSignalEntries() const noexcept { return m_signals; }
    std::map<std::string, ConnectionRecord>& GetConnections() noexcept { return m_connections; }

private:
    void Insert(std::string_view name, SignatureTag tag, boost::any value);

    std::map<std::string, ConnectionRecord> m_connections;
    EntryMap m_signals;
};

using VoidSlot = std::function<void()>;
using IntSlot = std::function<void(int)>;
using StringSlot = std::function<void(const std::string&)>;
using StringStringSlot = std::function<void(const std::string&, const std::string&)>;
using StringIntSlot = std::function<void(const std::string&, int)>;
using DoubleSlot = std::function<void(double)>;
using StringDoubleSlot = std::function<void(const std::string&, double)>;

class Slots
{
public:
    using EntryMap = tsl::robin_map<std::string, RegistryEntry, NameHash, NameEqual>;

    Slots() = default;
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    virtual ~Slots();

    // Creates and registers the slot called name; true when it did. The base creates nothing.
    virtual bool CreateSlot(const std::string& name);

    // Register a copy of slot under name (tag by the overload). A name already registered keeps
    // its entry and logs "[RegisterSlot] slot is registered for the second time : " + name.
    void RegisterSlot(std::string_view name, const VoidSlot& slot);
    void RegisterSlot(std::string_view name, const IntSlot& slot);
    void RegisterSlot(std::string_view name, const StringSlot& slot);
    void RegisterSlot(std::string_view name, const StringStringSlot& slot);
    void RegisterSlot(std::string_view name, const StringIntSlot& slot);
    void RegisterSlot(std::string_view name, const DoubleSlot& slot);
    void RegisterSlot(std::string_view name, const StringDoubleSlot& slot);

    const RegistryEntry* FindSlotEntry(std::string_view name) const;
    // The slot function of name when registered with exactly the signature F, else null.
    template <class F>
    const F* FindSlot(std::string_view name) const
    {
        const RegistryEntry* entry = FindSlotEntry(name);
        return entry != nullptr ? boost::any_cast<F>(&entry->value) : nullptr;
    }

    const EntryMap& GetSlotEntries() const noexcept { return m_slots; }

private:
    void Insert(std::string_view name, SignatureTag tag, boost::any value);

    EntryMap m_slots;
};
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
