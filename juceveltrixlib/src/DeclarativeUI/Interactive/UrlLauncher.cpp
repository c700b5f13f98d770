/*
 * Turns a url into a started desktop launcher process, once its characters and scheme have passed
 * a check. OpenUrl asks IsOpenableUrl, which compares the lower-cased result of SchemeOf with
 * three names, and only then spawns the child. The child's pid goes to a detached thread, so the
 * caller does not wait for it to end.
 */
#include "DeclarativeUI/Interactive/UrlLauncher.h"

#include "basictools/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
namespace
{
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The scheme before the first ':' in lower case (RFC 3986 letters), empty when there is none.
std::string SchemeOf(std::string_view url)
{
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i)
    {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // A digit, '+', '-' or '.' may not come first: "1a:x" gives an empty scheme.
        if (!letter && !(i > 0 && other))
            return {};
        scheme += Lower(c);
    }
    return scheme;
}
} // namespace

bool IsOpenableUrl(std::string_view url)
{
    // Without the cast, UTF-8 bytes from 0x80 up would count as below 0x20 where char is signed.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    const std::string scheme = SchemeOf(url);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool OpenUrl(const std::string& url)
{
    if (!IsOpenableUrl(url))
    {
        VLOG("gui", kLogWarning, "Refused to open url '" << url << "': only http, https and mailto urls are opened");
        return false;
    }
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The error number is the return value, so strerror gets it and not errno.
    const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0)
    {
        VLOG("gui", kLogError, "Could not start xdg-open for url '" << url << "': " << std::strerror(error));
        return false;
    }
    // The launcher usually hands over to the browser and ends at once; reap it so it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
    return true;
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
