#include "standalonevst3/src/PreferencesFolder.h"

#include "standalonevst3/src/StandaloneNames.h"

#include "basictools/PathHelpers.h"

#include <cerrno>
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

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A file can really be created there (also catches read-only mounts, which root's access() misses).
bool CanCreateFileIn(const std::string& folder)
{
    std::string probe = folder + ".probe.XXXXXX";
    std::vector<char> pattern(probe.begin(), probe.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(pattern.data());
    return true;
}

bool MakeFolders(const std::string& folder)
{
    std::string partial;
    for (std::size_t i = 0; i < folder.size(); ++i)
    {
        partial.push_back(folder[i]);
        if ((folder[i] == '/' && i > 0) || i + 1 == folder.size())
        {
            if (!IsFolder(partial) && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return IsFolder(folder);
}

} // namespace

PreferencesFolder ChoosePreferencesFolder(const std::string& resourcesFolder, const char* xdgConfigHome,
                                          const char* home)
{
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
                return {folder, false};
        }
    }

    std::string base;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        base = xdgConfigHome;
    else
    {
        std::string userHome = home != nullptr ? home : "";
        if (userHome.empty())
        {
            if (const passwd* entry = ::getpwuid(::getuid()))
                userHome = entry->pw_dir;
        }
        base = userHome + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/" + Names::kProductName + "/";
    MakeFolders(folder);
    return {folder, true};
}

PreferencesFolder ChoosePreferencesFolder(const std::string& resourcesFolder)
{
    return ChoosePreferencesFolder(resourcesFolder, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

} // namespace Standalone
} // namespace Veltrix
