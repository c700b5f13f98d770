// The program entry: the framework's standard application main with our application factory.
// The process exit code is the application's return value, which is never set: always 0.

#include "standalonevst3/src/StandaloneVST3Application.h"

#include "basictools/platform/FileChecks.h"

#include <dlfcn.h>

namespace
{
// JUCE opens libX11 itself and closes it at shut-down, which unmaps it: libX11 keeps its locale
// database (built by the first window title) in caches meant to live as long as the process, and
// unmapped they become unreachable memory, reported as leaks of every run by LeakSanitizer.
// A reference of our own that is never dropped keeps the library, and its caches, to the end.
void KeepX11Resident()
{
    (void)dlopen("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
}
} // namespace

int main(int argc, char* argv[])
{
    // Started with a standard descriptor closed, the first file opened would take its number and
    // receive the standard output (the framework's message socket, for one).
    Veltrix::Platform::ReopenClosedStandardDescriptors();
    KeepX11Resident();
    juce::JUCEApplicationBase::createInstance = &Veltrix::Standalone::CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
