#pragma once
// Creating the audio processor and edit controller of a plug-in class, and of a module's first
// "Audio Module Class" class into a wrapper configuration. One road for every host of the
// project, so that a plug-in loads in all of them or, when refused, says why in all of them.

#include "vst3hosting/BaseWrapper.h"

#include <string>

namespace Steinberg {
namespace Vst {

// The objects of one plug-in class; each pointer carries one reference for the caller.
struct PluginObjects
{
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr; // null for a plug-in without edit controller
};

// Creates class `cid` of the factory. The processor is asked for first as IAudioProcessor; when
// the factory gives nothing for that request, the class is created for IComponent (as the VST3
// documentation has hosts do; plug-ins made with DPF answer only that request) and the component
// is asked for IAudioProcessor. The edit controller is the processor itself when it is one, else
// an instance of the controller class the component names. A plug-in without edit controller is
// accepted. Answers false, with nothing left to release and `refusal` naming the step that
// refused, when no processor came of it.
bool createPluginObjects (IPluginFactory* factory, const TUID cid, PluginObjects& objects, std::string& refusal);

// Scans the factory for the first class of category "Audio Module Class" and creates it as
// createPluginObjects does. Fills factory, processor, controller and class id; answers false
// (with nothing left to release, and `refusal` set when given) when there is no such class or no
// processor.
bool createPluginInstance (IPluginFactory* factory, BaseWrapper::SVST3Config& config, std::string* refusal = nullptr);

} // namespace Vst
} // namespace Steinberg
