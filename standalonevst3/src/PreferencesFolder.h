#pragma once

#include <string>

namespace Veltrix
{
namespace Standalone
{

// Where standalone.pref and lastpresetc.pref live.
struct PreferencesFolder
{
    std::string folder;     // ends with "/"
    bool perUser = false;   // true when the installation's folder could not be used
};

// The installation's folder is the parent of the resources folder followed by "/tmp/". It is used
// when the resources folder is known and that folder exists or can be created (one level) and a
// file can be created in it. Otherwise the per-user folder $XDG_CONFIG_HOME (default
// $HOME/.config) + "/Sylvandor ZEPHORINS/" is created and used. Never a shared root "/tmp/".
PreferencesFolder ChoosePreferencesFolder(const std::string& resourcesFolder, const char* xdgConfigHome,
                                          const char* home);

// The same, from the process environment.
PreferencesFolder ChoosePreferencesFolder(const std::string& resourcesFolder);

} // namespace Standalone
} // namespace Veltrix
