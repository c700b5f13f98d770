#pragma once
// The UI library's dialog panel: a component holding a description, an optional content component
// (not owned; it belongs to the caller and outlives the dialog), stacked components, toggles, combo
// boxes, text editors and a row of buttons at the bottom, shown in a window of its own either modal
// (OpenModal waits in the window's modal loop and answers how it ended: -1 for the close button or
// Escape, i for the bottom button i whose callback answered true) or non-modal (always on top; a
// close hides the window and a posted message deletes it on the next turn of the message loop, so
// the window never goes inside its own visibility callback).
//
// On closing the dialog collects the values of its toggles ("1"/"0"), combo boxes (displayed
// text) and text editors (text) into GetValues(), keyed by the widget's component name.
//
// Attached to a parent component (AttachToParent), a transparent panel covers that parent while
// the dialog is open.
//
// A signal "ButtonClosePressed" is sent by Close. Slots connected to it, and the callbacks of
// buttons, toggles and text editors, may delete the dialog: the dialog touches nothing of itself
// after such a call when it is gone.
//
// The window's title bar is drawn by the installed look-and-feel.
//
// Threads: message thread only.

#include "DeclarativeUI/Interactive/InteractiveComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Veltrix::JuceVeltrixLib
{
// Posted to a non-modal dialog to delete its window once the window has been hidden.
class CloseNonModalMessage : public juce::Message
{
};

class VeltrixDialog : public DeclarativeUI::InteractiveComponent,
                      public juce::ComboBox::Listener,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener,
                      public juce::ComponentListener,
                      public juce::MessageListener
{
public:
    using ButtonCallback = std::function<bool(VeltrixDialog&)>;
    using WidgetCallback = std::function<void(VeltrixDialog&)>;

    // The window the dialog shows itself in.
    class TempDialog : public juce::DialogWindow
    {
    public:
        TempDialog(VeltrixDialog* owner, juce::Colour background);
        void paint(juce::Graphics& g) override;
        void closeButtonPressed() override;
        // Escape presses the close button (the framework's dialog would only hide the window).
        bool escapeKeyPressed() override;

    private:
        VeltrixDialog* m_owner;
    };

    // parentWindow (not owned, may be null): the window is centred around it, else on the screen.
    VeltrixDialog(const std::string& name, int width, int height, juce::Component* parentWindow, bool alwaysOnTop);
    ~VeltrixDialog() override;

    int OpenModal();
    void OpenNonModal();
    void Open() override;
    void Close() override;
    void CloseWindow();
    void CollectValues();
    // Requires the dialog's parent component to be a SmartComponent (else CException).
    void AttachToParent() override;
    void LayoutManagedChildren() override;

    // height -1: down to the button row.
    virtual void SetDescription(const juce::String& text, int height);
    virtual void SetBoldDescription(const juce::String& text);
    virtual void OnTextEditorEvent(juce::TextEditor& editor);

    // ---- building the dialog ----
    // A bottom button; callback answering true ends the modal loop with the button's index.
    juce::TextButton* AddButton(const std::string& text, ButtonCallback callback);
    // Stacked widgets, named name (the key of their value), height rows high.
    juce::ToggleButton* AddToggle(const std::string& name, const std::string& text, bool on, WidgetCallback callback = {},
                                  int height = 24);
    juce::ComboBox* AddComboBox(const std::string& name, const juce::StringArray& items, int selectedIndex, int height = 24);
    juce::TextEditor* AddTextEditor(const std::string& name, const std::string& text, WidgetCallback callback = {},
                                    int height = 24);
    // Placed below the description, in order; not owned unless also given to AddOwnedComponent.
    void AddStackedComponent(juce::Component* component);
    void AddOwnedComponent(std::unique_ptr<juce::Component> component);
    // The content (not owned) becomes a child of the dialog.
    void SetContent(juce::Component* content);
    juce::Component* GetContent() const noexcept { return m_content; }
    void SetCloseCallback(std::function<void()> callback) { m_closeCallback = std::move(callback); }
    void SetBaseSize(int width, int height) noexcept
    {
        m_baseWidth = width;
        m_baseHeight = height;
    }
    int GetBaseWidth() const noexcept { return m_baseWidth; }
    int GetBaseHeight() const noexcept { return m_baseHeight; }
    int GetMargin() const noexcept { return m_margin; }
    void SetModal(bool modal) noexcept { m_modal = modal; }
    bool IsModal() const noexcept { return m_modal; }
    const std::string& GetName() const noexcept { return m_name; }
    const std::unordered_map<std::string, std::string>& GetValues() const noexcept { return m_values; }
    TempDialog* GetWindow() const noexcept { return m_window.get(); }
    juce::Label& GetDescriptionLabel() noexcept { return m_description; }
    SmartComponent& GetTransparentPanel() noexcept { return m_transparentPanel; }

    // ---- framework and listener faces ----
    void visibilityChanged() override;
    void childBoundsChanged(juce::Component* child) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox*) override {}
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor&) override {}
    void componentVisibilityChanged(juce::Component& component) override;
    void handleMessage(const juce::Message& message) override;

private:
    struct ButtonRecord
    {
        std::unique_ptr<juce::Button> button;
        ButtonCallback callback;
    };
    struct ToggleRecord
    {
        std::unique_ptr<juce::ToggleButton> toggle;
        WidgetCallback callback;
    };
    struct EditorRecord
    {
        std::unique_ptr<juce::TextEditor> editor;
        WidgetCallback callback;
    };

    // Steps shared by both ways of opening: the cover over the parent and a new window holding the dialog.
    void CreateWindow(juce::Colour background);
    // Takes the window off the desktop and deletes it; hides the cover and the dialog.
    void DestroyWindow();

    int m_margin = 10;
    int m_buttonGap = 20;
    int m_indent = 100;
    int m_spacing = 5;
    int m_rowHeight = 32;
    bool m_modal = true;
    std::string m_name;
    int m_baseWidth;
    int m_baseHeight;
    std::vector<ButtonRecord> m_buttons;
    juce::Label m_description;
    std::vector<ToggleRecord> m_toggles;
    std::vector<std::unique_ptr<juce::ComboBox>> m_comboBoxes;
    std::vector<EditorRecord> m_editors;
    std::vector<std::unique_ptr<juce::Component>> m_ownedComponents;
    juce::Component* m_content = nullptr;
    std::function<void()> m_closeCallback;
    juce::Component::SafePointer<juce::Component> m_parentWindow;
    std::vector<juce::Component*> m_stackedComponents;
    std::unordered_map<std::string, std::string> m_values;
    std::unique_ptr<TempDialog> m_window;
    juce::Component::SafePointer<SmartComponent> m_parentPanel;
    SmartComponent m_transparentPanel;
    bool m_alwaysOnTop;
    boost::signals2::signal<void()> m_closeSignal;
};
} // namespace Veltrix::JuceVeltrixLib
