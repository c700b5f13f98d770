/*
 * Provides the application's main window: it turns menu commands and key presses into calls on the
 * host, shows the host's settings content in a modal dialog and keeps itself inside the screen's
 * work area. Commands are registered in the constructor and arrive in perform, which asks the host
 * to open the matching dialog. ShowDialog owns the dialog for as long as it is open, and
 * buttonClicked ends it from within. Each resize checks the position again.
 */
#include "standalonevst3/src/HostWindow.h"

#include "standalonevst3/src/Vst3Host.h"

#include "juceveltrixlib/src/dialogs/VeltrixDialog.h"

#include "basictools/Log.h"

#include <algorithm>

namespace Veltrix
{
namespace Standalone
{

HostWindow::HostWindow(Vst3Host* host, const juce::String& title)
    : juce::DocumentWindow(title, juce::Colour(0xFFFFFFFFu),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      mHost(host)
{
    mCommandManager = std::make_unique<juce::ApplicationCommandManager>();
    setResizable(false, false);
    setUsingNativeTitleBar(true);
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    if (auto* application = juce::JUCEApplication::getInstance())
        mCommandManager->registerAllCommandsForTarget(application);
    // Registration calls back into getAllCommands and getCommandInfo, so a new command needs an
    // entry in both as well as a case in perform.
    mCommandManager->registerAllCommandsForTarget(this);
    // The window is where the commands are looked for first, whichever of its children (or the
    // editor's foreign child window) has the focus; unknown ones go on to the application.
    mCommandManager->setFirstCommandTarget(this);
    // The key mappings turn key presses in this window into commands; the window keeps only a
    // plain pointer to them, which the destructor has to take out again.
    addKeyListener(mCommandManager->getKeyMappings());
    setWantsKeyboardFocus(true);
}

HostWindow::~HostWindow()
{
    VLOG_IN("exit");
    mOpenDialog.reset();
    // Must come before the command manager is destroyed with the members, or the base class would
    // be left with a dangling listener.
    removeKeyListener(mCommandManager->getKeyMappings());
    mCommandManager->getKeyMappings()->clearAllKeyPresses();
    mCommandManager->clearCommands();
    VLOG_OUT("exit");
}

void HostWindow::getAllCommands(juce::Array<juce::CommandID>& commands)
{
    commands.add(kCommandPreferences);
    commands.add(kCommandAbout);
}

void HostWindow::getCommandInfo(juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    switch (commandID)
    {
    case kCommandPreferences:
        result.setInfo("Preferences", "Show Audio MIDI Settings Dialog", "Settings", 0);
        // JUCE's commandModifier is Cmd on macOS and Ctrl elsewhere.
        result.addDefaultKeypress(',', juce::ModifierKeys::commandModifier);
        break;
    case kCommandAbout:
        result.setInfo("About", "About", "About", 0);
        break;
    default:
        break;
    }
}

bool HostWindow::perform(const InvocationInfo& info)
{
    switch (info.commandID)
    {
    case kCommandPreferences:
        VLOG("gui", kLogDebug, "HostWindow: Preferences");
        if (mHost != nullptr)
            mHost->OpenSettingsDialog();
        break;
    case kCommandAbout:
        VLOG("gui", kLogDebug, "HostWindow: About");
        if (mHost != nullptr)
            mHost->OpenAboutBox();
        break;
    default:
        break;
    }
    // True tells the command manager that the command was handled, so it is not offered to a
    // further target.
    return true;
}

void HostWindow::closeButtonPressed()
{
    // The application's quit runs the whole shut-down (the host's quit) after the message loop.
    if (auto* application = juce::JUCEApplication::getInstance())
        application->systemRequestedQuit();
}

// Shows one dialog at a time and answers false when one is open or there is no content. The
// content is borrowed, so it must outlive the call.
bool HostWindow::ShowDialog(juce::Component* content)
{
    if (mOpenDialog != nullptr || content == nullptr)
        return false;
    mOpenDialog = std::make_unique<JuceVeltrixLib::VeltrixDialog>("  Audio MIDI Settings", content->getWidth(), 0, this, true);
    JuceVeltrixLib::VeltrixDialog& dialog = *mOpenDialog;
    dialog.SetBaseSize(dialog.getWidth(), dialog.getHeight());
    dialog.SetContent(content);
    dialog.SetCloseCallback([] {});
    const int room = dialog.getWidth() - 2 * dialog.GetMargin();
    // Content without a width fills the room between the margins; wider content is cut to it. With
    // 560 pixels of room, a width of 0 or 700 becomes 560 and 400 stays 400.
    const int width = content->getWidth() < 1 ? room : std::min(content->getWidth(), room);
    content->setSize(width, content->getHeight());
    content->setVisible(true);
    content->toFront(false);
    dialog.LayoutManagedChildren();
    dialog.OpenModal();
    // The content belongs to its creator: it leaves the dialog before the dialog goes.
    if (content->getParentComponent() == mOpenDialog.get())
        mOpenDialog->removeChildComponent(content);
    mOpenDialog.reset();
    return true;
}

// Any button this window listens to ends the open dialog. The dialog is not destroyed here,
// because ShowDialog still uses it once OpenModal returns.
void HostWindow::buttonClicked(juce::Button*)
{
    if (mOpenDialog == nullptr)
        return;
    if (auto* window = mOpenDialog->GetWindow(); window != nullptr && window->isCurrentlyModal())
        window->exitModalState(0);
    mOpenDialog->setVisible(false);
    mOpenDialog->CloseWindow();
}

// Answers the client area's corner, moved only as far as needed for the framed window to fit. With
// work area 0,0 1920x1040, frame 30 and a window 800x600 at -20,10, the frame's top is -20; x
// becomes 0 and y becomes 30, leaving the title bar visible.
juce::Point<int> HostWindow::KeepInsideWorkArea(juce::Rectangle<int> window, int frameTop, juce::Rectangle<int> work)
{
    const int x = window.getX();
    const int y = window.getY();
    const int w = window.getWidth();
    const int h = window.getHeight();
    const int framedHeight = h + frameTop < 1 ? 0 : h + frameTop;
    const juce::Rectangle<int> framed(x, y - frameTop, w, framedHeight);
    if (framed.getX() >= work.getX() && framed.getY() >= work.getY() && framed.getRight() <= work.getRight()
        && framed.getBottom() <= work.getBottom())
        return {x, y};
    // With no framed height, only the frame's top edge, y - frameTop, has to stay above the bottom
    // of the work area.
    const int bottomLimit = h + frameTop < 1 ? work.getBottom() + frameTop : work.getBottom() - h;
    // The left and top limits win when the window is larger than the work area.
    const int newX = std::max(work.getX(), std::min(work.getRight() - w, x));
    const int newY = std::max(work.getY() + frameTop, std::min(bottomLimit, y));
    return {newX, newY};
}

void HostWindow::resized()
{
    juce::DocumentWindow::resized();
    const juce::Point<int> corner = getScreenPosition();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(corner);
    if (display == nullptr)
        return;
    // The native frame's height above the client area (0 without a window manager).
    int frameTop = 0;
    if (auto* peer = getPeer())
        if (auto frame = peer->getFrameSizeIfPresent())
            frameTop = frame->getTop();
    const juce::Rectangle<int> bounds(corner.x, corner.y, getWidth(), getHeight());
    const juce::Point<int> position = KeepInsideWorkArea(bounds, frameTop, display->userArea);
    // Changes only the position, so JUCE does not call resized again from here.
    if (position != corner)
        setTopLeftPosition(position);
}

} // namespace Standalone
} // namespace Veltrix
