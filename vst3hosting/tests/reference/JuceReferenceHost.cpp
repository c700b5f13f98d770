// JUCE's VST3 hosting behind the C interface of JuceReferenceHost.h.

#include "JuceReferenceHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>

// Wraps one JUCE plug-in instance in an opaque handle that plain C calls can pass around. Opening
// scans the file, creates and prepares the instance, and sizes the scratch audio and MIDI storage
// that later process calls reuse. Every other call casts the handle back without a check, so it
// must come from a successful open and must not be used after close.
#define JREF_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace {

struct ReferenceHost
{
    // Declared first so that it is destroyed last, after the formats and the instance that need
    // JUCE running.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int outputs = 0;
};

void copyError (const juce::String& text, char* error, int errorSize)
{
    if (error != nullptr && errorSize > 0)
    {
        // strncpy adds no terminator when it truncates: with errorSize 8 it copies at most 7
        // bytes, and error[7] is set to zero below.
        std::strncpy (error, text.toRawUTF8 (), static_cast<size_t> (errorSize - 1));
        error[errorSize - 1] = 0;
    }
}

} // namespace

JREF_EXPORT void* juceRefOpen (const char* path, double sampleRate, int blockSize, char* error, int errorSize)
{
    auto host = std::make_unique<ReferenceHost> ();
    host->formats.addFormat (new juce::VST3PluginFormat ());
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : host->formats.getFormats ())
        format->findAllTypesForFile (types, juce::String::fromUTF8 (path));
    if (types.isEmpty ())
    {
        copyError ("no VST3 plug-in found in the file", error, errorSize);
        return nullptr;
    }
    juce::String message;
    // A file may hold several plug-ins; the first one found is used.
    host->instance = host->formats.createPluginInstance (*types[0], sampleRate, blockSize, message);
    if (host->instance == nullptr)
    {
        copyError (message, error, errorSize);
        return nullptr;
    }
    host->instance->setPlayConfigDetails (0, 2, sampleRate, blockSize);
    host->instance->prepareToPlay (sampleRate, blockSize);
    host->outputs = host->instance->getTotalNumOutputChannels ();
    host->buffer.setSize (juce::jmax (2, host->outputs), blockSize);
    host->midi.ensureSize (4096);
    // Ownership passes to the caller until juceRefClose; the early returns above free the host
    // themselves.
    return host.release ();
}

JREF_EXPORT int juceRefNumOutputs (void* handle)
{
    return static_cast<ReferenceHost*> (handle)->outputs;
}

JREF_EXPORT int juceRefNumParams (void* handle)
{
    return static_cast<ReferenceHost*> (handle)->instance->getParameters ().size ();
}

JREF_EXPORT void juceRefSetParam (void* handle, int index, float value)
{
    auto& params = static_cast<ReferenceHost*> (handle)->instance->getParameters ();
    if (index >= 0 && index < params.size ())
        params[index]->setValue (value);
}

JREF_EXPORT void juceRefProcess (void* handle, float** outputs, int numChannels, int numSamples,
                                 const JuceRefMidi* midi, int numMidi)
{
    auto* host = static_cast<ReferenceHost*> (handle);
    // The buffer persists between calls, so old events would play again without this.
    host->midi.clear ();
    for (int i = 0; i < numMidi; ++i)
        host->midi.addEvent (juce::MidiMessage (midi[i].bytes[0], midi[i].bytes[1], midi[i].bytes[2]),
                             midi[i].sampleOffset);
    // Process in place on the caller's channels, as a host's device callback would.
    const int channels = juce::jmax (numChannels, host->buffer.getNumChannels ());
    // Channels the caller lacks go to scratch memory. With 2 caller channels and 6 in the buffer,
    // 0 and 1 are the caller's and 2 to 5 are scratch, which holds only the blockSize samples
    // given at open.
    float* channelPointers[16] = {};
    for (int c = 0; c < channels && c < 16; ++c)
        channelPointers[c] = c < numChannels ? outputs[c] : host->buffer.getWritePointer (c);
    juce::AudioBuffer<float> view (channelPointers, juce::jmin (channels, 16), numSamples);
    view.clear ();
    host->instance->processBlock (view, host->midi);
}

JREF_EXPORT void juceRefClose (void* handle)
{
    auto* host = static_cast<ReferenceHost*> (handle);
    if (host->instance)
        host->instance->releaseResources ();
    host->instance.reset ();
    delete host;
}
