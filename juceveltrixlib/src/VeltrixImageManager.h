#pragma once
// The UI library's process-wide source of pictures. It turns an image name written in a UI
// description into a file path (named-constant substitution, the current working folder, then
// the resource folders), loads images, single frames of image strips and SVG drawings, caches
// them by name, answers image sizes without decoding and reloads on request.
//
// Image names:
//   - a plain name (absolute, or relative to a resource folder, such as images/knob.png) is one
//     image file;
//   - a name ending in "[N]" (knob.vstr[3], knob.png[3]) is frame N, counted from 1, of the strip
//     named by the text before the last "[": a strip file (".vstr", see ImageStrip.h) or a set of
//     numbered files (frame 3 of images/knob.png is images/knob3.png);
//   - the strip file of a strip name is the name itself for ".vstr", otherwise the name without
//     its extension and trailing separators + ".vstr" (images/knob.png -> images/knob.vstr).
// Every name passes the substitution map and ToResourceName ("\" -> "/") once on entry.
//
// Failed loads never throw: they log in "gui" and answer the null image (or a null drawable).
// Only exceptions of the case checker propagate, out of FindImageFile.
//
// Threads: the UI (message) thread only, including the first GetInstance; no lock apart from
// the singleton's creation and release. Frames read from strip files also live in
// juce::ImageCache, keyed by path and index, under that cache's own expiry.

#include "CaseChecker.h"

#include "basictools/Singleton.h"
#include "basictools/stlutils/utils.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tsl/robin_map.h>

namespace Veltrix::JuceVeltrixLib
{
class VeltrixImageManager : public CSingleton<VeltrixImageManager>, public CaseChecker
{
public:
    // Texts reserved for the substitution map (nothing fills it yet).
    static constexpr const char* kSkinConstant = "__SKIN__";
    static constexpr const char* kSizeConstant = "__SIZE__";
    static constexpr const char* kSharedConstant = "__SHARED__";

    VeltrixImageManager();
    ~VeltrixImageManager() override;

    // The file path of a name: a bracketed frame number is cut off; absolute names stay; a
    // relative name that exists from the working folder, or else in a resource folder, becomes
    // absolute; a name found nowhere is answered unchanged (still relative). Empty for an empty
    // name.
    std::string ResolvePath(const std::string& name);

    // Looks the image of a name up in the resource folders. With numberedFrames the strip file is
    // tried first (quietly), then the first numbered frame (name without extension + "1" +
    // extension), then the name itself. On success outPath = the found (absolute) folder + the
    // name as given (unsubstituted, frame number kept) and the found file goes through the case
    // checker (whose exceptions propagate); otherwise false and outPath unchanged.
    bool FindImageFile(const std::string& name, std::string& outPath, bool numberedFrames, bool warn);

    // The image size of a name, from the image cache (useCache) or else probed from the file
    // without decoding; a probed size is stored in the name's cache entry (useCache). False when
    // unknown (always for ".svg").
    bool GetImageSize(const std::string& name, int& width, int& height, bool useCache);

    // Loads a plain name through juce::ImageCache, or frame N of "strip[N]" (N >= 1) through
    // GetImageFromStrip. The null image on failure.
    juce::Image LoadImage(const std::string& name);

    // Frame `index` (from 0) of a strip file, shared through juce::ImageCache.
    juce::Image LoadImageFromStrip(const std::string& stripFileName, std::uint32_t index);

    // Frame N (from 1) of a strip, loaded once and kept in the strip's frame map. A frame that
    // cannot be loaded is logged ("image was not found : ...") and retried on the next request.
    juce::Image GetImageFromStrip(const std::string& stripName, std::uint32_t frameNumber);

    // The image cached under the name by ReloadImage, or the null image.
    juce::Image GetCachedImage(const std::string& name) const;

    // (Re)loads a name into the image cache (the null image and size 0x0 when it fails).
    void ReloadImage(const std::string& name);
    // (Re)registers a strip and forgets its loaded frames.
    void ReloadImageStrip(const std::string& name);

    // The SVG drawing of a name, owned by the manager; null (and remembered as null) when the
    // file is no SVG document.
    juce::Drawable* GetDrawable(const std::string& name);

    // The strip file name of a strip name, after substitution.
    std::string GetStripFilePath(const std::string& name);

    // Empties the image cache and the strip registry, resets the load time and forgets the
    // checked paths. The drawings and juce::ImageCache are kept.
    void ClearCache() override;

    // Microseconds spent loading images since construction or the last ClearCache.
    std::int32_t GetLoadTime() const { return m_loadTime; }

private:
    struct ImageEntry
    {
        juce::Image image;
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    struct StripEntry
    {
        std::string path;
        std::map<std::uint32_t, juce::Image> frames; // by frame number, from 1
    };

    std::string Substitute(const std::string& name) const;
    bool LookUpResource(const std::string& name, bool warn, std::string& outFolder) const;
    static std::string StripFileOf(const std::string& path);
    void AddLoadTime(std::int64_t startNanoseconds);

    std::int32_t m_loadTime = 0;                                  // microseconds
    std::map<std::string, std::unique_ptr<juce::Drawable>> m_drawables; // null entries cached too
    tsl::robin_map<std::string, ImageEntry> m_images;
    tsl::robin_map<std::string, StripEntry> m_strips;              // keyed by the name as passed
    stlutils::ConstantMap m_substitutions;                         // empty: nothing fills it yet
};
} // namespace Veltrix::JuceVeltrixLib
