/*
 * Turns image names into files and keeps what was loaded from them. Requests pass through
 * substitution and then a path search, after which a plain image comes from JUCE's image cache and
 * a bracketed name goes on to the strip code. LoadImage and GetImageFromStrip call each other: the
 * first hands over "strip[N]", the second comes back with a numbered file name when no strip file
 * is found. Images, strips and drawings sit in separate maps keyed by the name as the caller
 * passed it, not by the resolved path. Image entries are filled by ReloadImage or a size probe,
 * strip entries on the first frame request.
 */
#include "VeltrixImageManager.h"

#include "ImageStrip.h"
#include "ResourcePath.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"

#include <charconv>
#include <chrono>
#include <filesystem>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kCategory = "gui";

std::int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EndsWith(const std::string& text, char c)
{
    return !text.empty() && text.back() == c;
}

// The name without a trailing bracketed frame number ("knob.png[3]" -> "knob.png").
std::string WithoutFrameNumber(const std::string& name)
{
    if (EndsWith(name, ']'))
    {
        const size_t open = name.rfind('[');
        if (open != std::string::npos)
            return name.substr(0, open);
    }
    return name;
}

// The error_code overload makes a file system error count as "does not exist" instead of throwing.
bool ExistsFromWorkingFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(path), error);
}

std::string WorkingFolder()
{
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

juce::Image NullImage()
{
    return {};
}
} // namespace

VeltrixImageManager::VeltrixImageManager() = default;
VeltrixImageManager::~VeltrixImageManager() = default;

std::string VeltrixImageManager::Substitute(const std::string& name) const
{
    return ToResourceName(stlutils::replace_constants(name, m_substitutions));
}

bool VeltrixImageManager::LookUpResource(const std::string& name, bool warn, std::string& outFolder) const
{
    Resources* resources = Resources::GetInstance();
    resources->EnsureInitialised();
    return Resources::FindFile(name, outFolder, warn, resources->ResourcesFolder(), resources->GetFolderList());
}

// Trailing separators are removed so that a name written like a folder, such as images/knob/,
// gives images/knob.vstr and not a nameless .vstr inside that folder.
std::string VeltrixImageManager::StripFileOf(const std::string& path)
{
    if (ResourceExtension(path) == ".vstr")
        return path;
    std::string stem = WithoutResourceExtension(path);
    while (EndsWith(stem, '/') || EndsWith(stem, '\\'))
        stem.pop_back();
    return stem + ".vstr";
}

// Divides nanoseconds down to whole microseconds, dropping the rest: 2,500,900 ns adds 2500, and a
// load under 1000 ns adds nothing.
void VeltrixImageManager::AddLoadTime(std::int64_t startNanoseconds)
{
    m_loadTime += static_cast<std::int32_t>((NowNanoseconds() - startNanoseconds) / 1000);
}

std::string VeltrixImageManager::ResolvePath(const std::string& name)
{
    std::string text = WithoutFrameNumber(Substitute(name));
    // Absolute names are returned without testing that the file exists, so the caller's load has
    // to cope with a missing one.
    if (text.empty() || IsAbsoluteResourcePath(text))
        return text;
    if (!ExistsFromWorkingFolder(text))
    {
        std::string folder;
        if (!LookUpResource(text, true, folder))
            return text;
        text = folder + text;
    }
    // Both a hit in the working folder and a hit in a relative resource folder arrive here still
    // relative. Prefixing the working folder keeps the path, and the cache keys built from it,
    // independent of later folder changes.
    if (!IsAbsoluteResourcePath(text))
        text = WorkingFolder() + "/" + text;
    return text;
}

bool VeltrixImageManager::FindImageFile(const std::string& name, std::string& outPath, bool numberedFrames, bool warn)
{
    const std::string text = Substitute(name);
    std::string folder;
    std::string relative;
    bool found = false;
    // For images/knob.png the search order is images/knob.vstr, images/knob1.png, then
    // images/knob.png. The strip file is optional, so its absence gives no warning even when warn
    // is set.
    if (numberedFrames)
    {
        const std::string stripFile = StripFileOf(text);
        const std::string firstFrame = WithoutResourceExtension(text) + "1" + ResourceExtension(text);
        if (LookUpResource(stripFile, false, folder))
        {
            relative = stripFile;
            found = true;
        }
        else if (LookUpResource(firstFrame, warn, folder))
        {
            relative = firstFrame;
            found = true;
        }
    }
    if (!found)
    {
        relative = WithoutFrameNumber(text);
        found = LookUpResource(relative, warn, folder);
    }
    if (!found)
        return false;

    if (!IsAbsoluteResourcePath(folder + relative))
        folder = WorkingFolder() + "/" + folder;
    // The check runs on the file that was found, which may be the strip or the first frame, and
    // before outPath is written, so an exception leaves the caller's string untouched.
    Check(folder + relative);
    outPath = folder + ToResourceName(name);
    return true;
}

