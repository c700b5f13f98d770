#include "presets/CheckedTextIArchive.h"

// The reader's bases are templates compiled by boost only for its own archives; they are
// instantiated here for this one, as boost's archive derivation requires.
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace boost::archive
{
template class basic_text_iarchive<Veltrix::JuceVeltrixLib::CheckedTextIArchive>;
template class text_iarchive_impl<Veltrix::JuceVeltrixLib::CheckedTextIArchive>;
template class detail::archive_serializer_map<Veltrix::JuceVeltrixLib::CheckedTextIArchive>;
} // namespace boost::archive

namespace Veltrix::JuceVeltrixLib
{
CheckedTextIArchive::CheckedTextIArchive(std::istream& input, unsigned int flags)
    : ArchiveInputBoundsMember(*input.rdbuf()), Impl(input, flags)
{
    // As boost's own text_iarchive does: the header is read by the most derived archive.
    if ((flags & boost::archive::no_header) == 0)
        init();
}

CheckedTextIArchive::~CheckedTextIArchive() = default;

void CheckedTextIArchive::load(std::string& text)
{
    std::size_t size = 0;
    Impl::load(size);
    RefuseNumberAtEnd();
    // The one blank between the length and the text.
    is.get();
    mBounds.ReadText(text, size);
}

void CheckedTextIArchive::load(boost::serialization::collection_size_type& count)
{
    std::size_t stored = 0;
    Impl::load(stored);
    RefuseNumberAtEnd();
    mBounds.CheckCount(stored);
    count = boost::serialization::collection_size_type(stored);
}

void CheckedTextIArchive::RefuseNumberAtEnd()
{
    if (is.eof())
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error,
                                                "the archive ends inside a number");
}
} // namespace Veltrix::JuceVeltrixLib
