// Linux implementation of the platform layer.

#include "basictools/platform/Platform.h"

#include "basictools/platform/FileChecks.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Veltrix::Platform
{

const PathRules& NativePathRules()
{
    return kPosixPathRules;
}

// ---- Module of this code -------------------------------------------------------------------

namespace
{

struct MainProgramSearch
{
    ElfW(Addr) address;
    bool inMainProgram = false;
};

// dl_iterate_phdr lists the program first: tell whether the address lies in one of its segments.
int FindInMainProgram(struct dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<MainProgramSearch*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const ElfW(Addr) begin = info->dlpi_addr + segment.p_vaddr;
        if (search->address >= begin && search->address < begin + segment.p_memsz)
        {
            search->inMainProgram = true;
            break;
        }
    }
    return 1; // only the first entry, the program
}

bool IsInMainProgram(const void* address)
{
    MainProgramSearch search{reinterpret_cast<ElfW(Addr)>(address)};
    dl_iterate_phdr(&FindInMainProgram, &search);
    return search.inMainProgram;
}

bool ProgramFileName(std::string& path, int& errorCode)
{
    char buffer[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0)
    {
        errorCode = errno != 0 ? errno : ENOENT;
        return false;
    }
    path.assign(buffer, static_cast<size_t>(length));
    return true;
}

} // namespace

ModuleRef ModuleOfAddress(const void* address, int& errorCode)
{
    errorCode = 0;
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
    {
        errorCode = ENOENT;
        return nullptr;
    }
    // dladdr names the program as it was invoked (argv[0]); the program is answered as null so
    // that its file name comes from /proc/self/exe.
    if (IsInMainProgram(address))
        return nullptr;
    return info.dli_fbase;
}

bool ModuleFileName(ModuleRef module, std::string& path, int& errorCode)
{
    errorCode = 0;
    path.clear();
    if (module == nullptr)
        return ProgramFileName(path, errorCode);

    Dl_info info{};
    if (dladdr(module, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return ProgramFileName(path, errorCode);
    char resolved[PATH_MAX + 1] = {};
    if (realpath(info.dli_fname, resolved) != nullptr)
        path = resolved;
    else
        path = info.dli_fname;
    return true;
}

// ---- Known folders -------------------------------------------------------------------------

namespace
{

struct KnownFolderOverrides
{
    std::mutex mutex;
    std::optional<std::string> programData;
    std::optional<std::string> desktop;

    std::optional<std::string>& For(KnownFolder folder)
    {
        return folder == KnownFolder::ProgramData ? programData : desktop;
    }
};

KnownFolderOverrides& Overrides()
{
    static KnownFolderOverrides overrides;
    return overrides;
}

// The desktop entry of the user's XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs, else
// $HOME/.config/user-dirs.dirs). Its lines read XDG_DESKTOP_DIR="$HOME/yyy" or
// XDG_DESKTOP_DIR="/yyy"; any other value is not a folder and is skipped. The last entry wins,
// as when a shell sources the file.
std::optional<std::string> UserDirsDesktop(const char* home)
{
    std::string configHome;
    if (const char* xdgConfig = std::getenv("XDG_CONFIG_HOME"); xdgConfig != nullptr && xdgConfig[0] == '/')
        configHome = xdgConfig;
    else if (home != nullptr)
        configHome = std::string(home) + "/.config";
    else
        return std::nullopt;

    std::ifstream file(configHome + "/user-dirs.dirs");
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR";
    std::optional<std::string> found;
    for (std::string line; std::getline(file, line);)
    {
        std::size_t pos = line.find_first_not_of(" \t");
        if (pos == std::string::npos || line.compare(pos, kKey.size(), kKey) != 0)
            continue;
        pos = line.find_first_not_of(" \t", pos + kKey.size());
        if (pos == std::string::npos || line[pos] != '=' || pos + 1 >= line.size() || line[pos + 1] != '"')
            continue;
        const std::size_t close = line.find('"', pos + 2);
        if (close == std::string::npos)
            continue;
        std::string value = line.substr(pos + 2, close - pos - 2);
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
        {
            if (home == nullptr)
                continue;
            value = std::string(home) + value.substr(5);
        }
        else if (value.empty() || value[0] != '/')
        {
            continue;
        }
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        found = std::move(value);
    }
    return found;
}

} // namespace

bool GetKnownFolder(KnownFolder folder, std::string& path)
{
    {
        KnownFolderOverrides& overrides = Overrides();
        std::lock_guard<std::mutex> lock(overrides.mutex);
        if (const std::optional<std::string>& injected = overrides.For(folder))
        {
            path = *injected;
            return !path.empty();
        }
    }

    switch (folder)
    {
    case KnownFolder::ProgramData:
        // Machine-wide and root-owned: modules may be loaded from below it.
        path = "/usr/local/share";
        return true;
    case KnownFolder::Desktop:
    {
        // The order of xdg-user-dir: the user-dirs file, else the variable, else $HOME/Desktop.
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] == '\0')
            home = nullptr;
        if (std::optional<std::string> configured = UserDirsDesktop(home))
        {
            path = *configured;
            return true;
        }
        if (const char* xdg = std::getenv("XDG_DESKTOP_DIR"); xdg != nullptr && xdg[0] != '\0')
        {
            path = xdg;
            return true;
        }
        if (home != nullptr)
        {
            path = std::string(home) + "/Desktop";
            return true;
        }
        return false;
    }
    }
    return false;
}

