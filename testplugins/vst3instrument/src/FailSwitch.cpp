#include "ModuleIdentity.h"

#include "testplugins/vst3instrument/TestReport.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Veltrix
{
namespace TestInstrument
{

bool FailSwitch(const char* name)
{
    // Read at every call: tests switch failures on and off between instances.
    const char* list = std::getenv(kFailEnvironmentVariable);
    if (list == nullptr)
        return false;
    const std::string all = std::string(",") + list + ",";
    return all.find(std::string(",") + name + ",") != std::string::npos;
}

} // namespace TestInstrument
} // namespace Veltrix
