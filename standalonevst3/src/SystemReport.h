#pragma once

#include <juce_core/juce_core.h>

namespace Veltrix
{
namespace Standalone
{

// The system report logged at start-up: time, system, processor, memory and special folders.
juce::String BuildSystemReport();

// Total physical memory in megabytes as the report gives it: bytes / 2^20, rounded down, plus 1.
long long ReportedMemoryMegabytes();

} // namespace Standalone
} // namespace Veltrix
