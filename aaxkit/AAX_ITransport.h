#pragma once
// The host's transport as a plug-in reads it during a block (real-time thread).

#include "aaxkit/AAX_Types.h"

class AAX_ITransport
{
public:
    virtual ~AAX_ITransport() = default;
    virtual AAX_Result GetCurrentTempo(double* tempoBPM) const = 0;
    virtual AAX_Result GetCurrentMeter(std::int32_t* numerator, std::int32_t* denominator) const = 0;
    virtual AAX_Result IsTransportPlaying(bool* isPlaying) const = 0;
    // Ticks at 960000 per quarter note.
    virtual AAX_Result GetCurrentTickPosition(std::int64_t* ticks) const = 0;
    virtual AAX_Result GetCurrentNativeSampleLocation(std::int64_t* sampleLocation) const = 0;
};
