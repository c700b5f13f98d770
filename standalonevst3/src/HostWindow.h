#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Veltrix::JuceVeltrixLib
{
class VeltrixDialog;
}

namespace Veltrix
{
namespace Standalone
{

class Vst3Host;

// The program's main window. The instrument's editor view is attached to the window's native
// peer by the editor wrapper, which also sizes and shows the window; the window has no content
// component of its own. It offers the "Preferences" (Ctrl+,) and "About" commands, quits the
// program when closed, and keeps itself inside the work area of its display.
//
// Message thread only.
class HostWindow : public juce::DocumentWindow,
                   public juce::MenuBarModel,
                   public juce::Button::Listener,
                   public juce::ApplicationCommandTarget
{
public:
    enum CommandIDs
    {
        kCommandPreferences = 1,
        kCommandAbout = 2
    };

    HostWindow(Vst3Host* host, const juce::String& title);
    ~HostWindow() override;

    // juce::DocumentWindow
    void resized() override;
    void closeButtonPressed() override;

    // juce::MenuBarModel: no menu bar.
    juce::StringArray getMenuBarNames() override { return {}; }
    juce::PopupMenu getMenuForIndex(int, const juce::String&) override { return {}; }
    void menuItemSelected(int, int) override {}

    // juce::Button::Listener: the dialog's OK button (or nullptr) closes the open dialog.
    void buttonClicked(juce::Button* button) override;

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands(juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform(const InvocationInfo& info) override;

    // The position that keeps a window of bounds `window` (its client area), with a native frame
    // of height `frameTop` above it, inside the work area `work`.
    static juce::Point<int> KeepInsideWorkArea(juce::Rectangle<int> window, int frameTop, juce::Rectangle<int> work);

    // Shows the component (not owned) as the content of the modal "  Audio MIDI Settings" dialog
    // and returns when the dialog has closed: true. One dialog at a time: while one is open, the
    // answer is false at once.
    bool ShowDialog(juce::Component* content);

    juce::ApplicationCommandManager& GetCommandManager() { return *mCommandManager; }
    bool HasOpenDialog() const { return mOpenDialog != nullptr; }

private:
    Vst3Host* mHost; // not owned
    // The dialog ShowDialog shows (owned; none while no dialog is open).
    std::unique_ptr<JuceVeltrixLib::VeltrixDialog> mOpenDialog;
    std::unique_ptr<juce::ApplicationCommandManager> mCommandManager;
};

} // namespace Standalone
} // namespace Veltrix
