#pragma once
// The component base as the user meets it: SmartComponent plus input (mouse, keyboard, Tab
// traversal through focus groups, shortcuts, accessibility press) and its fixed vocabulary of named
// signals and slots, created on demand by name (CreateSignal / CreateSlot).
//
// Input: every mouse handler emits its named signals (only those that were created), writes a
// "gui_event" log line when that category logs at info, and tells the listeners; clicks, presses,
// releases, moves and drags reach the listeners (and open the url) only while the component is
// enabled. Return clicks the component (mouse down and up at (0, 0)) unless SetReturnKeyClicks(false);
// Escape and the up and down arrows go to the listeners.
//
// A signal's slot or a listener may delete the component (an OK button closing its panel): every
// handler checks after each call-out that the component still exists and stops otherwise.
// Slots catch what the action throws (a wrong-kind value for an attribute setter) and log it
// (category "gui", error) so that nothing escapes into the framework's event dispatch.
//
// Signals: each created signal is owned here and registered under its name; asking again for a
// name that exists answers true and keeps the live signal (and its connections).
//
// Threads: message thread only.

#include "DeclarativeUI/SmartComponent.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
class FocusGroup;
class InteractiveComponent;

// Adds names of its own to a component's signals and slots (not owned by the component).
class ISignalSlotDelegate
{
public:
    virtual ~ISignalSlotDelegate();
    virtual bool CreateSignal(InteractiveComponent& component, const std::string& name) = 0;
    virtual bool CreateSlot(InteractiveComponent& component, const std::string& name) = 0;
};

// The owned named signals. A base placed before SmartComponent, so the signals outlive the
// registry that points at them (bases are destroyed in reverse order).
class NamedSignalStore
{
protected:
    static constexpr size_t kSignalCount = 20;
    // The signal table in the order the factory tests the names; tag 0, 1 or 5.
    struct SignalName
    {
        const char* name;
        int tag;
    };
    static const std::array<SignalName, kSignalCount>& SignalTable();

    std::array<std::unique_ptr<VoidSignal>, kSignalCount> m_voidSignals;
    std::array<std::unique_ptr<IntSignal>, kSignalCount> m_intSignals;
    std::array<std::unique_ptr<StringSignal>, kSignalCount> m_stringSignals;
};

class InteractiveComponent : private NamedSignalStore, public SmartComponent
{
public:
    explicit InteractiveComponent(const std::string& name);
    ~InteractiveComponent() override;

    // ---- signals and slots ----
    bool CreateSignal(const std::string& name) override;
    bool CreateSlot(const std::string& name) override;
    // The attribute slots "SetAttributeInt|Double|Str|Color" and "Set" + CamelCase attribute name.
    static bool CreateAttributeSlot(InteractiveComponent& component, std::string_view name);
    // BgImageMarginX -> bg-image-margin-x, URLPath -> url-path, URL -> url.
    static std::string CamelCaseToAttributeName(std::string_view camel);
    // Hexadecimal AARRGGBB (optional "0x", leading blanks); 0x00FFFFFF for no number or more than 32 bits.
    static juce::Colour ParseSlotColour(const std::string& text);

    void SetSignalSlotDelegate(ISignalSlotDelegate* delegate) noexcept { m_delegate = delegate; }
    bool GetTooltipDisplayOnlyParamName() const noexcept { return m_tooltipOnlyParamName; }

    // Called by the slot "UpdateOnColorChanged": derived components react to colour changes here.
    virtual void UpdateOnColourChanged() {}

    // ---- input ----
    // Return-key clicks and the click moment are the base's (SetReturnKeyClicks, SetClickOnMouseDown).
    FocusGroup* GetFocusGroup() const noexcept { return m_focusGroup; }
    // Kept by FocusGroup::AddComponent / RemoveComponent; not owned.
    void SetFocusGroup(FocusGroup* group) noexcept { m_focusGroup = group; }

    // "Ctrl+" "Shift+" "Alt+" then the key: a printable ASCII key as its one lower-case character,
    // any other key by the framework's name of it ("cursor up", "F5", "#10000052"), so no two keys
    // share a text. A key code <= 0 logs an error and gives "".
    static std::string MakeShortcutString(int modifiers, int keyCode);

    // The next component of the focus tree (forward or backward) that can take the keyboard focus,
    // or none; visits each candidate at most once.
    InteractiveComponent* FindNextFocusable(bool forward);

    void SetAccessibilityTexts(const std::string& title, const std::string& description, const std::string& help,
                               bool notify);

    class SmartComponentAH : public juce::AccessibilityHandler
    {
    public:
        explicit SmartComponentAH(InteractiveComponent& component);
        ~SmartComponentAH() override;
        virtual void Press();

    private:
        InteractiveComponent& m_component;
    };

    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // A mouse event of the main mouse source at (x, y) on this component (Return key, simulation slots).
    juce::MouseEvent MakeSyntheticMouseEvent(float x = 0.0f, float y = 0.0f);

private:
    template <class F>
    void RegisterGuardedSlot(const std::string& name, F action);
    bool CreateFixedSlot(const std::string& name);
    void LogGuiEvent(const char* word, const juce::MouseEvent& event, int level);
    // Tells every listener (still registered) through call; false when the component went meanwhile.
    template <class Call>
    bool TellListeners(const juce::Component::BailOutChecker& alive, Call call);
    void OpenUrlOfComponent();
    bool ClickWithReturn();

    ISignalSlotDelegate* m_delegate = nullptr;
    bool m_tooltipOnlyParamName = false; // written by the slot "TooltipDisplayOnlyParamName"
    FocusGroup* m_focusGroup = nullptr;
};
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
