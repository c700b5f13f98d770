#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Veltrix
{
namespace Standalone
{

class Vst3Host;

// The program's JUCE application: sets up the resource folders and logging, runs the host, and
// ends both in order. Message thread only.
class StandaloneVST3Application : public juce::JUCEApplication
{
public:
    StandaloneVST3Application();
    ~StandaloneVST3Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;

private:
    std::unique_ptr<Vst3Host> mHost;
};

// The application factory registered with the framework's main.
juce::JUCEApplicationBase* CreateApplication();

} // namespace Standalone
} // namespace Veltrix
