/*
 * Resolves a font name in stages: the cache of earlier results, the record of earlier failures,
 * the typefaces installed on the system, and last a file from the resource folders. GetFont drives
 * this and calls LoadFont only for the last stage. A success fills both the font cache and the
 * reverse map that GetFontName reads, while a failure fills the failure map, so a name is resolved
 * once per instance.
 */
#include "VFont.h"

#include "FontData.h"
#include "ResourcePath.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"

#include <fstream>
#include <vector>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kCategory = "gui";
constexpr const char* kLoadFontLocation = "Veltrix::JuceVeltrixLib::VFont::LoadFont";
constexpr int kNotExistingLine = 132;
constexpr int kOpenFailedLine = 138;
} // namespace

VFont::VFont()
{
    m_installedNames = juce::Font::findAllTypefaceNames();
    // Sorting happens before the three placeholders are appended, so the array as a whole is not
    // in order. The lookup in GetFont scans it linearly and needs none.
    m_installedNames.sort(false);
    // JUCE's placeholder names are no real families. Listing them makes GetFont accept them as
    // installed instead of searching for a file of that name.
    m_installedNames.add(juce::Font::getDefaultSansSerifFontName());
    m_installedNames.add(juce::Font::getDefaultSerifFontName());
    m_installedNames.add(juce::Font::getDefaultMonospacedFontName());
}

VFont::~VFont() = default;

juce::Font VFont::GetFont(const std::string& name)
{
    const auto cached = m_fonts.find(name);
    if (cached != m_fonts.end())
        return cached->second;

    const auto failed = m_failedNames.find(name);
    if (failed != m_failedNames.end())
    {
        // A stored exception is thrown again as a copy, so the stored one serves the next request
        // too. An empty optional means the bytes were no font, which gives the default font
        // without a log line.
        if (failed->second)
            throw *failed->second;
        return juce::Font();
    }

    const juce::String juceName = juce::String::fromUTF8(name.c_str(), static_cast<int>(name.size()));
    juce::Font font;
    if (m_installedNames.contains(juceName, false))
    {
        font.setTypefaceName(juceName);
    }
    else
    {
        VLOG(kCategory, kLogInfo, "Font " << name << " not available on the system");
        juce::Typeface::Ptr typeface;
        try
        {
            typeface = LoadFont(name);
        }
        catch (const CException& error)
        {
            m_failedNames.emplace(name, error);
            throw;
        }
        if (typeface == nullptr)
        {
            VLOG(kCategory, kLogError, "Font " << name << " could not be loaded.");
            m_failedNames.emplace(name, std::nullopt);
            return juce::Font();
        }
        font = juce::Font(typeface);
        font.setHeight(14.0f);
        font.setHorizontalScale(1.0f);
        font.setExtraKerningFactor(0.0f);
        font.setUnderline(false);
    }

    // The emplace keeps an existing entry: if two files carry the same typeface name, GetFontName
    // answers with the name that was requested first.
    m_registeredNames.emplace(font.getTypefaceName().toStdString(), name);
    return m_fonts.emplace(name, font).first->second;
}

std::string VFont::GetFontName(const juce::Font& font) const
{
    const std::string typefaceName = font.getTypefaceName().toStdString();
    const auto registered = m_registeredNames.find(typefaceName);
    return registered == m_registeredNames.end() ? typefaceName : registered->second;
}

juce::Typeface::Ptr VFont::LoadFont(const std::string& name)
{
    const std::string relative = "fonts/" + ToResourceName(name);
    Resources* resources = Resources::GetInstance();
    resources->EnsureInitialised();
    std::string folder;
    if (!Resources::FindFile(relative, folder, true, resources->ResourcesFolder(), resources->GetFolderList()))
        throw CException("Font " + name + " not existing on folder fonts/", kLoadFontLocation, kNotExistingLine);

    const std::string path = folder + relative;
    Check(path);

    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw CException("Failed to open file " + path, kLoadFontLocation, kOpenFailedLine);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    std::vector<char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    if (!bytes.empty())
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Trims the buffer to the bytes really read. A failed tellg gives -1 and thus an empty buffer,
    // which goes to the font check with size 0.
    bytes.resize(static_cast<size_t>(file.gcount() > 0 ? file.gcount() : 0));
    file.close();

    if (!IsLoadableFontData(bytes.data(), bytes.size()))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor(bytes.data(), bytes.size());
}
} // namespace Veltrix::JuceVeltrixLib
