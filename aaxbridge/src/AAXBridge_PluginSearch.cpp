/*
 * Turns a plug-in name and a format into the path of the file to load. Candidates gathers the
 * possible paths, resource folders first and then the list built by SystemFolders, and ChoosePath
 * tests them on disk in that order and stops at the first hit. The root folders and the home
 * folder sit in one process-wide record, which SystemFolders copies under its lock and
 * SetRootsForTests replaces.
 */
#include "AAXBridge_PluginSearch.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "basictools/platform/FileChecks.h"

#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace
{
// mutex guards the other three fields; home counts only while overridden is true.
struct Roots
{
    std::mutex mutex;
    bool overridden = false;                // written by the test hook
    std::vector<std::string> roots{"/usr/local/lib", "/usr/lib"};
    std::string home;
};

Roots& GetRoots()
{
    static Roots roots;
    return roots;
}

// The user's home folder from the password database (no environment variable is read).
std::string UserHome()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r can return 0 and still have found no entry, which it reports through a null
    // found, so both are tested.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::string();
    return found->pw_dir;
}
} // namespace

std::string AAXBridge_PluginSearch::SearchExtension(const std::string& buildExtension)
{
    return buildExtension == "vst" ? std::string("so") : buildExtension;
}

std::vector<std::string> AAXBridge_PluginSearch::SystemFolders(const std::string& buildExtension)
{
    const std::string sub = buildExtension == "vst" ? "vst" : "vst3";
    std::vector<std::string> roots;
    std::string home;
    {
        Roots& r = GetRoots();
        std::lock_guard<std::mutex> lock(r.mutex);
        roots = r.roots;
        // An overridden home that is empty stays empty and drops out below, instead of falling
        // back to the real one.
        home = r.overridden ? r.home : UserHome();
    }
    std::vector<std::string> folders;
    for (const std::string& root : roots)
        if (!root.empty())
            folders.push_back(root + "/" + sub + "/");
    if (!home.empty())
        folders.push_back(home + "/." + sub + "/");
    return folders;
}

std::vector<std::string> AAXBridge_PluginSearch::Candidates(const std::string& buildExtension,
                                                            const std::string& name, const std::string& ext)
{
    std::vector<std::string> candidates;
    std::string resourcePath;
    if (Veltrix::Resources::GetInstance()->GetFilePath("x64/" + name + "." + ext, resourcePath))
        candidates.push_back(resourcePath);
    for (const std::string& folder : SystemFolders(buildExtension))
        candidates.push_back(folder + name + "." + ext);
    return candidates;
}

std::string AAXBridge_PluginSearch::ChoosePath(const std::vector<std::string>& candidates)
{
    for (const std::string& candidate : candidates)
    {
        // A bundle folder, or a file that opens without blocking: a FIFO in a candidate's place is
        // no plug-in file.
        std::error_code error;
        // The overload with an error_code does not throw on a missing or unreadable path; it just
        // counts as no folder.
        if (std::filesystem::is_directory(candidate, error) || Veltrix::Platform::IsReadableFile(candidate.c_str()))
            return candidate;
        VLOG("fakehost", kLogWarning, "VST file not found on " << candidate);
    }
    return std::string();
}

void AAXBridge_PluginSearch::SetRootsForTests(const std::vector<std::string>& roots, const std::string& home)
{
    Roots& r = GetRoots();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.overridden = true;
    r.roots = roots;
    r.home = home;
}