bool VeltrixImageManager::GetImageSize(const std::string& name, int& width, int& height, bool useCache)
{
    // A cached entry answers even if its image failed to load, in which case the size is 0x0.
    if (useCache)
    {
        const auto cached = m_images.find(name);
        if (cached != m_images.end())
        {
            width = cached->second.width;
            height = cached->second.height;
            return true;
        }
    }
    const std::optional<ImageFileSize> size = GetImageFileSize(Substitute(name));
    if (!size)
        return false;
    width = size->width;
    height = size->height;
    if (useCache)
    {
        // This point is reached only when the name has no entry yet, so the new entry holds a size
        // and a null image. GetCachedImage therefore still gives the null image until ReloadImage
        // runs.
        ImageEntry& entry = m_images[name];
        entry.width = width;
        entry.height = height;
    }
    return true;
}

juce::Image VeltrixImageManager::LoadImage(const std::string& name)
{
    VLOG(kCategory, kLogInfo, "[VeltrixImageManager] Load image from file " << name);
    const std::string path = ResolvePath(name);
    // Also catches a name such as "[3]", which is empty once its frame number is cut off. For
    // other bracketed names the resolved path is not used further, since the strip code does its
    // own search.
    if (path.empty())
        return NullImage();

    const std::int64_t start = NowNanoseconds();
    if (!EndsWith(name, ']'))
    {
        juce::Image image = juce::ImageCache::getFromFile(ResourceFile(path));
        AddLoadTime(start);
        return image;
    }

    const size_t open = name.rfind('[');
    if (open == std::string::npos)
    {
        VLOG(kCategory, kLogError,
             "[VeltrixImageManager] Cannot load specific image from strip file defined as \"" << name << "\" : missing [ ");
        return NullImage();
    }

    // Frame numbers count from 1: "[0]" or a negative number would otherwise reach frame index
    // -1 and read the header as a frame offset.
    int frameNumber = 0;
    // The digits lie between the last "[" and the final "]". In knob.png[3] the bracket is at
    // index 8, so the range starts at 9 and ends before 10, giving 3.
    const char* first = name.data() + open + 1;
    const char* last = name.data() + name.size() - 1;
    const auto [end, error] = std::from_chars(first, last, frameNumber);
    if (error != std::errc() || end == first || frameNumber < 1)
    {
        VLOG(kCategory, kLogError, "[VeltrixImageManager] Cannot load specific image from strip file defined as " << name);
        return NullImage();
    }

    juce::Image image = GetImageFromStrip(name.substr(0, open), static_cast<std::uint32_t>(frameNumber));
    AddLoadTime(start);
    return image;
}

juce::Image VeltrixImageManager::LoadImageFromStrip(const std::string& stripFileName, std::uint32_t index)
{
    VLOG(kCategory, kLogInfo, "[VeltrixImageManager] Load image from strip file " << stripFileName);
    const std::string path = ResolvePath(stripFileName);
    if (path.empty())
        return NullImage();

    const std::int64_t start = NowNanoseconds();
    // The index is part of the key because all frames of a strip share one path. Frame index 2 of
    // /a/knob.vstr is hashed from "/a/knob.vstr:2".
    const std::string keyText = path + ":" + std::to_string(index);
    const juce::int64 key = juce::String::fromUTF8(keyText.c_str(), static_cast<int>(keyText.size())).hashCode64();
    juce::Image image = juce::ImageCache::getFromHashCode(key);
    if (image.isNull())
    {
        image = ReadStripImage(path, index);
        juce::ImageCache::addImageToCache(image, key);
    }
    AddLoadTime(start);
    return image;
}

