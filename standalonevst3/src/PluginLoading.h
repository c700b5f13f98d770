#pragma once

#include "vst3hosting/BaseWrapper.h"
#include "vst3hosting/PluginModule.h"

#include <string>

namespace Veltrix
{
namespace Standalone
{

// Loads the module at path (a bundle folder or a single shared object) and answers its factory.
// Throws std::runtime_error with "File not found - Path = ...", "Library not loaded - Path = ...
// ERROR ..." or "Function not loaded - funname = GetPluginFactory ERROR ...".
Steinberg::IPluginFactory* LoadPluginFactory(Steinberg::Vst::PluginModule& module, const char* path);

// Creates the first class of category "Audio Module Class" as audio processor and finds its edit
// controller (the processor itself, or the class the component names), the hosting kit's way
// (createPluginInstance). Fills the configuration (its processor and controller references are
// the caller's to release or hand on). When it answers false, `refusal` says which step refused.
bool CreatePluginInstance(Steinberg::IPluginFactory* factory, Steinberg::Vst::BaseWrapper::SVST3Config& config,
                          std::string& refusal);

} // namespace Standalone
} // namespace Veltrix
