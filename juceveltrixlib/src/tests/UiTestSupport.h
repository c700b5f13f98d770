#pragma once
// Fixtures shared by the UI library's tests: JUCE started once for the program, real image and
// strip files written with JUCE's encoders and a small strip packer, and log capture through the
// foundation's helpers.

#include "StripFileBytes.h"

#include "basictools/tests/core_test_helpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace UiTest
{
using CoreTest::TempDir;

// A solid image of the given colour.
juce::Image SolidImage(juce::Colour colour, int width, int height);

// The bytes of an image encoded by JUCE's PNG or JPEG writer.
std::string EncodePng(const juce::Image& image);
std::string EncodeJpeg(const juce::Image& image);

// A 2x1 GIF89a made by hand (JUCE has no GIF writer): pixel 0 is `left`, pixel 1 `right`.
std::string TinyGif(juce::Colour left, juce::Colour right);

void WriteBytes(const std::string& path, const std::string& bytes);

// Makes folder (and its parents) and writes the file in it.
void WriteFileIn(const TempDir& dir, const std::string& relative, const std::string& bytes);

// A log capture on std::cout, with every level of "gui" and "description" shown without colours;
// it starts empty.
class LogCapture
{
public:
    LogCapture();
    std::string Text() const { return m_capture.Text(); }
    void Clear() { m_capture.Clear(); }
    // How many times a whole line's tail (" | gui ... | level | message\n") appears.
    size_t Count(const std::string& level, const std::string& message, const std::string& category = "gui") const;

private:
    TempDir m_dir;
    CoreTest::CoutCapture m_capture;
};

// Sets the working folder for a scope.
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder(const std::string& folder);
    ~ScopedWorkingFolder();
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

// How many pixels of the image carry any ink (alpha above 0).
int InkedPixels(const juce::Image& image);

// Whether every pixel of `a` equals the pixel at the same place in `b`.
bool SamePixels(const juce::Image& a, const juce::Image& b);

// The ARGB value of a pixel, for readable comparisons.
inline std::uint32_t Argb(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}
} // namespace UiTest
