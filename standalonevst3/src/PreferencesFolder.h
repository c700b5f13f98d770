#pragma once

#include <string>
#include <vector>

namespace Veltrix
{
namespace Standalone
{

// Where standalone.pref and lastpresetc.pref live.
struct PreferencesFolder
{
    std::string folder;     // ends with "/"
    bool perUser = false;   // true when the installation's folder could not be used
    // Files of the installation's folder copied into the per-user folder, which had none of its
    // own yet (their full paths in the per-user folder).
    std::vector<std::string> copiedFromInstallation;
};

// The installation's folder is the parent of the resources folder followed by "/tmp/". It is used
// when the resources folder is known and that folder exists or can be created (one level) and a
// file can be created in it. Otherwise the per-user folder $XDG_CONFIG_HOME (default
// $HOME/.config) + "/Sylvandor ZEPHORINS/" is created and used. Never a shared root "/tmp/".
// When the per-user folder lacks standalone.pref or lastpresetc.pref and the installation's
// folder holds a readable one, it is copied over once, so that a read-only installation's
// settings are not taken for a first start.
PreferencesFolder ChoosePreferencesFolder(const std::string& resourcesFolder, const char* xdgConfigHome,
                                          const char* home);

// Copies standalone.pref and lastpresetc.pref from one folder into another (both ending with "/")
// where no file of that name exists yet; only regular files are read. Answers the files created.
std::vector<std::string> CopyMissingPreferences(const std::string& fromFolder, const std::string& toFolder);

// The same, from the process environment.
PreferencesFolder ChoosePreferencesFolder(const std::string& resourcesFolder);

} // namespace Standalone
} // namespace Veltrix
