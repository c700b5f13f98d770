// The module's entry points and its identity, built once per bundle from its build options:
// VELTRIX_TI_VENDOR, VELTRIX_TI_NAME, VELTRIX_TI_VERSION (texts), VELTRIX_TI_CID (32 hex digits,
// the audio class id byte by byte) and VELTRIX_TI_SINGLE (1 for the single-component variant).
// These three functions are the only symbols the module exports.

#include "Factory.h"
#include "ModuleIdentity.h"
#include "RealtimeReport.h"

#include <cstring>

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

ModuleIdentity makeIdentity()
{
    ModuleIdentity identity = {};
    identity.vendor = VELTRIX_TI_VENDOR;
    identity.name = VELTRIX_TI_NAME;
    identity.version = VELTRIX_TI_VERSION;
    identity.single = VELTRIX_TI_SINGLE != 0;
    const char* hex = VELTRIX_TI_CID; // checked by CMake: exactly 32 hex digits
    for (int i = 0; i < 16; ++i)
    {
        const auto byte = static_cast<unsigned char>(hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]));
        identity.processorCid[i] = static_cast<char>(byte);
        identity.controllerCid[i] = static_cast<char>(byte ^ 0xFF);
        identity.otherCid[i] = static_cast<char>(byte ^ 0x5A);
    }
    return identity;
}
} // namespace

const ModuleIdentity& GetModuleIdentity()
{
    static const ModuleIdentity identity = makeIdentity();
    return identity;
}

} // namespace TestInstrument
} // namespace Veltrix

extern "C" {

__attribute__((visibility("default"))) Steinberg::IPluginFactory* GetPluginFactory()
{
    Veltrix::TestInstrument::Factory& factory = Veltrix::TestInstrument::Factory::instance();
    factory.addRef();
    return &factory;
}

__attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }

// The host unloads the module next: no thread of ours may still run its code then, even when
// the host never terminated or released a processor.
__attribute__((visibility("default"))) bool ModuleExit()
{
    Veltrix::TestInstrument::RealtimeReport::StopAllWriters();
    return true;
}

} // extern "C"
