#pragma once
// C interface of the reference host: JUCE's own VST3 hosting (juce::VST3PluginFormat) in a module
// of its own, loaded with dlopen. It never shares a link with the kit's SDK objects.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct JuceRefMidi
{
    int sampleOffset;
    unsigned char bytes[3];
} JuceRefMidi;

// Loads the plug-in at `path` (a .vst3 bundle) and prepares it for stereo output. Returns null
// with the reason in `error` on failure.
typedef void* (*JuceRefOpenFunc) (const char* path, double sampleRate, int blockSize, char* error, int errorSize);
typedef int (*JuceRefNumOutputsFunc) (void* host);
typedef int (*JuceRefNumParamsFunc) (void* host);
// Sets the parameter of index `index` (the plug-in's own parameter order) to a normalized value.
typedef void (*JuceRefSetParamFunc) (void* host, int index, float value);
// Renders one block through AudioPluginInstance::processBlock with the given MIDI.
typedef void (*JuceRefProcessFunc) (void* host, float** outputs, int numChannels, int numSamples,
                                    const JuceRefMidi* midi, int numMidi);
typedef void (*JuceRefCloseFunc) (void* host);

#ifdef __cplusplus
}
#endif
