#pragma once
// Creating the audio processor and edit controller of a module's first "Audio Module Class"
// class into a wrapper configuration.

#include "vst3hosting/BaseWrapper.h"

namespace Steinberg {
namespace Vst {

// Scans the factory for the first class of category "Audio Module Class", creates it as
// IAudioProcessor, and takes its edit controller (the processor itself, or an instance of its
// controller class from the same factory). Fills factory, processor, controller and class id;
// answers false (with nothing left to release) when there is no such class or no processor.
bool createPluginInstance (IPluginFactory* factory, BaseWrapper::SVST3Config& config);

} // namespace Vst
} // namespace Steinberg
