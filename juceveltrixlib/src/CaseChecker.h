#pragma once
// Verifies that a resource path names every folder and file with exactly the letter case that
// the file system stores. UI descriptions are written on a file system that ignores case, and a
// wrong-case name there silently breaks on one that does not; the checker reports it loudly.
// Base class of the font registry and the image manager, which pass every resource path they
// open to Check.
//
// The checker starts disabled and the system never enables it (on this case-sensitive file
// system a wrong-case path already fails to open); SetEnabled exists for diagnostics and tests.
//
// Threads: the UI thread only (the owners are UI-thread singletons); no lock.

#include "Utils/WidePath.h"

#include <filesystem>
#include <functional>
#include <string>
#include <tsl/robin_set.h>
#include <vector>

namespace Veltrix::JuceVeltrixLib
{
class CaseChecker
{
public:
    CaseChecker() = default;
    virtual ~CaseChecker();

    // Checks the path (UTF-8) once per checker: returns at once when disabled or when the same
    // text passed before; otherwise walks it (CheckPathCase) and remembers it when it passed.
    // Throws what CheckPathCase throws; a failed path is not remembered.
    void Check(const std::string& path);

    // Makes the path canonical (std::filesystem::filesystem_error when it does not exist), then
    // walks its components from the root. Throws Veltrix::CException for a component missing from
    // its folder ("Internal error: path doesn't exist: ...") and, after logging it in "gui" at
    // level error, for a component stored with other letter case ("Path ... doesn't have the
    // right case: expected ...").
    void CheckPathCase(const WidePath& path);

    // Forgets the paths that passed. Owners with caches of their own extend it.
    virtual void ClearCache();

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // The names stored in a folder. CheckPathCase lists real folders; tests of the walk on a
    // file system that ignores case can hand in a listing of their own.
    using FolderLister = std::function<std::vector<std::filesystem::path>(const std::filesystem::path& folder)>;
    static std::vector<std::filesystem::path> ListFolder(const std::filesystem::path& folder);

    // The walk of CheckPathCase over an already canonical path, listing folders with `lister`.
    // An entry stored exactly as written wins over one that only matches ignoring case, so two
    // names differing only in case never flag the correct one.
    static void WalkPathCase(const std::filesystem::path& canonicalPath, const FolderLister& lister);

private:
    bool m_enabled = false;
    tsl::robin_set<std::string> m_checkedPaths; // UTF-8 texts exactly as passed to Check
};
} // namespace Veltrix::JuceVeltrixLib
