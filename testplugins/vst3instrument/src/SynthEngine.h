#pragma once
// The instrument's sound: a small polyphonic synth, deterministic sample by sample.
//
// Every voice is a sine (plus a second partial scaled by "Brightness" and a third one scaled by
// the program number) with a linear attack and a linear release. The engine keeps its state per
// sample, so rendering [0, n) in one call or in several consecutive calls gives the same samples
// bit for bit; parameter and note changes take effect at the sample where the caller applies them.
// The right channel carries the left signal at half level, so a swapped channel is visible.
// All of it runs on the audio thread: nothing allocates.

#include "testplugins/vst3instrument/InstrumentParameters.h"

#include <cstdint>

namespace Veltrix
{
namespace TestInstrument
{

class SynthEngine
{
public:
    static constexpr int kMaxVoices = 16;

    SynthEngine();

    // Sets the rate and silences every voice (phases and envelopes restart from zero).
    void reset(double sampleRate);

    void setParameter(std::uint32_t id, double normalized);
    double parameter(std::uint32_t id) const;

    void noteOn(int channel, int pitch, float velocity, std::int32_t noteId);
    void noteOff(int channel, int pitch, std::int32_t noteId);
    void polyPressure(int channel, int pitch, float pressure, std::int32_t noteId);

    // Renders samples [begin, end) into the channels that are not null (adds nothing: writes).
    // Returns the largest magnitude written to the left channel in that range.
    float render(float* left, float* right, std::int32_t begin, std::int32_t end);

    int activeVoiceCount() const;

private:
    struct Voice
    {
        bool active = false;
        bool releasing = false;
        int channel = 0;
        int pitch = 0;
        std::int32_t noteId = -1;
        double velocity = 0.0;
        double pressure = 0.0;
        double envelope = 0.0;
        double attackStep = 0.0;
        double releaseStep = 0.0;
        double phase = 0.0;     // in cycles, [0, 1)
        double increment = 0.0; // cycles per sample
        std::uint64_t age = 0;  // start order, for stealing the oldest voice
    };

    void updateIncrement(Voice& voice) const;
    void release(Voice& voice);

    Voice mVoices[kMaxVoices];
    double mParams[kNumParameters];
    double mSampleRate = 44100.0;
    std::uint64_t mNextAge = 0;
};

} // namespace TestInstrument
} // namespace Veltrix
