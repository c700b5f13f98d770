#pragma once
// A boost text archive reader for archives that come from outside: it reads exactly what
// boost::archive::text_iarchive reads, but a stored text length or element count that runs past
// the end of the stream, or a text cut short by the end of the stream, raises
// archive_exception(input_stream_error) instead of a huge allocation or a silently shortened text; so does a number cut short by
// the end of the stream.
// Writers use boost::archive::text_oarchive unchanged.

#include "presets/ArchiveInputBounds.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>

#include <istream>
#include <string>

namespace Veltrix::JuceVeltrixLib
{
class CheckedTextIArchive : private ArchiveInputBoundsMember,
                            public boost::archive::text_iarchive_impl<CheckedTextIArchive>
{
public:
    // Throws archive_exception when the stream cannot report its length or the header is bad.
    explicit CheckedTextIArchive(std::istream& input, unsigned int flags = 0);
    ~CheckedTextIArchive() override;

protected:
    friend class boost::archive::detail::interface_iarchive<CheckedTextIArchive>;
    friend class boost::archive::basic_text_iarchive<CheckedTextIArchive>;
    friend class boost::archive::load_access;

    using Impl = boost::archive::text_iarchive_impl<CheckedTextIArchive>;

    // Numbers. A text archive ends with a line break, so a number that runs into the end of the
    // stream was cut short ("12" stored, "1" left) and is refused.
    template <class T>
    void load(T& t)
    {
        Impl::load(t);
        RefuseNumberAtEnd();
    }
    void load(std::string& text);
    void load(boost::serialization::collection_size_type& count);

private:
    void RefuseNumberAtEnd();
};
} // namespace Veltrix::JuceVeltrixLib

BOOST_SERIALIZATION_REGISTER_ARCHIVE(Veltrix::JuceVeltrixLib::CheckedTextIArchive)
