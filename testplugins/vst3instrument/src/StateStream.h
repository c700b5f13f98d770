#pragma once
// The state's bytes (StateCodec.h) read from and written to a host's stream, for the component
// and the edit controller alike.

#include "testplugins/vst3instrument/InstrumentParameters.h"

#include "pluginterfaces/base/ibstream.h"

namespace Veltrix
{
namespace TestInstrument
{

// Reads a whole state into values (left as they are unless it is valid); bytesRead counts what
// the stream gave, valid or not.
bool ReadState(Steinberg::IBStream* state, double (&values)[kNumParameters], Steinberg::int32& bytesRead);

// Writes the state of values; true only when the stream took every byte.
bool WriteState(Steinberg::IBStream* state, const double (&values)[kNumParameters], Steinberg::int32& written);

} // namespace TestInstrument
} // namespace Veltrix
