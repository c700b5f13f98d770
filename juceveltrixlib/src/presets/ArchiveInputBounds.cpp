/*
 * Measures a stream once, by seeking to its end and back, and later compares each stored length
 * with the distance from the read position to that end. The end is fixed at construction, while
 * the position is asked for anew on each check.
 */
#include "presets/ArchiveInputBounds.h"

#include <boost/archive/archive_exception.hpp>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
[[noreturn]] void ThrowInputError(const char* what)
{
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error, what);
}

std::streamoff CurrentPosition(std::streambuf& input)
{
    return static_cast<std::streamoff>(input.pubseekoff(0, std::ios_base::cur, std::ios_base::in));
}
} // namespace

ArchiveInputBounds::ArchiveInputBounds(std::streambuf& input) : mInput(input)
{
    const std::streamoff here = CurrentPosition(input);
    const std::streamoff end = here < 0 ? -1 : static_cast<std::streamoff>(input.pubseekoff(0, std::ios_base::end, std::ios_base::in));
    // Seeking back lets reading start where the caller left the stream. An unseekable stream
    // reports -1.
    if (here < 0 || end < 0 || input.pubseekpos(here, std::ios_base::in) != here)
        ThrowInputError("the archive stream cannot report its length");
    mEnd = end;
}

std::uint64_t ArchiveInputBounds::RemainingBytes() const
{
    const std::streamoff here = CurrentPosition(mInput);
    // Zero here makes CheckCount refuse every count except 0.
    if (here < 0 || here >= mEnd)
        return 0;
    return static_cast<std::uint64_t>(mEnd - here);
}

void ArchiveInputBounds::CheckCount(std::uint64_t count) const
{
    if (count > RemainingBytes())
        ThrowInputError("a stored length or count runs past the end of the archive");
}

void ArchiveInputBounds::ReadText(std::string& text, std::uint64_t size)
{
    text.clear();
    // Must precede the resize: with 3 bytes left, a size of 4 throws before any memory is
    // requested.
    CheckCount(size);
    text.resize(static_cast<std::size_t>(size));
    if (size == 0)
        return;
    const std::streamsize wanted = static_cast<std::streamsize>(size);
    if (mInput.sgetn(text.data(), wanted) != wanted)
    {
        text.clear();
        ThrowInputError("the archive ends inside a text");
    }
}
} // namespace Veltrix::JuceVeltrixLib
