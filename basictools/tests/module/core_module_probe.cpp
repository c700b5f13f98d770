// A shared library built on the foundation library: what it sees of itself from inside a module.

#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"

#include <string>

extern "C" __attribute__((visibility("default"))) const char* core_probe_module_path()
{
    static const std::string path = Veltrix::GetDyLibFullPath();
    return path.c_str();
}

extern "C" __attribute__((visibility("default"))) const char* core_probe_product_name()
{
    static const std::string name = Veltrix::Resources::GetInstance()->GetProductName();
    return name.c_str();
}

extern "C" __attribute__((visibility("default"))) const char* core_probe_first_folder()
{
    static std::string folder;
    Veltrix::Resources* resources = Veltrix::Resources::GetInstance();
    resources->EnsureInitialised();
    folder = resources->GetFolderList().front();
    return folder.c_str();
}
