/*
 * Normalises resource names, resolves them to a juce::File and splits off extensions. The two
 * extension functions share one search for the dot, so their results joined together always give
 * back the whole path, also when there is no extension.
 */
#include "ResourcePath.h"

#include "basictools/platform/Platform.h"

#include <algorithm>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
size_t ExtensionStart(std::string_view path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "skins.v2/knob" has no extension,
    // "skins.v2/knob.png" has ".png".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string_view::npos;
    return dot;
}
} // namespace

std::string ToResourceName(std::string_view name)
{
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool IsAbsoluteResourcePath(std::string_view path)
{
    return Platform::NativePathRules().IsAbsolute(path);
}

juce::File ResourceFile(const std::string& path)
{
    const juce::String text = juce::String::fromUTF8(path.c_str(), static_cast<int>(path.size()));
    if (IsAbsoluteResourcePath(path))
        return juce::File(text);
    return juce::File::getCurrentWorkingDirectory().getChildFile(text);
}

std::string ResourceExtension(std::string_view path)
{
    const size_t start = ExtensionStart(path);
    return start == std::string_view::npos ? std::string() : std::string(path.substr(start));
}

std::string WithoutResourceExtension(std::string_view path)
{
    // Without an extension the count is npos, and substr then keeps the whole path.
    return std::string(path.substr(0, ExtensionStart(path)));
}
} // namespace Veltrix::JuceVeltrixLib
