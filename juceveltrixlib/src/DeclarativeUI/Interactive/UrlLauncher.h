#pragma once
// Opens a url in the user's default application without a shell: `xdg-open <url>` started with an
// argument vector (posix_spawnp, so PATH decides which xdg-open), never `/bin/sh -c`. Only http,
// https and mailto urls are opened; anything else (file:, javascript:, a local path, a url with
// control characters) is refused and logged (category "gui", warning), because the url of a
// component can come from a UI description or a generic attribute slot.
//
// Threads: any. The launched process is reaped by a detached waiter thread.

#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
// True when url has one of the allowed schemes (case-insensitive) and no control characters.
bool IsOpenableUrl(std::string_view url);

// Starts the launcher for url; false (and a log line) when the url is refused or the launcher
// could not be started.
bool OpenUrl(const std::string& url);
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
