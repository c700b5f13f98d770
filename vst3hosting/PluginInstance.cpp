#include "vst3hosting/PluginInstance.h"

#include <cstring>

namespace Steinberg {
namespace Vst {

bool createPluginInstance (IPluginFactory* factory, BaseWrapper::SVST3Config& config)
{
    if (factory == nullptr)
        return false;
    config.factory = factory;
    for (int32 i = 0; i < factory->countClasses (); ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) != kResultOk)
            continue;
        if (std::strncmp (info.category, kVstAudioEffectClass, PClassInfo::kCategorySize) != 0)
            continue;
        IAudioProcessor* processor = nullptr;
        if (factory->createInstance (info.cid, IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) !=
                kResultOk ||
            processor == nullptr)
            return false;
        config.processor = processor;
        IEditController* controller = nullptr;
        if (processor->queryInterface (IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk)
        {
            controller = nullptr;
            IComponent* component = nullptr;
            if (processor->queryInterface (IComponent::iid, reinterpret_cast<void**> (&component)) == kResultOk &&
                component != nullptr)
            {
                TUID controllerId;
                if (component->getControllerClassId (controllerId) == kResultOk)
                {
                    if (factory->createInstance (controllerId, IEditController::iid,
                                                 reinterpret_cast<void**> (&controller)) != kResultOk)
                        controller = nullptr;
                }
                component->release ();
            }
        }
        config.controller = controller;
        config.vst3ComponentID = FUID::fromTUID (info.cid);
        return true;
    }
    return false;
}

} // namespace Vst
} // namespace Steinberg
