#pragma once

#include "vst3hosting/BaseEditorWrapper.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Veltrix
{
namespace Standalone
{

// Puts the plug-in's editor view into the host window and follows its resize requests.
// Message thread only.
class Vst3PluginEditor : public Steinberg::Vst::BaseEditorWrapper
{
public:
    explicit Vst3PluginEditor(Steinberg::Vst::IEditController* controller);

    // Attaches the view to the window's native peer, sizes, centres and shows the window.
    bool _open(juce::Component* window);
    using BaseEditorWrapper::_open;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    // Adds the title bar and undoes the main display's scale.
    void AdjustViewRect(Steinberg::ViewRect& rect) const;

private:
    juce::Component* mWindow = nullptr; // not owned
    bool mResizing = false;
};

} // namespace Standalone
} // namespace Veltrix
