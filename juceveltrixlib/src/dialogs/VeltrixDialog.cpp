/*
 * Shows a panel of widgets in a window of its own, either blocking in a modal loop or floating
 * free, and gathers the widgets' values as it closes. The Add methods keep each widget together
 * with its callback, if it has one, and LayoutManagedChildren then places the button row, the
 * stacked widgets and the content from the current size. Both ways of opening build the window in
 * CreateWindow and end in DestroyWindow: the modal one cleans up when its loop returns, the
 * non-modal one when a posted message arrives. m_window is null while no window exists, so methods
 * test it before use. Code that must go on after a signal or callback holds a BailOutChecker and
 * returns once it trips.
 */
#include "dialogs/VeltrixDialog.h"

#include "VColour.h"

#include "basictools/Exception.h"

#include <algorithm>

namespace Veltrix::JuceVeltrixLib
{
namespace
{
constexpr const char* kSourceFile = "juceveltrixlib/src/dialogs/VeltrixDialog.cpp";
// Opaque background of the modal window; OpenNonModal takes its colour from VColour instead.
constexpr juce::uint32 kModalBackground = 0xFF27272D;
} // namespace

// ---- the window ----------------------------------------------------------------------------------

VeltrixDialog::TempDialog::TempDialog(VeltrixDialog* owner, juce::Colour background)
    : juce::DialogWindow(juce::String(), background, true, true, 1.0f), m_owner(owner)
{
    setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
}

void VeltrixDialog::TempDialog::paint(juce::Graphics& g)
{
    // Calls ResizableWindow's paint directly, passing over DocumentWindow's, because the title bar
    // is drawn below with this class's own text position. In kiosk mode there is no title bar to
    // draw.
    juce::ResizableWindow::paint(g);
    if (isKioskMode())
        return;
    const juce::Rectangle<int> area = getTitleBarArea();
    const juce::Graphics::ScopedSaveState saved(g);
    // Clip first, then move the origin: the area is in window coordinates, while the look-and-feel
    // draws the bar from 0, 0.
    g.reduceClipRegion(area);
    g.setOrigin(area.getPosition());
    // The title text gets 6 pixels of room on each side: a bar 300 wide leaves 288. The lower
    // limit of 1 keeps the width positive for very narrow windows.
    getLookAndFeel().drawDocumentWindowTitleBar(*this, g, area.getWidth(), area.getHeight(), 6,
                                                std::max(1, area.getWidth() - 12), nullptr, true);
}

void VeltrixDialog::TempDialog::closeButtonPressed()
{
    if (m_owner != nullptr)
        m_owner->Close();
}

bool VeltrixDialog::TempDialog::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}

// ---- the dialog ----------------------------------------------------------------------------------

VeltrixDialog::VeltrixDialog(const std::string& name, int width, int height, juce::Component* parentWindow, bool alwaysOnTop)
    : SmartComponent(name),
      m_name(name),
      m_baseWidth(width),
      m_baseHeight(height),
      m_description("DialogDescription", juce::String()),
      m_parentWindow(parentWindow),
      m_transparentPanel(name + "_TransparentPanel"),
      m_alwaysOnTop(alwaysOnTop)
{
    // Makes the close signal reachable by name through FindSignal, without a CreateSignal call, as
    // soon as the dialog is constructed.
    RegisterSignal("ButtonClosePressed", &m_closeSignal);
    setSize(width, height);
    m_description.setVisible(true);
    addChildComponent(m_description);
}

VeltrixDialog::~VeltrixDialog()
{
    if (m_window != nullptr)
    {
        // The listener goes first, so that nothing in the window's teardown reaches
        // componentVisibilityChanged on a dialog being destroyed.
        m_window->removeComponentListener(this);
        DestroyWindow();
    }
    // m_parentPanel is a SafePointer, so it is null here if the parent was deleted before the
    // dialog.
    if (m_parentPanel != nullptr)
        m_parentPanel->removeChildComponent(&m_transparentPanel);
    for (EditorRecord& record : m_editors)
        record.editor->removeListener(this);
    m_editors.clear();
    for (auto& combo : m_comboBoxes)
        combo->removeListener(this);
    m_comboBoxes.clear();
    for (ToggleRecord& record : m_toggles)
        record.toggle->removeListener(this);
    m_toggles.clear();
    for (ButtonRecord& record : m_buttons)
        record.button->removeListener(this);
    m_buttons.clear();
    m_ownedComponents.clear();
}

