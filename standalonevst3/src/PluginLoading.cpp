#include "standalonevst3/src/PluginLoading.h"

#include "standalonevst3/src/StandaloneNames.h"

#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace Veltrix
{
namespace Standalone
{

using namespace Steinberg;
using namespace Steinberg::Vst;

IPluginFactory* LoadPluginFactory(PluginModule& module, const char* path)
{
    struct stat info {};
    // A bundle is a folder; anything but a folder or a regular file (a FIFO, say) is not found.
    if (path == nullptr || ::stat(path, &info) != 0 || !(S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)))
        throw std::runtime_error(std::string("File not found - Path = ") + (path ? path : ""));
    if (!module.load(path))
        throw std::runtime_error(module.getError());
    IPluginFactory* factory = module.getFactory();
    if (factory == nullptr)
        throw std::runtime_error(std::string("Function not loaded - funname = ") + Names::kFactoryEntryPoint
                                 + " ERROR no factory");
    return factory;
}

bool CreatePluginInstance(IPluginFactory* factory, BaseWrapper::SVST3Config& config)
{
    if (factory == nullptr)
        return false;
    config.factory = factory;

    PClassInfo info{};
    bool found = false;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        if (factory->getClassInfo(i, &info) != kResultOk)
            continue;
        if (std::strncmp(info.category, Names::kAudioModuleClass, PClassInfo::kCategorySize) == 0)
        {
            found = true;
            break;
        }
    }
    if (!found)
        return false;

    void* processor = nullptr;
    if (factory->createInstance(info.cid, IAudioProcessor::iid, &processor) != kResultOk || processor == nullptr)
        return false;
    config.processor = static_cast<IAudioProcessor*>(processor);

    IEditController* controller = nullptr;
    if (config.processor->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)) == kResultOk
        && controller != nullptr)
    {
        config.controller = controller;
    }
    else
    {
        IComponent* component = nullptr;
        if (config.processor->queryInterface(IComponent::iid, reinterpret_cast<void**>(&component)) == kResultOk
            && component != nullptr)
        {
            TUID controllerId;
            if (component->getControllerClassId(controllerId) == kResultOk)
            {
                void* created = nullptr;
                if (factory->createInstance(controllerId, IEditController::iid, &created) == kResultOk)
                    config.controller = static_cast<IEditController*>(created);
            }
            component->release();
        }
    }
    config.vst3ComponentID = FUID::fromTUID(info.cid);
    return true;
}

} // namespace Standalone
} // namespace Veltrix
