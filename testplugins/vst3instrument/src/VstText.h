#pragma once
// ASCII texts in and out of the SDK's 128-character UTF-16 strings, and the host's name.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <string>

namespace Veltrix
{
namespace TestInstrument
{

void ToString128(Steinberg::Vst::String128 out, const std::string& text);
std::string FromString128(const Steinberg::Vst::TChar* text);

// What IHostApplication::getName answers through the initialize context; empty without one.
std::string HostName(Steinberg::FUnknown* context);

} // namespace TestInstrument
} // namespace Veltrix
