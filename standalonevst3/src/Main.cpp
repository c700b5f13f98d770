// The program entry: the framework's standard application main with our application factory.
// The process exit code is the application's return value, which is never set: always 0.

#include "standalonevst3/src/StandaloneVST3Application.h"

#include "basictools/platform/FileChecks.h"

int main(int argc, char* argv[])
{
    // Started with a standard descriptor closed, the first file opened would take its number and
    // receive the standard output (the framework's message socket, for one).
    Veltrix::Platform::ReopenClosedStandardDescriptors();
    juce::JUCEApplicationBase::createInstance = &Veltrix::Standalone::CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
