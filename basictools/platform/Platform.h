#pragma once

// The operating-system calls of the foundation library, behind one narrow interface.
// Everything above this header is portable; Platform_<os>.cpp implements it.

#include <optional>
#include <string>
#include <string_view>

namespace Veltrix::Platform
{

// ---- Path rules ---------------------------------------------------------------------------
// The separator and the absolute-name rule of a platform, kept in one place. The path helpers
// take a rule set (the native one by default), so the Windows forms of the documented examples
// can still be checked beside their native equivalents.
struct PathRules
{
    char separator;              // the separator the path algorithms write and cut at
    std::string_view separators; // every character that counts as a separator when trimming/searching
    bool windowsNames;           // drive letters ("C:"), backslash roots and UNC names

    bool IsSeparator(char c) const { return separators.find(c) != std::string_view::npos; }

    // Windows: the name begins with a backslash or its second character is ":".
    // POSIX: the name begins with "/".
    bool IsAbsolute(std::string_view name) const
    {
        if (name.empty())
            return false;
        if (windowsNames)
            return name[0] == '\\' || (name.size() > 1 && name[1] == ':');
        return name[0] == '/';
    }
};

inline constexpr PathRules kWindowsPathRules{'\\', "/\\", true};
inline constexpr PathRules kPosixPathRules{'/', "/", false};

// The rule set of the platform this library is built for.
const PathRules& NativePathRules();

// ---- Module of this code -------------------------------------------------------------------
// Opaque module reference; null means the program file itself.
using ModuleRef = const void*;

// The module that contains the given code address. Answers null for the program itself; on a
// failure also null, with errorCode set to a nonzero system code.
ModuleRef ModuleOfAddress(const void* address, int& errorCode);

// Full file name of a module (null: the program file). False with errorCode on failure.
bool ModuleFileName(ModuleRef module, std::string& path, int& errorCode);

// ---- Known folders -------------------------------------------------------------------------
enum class KnownFolder
{
    ProgramData, // machine-wide, read-only data of installed programs
    Desktop      // the user's desktop folder
};

// The folder's path in the narrow encoding of file names. False when it cannot be had.
bool GetKnownFolder(KnownFolder folder, std::string& path);

// Test-only seam: replaces the answer for one known folder (std::nullopt restores the system's).
void SetKnownFolderForTesting(KnownFolder folder, std::optional<std::string> path);

// ---- Console and debugger output -----------------------------------------------------------
// Where a platform gives a program no console of its own, these get one; elsewhere standard
// output already is the terminal or a pipe and they answer false / do nothing.
bool AttachParentConsole();
bool AllocateConsole();
void ReleaseConsole();
void EnableConsoleEscapes();
void ReopenStandardStreamsOnConsole();
void DebuggerOutput(const char* text);

// ---- Dynamic libraries ---------------------------------------------------------------------
// Loads a library (resolving every symbol now, symbols kept local). Null on failure, with the
// system's error text in errorText. A library named by a path is refused, before the loader sees
// it, when it is not a regular ELF file holding all its segments (CheckLoadableModule); the text
// is then the path, ": " and the reason.
void* OpenLibrary(const char* path, std::string& errorText);
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

// ---- Threads -------------------------------------------------------------------------------
// Names the calling thread (UTF-8); cut to what the system keeps. Failures are silent.
void SetThreadName(std::string_view utf8Name);

// The system's id of the calling thread (a small number, as in the log lines).
long CurrentThreadId();

} // namespace Veltrix::Platform
