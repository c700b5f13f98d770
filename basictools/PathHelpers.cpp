/*
 * Cuts paths into folder, file name and extension by searching for separators and dots, and asks
 * the platform layer for the module's path and known folders. The cutting is pure text work: it
 * does not check that a path exists, and a missing part gives either the empty text or the whole
 * input.
 */
#include "basictools/PathHelpers.h"

#include <cctype>
#include <cstdio>

namespace Veltrix
{

namespace
{

std::size_t LastSeparator(const std::string& path, const PathRules& rules)
{
    return path.find_last_of(rules.separators.data(), std::string::npos, rules.separators.size());
}

// Position of the extension's "." or npos when the last "." is not after the last separator.
std::size_t ExtensionDot(const std::string& path, const PathRules& rules)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return std::string::npos;
    const std::size_t separator = LastSeparator(path, rules);
    // C:\a.b\prog has its last dot at 4 and its last separator at 6, so the dot belongs to a
    // folder and there is no extension.
    if (separator != std::string::npos && separator > dot)
        return std::string::npos;
    return dot;
}

} // namespace

std::string GetDyLibFullPath()
{
    // The address of this function lies in the module that holds the calling code: the library
    // is linked statically into the program or into the shared library.
    int errorCode = 0;
    Platform::ModuleRef module =
        Platform::ModuleOfAddress(reinterpret_cast<const void*>(&GetDyLibFullPath), errorCode);
    if (module == nullptr && errorCode != 0)
        std::fprintf(stderr, "GetModuleHandle returned %d\n", errorCode);

    std::string path;
    if (!Platform::ModuleFileName(module, path, errorCode))
    {
        std::fprintf(stderr, "GetModuleFileNameA returned %d\n", errorCode);
        // Failure gives the empty text whatever the call put in path; the Resources constructor
        // tests for that.
        path.clear();
    }
    UpperCaseDriveLetter(path);
    return path;
}

bool GetKnownFolderPath(KnownFolder folder, std::string& out)
{
    std::string path;
    if (!Platform::GetKnownFolder(folder, path) || path.empty())
        return false;
    // out changes on success only; an empty path counts as failure.
    out = path;
    return true;
}

std::string TrimTrailingSeparators(const std::string& path, const PathRules& rules)
{
    std::size_t end = path.size();
    while (end > 0 && rules.IsSeparator(path[end - 1]))
        --end;
    return path.substr(0, end);
}

std::string GetParentFolder(const std::string& path, const PathRules& rules)
{
    // Trimming first keeps a closing separator from counting: /a/b/ becomes /a/b and gives /a. A
    // single top folder such as /a gives the empty text, not the separator.
    std::string trimmed = TrimTrailingSeparators(path, rules);
    for (char& c : trimmed)
        if (rules.IsSeparator(c))
            c = rules.separator;
    const std::size_t last = trimmed.rfind(rules.separator);
    if (last == std::string::npos)
        return std::string();
    return trimmed.substr(0, last);
}

std::string GetFileName(const std::string& path, const PathRules& rules)
{
    // Only the rule set's own separator counts here (a "/" does not on Windows).
    const std::size_t last = path.rfind(rules.separator);
    if (last == std::string::npos)
        return path;
    return path.substr(last + 1);
}

std::string RemoveExtension(const std::string& path, const PathRules& rules)
{
    // The narrowed rule set holds only the rules' own separator, so this cuts at the same
    // character as GetFileName.
    const std::size_t dot = ExtensionDot(path, PathRules{rules.separator, {&rules.separator, 1}, rules.windowsNames});
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string GetExtension(const std::string& path, const PathRules& rules)
{
    const std::size_t dot = ExtensionDot(path, PathRules{rules.separator, {&rules.separator, 1}, rules.windowsNames});
    return dot == std::string::npos ? path : path.substr(dot);
}

void UpperCaseDriveLetter(std::string& path, const PathRules& rules)
{
    if (!rules.windowsNames)
        return;
    // The length test comes first to keep the indexes in range. toupper needs a value in the
    // unsigned char range, hence the inner cast.
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
        path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
}

} // namespace Veltrix
