/*
 * Loads a module's shared library and obtains its plug-in factory. load runs in a fixed order:
 * drop the previous module, find and check the binary, open it, call ModuleEntry if exported, then
 * ask for the factory; each failure goes through fail, which records the text and closes what was
 * opened. mEntered remembers a successful ModuleEntry so that closeLibrary calls ModuleExit only
 * to match it. The library stays open until unload, which load and the destructor also call.
 */
#include "vst3hosting/PluginModule.h"

#include "basictools/platform/FileChecks.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace Steinberg {
namespace Vst {

namespace {
using ModuleEntryFunc = bool (*) (void*);
using ModuleExitFunc = bool (*) ();
using GetFactoryFunc = IPluginFactory* (*) ();

bool isDirectory (const std::string& path)
{
    struct stat st {};
    return stat (path.c_str (), &st) == 0 && S_ISDIR (st.st_mode);
}

std::string baseNameWithoutExtension (std::string path)
{
    while (path.size () > 1 && path.back () == '/')
        path.pop_back ();
    const size_t slash = path.find_last_of ('/');
    std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
    // "/a/My.Synth.vst3/" gives "My.Synth": only the last extension goes, and a name whose only
    // dot comes first is kept whole.
    const size_t dot = name.find_last_of ('.');
    if (dot != std::string::npos && dot > 0)
        name.erase (dot);
    return name;
}

// Closes an open library, calling its ModuleExit first when its ModuleEntry succeeded.
void closeLibrary (void*& handle, bool& entered)
{
    if (handle != nullptr)
    {
        if (entered)
        {
            if (auto exitFunc = reinterpret_cast<ModuleExitFunc> (dlsym (handle, "ModuleExit")))
                exitFunc ();
        }
        dlclose (handle);
    }
    handle = nullptr;
    entered = false;
}

} // namespace

PluginModule::~PluginModule ()
{
    unload ();
}

// Chosen at compile time, since a process can load only libraries of its own architecture.
const char* PluginModule::getArchitectureFolder ()
{
#if defined(__x86_64__)
    return "x86_64-linux";
#elif defined(__aarch64__)
    return "aarch64-linux";
#elif defined(__i386__)
    return "i386-linux";
#elif defined(__arm__)
    return "armv7l-linux";
#else
    return "unknown-linux";
#endif
}

std::string PluginModule::resolveBinaryPath (const std::string& modulePath)
{
    if (!isDirectory (modulePath))
        return modulePath;
    std::string root = modulePath;
    while (root.size () > 1 && root.back () == '/')
        root.pop_back ();
    // On x86_64, "/a/Foo.vst3/" gives "/a/Foo.vst3/Contents/x86_64-linux/Foo.so".
    return root + "/Contents/" + getArchitectureFolder () + "/" + baseNameWithoutExtension (root) + ".so";
}

bool PluginModule::fail (const std::string& message)
{
    mError = message;
    closeLibrary (mHandle, mEntered);
    mFactory = nullptr;
    return false;
}

bool PluginModule::load (const std::string& path)
{
    unload ();
    mError.clear ();
    const std::string prefix = "Library not loaded - Path = " + path + " ERROR ";
    if (path.empty ())
        return fail (prefix + "empty module path");
    mBinaryPath = resolveBinaryPath (path);
    // A FIFO must not block the open, and a file cut short would be mapped past its end.
    const std::string reason = Veltrix::Platform::CheckLoadableModule (mBinaryPath.c_str ());
    if (!reason.empty ())
        return fail (prefix + mBinaryPath + ": " + reason);

    // Clears any older message, so the text read after a failure belongs to this dlopen.
    dlerror ();
    // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps
    // the module's symbols out of the lookup for libraries loaded afterwards.
    mHandle = dlopen (mBinaryPath.c_str (), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr)
    {
        const char* error = dlerror ();
        return fail (prefix + (error != nullptr ? error : "dlopen failed"));
    }
    if (auto entry = reinterpret_cast<ModuleEntryFunc> (dlsym (mHandle, "ModuleEntry")))
    {
        if (!entry (mHandle))
            return fail (prefix + "ModuleEntry failed");
        mEntered = true;
    }
    // A missing ModuleEntry is accepted, but its failed lookup leaves a message that must not be
    // reported for GetPluginFactory.
    dlerror ();
    auto getFactory = reinterpret_cast<GetFactoryFunc> (dlsym (mHandle, "GetPluginFactory"));
    if (getFactory == nullptr)
    {
        const char* error = dlerror ();
        return fail (std::string ("Function not loaded - funname = GetPluginFactory ERROR ") +
                     (error != nullptr ? error : "symbol not found"));
    }
    mFactory = getFactory ();
    if (mFactory == nullptr)
        return fail ("Function not loaded - funname = GetPluginFactory ERROR the module returned no factory");
    return true;
}

void PluginModule::unload ()
{
    // Released before the library is closed, because the factory's code lives in it.
    if (mFactory != nullptr)
        mFactory->release ();
    mFactory = nullptr;
    closeLibrary (mHandle, mEntered);
}

} // namespace Vst
} // namespace Steinberg
