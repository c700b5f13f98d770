#pragma once
// Shared by the component tests: JUCE's GUI side on a private Xvfb for the whole program, and
// off-screen rendering of a component tree into an image.

#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>

namespace ComponentTest
{
// The tree painted by the framework into an ARGB image of the top component's size (cleared).
juce::Image Render(juce::Component& top);

// Pixel-exact comparison; empty when equal, else the first difference.
std::string CompareImages(const juce::Image& expected, const juce::Image& actual);

inline std::uint32_t Argb(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getARGB(); }

// True when the program's X display is up (every test needs it).
bool DisplayAvailable();
} // namespace ComponentTest
