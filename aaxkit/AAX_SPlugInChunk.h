#pragma once
// A plug-in chunk as the AAX host stores it: a 56-byte header followed by the data. fSize is the
// size of the whole chunk, header included (see AAX.h).

#include "aaxkit/AAX_Types.h"

#include <cstddef>

struct AAX_SPlugInChunk
{
    std::int32_t fSize;
    std::int32_t fVersion;
    AAX_CTypeID fManufacturerID;
    AAX_CTypeID fProductID;
    AAX_CTypeID fPlugInID;
    AAX_CTypeID fChunkID;
    unsigned char fName[32];
    char fData[1];  // fSize - 56 bytes
};

constexpr std::int32_t kAAX_ChunkHeaderSize = 56;
static_assert(offsetof(AAX_SPlugInChunk, fData) == kAAX_ChunkHeaderSize, "chunk data offset");
