#include "ModuleIdentity.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Veltrix
{
namespace TestInstrument
{

namespace
{
bool Listed(const char* variable, const char* name)
{
    const char* list = std::getenv(variable);
    if (list == nullptr)
        return false;
    const std::string all = std::string(",") + list + ",";
    return all.find(std::string(",") + name + ",") != std::string::npos;
}
} // namespace

// Both are read at every call: tests switch them on and off between instances.
bool FailSwitch(const char* name) { return Listed(kFailEnvironmentVariable, name); }

bool ModeSwitch(const char* name) { return Listed(kModeEnvironmentVariable, name); }

} // namespace TestInstrument
} // namespace Veltrix
