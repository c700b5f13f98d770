#include "standalonevst3/src/PluginLoading.h"

#include "standalonevst3/src/StandaloneNames.h"
#include "vst3hosting/PluginInstance.h"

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

bool CreatePluginInstance(IPluginFactory* factory, BaseWrapper::SVST3Config& config, std::string& refusal)
{
    return createPluginInstance(factory, config, &refusal);
}

} // namespace Standalone
} // namespace Veltrix
