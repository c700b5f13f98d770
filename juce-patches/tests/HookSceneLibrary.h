#pragma once
// The C interface of a scene library: HookScene.h compiled with one JUCE build into a shared
// library of its own (all other symbols hidden), so that the test and the benchmark can load
// the patched and the unpatched JUCE side by side with dlopen(RTLD_LOCAL).

#include <cstdint>

extern "C" {

struct JuceHooksSceneLibrary
{
    // Starts and ends this library's JUCE (message manager, fonts); call once each.
    void (*initialise)();
    void (*shutdown)();
    // Paints the scene for RenderCases()[renderCase] into `pixels` (premultiplied ARGB, row by
    // row); returns the number of pixels written, or -1 when `capacity` is too small.
    int (*render)(int renderCase, std::uint32_t* pixels, int capacity, int* width, int* height);
    // Replays the repaint script on a new scene into `entries` (6 ints each: component, all, x,
    // y, w, h); returns the number of entries, or -1 when `capacity` is too small.
    int (*recordRepaints)(int* entries, int capacity);
    // For the benchmark: a scene (0 the widget scene, 1 the grid) with an image of its size.
    void* (*createPainter)(int scene);
    void (*paint)(void* painter); // paintEntireComponent into the painter's image, once
    void (*destroyPainter)(void* painter);
};

// The one exported symbol of a scene library.
typedef const JuceHooksSceneLibrary* (*JuceHooksSceneLibraryEntry)();
#define JUCE_HOOKS_SCENE_LIBRARY_ENTRY "juceHooksSceneLibrary"
}
