#pragma once
// IConnectionPoint's connect and disconnect for a part with at most one peer, shared by the
// processor and the controller: the part holds a reference to its peer while connected, and
// both calls are recorded in the report file under the part's instance number.

#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>

namespace Veltrix
{
namespace TestInstrument
{

Steinberg::tresult ConnectPeer(Steinberg::Vst::IConnectionPoint*& peer, Steinberg::Vst::IConnectionPoint* other,
                               std::int64_t instance);
Steinberg::tresult DisconnectPeer(Steinberg::Vst::IConnectionPoint*& peer, Steinberg::Vst::IConnectionPoint* other,
                                  std::int64_t instance);

} // namespace TestInstrument
} // namespace Veltrix
