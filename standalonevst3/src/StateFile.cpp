/*
 * Loads, saves and sets aside a state file through plain POSIX calls, with a memory stream as the
 * buffer on the program's side. Reading and writing loop over partial transfers and interrupted
 * calls, and success is answered only when the whole length went through.
 */
#include "standalonevst3/src/StateFile.h"

#include "basictools/Log.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Veltrix
{
namespace Standalone
{

bool ReadStateFile(const std::string& path, Steinberg::MemoryStream& stream)
{
    // Non-blocking: a FIFO planted at the path must not hang the start-up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return false;
    }
    // The length is fixed here: bytes appended to the file during the read are not taken.
    const auto length = static_cast<Steinberg::TSize>(info.st_size);
    stream.setSize(length);
    char* data = stream.getData();
    Steinberg::TSize done = 0;
    while (done < length)
    {
        const ssize_t got = ::read(fd, data + done, static_cast<size_t>(length - done));
        if (got < 0 && errno == EINTR)
            continue;
        // A 0 before the full length means that the file shrank meanwhile; the length test below
        // then refuses it.
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    if (done != length)
        return false;
    Steinberg::int64 where = 0;
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, &where);
    return true;
}

std::string KeepRejectedCopy(const std::string& path, const std::string& suffix)
{
    for (int n = 1; n <= kMaxRejectedCopies; ++n)
    {
        // With the suffix ".rejected" the first try is path.rejected, the second path.rejected.2.
        const std::string kept = path + suffix + (n == 1 ? std::string() : "." + std::to_string(n));
        // Atomically refuses a name that exists, whatever it is.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0)
            return kept;
        // Only a taken name is worth another try; other errors end the search at once.
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

bool WriteStateFile(Steinberg::MemoryStream& stream, const std::string& path)
{
    Steinberg::int64 size = 0;
    // The position is the number of bytes to write, so it has to be read before the seek to 0
    // loses it.
    stream.tell(&size);
    Steinberg::int64 posSeek = -1;
    stream.seek(0, Steinberg::IBStream::kIBSeekSet, &posSeek);
    if (posSeek != 0)
    {
        VLOG("state", kLogError, "Condition failed  => " << "pos_seek==0" << "\n"
                                 << "in file : " << VELTRIX_LOG_BASEFILE << ":" << __LINE__ << "\n"
                                 << "Error when writing file to stream" << "\n"
                                 << "[LOG] ## " << "outFile" << " = " << path << "\n"
                                 << "[LOG] ## " << "pos_seek" << " = " << posSeek);
    }

    // mkstemp fills in the six X in place, hence the writable copy with its own zero.
    std::string tempPath = path + ".XXXXXX";
    std::vector<char> pattern(tempPath.begin(), tempPath.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    tempPath.assign(pattern.data());

    const char* data = stream.getData();
    bool ok = size >= 0 && (size == 0 || data != nullptr);
    Steinberg::int64 done = 0;
    while (ok && done < size)
    {
        const ssize_t wrote = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            ok = false;
        else
            done += wrote;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0)
        ok = false;
    // Reached with the previous file still in place, so only the temporary one is removed.
    if (!ok)
        ::unlink(tempPath.c_str());
    return ok;
}

} // namespace Standalone
} // namespace Veltrix
