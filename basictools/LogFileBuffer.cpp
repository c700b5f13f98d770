/*
 * Gathers small stream writes in m_pending and passes them to the descriptor when the buffer is
 * full, on sync, or before a larger text that goes past the buffer. WriteWhole empties the buffer
 * first too, so the file keeps the order in which texts came. Until Adopt supplies a descriptor,
 * and again after Close, m_fd is negative and writes are refused.
 */
#include "basictools/LogFileBuffer.h"

#include "basictools/platform/FileChecks.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CLogFileBuffer::~CLogFileBuffer()
{
    Close();
}

int CLogFileBuffer::OpenForWriting(const std::string& name)
{
    if (!Veltrix::Platform::IsWritableFileTarget(name.c_str(), Veltrix::Platform::FileTypes::RegularOrCharacterDevice))
        return -1;
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void CLogFileBuffer::Adopt(int fd)
{
    // Close also resets the put area, so it must run before setp; fd must not be the descriptor
    // already held.
    Close();
    m_fd = fd;
    setp(m_pending, m_pending + sizeof m_pending);
}

void CLogFileBuffer::Close()
{
    if (m_fd < 0)
        return;
    FlushPending();
    ::close(m_fd);
    m_fd = -1;
    setp(nullptr, nullptr);
}

bool CLogFileBuffer::WriteAll(const char* text, std::size_t size)
{
    while (size > 0)
    {
        // write may take only a part: of 100 bytes with 60 taken, the loop goes on with the last
        // 40.
        const ssize_t written = ::write(m_fd, text, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        text += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CLogFileBuffer::FlushPending()
{
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    if (size == 0)
        return true;
    const bool written = m_fd >= 0 && WriteAll(pbase(), size);
    // The buffer is emptied even after a failed write, so that text is dropped, not tried again.
    setp(m_pending, m_pending + sizeof m_pending);
    return written;
}

void CLogFileBuffer::WriteWhole(const char* text, std::size_t size)
{
    if (m_fd < 0)
        return;
    FlushPending();
    WriteAll(text, size);
}

CLogFileBuffer::int_type CLogFileBuffer::overflow(int_type c)
{
    if (m_fd < 0 || !FlushPending())
        return traits_type::eof();
    // An eof argument asks for the flush alone; not_eof reports success without storing a
    // character.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize CLogFileBuffer::xsputn(const char* text, std::streamsize size)
{
    if (m_fd < 0)
        return 0;
    if (size <= epptr() - pptr())
        return std::streambuf::xsputn(text, size);
    // Larger than the room left: what is held first, then the text itself, in order.
    if (!FlushPending() || !WriteAll(text, static_cast<std::size_t>(size)))
        return 0;
    return size;
}

int CLogFileBuffer::sync()
{
    return FlushPending() ? 0 : -1;
}
