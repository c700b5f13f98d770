#pragma once
// Builds the data of one side-channel command from a script's "cmd" arguments (TestScript.h
// gives the forms) and sends it to the host.

#include "standalonevst3/src/IStandaloneHost.h"

#include <cstdint>
#include <string>

namespace Veltrix
{
namespace TestInstrument
{

// Answers false with an error text when the arguments do not make a command; code is set as
// soon as it has been read.
bool SendHostCommand(JuceVeltrixLib::IStandaloneHost& host, const std::string& arguments, std::int32_t& code,
                     std::string& error);

} // namespace TestInstrument
} // namespace Veltrix
