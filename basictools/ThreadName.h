#pragma once

#include <string_view>

// Names the calling thread for debuggers and profilers. Where the system keeps shorter names the
// name is cut (on a character boundary); failures are silent. Callable from any thread.
void SetCurrentThreadName(std::string_view utf8Name);