juce::Image VeltrixImageManager::GetImageFromStrip(const std::string& stripName, std::uint32_t frameNumber)
{
    if (frameNumber < 1)
    {
        VLOG(kCategory, kLogError,
             "[VeltrixImageManager] Cannot load specific image from strip file defined as " << stripName << "[" << frameNumber
                                                                                             << "]");
        return NullImage();
    }

    // One registration attempt, then one more look: never loop on a strip that cannot be added.
    auto strip = m_strips.find(stripName);
    if (strip == m_strips.end())
    {
        // Registration only records the substituted path and opens no file, so a strip that does
        // not exist is registered as well and fails later, when its frame is loaded.
        ReloadImageStrip(stripName);
        strip = m_strips.find(stripName);
        if (strip == m_strips.end())
        {
            VLOG_SITE(kCategory, kLogError, "image was not found : " << stripName << "(" << stripName << ")");
            return NullImage();
        }
    }

    const auto known = strip->second.frames.find(frameNumber);
    if (known != strip->second.frames.end())
        return known->second;

    // A copy, not a reference: the loads below can insert into m_strips and move the entry this
    // path belongs to.
    const std::string path = strip->second.path;
    const std::string stripFile = StripFileOf(path);
    std::string tried;
    juce::Image image;
    std::string stripFolder;
    // A .vstr name is taken as it is, without an existence test. Any other name uses a strip file
    // if one lies in the working folder or a resource folder, and numbered files otherwise.
    if (ResourceExtension(path) == ".vstr" || ExistsFromWorkingFolder(stripFile)
        || LookUpResource(stripFile, false, stripFolder))
    {
        tried = stripFile;
        // Frame numbers count from 1 but strip indices from 0, so frame 3 reads index 2. The check
        // at the top of the method keeps this subtraction from wrapping around.
        image = LoadImageFromStrip(stripFile, frameNumber - 1);
    }
    else
    {
        // Here the number goes into the file name unchanged: frame 3 of images/knob.png loads
        // images/knob3.png.
        tried = WithoutResourceExtension(path) + std::to_string(frameNumber) + ResourceExtension(path);
        image = LoadImage(tried);
    }

    if (image.isNull())
    {
        VLOG_SITE(kCategory, kLogError, "image was not found : " << tried << "(" << stripName << ")");
        return image;
    }
    // The loads above may have registered other strips, which moves the entries.
    strip = m_strips.find(stripName);
    // The entry is looked up again and may be gone, in which case the image is returned uncached.
    // A robin_map iterator gives write access only through value().
    if (strip != m_strips.end())
        strip.value().frames[frameNumber] = image;
    return image;
}

juce::Image VeltrixImageManager::GetCachedImage(const std::string& name) const
{
    const auto cached = m_images.find(name);
    return cached == m_images.end() ? NullImage() : cached->second.image;
}

void VeltrixImageManager::ReloadImage(const std::string& name)
{
    if (name.empty())
        return;
    const std::string substituted = Substitute(name);
    try
    {
        // Loading comes before the entry is touched, so an exception leaves the old image and size
        // in place. A load that merely returns the null image does replace them.
        juce::Image image = LoadImage(substituted);
        ImageEntry& entry = m_images[name];
        entry.width = image.getWidth();
        entry.height = image.getHeight();
        // The move must come last, because width and height are read from the same image above.
        entry.image = std::move(image);
    }
    catch (const std::exception&)
    {
        VLOG_SITE(kCategory, kLogError, "image was not found : " << substituted << "(" << name << ")");
    }
}

void VeltrixImageManager::ReloadImageStrip(const std::string& name)
{
    const std::string substituted = Substitute(name);
    try
    {
        StripEntry& entry = m_strips[name];
        entry.path = substituted;
        // Frames already handed out stay valid, since juce::Image shares its pixel data by
        // reference count. The next request for a frame loads it again.
        entry.frames.clear();
    }
    catch (const std::exception&)
    {
        VLOG_SITE(kCategory, kLogError, "image was not found : " << substituted << "(" << name << ")");
    }
}

juce::Drawable* VeltrixImageManager::GetDrawable(const std::string& name)
{
    const auto known = m_drawables.find(name);
    if (known != m_drawables.end())
        return known->second.get();

    const std::string path = ResolvePath(name);
    if (path.empty())
        return nullptr;
    try
    {
        std::unique_ptr<juce::Drawable> drawable;
        if (const std::unique_ptr<juce::XmlElement> svg = juce::parseXMLIfTagMatches(ResourceFile(path), "svg"))
            drawable = juce::Drawable::createFromSVG(*svg);
        // The raw pointer is taken before ownership moves into the map. It stays valid while the
        // manager lives, as no method here removes or replaces a drawing once stored.
        juce::Drawable* result = drawable.get();
        m_drawables[name] = std::move(drawable);
        return result;
    }
    catch (const std::exception&)
    {
        VLOG_SITE(kCategory, kLogError, "drawable image was not found : " << name);
        return nullptr;
    }
}

std::string VeltrixImageManager::GetStripFilePath(const std::string& name)
{
    return StripFileOf(Substitute(name));
}

void VeltrixImageManager::ClearCache()
{
    m_loadTime = 0;
    m_images.clear();
    m_strips.clear();
    // The qualified call reaches the base class. Without the qualifier this override would call
    // itself endlessly.
    CaseChecker::ClearCache();
}
} // namespace Veltrix::JuceVeltrixLib
