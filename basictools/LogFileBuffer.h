#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

// The log file: a file descriptor with a small stream buffer in front of it, so that std::cout can
// write into the file while it holds it, and the logger can write each line with one system call.
//
// Threads: Open and Close on the thread that configures the logger; WriteWhole under the logger's
// write mutex; the stream buffer side (overflow, xsputn, sync) on whoever writes std::cout, as
// with any std::streambuf.
class CLogFileBuffer : public std::streambuf
{
public:
    CLogFileBuffer() = default;
    ~CLogFileBuffer() override;

    CLogFileBuffer(const CLogFileBuffer&) = delete;
    CLogFileBuffer& operator=(const CLogFileBuffer&) = delete;

    // Creates or truncates the file: its descriptor, or -1 when it does not open or when something
    // else than a regular file or a character device (/dev/null) is there (a FIFO would block).
    static int OpenForWriting(const std::string& name);
    // Writes into fd from now on (closing the file held before) and closes it in the end.
    void Adopt(int fd);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Writes what the stream side holds, then the text with one write() (more only when the
    // system takes part of it), so that a line never interleaves with another.
    void WriteWhole(const char* text, std::size_t size);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;

private:
    bool FlushPending();
    bool WriteAll(const char* text, std::size_t size);

    int m_fd = -1;
    char m_pending[1024]{};
};
