#pragma once
// The AAX host's transport as the bridge's tests set it: tempo, meter, play state and positions
// are plain fields the test writes and the plug-in side reads.

#include "aaxkit/AAX_ITransport.h"

#include <cstdint>

class TestTransport : public AAX_ITransport
{
public:
    double tempo = 120.0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    bool playing = false;
    std::int64_t ticks = 0;
    std::int64_t sampleLocation = 0;

    AAX_Result GetCurrentTempo(double* value) const override
    {
        *value = tempo;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentMeter(std::int32_t* num, std::int32_t* den) const override
    {
        *num = numerator;
        *den = denominator;
        return AAX_SUCCESS;
    }
    AAX_Result IsTransportPlaying(bool* value) const override
    {
        *value = playing;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTickPosition(std::int64_t* value) const override
    {
        *value = ticks;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentNativeSampleLocation(std::int64_t* value) const override
    {
        *value = sampleLocation;
        return AAX_SUCCESS;
    }
};