void VeltrixDialog::AttachToParent()
{
    // Must run while the dialog is still a child of the panel it belongs to: CreateWindow moves
    // the dialog into its window, after which getParentComponent answers the window. The panel is
    // therefore remembered in m_parentPanel.
    auto* parent = dynamic_cast<SmartComponent*>(getParentComponent());
    if (parent == nullptr)
        throw CException("The parent component of toplevel " + GetTitle() + " should be a smartcomponent", kSourceFile, __LINE__);
    m_parentPanel = parent;
    m_transparentPanel.setVisible(false);
    parent->addChildComponent(m_transparentPanel);
}

void VeltrixDialog::LayoutManagedChildren()
{
    // A size slot or listener may delete the dialog, in the base's layout or in the resize to the
    // content.
    const juce::Component::BailOutChecker alive(this);
    SmartComponent::LayoutManagedChildren();
    if (alive.shouldBailOut())
        return;
    // The height follows the content: a content 400 high with a base height of 0 gives 400.
    // Setting an unchanged size notifies nobody, which ends the recursion when a resize leads to
    // another layout.
    if (m_content != nullptr)
        setSize(m_baseWidth, m_content->getHeight() + m_baseHeight);
    if (alive.shouldBailOut())
        return;

    const int width = getWidth();
    const int height = getHeight();
    const int n = static_cast<int>(m_buttons.size());
    if (n > 0)
    {
        // Buttons are 80 wide unless the row would overflow, in which case the width is shared
        // out. Three buttons in 200: (20 + 80) * 3 = 300 is too much, so each gets 200 / 3 - 20 =
        // 46.
        int buttonWidth = 80;
        if ((m_buttonGap + 80) * n > width)
            buttonWidth = width / n - m_buttonGap;
        // Positions are counted back from the right edge, so the last button added ends one gap
        // before it. In the example above x is 200 - 66 * 3 = 2, then 68, then 134.
        for (int i = 0; i < n; ++i)
            m_buttons[static_cast<size_t>(i)].button->setBounds(width - (buttonWidth + m_buttonGap) * (n - i),
                                                                height - m_rowHeight + m_spacing, buttonWidth,
                                                                m_rowHeight - 2 * m_spacing);
    }

    // Stacking starts under the description and keeps each component's own height, replacing only
    // its width. With a description at y 5 and 30 high, a first component 20 high sits at 40 and
    // the next at 65.
    int y = m_description.getY() + m_description.getHeight() + m_spacing;
    for (juce::Component* component : m_stackedComponents)
    {
        component->setBounds(m_indent, y, width - 2 * m_indent, component->getHeight());
        y += component->getHeight() + m_spacing;
    }
    if (m_content != nullptr)
        m_content->setTopLeftPosition(m_margin, y);

    // With neither a parent nor a display the area stays empty, and the dialog is centred on 0, 0.
    juce::Rectangle<int> parentArea;
    if (juce::Component* parent = getParentComponent())
        parentArea = parent->getLocalBounds();
    else if (const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        parentArea = display->userArea;
    setCentrePosition(juce::roundToInt(parentArea.getWidth() * 0.5), juce::roundToInt(parentArea.getHeight() * 0.5));
}

void VeltrixDialog::childBoundsChanged(juce::Component* child)
{
    // JUCE calls this for moves as well as resizes, so LayoutManagedChildren placing the content
    // can lead here too. With buttons present 30 pixels are added: a content of 280 x 100 asks for
    // 280 x 130.
    if (child != nullptr && child == m_content)
        setSize(m_content->getWidth(), m_content->getHeight() + (m_buttons.empty() ? 0 : 30));
}

void VeltrixDialog::visibilityChanged()
{
    // The content is shown and hidden along with the dialog, so it is left hidden once the dialog
    // has closed.
    if (m_content != nullptr)
        m_content->setVisible(isVisible());
    repaint();
}

void VeltrixDialog::SetDescription(const juce::String& text, int height)
{
    m_description.setText(text, juce::dontSendNotification);
    // For a dialog 300 high, -1 gives 300 - 32 - 5 = 263.
    if (height == -1)
        height = getHeight() - m_rowHeight - m_spacing;
    m_description.setBounds(m_margin, m_spacing, getWidth() - 2 * m_margin, height);
    // An empty text collapses the label whatever height was asked for, but keeps its position, so
    // stacked components move up to y 10.
    if (text.isEmpty())
        m_description.setSize(0, 0);
    LayoutManagedChildren();
}

void VeltrixDialog::SetBoldDescription(const juce::String& text)
{
    // The layout happens inside this call; the font and colour set afterwards do not change the
    // label's bounds.
    SetDescription(text, 30);
    juce::Font font = m_description.getFont();
    if (!font.isBold())
        font = font.boldened();
    m_description.setFont(font);
    m_description.setColour(juce::Label::textColourId, juce::Colour(0xFFFF0000));
    m_description.setVisible(true);
}

void VeltrixDialog::CreateWindow(juce::Colour background)
{
    if (m_parentPanel != nullptr)
    {
        // The cover is resized at each opening, since the parent may have changed size since the
        // last one.
        m_transparentPanel.setBounds(m_transparentPanel.getX(), m_transparentPanel.getY(), m_parentPanel->getWidth(),
                                     m_parentPanel->getHeight());
        m_transparentPanel.setVisible(true);
        m_transparentPanel.toFront(false);
    }
    // A window left from an earlier opening is replaced below; unhooking it first keeps its end
    // from being reported to this dialog.
    if (m_window != nullptr)
        m_window->removeComponentListener(this);
    m_window = std::make_unique<TempDialog>(this, background);
    if (m_alwaysOnTop)
        m_window->setAlwaysOnTop(true);
    m_window->addComponentListener(this);
    // The window does not own the dialog, and it resizes itself to fit. This has to precede the
    // centring, which uses the window's final size.
    m_window->setContentNonOwned(this, true);
    m_window->setName(juce::String::fromUTF8(m_name.c_str()));
    m_window->centreAroundComponent(m_parentWindow.getComponent(), m_window->getWidth(), m_window->getHeight());
    m_window->addToDesktop();
}

void VeltrixDialog::DestroyWindow()
{
    if (m_window != nullptr)
    {
        m_window->removeFromDesktop();
        // Detaches the dialog from the window before the window is deleted. Callers remove the
        // component listener beforehand, so hiding and deleting here does not start another close.
        m_window->clearContentComponent();
    }
    m_transparentPanel.setVisible(false);
    setVisible(false);
    m_window.reset();
}

int VeltrixDialog::OpenModal()
{
    const juce::Component::BailOutChecker alive(this);
    CreateWindow(juce::Colour(kModalBackground));
    // The window becomes modal before IsVisible is sent, so slots already see it in that state.
    m_window->enterModalState(true);
    Emit("IsVisible");
    if (alive.shouldBailOut())
        return -1;
    if (!m_editors.empty())
        grabKeyboardFocus();
    const int result = m_window->runModalLoop();
    // A slot or callback may have deleted the dialog (and with it the window) meanwhile.
    if (alive.shouldBailOut())
        return result;
    // CloseWindow may have deleted the window from inside the loop, which then answers 0; hence
    // the null tests from here on.
    if (m_window != nullptr)
        m_window->exitModalState(0);
    // Values are gathered before the last IsNotVisible, so its slots can read the closing state
    // from GetValues.
    CollectValues();
    if (m_window != nullptr)
        m_window->removeComponentListener(this);
    DestroyWindow();
    if (alive.shouldBailOut())
        return result;
    Emit("IsNotVisible");
    return result;
}

void VeltrixDialog::OpenNonModal()
{
    const juce::Component::BailOutChecker alive(this);
    CreateWindow(VColour::GetInstance()->GetColour("window-bg"));
    m_window->setVisible(true);
    m_window->toFront(true);
    // Set whatever the constructor's alwaysOnTop argument was.
    m_window->setAlwaysOnTop(true);
    Emit("IsVisible");
    if (alive.shouldBailOut())
        return;
    if (!m_editors.empty())
        grabKeyboardFocus();
}

void VeltrixDialog::Open()
{
    // The modal result is dropped here; callers who need it call OpenModal themselves.
    if (m_modal)
        OpenModal();
    else
        OpenNonModal();
}

void VeltrixDialog::Close()
{
    const juce::Component::BailOutChecker alive(this);
    // The signal goes out first, while the window still exists. Hiding the dialog can run slots as
    // well, so the checker is asked again after it.
    m_closeSignal();
    if (alive.shouldBailOut())
        return;
    setVisible(false);
    if (alive.shouldBailOut())
        return;
    if (m_modal)
    {
        // While open, the dialog's parent is its window. Ending the modal state only makes
        // runModalLoop return -1; OpenModal does the rest of the cleanup.
        if (juce::Component* window = getParentComponent())
            window->exitModalState(-1);
    }
    else if (m_window != nullptr)
    {
        // Hiding the window calls componentVisibilityChanged, which collects the values and posts
        // the message that deletes the window.
        m_window->setVisible(false);
        if (alive.shouldBailOut() || m_window == nullptr)
            return;
        if (juce::Component* content = m_window->getContentComponent())
            content->setVisible(false);
    }
}

void VeltrixDialog::CloseWindow()
{
    // Removes the window at once. Unlike Close, this sends no ButtonClosePressed, and for a
    // non-modal dialog it collects no values.
    if (m_window != nullptr)
        m_window->removeComponentListener(this);
    DestroyWindow();
}

void VeltrixDialog::CollectValues()
{
    // Widgets sharing a name share one entry: a combo box overwrites a toggle, and a text editor
    // overwrites both. Entries from earlier collections are overwritten, not cleared.
    for (const ToggleRecord& record : m_toggles)
        m_values[record.toggle->getName().toStdString()] = record.toggle->getToggleState() ? "1" : "0";
    for (const auto& combo : m_comboBoxes)
        m_values[combo->getName().toStdString()] = combo->getText().toStdString();
    for (const EditorRecord& record : m_editors)
        m_values[record.editor->getName().toStdString()] = record.editor->getText().toStdString();
}

void VeltrixDialog::componentVisibilityChanged(juce::Component& component)
{
    // Only the hiding of a non-modal window matters here; OpenModal collects and cleans up by
    // itself.
    if (m_modal || &component != m_window.get() || component.isVisible())
        return;
    CollectValues();
    postMessage(new CloseNonModalMessage());
}

void VeltrixDialog::handleMessage(const juce::Message& message)
{
    // The window may already be gone if CloseWindow ran after the message was posted.
    if (dynamic_cast<const CloseNonModalMessage*>(&message) == nullptr || m_window == nullptr)
        return;
    const juce::Component::BailOutChecker alive(this);
    m_window->removeComponentListener(this);
    DestroyWindow();
    if (alive.shouldBailOut())
        return;
    Emit("IsNotVisible");
}

void VeltrixDialog::buttonClicked(juce::Button* button)
{
    const juce::Component::BailOutChecker alive(this);
    // Copies: a callback may add widgets, or delete the dialog.
    std::vector<WidgetCallback> toggleCallbacks;
    for (const ToggleRecord& record : m_toggles)
        if (record.toggle.get() == button && record.callback)
            toggleCallbacks.push_back(record.callback);
    for (const WidgetCallback& callback : toggleCallbacks)
    {
        callback(*this);
        if (alive.shouldBailOut())
            return;
    }
    for (size_t i = 0; i < m_buttons.size(); ++i)
    {
        if (m_buttons[i].button.get() != button)
            continue;
        // The index is the order of the AddButton calls and becomes OpenModal's result. An empty
        // callback, or one answering false, leaves the dialog open. The alive test comes after the
        // callback and before any member is used.
        const ButtonCallback callback = m_buttons[i].callback;
        if (callback && callback(*this) && !alive.shouldBailOut())
            if (juce::Component* window = getParentComponent())
                window->exitModalState(static_cast<int>(i));
        return;
    }
}

void VeltrixDialog::OnTextEditorEvent(juce::TextEditor& editor)
{
    // Text changes, Return and Escape all come here, so a callback is not told which one happened.
    // Callbacks are copied out first because one may add editors and so reallocate m_editors.
    const juce::Component::BailOutChecker alive(this);
    std::vector<WidgetCallback> callbacks;
    for (const EditorRecord& record : m_editors)
        if (record.editor.get() == &editor && record.callback)
            callbacks.push_back(record.callback);
    for (const WidgetCallback& callback : callbacks)
    {
        callback(*this);
        if (alive.shouldBailOut())
            return;
    }
}

void VeltrixDialog::textEditorTextChanged(juce::TextEditor& editor) { OnTextEditorEvent(editor); }
void VeltrixDialog::textEditorReturnKeyPressed(juce::TextEditor& editor) { OnTextEditorEvent(editor); }
void VeltrixDialog::textEditorEscapeKeyPressed(juce::TextEditor& editor) { OnTextEditorEvent(editor); }

// ---- building ------------------------------------------------------------------------------------

juce::TextButton* VeltrixDialog::AddButton(const std::string& text, ButtonCallback callback)
{
    auto button = std::make_unique<juce::TextButton>(juce::String::fromUTF8(text.c_str()));
    juce::TextButton* raw = button.get();
    raw->addListener(this);
    addAndMakeVisible(raw);
    // The record owns the button on the heap, so the returned pointer stays valid as the vector
    // grows. The new layout then moves the earlier buttons left.
    m_buttons.push_back({std::move(button), std::move(callback)});
    LayoutManagedChildren();
    return raw;
}

juce::ToggleButton* VeltrixDialog::AddToggle(const std::string& name, const std::string& text, bool on, WidgetCallback callback,
                                             int height)
{
    auto toggle = std::make_unique<juce::ToggleButton>(juce::String::fromUTF8(text.c_str()));
    juce::ToggleButton* raw = toggle.get();
    raw->setName(juce::String::fromUTF8(name.c_str()));
    // The initial state is set silently, so the callback does not run during building.
    raw->setToggleState(on, juce::dontSendNotification);
    // The width is provisional, as the layout replaces it; the height is kept.
    raw->setSize(getWidth(), height);
    raw->addListener(this);
    addAndMakeVisible(raw);
    m_toggles.push_back({std::move(toggle), std::move(callback)});
    AddStackedComponent(raw);
    return raw;
}

juce::ComboBox* VeltrixDialog::AddComboBox(const std::string& name, const juce::StringArray& items, int selectedIndex, int height)
{
    auto combo = std::make_unique<juce::ComboBox>(juce::String::fromUTF8(name.c_str()));
    juce::ComboBox* raw = combo.get();
    // Item ids start at 1 because JUCE reserves 0 for no selection, while selectedIndex counts
    // from 0: index 1 picks the second item.
    raw->addItemList(items, 1);
    raw->setSelectedItemIndex(selectedIndex, juce::dontSendNotification);
    raw->setSize(getWidth(), height);
    raw->addListener(this);
    addAndMakeVisible(raw);
    m_comboBoxes.push_back(std::move(combo));
    AddStackedComponent(raw);
    return raw;
}

juce::TextEditor* VeltrixDialog::AddTextEditor(const std::string& name, const std::string& text, WidgetCallback callback,
                                               int height)
{
    auto editor = std::make_unique<juce::TextEditor>(juce::String::fromUTF8(name.c_str()));
    juce::TextEditor* raw = editor.get();
    raw->setText(juce::String::fromUTF8(text.c_str()), false);
    raw->setSize(getWidth(), height);
    raw->addListener(this);
    addAndMakeVisible(raw);
    m_editors.push_back({std::move(editor), std::move(callback)});
    AddStackedComponent(raw);
    return raw;
}

void VeltrixDialog::AddStackedComponent(juce::Component* component)
{
    // Null and repeated components are ignored, so a component takes up only one place in the
    // stack.
    if (component == nullptr || std::find(m_stackedComponents.begin(), m_stackedComponents.end(), component) != m_stackedComponents.end())
        return;
    m_stackedComponents.push_back(component);
    if (component->getParentComponent() != this)
        addAndMakeVisible(component);
    LayoutManagedChildren();
}

void VeltrixDialog::AddOwnedComponent(std::unique_ptr<juce::Component> component)
{
    // Ties the component's lifetime to the dialog and nothing more; showing it takes
    // AddStackedComponent or SetContent.
    if (component != nullptr)
        m_ownedComponents.push_back(std::move(component));
}

void VeltrixDialog::SetContent(juce::Component* content)
{
    // Does not lay out: call LayoutManagedChildren afterwards to size the dialog and place the
    // content.
    m_content = content;
    if (content != nullptr && content->getParentComponent() != this)
        addAndMakeVisible(content);
}
} // namespace Veltrix::JuceVeltrixLib
