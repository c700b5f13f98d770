/*
 * Finds the folder of a file by testing folder plus name against the file system, in a fixed
 * order, until one exists. The constructor fetches the program data path and the product name,
 * from which EnsureInitialised builds the default list on first need; AddNewResourcesPath then
 * puts folders in front of it. GetFilePath looks in m_resourcesFolder before that list. Folder and
 * name are joined without adding a separator, so a folder must be empty or end with one.
 */
#include "basictools/Resources.h"

#include "basictools/Log.h"

#include <algorithm>
#include <system_error>

#include <sys/stat.h>

namespace Veltrix
{

namespace
{

constexpr const char* kCategory = "description";

// A file-status query: a file or a folder counts.
bool PathExists(const std::string& path)
{
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

void LogMiss(bool warn, const std::string& text)
{
    VLOG(kCategory, warn ? kLogWarning : kLogInfo, text);
}

bool FindFileImpl(const std::string& name, std::string& outFolder, bool warn, const std::string& preferredFolder,
                  const std::vector<std::string>& folders)
{
    const PathRules& rules = Platform::NativePathRules();
    if (rules.IsAbsolute(name))
    {
        // An absolute name needs no folder: with outFolder empty, outFolder + name is the name
        // itself.
        outFolder.clear();
        if (PathExists(name))
            return true;
        LogMiss(warn, "[CONF] File not found: " + name);
        return false;
    }

    // An empty preferred folder leaves the bare name, which stat resolves against the current
    // directory before the list is tried.
    const std::string preferred = preferredFolder + name;
    if (PathExists(preferred))
    {
        outFolder = preferredFolder;
        VLOG(kCategory, kLogInfo, "[CONF] File found on " << preferred);
        return true;
    }

    // Collects the failed candidates for one message at the end; a relative miss leaves outFolder
    // as the caller had it.
    std::string tried;
    for (const std::string& folder : folders)
    {
        const std::string candidate = folder + name;
        if (PathExists(candidate))
        {
            outFolder = folder;
            VLOG(kCategory, kLogInfo, "[CONF] File found on " << candidate);
            return true;
        }
        tried += candidate;
        tried += '\n';
    }
    LogMiss(warn, "[CONF] File not found on " + tried);
    return false;
}

} // namespace

std::vector<std::string> DefaultResourceFolders(const std::string& modulePath, const std::string& programDataPath,
                                                const std::string& productName, const PathRules& rules)
{
    const std::string sep(1, rules.separator);
    // With the module path /w/x/bin/prog, g1 is /w/x/bin, g2 is /w/x and g3 is /w, so the sixth
    // entry is /w/data/resources/. GetParentFolder drops the separator at the end of b before it
    // cuts.
    const std::string g1 = GetParentFolder(modulePath, rules);
    const std::string b = g1 + sep;
    const std::string g2 = GetParentFolder(b, rules);
    const std::string g3 = GetParentFolder(GetParentFolder(g1, rules), rules);
    const std::string p = programDataPath + sep + "Veltrix" + sep + productName + sep;
    // BuildDefaultFolders reads entries 0, 5 and 6 by position, so a change of order must be made
    // there too.
    return {
        b,
        b + "resources" + sep,
        g2 + sep + "resources" + sep,
        g2 + sep,
        std::string(),
        g3 + sep + "data" + sep + "resources" + sep,
        p,
        p + "resources" + sep,
    };
}

Resources::Resources()
{
    const bool found = GetKnownFolderPath(KnownFolder::ProgramData, m_programDataPath);
    VLOG(kCategory, kLogInfo, "[CONF] ProgramData Path : " << m_programDataPath);
    if (!found)
        VLOG(kCategory, kLogError, "[CONF] ProgramData not found - Path : " << m_programDataPath);
    // DefaultResourceFolders adds its own separator, so one left at the end here would be doubled.
    m_programDataPath = TrimTrailingSeparators(m_programDataPath);

    const std::string modulePath = GetDyLibFullPath();
    VLOG(kCategory, kLogNotice, "[CONF] GetDyLibFullPath filename:" << modulePath);
    if (!modulePath.empty())
    {
        m_productName = RemoveExtension(GetFileName(modulePath));
        VLOG(kCategory, kLogNotice, "[CONF] productname:" << m_productName);
    }
    else
    {
        VLOG(kCategory, kLogNotice, "[CONF] DyLibFullPath not found - Path : ");
    }
}

Resources::~Resources() = default;

void Resources::EnsureInitialised()
{
    if (m_initialised.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(m_initMutex);
    // Another thread may have filled the list while this one waited for the lock, hence the second
    // test.
    if (!m_initialised.load(std::memory_order_relaxed))
    {
        BuildDefaultFolders();
        // Set only after the list is filled: the release half pairs with the acquire load above,
        // so a thread that sees true also sees the folders.
        m_initialised.exchange(true, std::memory_order_acq_rel);
    }
}

bool Resources::BuildDefaultFolders()
{
    const std::vector<std::string> defaults = DefaultResourceFolders(GetDyLibFullPath(), m_programDataPath, m_productName);
    VLOG(kCategory, kLogNotice, "[CONF] Get Current Binary Folder absolute path:" << defaults[0]);
    VLOG(kCategory, kLogNotice, "[CONF] Get Working copy resources folder:" << defaults[5]);
    VLOG(kCategory, kLogNotice, "[CONF] Get Program Data Product Absolute path:" << defaults[6]);
    // Appends without looking for duplicates, so a second direct call would list the defaults
    // twice.
    m_folders.insert(m_folders.end(), defaults.begin(), defaults.end());
    return true;
}

#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE
bool Resources::FindFile(const std::string& name, std::string& outFolder, const std::string& preferredFolder,
                         const std::vector<std::string>& folders)
{
    return FindFileImpl(name, outFolder, true, preferredFolder, folders);
}
#else
bool Resources::FindFile(const std::string& name, std::string& outFolder, bool warn,
                         const std::string& preferredFolder, const std::vector<std::string>& folders)
{
    return FindFileImpl(name, outFolder, warn, preferredFolder, folders);
}
#endif

bool Resources::GetFilePath(const std::string& name, std::string& outPath)
{
    EnsureInitialised();
    std::string folder;
    if (!FindFileImpl(name, folder, true, m_resourcesFolder, m_folders))
        return false;
    outPath = folder + name;
    return true;
}

void Resources::AddNewResourcesPath(const std::string& path)
{
    VLOG(kCategory, kLogInfo, "AddNewResourcesPath : " << path);
    // The defaults must be listed before the search for a duplicate, or one equal to the new
    // folder would be appended behind it later.
    EnsureInitialised();
    if (path.empty())
        return;
    const char separator = Platform::NativePathRules().separator;
    std::string folder = path;
    if (folder.back() != separator)
        folder += separator;
    // Erasing first turns a repeated add into a move to the front: adding A, B, A gives A, B, then
    // the defaults.
    const auto existing = std::find(m_folders.begin(), m_folders.end(), folder);
    if (existing != m_folders.end())
        m_folders.erase(existing);
    m_folders.insert(m_folders.begin(), folder);
    m_resourcesFolder = folder;
}

// Changes the preferred folder only; m_folders stays as it is. An empty path stays empty and makes
// the folder undefined again.
void Resources::SetResourcesFolder(const std::string& path)
{
    m_resourcesFolder = path;
    const char separator = Platform::NativePathRules().separator;
    if (!m_resourcesFolder.empty() && m_resourcesFolder.back() != separator)
        m_resourcesFolder += separator;
}

std::string Resources::GetResourcesFolder()
{
    if (m_resourcesFolder.empty())
        VLOG(kCategory, kLogError, "Resources Folder not yet defined");
    return m_resourcesFolder;
}

} // namespace Veltrix