void SetKnownFolderForTesting(KnownFolder folder, std::optional<std::string> path)
{
    KnownFolderOverrides& overrides = Overrides();
    std::lock_guard<std::mutex> lock(overrides.mutex);
    overrides.For(folder) = std::move(path);
}

// ---- Console and debugger output -----------------------------------------------------------
// Standard output already is the terminal or a pipe, and the terminal understands the escape
// sequences; there is no debugger output channel.

bool AttachParentConsole()
{
    return false;
}

bool AllocateConsole()
{
    return false;
}

void ReleaseConsole() {}

void EnableConsoleEscapes() {}

void ReopenStandardStreamsOnConsole() {}

void DebuggerOutput(const char*) {}

// ---- Dynamic libraries ---------------------------------------------------------------------

void* OpenLibrary(const char* path, std::string& errorText)
{
    // dlopen of an empty name would answer the program itself.
    if (path == nullptr || path[0] == '\0')
    {
        errorText = "empty library path";
        return nullptr;
    }
    // A name without a folder is searched by the loader; a file named by its path is checked
    // first, because a file cut short would be mapped past its end (SIGBUS in the loader).
    if (std::strchr(path, '/') != nullptr)
    {
        const std::string reason = CheckLoadableModule(path);
        if (!reason.empty())
        {
            errorText = std::string(path) + ": " + reason;
            return nullptr;
        }
    }
    dlerror(); // clear a stale error
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        const char* text = dlerror();
        if (text != nullptr && text[0] != '\0')
            errorText = text;
        else
            errorText = std::to_string(static_cast<unsigned>(errno));
    }
    return library;
}

void* LibrarySymbol(void* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return dlsym(library, name);
}

void CloseLibrary(void* library)
{
    if (library != nullptr)
        dlclose(library);
}

// ---- Threads -------------------------------------------------------------------------------

void SetThreadName(std::string_view utf8Name)
{
    // The kernel keeps 15 bytes; cut before a UTF-8 continuation byte so the name stays valid.
    constexpr size_t kMaxBytes = 15;
    size_t length = utf8Name.size() < kMaxBytes ? utf8Name.size() : kMaxBytes;
    if (length < utf8Name.size())
        while (length > 0 && (static_cast<unsigned char>(utf8Name[length]) & 0xC0) == 0x80)
            --length;
    char name[kMaxBytes + 1] = {};
    std::memcpy(name, utf8Name.data(), length);
    pthread_setname_np(pthread_self(), name);
}

long CurrentThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

} // namespace Veltrix::Platform
