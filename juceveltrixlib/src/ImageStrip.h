#pragma once
// Image strips and the image size probe.
//
// A strip file (".vstr") packs the frames of an image strip into one file so that a single frame
// can be decoded without reading the others. All integers are unsigned 32-bit little-endian:
//
//   offset 0   "VSTR"
//   offset 4   free for the producer (never read)
//   offset 8   image count N
//   offset 12  frame width, offset 16 frame height (read only by the size probe)
//   offset 20  N absolute file offsets, one per frame
//   then the frames, each an ordinary encoded image (PNG, JPEG or GIF) recognised by its leading
//   bytes; frame lengths are not stored, each decoder stops at the end of its own data.
//
// The system only reads strip files; they are produced by the art pipeline.
//
// Threads: the UI thread (each call opens and closes its own file); no shared state.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Veltrix::JuceVeltrixLib
{
// Decodes frame `index` (from 0) of the strip file at `path` (UTF-8; relative paths are taken
// from the current working folder). Answers the null image for every failure; unreadable files,
// truncated headers and bad indexes are logged in "gui" at level error, a file of another kind
// (wrong magic) and a frame no decoder recognises are not.
juce::Image ReadStripImage(const std::string& path, std::uint32_t index);

struct ImageFileSize
{
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The pixel size of a PNG, GIF, JPEG or strip file read from its first bytes, without decoding
// (a strip answers its frame size). Nothing for names ending in ".svg" (the file is not opened),
// for files shorter than 24 bytes and for anything it does not recognise.
std::optional<ImageFileSize> GetImageFileSize(const std::string& name);
} // namespace Veltrix::JuceVeltrixLib
