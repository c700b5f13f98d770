#pragma once

#include "basictools/PathHelpers.h"
#include "basictools/Singleton.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Veltrix
{

// The ordered resource folders of the module plus the current resources folder. Every reader of
// a resource file asks here in which folder a relative file name exists.
//
// Threads: the folder list and the resources folder are changed during start-up only, on one
// thread (the message thread, or the AAX host's instance thread), before other threads look
// files up; EnsureInitialised is safe from any thread.
class Resources : public CSingleton<Resources>
{
public:
    Resources();
    ~Resources() override;

    // Fills the folder list with the default folders once.
    void EnsureInitialised();

    // Appends the eight default folders of the current module; returns true.
    bool BuildDefaultFolders();

    // Looks a file (or folder) name up. An absolute name is only checked; otherwise the preferred
    // folder comes first, then each listed folder. On success outFolder is the folder (empty for
    // an absolute name).
#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE
    static bool FindFile(const std::string& name, std::string& outFolder, const std::string& preferredFolder,
                         const std::vector<std::string>& folders);
#else
    static bool FindFile(const std::string& name, std::string& outFolder, bool warn,
                         const std::string& preferredFolder, const std::vector<std::string>& folders);
#endif

    // FindFile with the resources folder and the folder list; outPath = folder + name.
    bool GetFilePath(const std::string& name, std::string& outPath);

    // Puts the folder first in the list (once) and makes it the resources folder.
    void AddNewResourcesPath(const std::string& path);

    void SetResourcesFolder(const std::string& path);
    // Logs an error while the folder is still undefined; returns a copy (possibly empty).
    std::string GetResourcesFolder();

    // Read access for the callers of FindFile.
    const std::vector<std::string>& GetFolderList() const { return m_folders; }
    const std::string& ResourcesFolder() const { return m_resourcesFolder; }
    const std::string& GetProgramDataPath() const { return m_programDataPath; }
    const std::string& GetProductName() const { return m_productName; }

private:
    std::string m_programDataPath;       // written by the constructor only
    std::string m_productName;           // written by the constructor only
    std::vector<std::string> m_folders;  // start-up thread only (see the class comment)
    std::string m_resourcesFolder;       // start-up thread only
    std::mutex m_initMutex;              // guards the one-time filling of m_folders
    std::atomic<bool> m_initialised{false}; // set once by EnsureInitialised, on any thread
};

// The eight default folders for a module path, in order: the module's folder, its "resources"
// subfolder, the "resources" folder beside the module's folder, the folder above the module's
// folder, the empty text (the current directory), the working copy's data/resources folder three
// levels above the module file, then programData/Veltrix/<product>/ and its "resources" subfolder.
std::vector<std::string> DefaultResourceFolders(const std::string& modulePath, const std::string& programDataPath,
                                                const std::string& productName,
                                                const PathRules& rules = Platform::NativePathRules());

} // namespace Veltrix
