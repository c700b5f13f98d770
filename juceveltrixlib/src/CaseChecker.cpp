/*
 * Compares each component of a resource path with the names listed from its folder and throws at
 * the first one that has no exact match. Check skips texts that already passed, CheckPathCase
 * makes the path canonical, and WalkPathCase compares from the root down. The set of passed texts
 * grows only after a walk that ended without an exception.
 */
#include "CaseChecker.h"

#include "basictools/Exception.h"
#include "basictools/Log.h"

#include <locale>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kSource = "juceveltrixlib/src/CaseChecker";
constexpr int kMissingLine = 47;
constexpr int kWrongCaseLine = 54;

// Compares unit by unit, so a letter whose upper case is longer, such as "ß" against "SS", already
// fails on the size. The locale decides which letters pair up.
bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b, const std::locale& locale)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto upperA = std::toupper(static_cast<wchar_t>(a[i]), locale);
        const auto upperB = std::toupper(static_cast<wchar_t>(b[i]), locale);
        if (upperA != upperB)
            return false;
    }
    return true;
}
} // namespace

CaseChecker::~CaseChecker() = default;

void CaseChecker::Check(const std::string& path)
{
    if (!m_enabled || m_checkedPaths.count(path) != 0)
        return;
    CheckPathCase(Utf8ToWidePath(path));
    m_checkedPaths.insert(path);
}

void CaseChecker::CheckPathCase(const WidePath& path)
{
    WalkPathCase(std::filesystem::canonical(std::filesystem::path(path)), &CaseChecker::ListFolder);
}

void CaseChecker::ClearCache()
{
    m_checkedPaths.clear();
}

std::vector<std::filesystem::path> CaseChecker::ListFolder(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    return names;
}

void CaseChecker::WalkPathCase(const std::filesystem::path& canonicalPath, const FolderLister& lister)
{
    const std::locale locale;
    std::filesystem::path walked = canonicalPath.root_path();
    for (const std::filesystem::path& component : canonicalPath.relative_path())
    {
        const std::u16string written = component.u16string();
        std::filesystem::path caseMatch;
        bool exact = false;
        for (const std::filesystem::path& name : lister(walked))
        {
            const std::u16string stored = name.u16string();
            if (stored == written)
            {
                exact = true;
                break;
            }
            // Keeps the first loose match but goes on, as an exact entry may follow: with
            // "Knob.png" listed before "knob.png", a written "knob.png" still ends as exact.
            if (caseMatch.empty() && EqualIgnoringCase(stored, written, locale))
                caseMatch = name;
        }
        // Appended after the listing, which needs the parent folder, and before the throws, whose
        // messages include the failing component.
        walked /= component;
        if (exact)
            continue;
        if (caseMatch.empty())
            throw CException("Internal error: path doesn't exist: " + WidePathToUtf8(walked.u16string()), kSource,
                             kMissingLine);
        const std::string message = "Path " + WidePathToUtf8(walked.u16string()) + " doesn't have the right case: expected "
                                    + WidePathToUtf8(caseMatch.u16string());
        VLOG("gui", kLogError, message);
        throw CException(message, kSource, kWrongCaseLine);
    }
}
} // namespace Veltrix::JuceVeltrixLib
