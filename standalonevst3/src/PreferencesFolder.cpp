/*
 * Picks the folder for the preferences and seeds a new per-user folder from the installation's
 * one. ChoosePreferencesFolder tries the "tmp" folder beside the resources first and proves it
 * usable by creating a probe file. Failing that, it builds a path from the configuration or home
 * folder, creates the levels that are absent and lets CopyMissingPreferences bring over files the
 * user does not have yet. The overload with one argument supplies the two environment values, so
 * the other can be called with chosen ones.
 */
#include "standalonevst3/src/PreferencesFolder.h"

#include "standalonevst3/src/StandaloneNames.h"

#include "basictools/PathHelpers.h"
#include "basictools/platform/FileChecks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Veltrix
{
namespace Standalone
{

namespace
{

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file can really be created there (also catches read-only mounts, which root's access() misses).
bool CanCreateFileIn(const std::string& folder)
{
    std::string probe = folder + ".probe.XXXXXX";
    // mkstemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated buffer; unlink then finds the real name there.
    std::vector<char> pattern(probe.begin(), probe.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(pattern.data());
    return true;
}

// Creates the levels from the top down: "/a/b/" tries "/a/", then "/a/b/". The slash at index 0 is
// skipped because the root exists. New folders get mode 0700, for the user alone.
bool MakeFolders(const std::string& folder)
{
    std::string partial;
    for (std::size_t i = 0; i < folder.size(); ++i)
    {
        partial.push_back(folder[i]);
        if ((folder[i] == '/' && i > 0) || i + 1 == folder.size())
        {
            // EEXIST is tolerated because another process may create the level between the check
            // and mkdir; the last line decides whether a folder really stands there.
            if (!IsFolder(partial) && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return IsFolder(folder);
}

// Copies a regular file to a new file at `to` (temporary name, then renamed): never over an existing
// one, never from a FIFO, and never more than a sane size.
bool CopyNewFile(const std::string& from, const std::string& to)
{
    constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;
    const int in = Platform::OpenFileForReading(from.c_str());
    if (in < 0)
        return false;
    std::string bytes;
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The sum is tested before appending, so bytes never holds more than 67,108,864 bytes,
        // even if the file grows while it is read.
        if (got < 0 || bytes.size() + static_cast<std::size_t>(got) > kMaxBytes)
            ok = false;
        if (got <= 0 || !ok)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(in);
    if (!ok)
        return false;

    // The temporary file lies beside the target, so the rename stays in one folder and the target
    // name shows up with its full content or not at all.
    std::string temp = to + ".XXXXXX";
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    const int out = ::mkstemp(pattern.data());
    if (out < 0)
        return false;
    temp.assign(pattern.data());
    std::size_t done = 0;
    while (ok && done < bytes.size())
    {
        const ssize_t wrote = ::write(out, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(wrote);
    }
    // close can report a write error that write itself did not, so its result counts as well.
    if (::close(out) != 0)
        ok = false;
    ::fchmodat(AT_FDCWD, temp.c_str(), 0644, 0);
    // RENAME_NOREPLACE makes the kernel refuse when a target has appeared since the caller looked;
    // the copy then fails and the temporary file is removed below.
    if (ok && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace

PreferencesFolder ChoosePreferencesFolder(const std::string& resourcesFolder, const char* xdgConfigHome,
                                          const char* home)
{
    std::string installationFolder;  // the installation's folder when it exists but cannot be used
    if (!resourcesFolder.empty())
    {
        const std::string parent = GetParentFolder(resourcesFolder);
        if (!parent.empty())
        {
            const std::string folder = parent + "/tmp/";
            const std::string bare = parent + "/tmp";
            // One level only, as the installation lays it out.
            if (!IsFolder(bare))
                ::mkdir(bare.c_str(), 0755);
            if (IsFolder(bare) && CanCreateFileIn(folder))
                return {folder, false, {}};
            // Remembered as a source for copying: the folder exists, yet no file can be created in
            // it.
            if (IsFolder(bare))
                installationFolder = folder;
        }
    }

    std::string base;
    // A relative or empty value is ignored and the home folder is used instead.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        base = xdgConfigHome;
    else
    {
        std::string userHome = home != nullptr ? home : "";
        if (userHome.empty())
        {
            // Without HOME the user database gives the home folder.
            if (const passwd* entry = ::getpwuid(::getuid()))
                userHome = entry->pw_dir;
        }
        base = userHome + "/.config";
    }
    // "/cfg//" becomes "/cfg"; a lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    PreferencesFolder chosen{base + "/" + Names::kProductName + "/", true, {}};
    MakeFolders(chosen.folder);
    if (!installationFolder.empty())
        chosen.copiedFromInstallation = CopyMissingPreferences(installationFolder, chosen.folder);
    return chosen;
}

std::vector<std::string> CopyMissingPreferences(const std::string& fromFolder, const std::string& toFolder)
{
    std::vector<std::string> copied;
    for (const char* name : {Names::kPreferencesFile, Names::kControllerStateFile})
    {
        const std::string target = toFolder + name;
        struct stat info {};
        // Only ENOENT permits a copy. As lstat does not follow links, a dangling link at the
        // target counts as present and is left alone. A failed copy is merely absent from the
        // answer.
        if (::lstat(target.c_str(), &info) != 0 && errno == ENOENT && CopyNewFile(fromFolder + name, target))
            copied.push_back(target);
    }
    return copied;
}

PreferencesFolder ChoosePreferencesFolder(const std::string& resourcesFolder)
{
    return ChoosePreferencesFolder(resourcesFolder, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

} // namespace Standalone
} // namespace Veltrix
