// Linux implementation of the file checks.

#include "basictools/platform/FileChecks.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Veltrix::Platform
{

namespace
{

bool Accepted(const struct stat& info, FileTypes types)
{
    return S_ISREG(info.st_mode) || (types == FileTypes::RegularOrCharacterDevice && S_ISCHR(info.st_mode));
}

// Opens with O_NONBLOCK (a FIFO without writer, or a device, must not hold the open) and keeps
// the descriptor only for an accepted type.
int OpenChecked(const char* path, int flags, FileTypes types)
{
    if (path == nullptr || path[0] == '\0')
    {
        errno = ENOENT;
        return -1;
    }
    // A node of another type is not even opened: opening some devices has effects of its own.
    // The fstat below still decides, for a file replaced between the two calls.
    struct stat before {};
    if (::stat(path, &before) == 0 && !Accepted(before, types))
    {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        // A FIFO without reader refuses a non-blocking open for writing.
        if (errno == ENXIO)
            errno = ENOENT;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !Accepted(info, types))
    {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size)
    {
        const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The program headers of one ELF class, checked against the file size.
template <class Header, class ProgramHeader>
std::string CheckSegments(int fd, std::uint64_t fileSize)
{
    Header header{};
    if (fileSize < sizeof header || !ReadAt(fd, &header, sizeof header, 0))
        return "truncated ELF header";
    if (header.e_phnum == 0)
        return std::string();
    if (header.e_phentsize != sizeof(ProgramHeader))
        return "unexpected ELF program header size";
    const std::uint64_t tableSize = static_cast<std::uint64_t>(header.e_phnum) * sizeof(ProgramHeader);
    if (header.e_phoff > fileSize || tableSize > fileSize - header.e_phoff)
        return "truncated file: the program headers lie past its end";

    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!ReadAt(fd, segments.data(), static_cast<std::size_t>(tableSize), header.e_phoff))
        return "the program headers cannot be read";
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const std::uint64_t offset = segments[i].p_offset;
        const std::uint64_t size = segments[i].p_filesz;
        if (offset > fileSize || size > fileSize - offset)
            return "truncated file: segment " + std::to_string(i) + " ends at byte " + std::to_string(offset + size) +
                   " of a file of " + std::to_string(fileSize) + " bytes";
    }
    return std::string();
}

} // namespace

int OpenFileForReading(const char* path, FileTypes types)
{
    return OpenChecked(path, O_RDONLY, types);
}

bool IsReadableFile(const char* path, FileTypes types)
{
    const int fd = OpenFileForReading(path, types);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool IsWritableFileTarget(const char* path, FileTypes types)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    struct stat info {};
    if (::stat(path, &info) != 0)
        return errno == ENOENT;  // created by the caller's open
    if (!Accepted(info, types))
        return false;
    const int fd = OpenChecked(path, O_WRONLY, types);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::string CheckLoadableModule(const char* path)
{
    const int fd = OpenFileForReading(path);
    if (fd < 0)
    {
        const int error = errno;
        struct stat info {};
        if (error == ENOENT && path != nullptr && ::stat(path, &info) == 0)
            return "not a regular file";
        return std::strerror(error);
    }
    struct stat info {};
    std::string reason;
    unsigned char ident[EI_NIDENT] = {};
    if (::fstat(fd, &info) != 0)
        reason = std::strerror(errno);
    else if (!ReadAt(fd, ident, sizeof ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        reason = "not an ELF shared object";
    else if (ident[EI_DATA] != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB))
        reason.clear();  // another machine's byte order: the loader refuses it from the header alone
    else if (ident[EI_CLASS] == ELFCLASS64)
        reason = CheckSegments<Elf64_Ehdr, Elf64_Phdr>(fd, static_cast<std::uint64_t>(info.st_size));
    else if (ident[EI_CLASS] == ELFCLASS32)
        reason = CheckSegments<Elf32_Ehdr, Elf32_Phdr>(fd, static_cast<std::uint64_t>(info.st_size));
    else
        reason = "unknown ELF class";
    ::close(fd);
    return reason;
}

void ReopenClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is the one just found closed (the lower ones are open now).
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
        {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

} // namespace Veltrix::Platform
