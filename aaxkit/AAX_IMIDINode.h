#pragma once
// A MIDI node of an algorithm context (real-time thread): its packets of the block, posting of
// output packets, and for a transport node the transport.

#include "aaxkit/AAX_MIDI.h"
#include "aaxkit/AAX_Types.h"

class AAX_ITransport;

class AAX_IMIDINode
{
public:
    virtual ~AAX_IMIDINode() = default;
    virtual AAX_CMidiStream* GetNodeBuffer() = 0;
    // Output nodes: queues one packet; AAX_ERROR_BUSY when the node's buffer is full.
    virtual AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) = 0;
    // Transport nodes: the transport; null for the other nodes.
    virtual AAX_ITransport* GetTransport() = 0;
};
