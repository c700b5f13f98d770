#pragma once
// MIDI packets and the stream of packets a MIDI node holds for one block.

#include <cstdint>

struct AAX_CMidiPacket
{
    std::uint32_t mTimestamp = 0;  // sample offset in the block
    std::uint32_t mLength = 0;     // bytes used in mData
    unsigned char mData[4] = {0, 0, 0, 0};
    bool mIsImmediate = false;
};

struct AAX_CMidiStream
{
    std::uint32_t mBufferSize = 0;        // packets in mBuffer
    AAX_CMidiPacket* mBuffer = nullptr;   // owned by the host
};
