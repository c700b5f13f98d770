/*
 * Opens the bytes with a short-lived FreeType library and returns the verdict after releasing
 * everything it opened.
 */
#include "FontData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Veltrix::JuceVeltrixLib
{
bool IsLoadableFontData(const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    bool loadable = false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), 0, &face) == 0)
    {
        // JUCE falls back to charmaps[0] when no Unicode map can be selected.
        loadable = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 || face->num_charmaps > 0;
        // The face goes first: FT_Done_FreeType also destroys the faces left in the library, so
        // the reverse order would touch freed memory.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return loadable;
}
} // namespace Veltrix::JuceVeltrixLib
