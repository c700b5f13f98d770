/*
 * Synthesizes notes with a fixed set of voices, each summing three sine partials under a linear
 * attack and release envelope. noteOn claims a voice, noteOff starts its release, and render
 * advances it sample by sample and frees it once the envelope reaches zero. Parameters are stored
 * normalized and read at different moments: attack at note-on, release time at note-off, and the
 * tone and level settings once per render call. Pitch bend is baked into each voice's increment,
 * so a change to it has to update the sounding voices.
 */
#include "SynthEngine.h"

#include <algorithm>
#include <cmath>

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kVoiceLevel = 0.25;
constexpr double kBendRangeSemitones = 2.0;

// Maps 0 to 1 ms and 1 to 501 ms. The offset keeps a minimum ramp.
double attackSeconds(double normalized) { return 0.001 + normalized * 0.5; }
double releaseSeconds(double normalized) { return 0.005 + normalized * 2.0; }
} // namespace

SynthEngine::SynthEngine()
{
    for (int i = 0; i < kNumParameters; ++i)
        mParams[i] = kParameters[i].defaultNormalized;
}

void SynthEngine::reset(double sampleRate)
{
    // A zero, negative or NaN rate falls back to 44100, because updateIncrement divides by it.
    // Parameter values survive a reset.
    mSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    for (Voice& voice : mVoices)
        voice = Voice();
    mNextAge = 0;
}

void SynthEngine::setParameter(std::uint32_t id, double normalized)
{
    // NaN is ignored and the old value kept, as the clamp below would turn it into 0.
    if (!IsParameterId(id) || std::isnan(normalized))
        return;
    mParams[id] = std::min(1.0, std::max(0.0, normalized));
    if (id == kParamPitchBend)
        for (Voice& voice : mVoices)
            if (voice.active)
                updateIncrement(voice);
}

double SynthEngine::parameter(std::uint32_t id) const { return IsParameterId(id) ? mParams[id] : 0.0; }

void SynthEngine::updateIncrement(Voice& voice) const
{
    // Maps 0.5 to no bend and the ends to minus and plus two semitones. Pitch 69 without bend
    // gives 440 Hz, which at 44100 is an increment of about 0.00998 cycles per sample.
    const double bend = (mParams[kParamPitchBend] - 0.5) * 2.0 * kBendRangeSemitones;
    const double frequency = 440.0 * std::pow(2.0, (voice.pitch - 69 + bend) / 12.0);
    voice.increment = frequency / mSampleRate;
}

void SynthEngine::noteOn(int channel, int pitch, float velocity, std::int32_t noteId)
{
    Voice* target = nullptr;
    for (Voice& voice : mVoices)
        if (!voice.active)
        {
            target = &voice;
            break;
        }
    // With every voice busy, the one with the lowest age, the earliest started, is taken over and
    // its sound cut off.
    if (target == nullptr)
    {
        target = &mVoices[0];
        for (Voice& voice : mVoices)
            if (voice.age < target->age)
                target = &voice;
    }
    Voice& voice = *target;
    voice = Voice();
    voice.active = true;
    voice.channel = channel;
    voice.pitch = pitch;
    voice.noteId = noteId;
    voice.velocity = std::min(1.0, std::max(0.0, static_cast<double>(velocity)));
    // The floor of one sample keeps the step at 1 or less. At 44100 with attack 0 the ramp lasts
    // 44.1 samples, a step of about 0.0227.
    voice.attackStep = 1.0 / std::max(1.0, attackSeconds(mParams[kParamAttack]) * mSampleRate);
    voice.age = mNextAge++;
    updateIncrement(voice);
}

void SynthEngine::release(Voice& voice)
{
    voice.releasing = true;
    // Scaled to the current level, so a release takes the same time from any height. From 0.5 at
    // 44100 with release 0 it spans 220.5 samples, a step of about 0.00227.
    voice.releaseStep = voice.envelope / std::max(1.0, releaseSeconds(mParams[kParamRelease]) * mSampleRate);
    // A voice still at zero has nothing to fade and is freed at once.
    if (voice.envelope <= 0.0)
        voice.active = false;
}

void SynthEngine::noteOff(int channel, int pitch, std::int32_t noteId)
{
    // A note id takes precedence. If it is -1 or matches no held voice, the note is looked up by
    // channel and pitch, and every held match is released.
    bool matched = false;
    if (noteId != -1)
        for (Voice& voice : mVoices)
            if (voice.active && !voice.releasing && voice.noteId == noteId)
            {
                release(voice);
                matched = true;
            }
    if (matched)
        return;
    for (Voice& voice : mVoices)
        if (voice.active && !voice.releasing && voice.channel == channel && voice.pitch == pitch)
            release(voice);
}

void SynthEngine::polyPressure(int channel, int pitch, float pressure, std::int32_t noteId)
{
    // Unlike noteOff, an id without a match does not fall back to channel and pitch. Voices
    // already releasing are affected too.
    for (Voice& voice : mVoices)
        if (voice.active && ((noteId != -1 && voice.noteId == noteId) ||
                             (noteId == -1 && voice.channel == channel && voice.pitch == pitch)))
            voice.pressure = std::min(1.0, std::max(0.0, static_cast<double>(pressure)));
}

float SynthEngine::render(float* left, float* right, std::int32_t begin, std::int32_t end)
{
    const double brightness = mParams[kParamBrightness] * 0.5;
    // Rounding snaps the value to a program index, so nearby values sound the same. The third
    // partial's level runs from 0 at the first program to 0.3 at the last.
    const double third = std::round(mParams[kParamProgram] * (kNumPrograms - 1)) / (kNumPrograms - 1) * 0.3;
    // Bypass silences the output but the voices still advance, so envelopes and releases keep
    // their timing. Full channel pressure raises the gain by half.
    const double master = mParams[kParamBypass] >= 0.5
                              ? 0.0
                              : mParams[kParamGain] * (1.0 + 0.5 * mParams[kParamPressure]);
    float peak = 0.0f;
    for (std::int32_t s = begin; s < end; ++s)
    {
        double sum = 0.0;
        for (Voice& voice : mVoices)
        {
            if (!voice.active)
                continue;
            if (voice.releasing)
            {
                voice.envelope -= voice.releaseStep;
                // The voice ends before adding to this sample, so a negative envelope is not
                // heard.
                if (voice.envelope <= 0.0)
                {
                    voice.active = false;
                    continue;
                }
            }
            else if (voice.envelope < 1.0)
                voice.envelope = std::min(1.0, voice.envelope + voice.attackStep);
            const double angle = kTwoPi * voice.phase;
            const double wave = std::sin(angle) + brightness * std::sin(2.0 * angle) + third * std::sin(3.0 * angle);
            sum += wave * voice.envelope * voice.velocity * kVoiceLevel * (1.0 + 0.5 * voice.pressure);
            voice.phase += voice.increment;
            // One subtraction is enough while the increment stays below 1. Wrapping keeps the
            // phase small and so precise on long notes.
            if (voice.phase >= 1.0)
                voice.phase -= 1.0;
        }
        const float out = static_cast<float>(sum * master);
        if (left != nullptr)
            left[s] = out;
        if (right != nullptr)
            right[s] = out * 0.5f;
        // Measured before the right channel is halved, and also when both buffers are null. An
        // empty range returns 0.
        peak = std::max(peak, std::fabs(out));
    }
    return peak;
}

int SynthEngine::activeVoiceCount() const
{
    int count = 0;
    for (const Voice& voice : mVoices)
        count += voice.active ? 1 : 0;
    return count;
}

} // namespace TestInstrument
} // namespace Veltrix
