#pragma once
// What keeps the archive readers from trusting the lengths and counts stored in an archive: a
// stored length or element count can never be larger than the bytes left in the stream, since
// every element takes at least one byte. Without this a few bytes of garbage ask for gigabytes
// (a string resized to the stored length, a list resized to the stored count) before the stream
// runs dry.
//
// The bound needs a stream that can tell its end (files and string streams can); a reader over
// any other stream is refused when it is built. Memory stays proportional to the input.

#include <cstdint>
#include <ios>
#include <streambuf>
#include <string>

namespace Veltrix::JuceVeltrixLib
{
class ArchiveInputBounds
{
public:
    // Throws boost::archive::archive_exception(input_stream_error) when the stream cannot report
    // its end.
    explicit ArchiveInputBounds(std::streambuf& input);

    std::uint64_t RemainingBytes() const;
    // Throws boost::archive::archive_exception(input_stream_error) when count elements of at
    // least one byte each cannot follow.
    void CheckCount(std::uint64_t count) const;
    // Replaces text by the next size bytes of the stream; a short read throws
    // boost::archive::archive_exception(input_stream_error) and text is left empty.
    void ReadText(std::string& text, std::uint64_t size);

private:
    std::streambuf& mInput;
    std::streamoff mEnd = 0;
};

// The bounds as the readers' first base: built before the archive bases, so they know the
// stream's end before anything reads from it.
struct ArchiveInputBoundsMember
{
    explicit ArchiveInputBoundsMember(std::streambuf& input) : mBounds(input) {}
    ArchiveInputBounds mBounds;
};
} // namespace Veltrix::JuceVeltrixLib
