#pragma once
// One loaded VST3 module on Linux: a bundle directory (X.vst3/Contents/<arch>-linux/X.so) or a
// single shared object. Loading calls ModuleEntry(handle) when the module exports it and takes
// the factory from GetPluginFactory; unloading releases the factory, calls ModuleExit and closes
// the library. Every other object obtained from the module must be released before unload.

#include "pluginterfaces/base/ipluginbase.h"

#include <string>

namespace Steinberg {
namespace Vst {

class PluginModule
{
public:
    PluginModule () = default;
    ~PluginModule ();

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    // Answers false with getError() set:
    //  "Library not loaded - Path = <path> ERROR <reason>"  (missing, not a regular file, not
    //                                                      ELF, cut short, dlopen failure,
    //                                                      ModuleEntry refusing)
    //  "Function not loaded - funname = GetPluginFactory ERROR <reason>"  (no entry point or no
    //                                                      factory)
    bool load (const std::string& path);
    void unload ();

    bool isLoaded () const { return mHandle != nullptr; }
    // The module's factory; this object holds the reference GetPluginFactory gave and releases it
    // at unload. Callers that keep it add their own reference and release it before unload.
    IPluginFactory* getFactory () const { return mFactory; }
    void* getHandle () const { return mHandle; }
    const std::string& getError () const { return mError; }
    // The shared object that was (or would be) loaded for a module path.
    const std::string& getBinaryPath () const { return mBinaryPath; }

    // A bundle directory gives its Contents/<arch>-linux/<name>.so; anything else itself.
    static std::string resolveBinaryPath (const std::string& modulePath);
    // "x86_64-linux" and the like, for the running architecture.
    static const char* getArchitectureFolder ();

private:
    bool fail (const std::string& message);

    void* mHandle = nullptr;
    IPluginFactory* mFactory = nullptr;
    bool mEntered = false;
    std::string mError;
    std::string mBinaryPath;
};

} // namespace Vst
} // namespace Steinberg
