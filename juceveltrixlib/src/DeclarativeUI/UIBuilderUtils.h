#pragma once
// The context of one load of a UI description (or of the look-and-feel file).
//
// BasicShared carries the named constants that attribute values refer to; every XML reader of
// the graphics code takes it by reference, so those readers depend on constants only. SShared
// adds the components and actions built so far, by name, and resolves a name to the signal or
// slot registry of that object (FindSignals / FindSlots).
//
// The context owns none of the components or actions it names.
//
// Seam for the component base: the component and action maps keep, beside the object pointer,
// its Signals and Slots faces, taken when the object is entered (AddComponent / AddAction are
// templates, so they work with the complete type at the caller while this header needs only the
// forward declarations). Entering a null pointer makes a null entry. The action faces come from
// a run-time cast, so an action may be a Signals registry, a Slots registry, both or neither.
//
// Threads: UI (message) thread only, during one load.

#include "DeclarativeUI/SignalsSlots.h"

#include "basictools/math/ArithmeticExpression.h"

#include <juce_graphics/juce_graphics.h>
#include <tsl/robin_map.h>

#include <map>
#include <string>
#include <type_traits>

namespace Veltrix::JuceVeltrixLib
{
namespace DeclarativeUI
{
class SmartComponent;
class ISmartComponentListener;
} // namespace DeclarativeUI

struct BasicShared
{
    BasicShared() = default;
    BasicShared(const BasicShared&) = delete;
    BasicShared& operator=(const BasicShared&) = delete;
    virtual ~BasicShared();

    // Text constants, substituted into text values (see dollarBraces).
    std::map<std::string, std::string, std::less<>> stringConstants;
    // Colour constants, found by the colour grammar.
    std::map<std::string, juce::Colour, std::less<>> colourConstants;
    // Numeric constants: the table the arithmetic expressions of attributes are evaluated over.
    ArithmeticExpression::ConstantTable numericConstants;
    // Set: "${name}" references are expanded in text values; clear: bare names are replaced
    // (stlutils::replace_constants).
    bool dollarBraces = false;

    // The signal (slot) registry of the object called name; never null, throws
    // Veltrix::CException when there is none.
    virtual DeclarativeUI::Signals* FindSignals(const std::string& name) = 0;
    virtual DeclarativeUI::Slots* FindSlots(const std::string& name) = 0;
};

// Substitutes the context's text constants into text, by its dollar-brace flag: expand_constants
// (unknown "${name}" throws) when set, replace_constants when clear. Shared by the readers.
std::string SubstituteStringConstants(const BasicShared& context, std::string_view text);

namespace DeclarativeUI
{
struct SShared : BasicShared
{
    struct ComponentEntry
    {
        const void* object = nullptr; // identity of the component; null for a null entry
        SmartComponent* component = nullptr;
        Signals* signals = nullptr;
        Slots* slots = nullptr;
    };
    struct ActionEntry
    {
        const void* object = nullptr; // identity of the action; null for a null entry
        ISmartComponentListener* listener = nullptr;
        Signals* signals = nullptr;
        Slots* slots = nullptr;
    };
    using ComponentMap = tsl::robin_map<std::string, ComponentEntry, NameHash, NameEqual>;
    using ActionMap = tsl::robin_map<std::string, ActionEntry, NameHash, NameEqual>;

    SShared() = default;
    ~SShared() override;

    // Enters (or replaces) the component called name. C is the component's complete type, which
    // is a Signals and a Slots registry (the component base, or a stand-in in tests).
    template <class C>
    void AddComponent(const std::string& name, C* component)
    {
        ComponentEntry entry;
        entry.object = component;
        if constexpr (std::is_convertible_v<C*, SmartComponent*>)
            entry.component = component;
        entry.signals = component;
        entry.slots = component;
        components[name] = entry;
    }

    // Enters (or replaces) the action called name; its registry faces are found by run-time cast.
    template <class A>
    void AddAction(const std::string& name, A* action)
    {
        static_assert(std::is_polymorphic_v<A>, "an action is found by run-time cast");
        ActionEntry entry;
        entry.object = action;
        if (action != nullptr)
        {
            if constexpr (std::is_convertible_v<A*, ISmartComponentListener*>)
                entry.listener = action;
            entry.signals = dynamic_cast<Signals*>(action);
            entry.slots = dynamic_cast<Slots*>(action);
        }
        actions[name] = entry;
    }

    // Component first (a null component entry is skipped), then the action; throws
    // "Action '<name>' can't send signals." / "'<name>' not found in components and actions.".
    Signals* FindSignals(const std::string& name) override;
    // As FindSignals with "Action '<name>' can't receive signals.".
    Slots* FindSlots(const std::string& name) override;

    ComponentMap components;
    ActionMap actions;

    // State of an XML component build; the builder that fills it owns its contents.
    struct BuildState
    {
        std::map<std::string, std::string, std::less<>> pendingConnections;
    } buildState;
};
} // namespace DeclarativeUI
} // namespace Veltrix::JuceVeltrixLib
