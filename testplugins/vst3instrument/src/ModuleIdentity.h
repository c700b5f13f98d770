#pragma once
// The identity of the module being built (vendor, names, class ids, variant). Each bundle target
// defines GetModuleIdentity from its build options; the shared sources only read it.

#include "pluginterfaces/base/funknown.h"

namespace Veltrix
{
namespace TestInstrument
{

struct ModuleIdentity
{
    const char* vendor;
    const char* name;
    const char* version;
    Steinberg::TUID processorCid;  // the "Audio Module Class"
    Steinberg::TUID controllerCid; // the controller class (separate variant only)
    Steinberg::TUID otherCid;      // the class listed before the audio class
    bool single;                   // the processor is itself the edit controller
};

const ModuleIdentity& GetModuleIdentity();

// Whether the failure switch of this name is listed in VELTRIX_TEST_INSTRUMENT_FAIL.
bool FailSwitch(const char* name);
// Whether the test mode of this name is listed in VELTRIX_TEST_INSTRUMENT_MODE (TestReport.h).
bool ModeSwitch(const char* name);

} // namespace TestInstrument
} // namespace Veltrix
