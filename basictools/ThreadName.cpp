/*
 * Passes the caller's name straight on to the platform layer.
 */
#include "basictools/ThreadName.h"

#include "basictools/platform/Platform.h"

void SetCurrentThreadName(std::string_view utf8Name)
{
    Veltrix::Platform::SetThreadName(utf8Name);
}
