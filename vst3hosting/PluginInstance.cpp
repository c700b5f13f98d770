/*
 * Turns a class of a VST3 factory into a processor and, if there is one, an edit controller.
 * createPluginInstance looks through the factory for the first audio effect class and leaves the
 * creation to createPluginObjects, which gets the processor first because the controller is found
 * through it. Each object pointer handed back owns one reference, and interfaces needed only on
 * the way are released before returning. Refusal texts travel up from the step that failed.
 */
#include "vst3hosting/PluginInstance.h"

#include <cstring>

namespace Steinberg {
namespace Vst {

namespace {

std::string classText (const TUID cid)
{
    // Room for the 32 hexadecimal digits of the 16-byte id plus the terminating null.
    char hex[33];
    FUID::fromTUID (cid).toString (hex);
    return hex;
}

// The processor of class cid, with one reference, or null with the refusing step in `refusal`.
IAudioProcessor* createProcessor (IPluginFactory& factory, const TUID cid, std::string& refusal)
{
    void* object = nullptr;
    if (factory.createInstance (cid, IAudioProcessor::iid, &object) == kResultOk && object != nullptr)
        return static_cast<IAudioProcessor*> (object);

    object = nullptr;
    if (factory.createInstance (cid, IComponent::iid, &object) != kResultOk || object == nullptr)
    {
        refusal = "the factory created class " + classText (cid) + " neither for IAudioProcessor nor for IComponent";
        return nullptr;
    }
    auto* component = static_cast<IComponent*> (object);
    object = nullptr;
    const bool isProcessor =
        component->queryInterface (IAudioProcessor::iid, &object) == kResultOk && object != nullptr;
    // queryInterface added a reference of its own, so a processor survives this release; without
    // one, this gives back the only reference.
    component->release ();
    if (!isProcessor)
    {
        refusal = "the component of class " + classText (cid) + " answers no IAudioProcessor";
        return nullptr;
    }
    return static_cast<IAudioProcessor*> (object);
}

// The edit controller of the processor, with one reference, or null when it has none.
IEditController* createController (IPluginFactory& factory, IAudioProcessor& processor)
{
    void* object = nullptr;
    // A single-object plug-in answers here: processor and controller are then the same object with
    // two references, each to be released.
    if (processor.queryInterface (IEditController::iid, &object) == kResultOk && object != nullptr)
        return static_cast<IEditController*> (object);

    object = nullptr;
    if (processor.queryInterface (IComponent::iid, &object) != kResultOk || object == nullptr)
        return nullptr;
    auto* component = static_cast<IComponent*> (object);
    IEditController* controller = nullptr;
    TUID controllerId;
    // A component without a controller class, or a factory that cannot create it, leaves
    // controller null, which createPluginObjects accepts.
    if (component->getControllerClassId (controllerId) == kResultOk)
    {
        object = nullptr;
        if (factory.createInstance (controllerId, IEditController::iid, &object) == kResultOk && object != nullptr)
            controller = static_cast<IEditController*> (object);
    }
    component->release ();
    return controller;
}

} // namespace

bool createPluginObjects (IPluginFactory* factory, const TUID cid, PluginObjects& objects, std::string& refusal)
{
    objects = {};
    if (factory == nullptr)
    {
        refusal = "no plug-in factory";
        return false;
    }
    objects.processor = createProcessor (*factory, cid, refusal);
    if (objects.processor == nullptr)
        return false;
    objects.controller = createController (*factory, *objects.processor);
    return true;
}

bool createPluginInstance (IPluginFactory* factory, BaseWrapper::SVST3Config& config, std::string* refusal)
{
    std::string why;
    auto refuse = [&] (std::string text) {
        if (refusal != nullptr)
            *refusal = std::move (text);
        return false;
    };
    if (factory == nullptr)
        return refuse ("no plug-in factory");
    config.factory = factory;
    for (int32 i = 0; i < factory->countClasses (); ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) != kResultOk)
            continue;
        // Bounded by the field size, so the comparison stops at the end of the category array.
        if (std::strncmp (info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) != 0)
            continue;
        PluginObjects objects;
        // The first matching class decides: when it cannot be created, later ones are not tried.
        if (!createPluginObjects (factory, info.cid, objects, why))
            return refuse (why);
        config.processor = objects.processor;
        config.controller = objects.controller;
        config.vst3ComponentID = FUID::fromTUID (info.cid);
        return true;
    }
    return refuse (std::string ("no class of category \"") + kVstAudioEffectClass + "\"");
}

} // namespace Vst
} // namespace Steinberg
