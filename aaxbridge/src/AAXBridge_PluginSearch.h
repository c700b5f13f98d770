#pragma once
// Where the bridge looks for the instrument's plug-in file, in order: the resource folders, then
// the system's plug-in folders of the format (VST3: <root>/vst3/ for the roots /usr/local/lib and
// /usr/lib, then ~/.vst3/; VST2: the same with vst/ and ~/.vst/).
//
// Threads: the instance thread (construction of an instance); the roots are replaced only by a
// test build's hook, before instances are made.

#include <string>
#include <vector>

class AAXBridge_PluginSearch
{
public:
    // The build's plug-in extension as searched: "vst" (VST2) becomes "so".
    static std::string SearchExtension(const std::string& buildExtension);

    // The candidate files for name.ext, in search order; the resource lookup of
    // "x64/<name>.<ext>" is first when a resource folder holds it.
    static std::vector<std::string> Candidates(const std::string& buildExtension, const std::string& name,
                                               const std::string& ext);

    // The first candidate that is a bundle folder or opens as a regular file (never blocking);
    // logs "VST file not found on <candidate>" for each one before it. Empty when none opens.
    static std::string ChoosePath(const std::vector<std::string>& candidates);

    // The system folders of the format (each ending with "/").
    static std::vector<std::string> SystemFolders(const std::string& buildExtension);

    // Test builds: replaces the roots (default /usr/local/lib and /usr/lib) and the home folder
    // (default: the user's home from the password database; empty drops that candidate).
    static void SetRootsForTests(const std::vector<std::string>& roots, const std::string& home);
};
