/*
 * Fills or clears the caller's peer slot, taking one reference on connect and giving it back on
 * disconnect; a null or second peer is refused.
 */
#include "PeerConnection.h"

#include "ReportFile.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Veltrix
{
namespace TestInstrument
{

tresult ConnectPeer(IConnectionPoint*& peer, IConnectionPoint* other, std::int64_t instance)
{
    const bool ok = other != nullptr && peer == nullptr;
    if (ok)
    {
        peer = other;
        peer->addRef();
    }
    ReportFile::write(ReportLine("connect", instance).result(ok));
    return ok ? kResultOk : kResultFalse;
}

tresult DisconnectPeer(IConnectionPoint*& peer, IConnectionPoint* other, std::int64_t instance)
{
    // Only the peer held now may be disconnected, so the release below matches ConnectPeer's
    // addRef.
    if (other == nullptr || other != peer)
        return kResultFalse;
    peer->release();
    peer = nullptr;
    ReportFile::write(ReportLine("disconnect", instance));
    return kResultOk;
}

} // namespace TestInstrument
} // namespace Veltrix
