#pragma once
// The UI library's process-wide font registry. Every part of the UI that names a font by text
// (the "font" and "text-font" attributes, the fonts of the look-and-feel) asks it for a
// juce::Font under a registered name: either the family name of an installed typeface or the
// file name of a font in the "fonts/" folder of the resource folders. It also answers which
// registered name gave a font, so that a font attribute reads back as the name written.
//
// A name that failed (no such file, unreadable file, bytes that are no font) is remembered: later
// requests answer the same way at once, without searching the folders or logging again, so a
// missing font does not cost a search and a log line on every paint. Releasing the registry
// (the look-and-feel does) forgets it.
//
// Threads: the UI (message) thread only; only the instance's creation and release are guarded
// (by the singleton's mutex).

#include "CaseChecker.h"

#include "basictools/Exception.h"
#include "basictools/Singleton.h"

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <string>
#include <tsl/robin_map.h>

namespace Veltrix::JuceVeltrixLib
{
class VFont : public CSingleton<VFont>, public CaseChecker
{
public:
    VFont();
    ~VFont() override;

    // The font registered under the name. An installed family (exact case) gives JUCE's default
    // font with that typeface name; any other name is loaded from "fonts/" + name at height 14.
    // Throws the Veltrix::CException of LoadFont (and of the case checker); bytes that are no
    // font log "Font <name> could not be loaded." and give the default font.
    juce::Font GetFont(const std::string& name);

    // The registered name of the font's typeface, or its typeface name when none is known.
    std::string GetFontName(const juce::Font& font) const;

    // Reads "fonts/" + name from the resource folders and makes a typeface from its bytes; null
    // when the bytes are no font. Throws Veltrix::CException when no folder holds the file or it
    // cannot be opened.
    juce::Typeface::Ptr LoadFont(const std::string& name);

private:
    std::map<std::string, juce::Font> m_fonts;              // registered name -> font
    juce::StringArray m_installedNames;                     // sorted families + the three placeholders
    tsl::robin_map<std::string, std::string> m_registeredNames; // typeface name -> first registered name
    // Names that failed: the exception they threw, or nothing when the bytes were no font.
    std::map<std::string, std::optional<CException>> m_failedNames;
};
} // namespace Veltrix::JuceVeltrixLib
