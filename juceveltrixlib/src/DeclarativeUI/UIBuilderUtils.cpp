/*
 * Resolves names for one load of a UI description: text constants are substituted into attribute
 * text, and object names are turned into signal or slot registries. A lookup tries the components
 * before the actions, so a component hides an action of the same name. Failure is always an
 * exception, and callers needn't test for null.
 */
#include "DeclarativeUI/UIBuilderUtils.h"

#include "basictools/Exception.h"
#include "basictools/stlutils/utils.h"

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kSourceFile = "juceveltrixlib/src/DeclarativeUI/UIBuilderUtils.cpp";
}

BasicShared::~BasicShared() = default;

std::string SubstituteStringConstants(const BasicShared& context, std::string_view text)
{
    if (context.dollarBraces)
        return stlutils::expand_constants(text, context.stringConstants);
    return stlutils::replace_constants(text, context.stringConstants);
}

namespace DeclarativeUI
{
SShared::~SShared() = default;

Signals* SShared::FindSignals(const std::string& name)
{
    // An entry with a null object counts as absent, so the search moves on to an action of that
    // name.
    if (auto it = components.find(name); it != components.end() && it->second.object != nullptr)
        return it->second.signals;
    if (auto it = actions.find(name); it != actions.end() && it->second.object != nullptr)
    {
        // The action exists but its cast to Signals failed, which deserves a different message
        // from an unknown name.
        if (it->second.signals == nullptr)
            throw CException("Action '" + name + "' can't send signals.", kSourceFile, __LINE__);
        return it->second.signals;
    }
    throw CException("'" + name + "' not found in components and actions.", kSourceFile, __LINE__);
}

Slots* SShared::FindSlots(const std::string& name)
{
    if (auto it = components.find(name); it != components.end() && it->second.object != nullptr)
        return it->second.slots;
    if (auto it = actions.find(name); it != actions.end() && it->second.object != nullptr)
    {
        if (it->second.slots == nullptr)
            throw CException("Action '" + name + "' can't receive signals.", kSourceFile, __LINE__);
        return it->second.slots;
    }
    throw CException("'" + name + "' not found in components and actions.", kSourceFile, __LINE__);
}
} // namespace DeclarativeUI
} // namespace Veltrix::JuceVeltrixLib
