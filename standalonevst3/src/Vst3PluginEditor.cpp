/*
 * Fits the JUCE window to the plug-in's view, both at opening and when the view asks for a new
 * size. The two paths share AdjustViewRect, which reads the title bar height from mWindow, so
 * _open stores the window first.
 */
#include "standalonevst3/src/Vst3PluginEditor.h"

#include <algorithm>

namespace Veltrix
{
namespace Standalone
{

using namespace Steinberg;

Vst3PluginEditor::Vst3PluginEditor(Vst::IEditController* controller) : BaseEditorWrapper(controller)
{
}

// Turns a view size into a window size: title bar added, then divided by the primary display's
// scale. A view of 800 x 600 at the origin with a 26 pixel title bar and scale 2 gives 400 x 313.
void Vst3PluginEditor::AdjustViewRect(ViewRect& rect) const
{
    int titleBar = 0;
    if (auto* document = dynamic_cast<juce::DocumentWindow*>(mWindow))
        titleBar = document->getTitleBarHeight();
    rect.bottom = (rect.bottom - rect.top) + titleBar;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return;
    const double scale = display->scale;
    if (scale > 1.001)
    {
        rect.right = static_cast<int32>(static_cast<float>(rect.right) * static_cast<float>(1.0 / scale));
        rect.bottom = static_cast<int32>(static_cast<float>(rect.bottom) * static_cast<float>(1.0 / scale));
    }
}

bool Vst3PluginEditor::_open(juce::Component* window)
{
    mWindow = window;
    void* handle = nullptr;
    // Without a native peer there is no handle to attach to, and the rectangle stays empty.
    if (auto* peer = window != nullptr ? window->getPeer() : nullptr)
        handle = peer->getNativeHandle();

    ViewRect rect;
    if (handle != nullptr && BaseEditorWrapper::_open(handle))
        getRect(rect);
    AdjustViewRect(rect);
    if (window != nullptr)
    {
        // A window of 0 x 0 is refused by X11: keep at least one pixel.
        const int width = std::max(1, rect.getWidth());
        const int height = std::max(1, rect.getHeight());
        window->setSize(width, height);
        window->centreWithSize(width, height);
        window->setVisible(true);
    }
    return true;
}

tresult PLUGIN_API Vst3PluginEditor::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (mResizing || newSize == nullptr)
        return kResultOk;
    // Resizing the window or the view can lead back into this method; the flag makes such a nested
    // call return at once.
    mResizing = true;
    // The window gets the adjusted copy, while the view is told its own unadjusted size.
    ViewRect copy = *newSize;
    AdjustViewRect(copy);
    if (mWindow != nullptr)
        mWindow->setSize(std::max(1, copy.getWidth()), std::max(1, copy.getHeight()));
    mViewRect = *newSize;
    if (view != nullptr)
        view->onSize(newSize);
    mResizing = false;
    return kResultOk;
}

} // namespace Standalone
} // namespace Veltrix
