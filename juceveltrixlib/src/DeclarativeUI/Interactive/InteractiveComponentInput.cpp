// Mouse, keyboard, focus and accessibility of the interactive component.
#include "DeclarativeUI/Interactive/FocusGroup.h"
#include "DeclarativeUI/Interactive/InteractiveComponent.h"
#include "DeclarativeUI/Interactive/UrlLauncher.h"

#include "basictools/Log.h"

#include <cctype>
#include <set>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
// Turns the framework's mouse, key, focus and accessibility callbacks into named signals, log
// lines and listener calls. Mouse handlers build a bail-out checker first, then emit signals, log
// and pass the event through TellListeners, though a drag emits its signal last and a move has
// none. Keys go through keyPressed, which tries Tab traversal and shortcuts when the component is
// in a focus group, then Return, the arrows and Escape. Return and the accessibility press share
// one path that ends in mouseDown and mouseUp. The position remembered by the focus groups joins
// keyPressed and FindNextFocusable, so it has to be set before a walk.
ISignalSlotDelegate::~ISignalSlotDelegate() = default;

InteractiveComponent::InteractiveComponent(const std::string& name) : SmartComponent(name) {}

// The shortcut map and the group hold plain pointers to this component, so both are cleared here;
// a leftover one would be followed by a later shortcut or Tab. The manager is reached through the
// group, so the shortcuts go before the component leaves the group.
InteractiveComponent::~InteractiveComponent()
{
    if (m_focusGroup != nullptr)
    {
        if (FocusManager* manager = m_focusGroup->GetManager())
            manager->RemoveShortcutsTo(this);
        m_focusGroup->RemoveComponent(this);
    }
}

// Loops over a copy of the listener set, so a listener that changes the set does not disturb the
// loop. If the copy holds A and B and A removes B, B is missing from the live set and is not
// called; one added meanwhile waits for the next event. The set is ordered by pointer value, so
// the calling order does not follow the order of registration.
template <class Call>
bool InteractiveComponent::TellListeners(const juce::Component::BailOutChecker& alive, Call call)
{
    // A listener may remove itself or others, or delete the component, while it is told.
    const std::set<ISmartComponentListener*> listeners = GetListeners();
    for (ISmartComponentListener* listener : listeners)
    {
        // Has to come before the lookup: GetListeners reads this component, which the previous
        // listener may have deleted.
        if (alive.shouldBailOut())
            return false;
        if (GetListeners().count(listener) != 0)
            call(*listener);
    }
    // Catches a deletion by the last listener, after which the check inside the loop does not run
    // again.
    return !alive.shouldBailOut();
}

void InteractiveComponent::LogGuiEvent(const char* word, const juce::MouseEvent& event, int level)
{
    CLog* log = CLog::GetInstance();
    // The gate is the info level even for a line that is written at notice.
    if (!log->IsEnabled("gui_event", kLogInfo))
        return;
    VLOG("gui_event", level,
         word << " " << DescribeForLog(event.x, event.y) << " on component " << getName().toStdString());
}

void InteractiveComponent::OpenUrlOfComponent()
{
    const std::string& url = GetUrl();
    // Nothing is launched for an empty text, nor for one that the framework parses to an empty
    // URL.
    if (url.empty() || juce::URL(juce::String::fromUTF8(url.c_str())).isEmpty())
        return;
    OpenUrl(url);
}

// The signals go out before the enabled test, so a disabled component still emits them; the url
// and the listeners come after it. With the click moment set to mouse down, a press and release
// tells OnClick, OnMouseDown, OnMouseUp; otherwise OnMouseDown, OnClick, OnMouseUp.
void InteractiveComponent::mouseDown(const juce::MouseEvent& event)
{
    const juce::Component::BailOutChecker alive(this);
    Emit("MouseDown", getName().toStdString());
    if (alive.shouldBailOut())
        return;
    Emit("MouseDownVoid");
    if (alive.shouldBailOut())
        return;
    Emit("MouseClick", 1);
    if (alive.shouldBailOut())
        return;
    LogGuiEvent("Down", event, GetDebugOutline() ? kLogNotice : kLogInfo);
    if (!isEnabled())
        return;
    OpenUrlOfComponent();
    if (GetClickOnMouseDown() && !TellListeners(alive, [&](ISmartComponentListener& l) { l.OnClick(this, event); }))
        return;
    TellListeners(alive, [&](ISmartComponentListener& l) { l.OnMouseDown(this, event); });
}

// MouseClick carries 0 here, the counterpart of the 1 from mouseDown. Both handlers read the same
// click setting, so a press and release on an enabled component tells one OnClick as long as that
// setting does not change in between.
void InteractiveComponent::mouseUp(const juce::MouseEvent& event)
{
    const juce::Component::BailOutChecker alive(this);
    Emit("MouseUpVoid");
    if (alive.shouldBailOut())
        return;
    Emit("MouseClick", 0);
    if (alive.shouldBailOut())
        return;
    LogGuiEvent("Up", event, kLogInfo);
    if (!isEnabled())
        return;
    if (!GetClickOnMouseDown() && !TellListeners(alive, [&](ISmartComponentListener& l) { l.OnClick(this, event); }))
        return;
    TellListeners(alive, [&](ISmartComponentListener& l) { l.OnMouseUp(this, event); });
}

void InteractiveComponent::mouseMove(const juce::MouseEvent& event)
{
    const juce::Component::BailOutChecker alive(this);
    LogGuiEvent("Move", event, kLogInfo);
    if (isEnabled() && !TellListeners(alive, [&](ISmartComponentListener& l) { l.OnMouseMove(this, event); }))
        return;
    // With the debug outline on, a move overwrites the name of the outermost parent with the mouse
    // position; the former name is not kept here.
    if (GetDebugOutline())
    {
        juce::Component* top = this;
        while (top->getParentComponent() != nullptr)
            top = top->getParentComponent();
        top->setName(juce::String::fromUTF8(DescribeForLog(event.x, event.y).c_str()));
    }
}

void InteractiveComponent::mouseDrag(const juce::MouseEvent& event)
{
    const juce::Component::BailOutChecker alive(this);
    LogGuiEvent("Drag", event, kLogInfo);
    if (isEnabled() && !TellListeners(alive, [&](ISmartComponentListener& l) { l.OnMouseDrag(this, event); }))
        return;
    // Emitted for a disabled component as well. As the last step it needs no check after it. The y
    // is relative to this component, so dragging above its top edge gives a negative number.
    Emit("ComponentDraggedY", event.y);
}

// Hover does not depend on the enabled state: there is no isEnabled test here, nor in mouseExit
// and mouseDoubleClick. MouseHover carries 1 on entering and 0 on leaving.
void InteractiveComponent::mouseEnter(const juce::MouseEvent& event)
{
    const juce::Component::BailOutChecker alive(this);
    Emit("MouseHover", 1);
    if (alive.shouldBailOut())
        return;
    LogGuiEvent("Enter", event, kLogInfo);
    TellListeners(alive, [&](ISmartComponentListener& l) { l.OnMouseEnter(this, event); });
}

void InteractiveComponent::mouseExit(const juce::MouseEvent& event)
{
    const juce::Component::BailOutChecker alive(this);
    Emit("MouseHover", 0);
    if (alive.shouldBailOut())
        return;
    LogGuiEvent("Exit", event, kLogInfo);
    TellListeners(alive, [&](ISmartComponentListener& l) { l.OnMouseExit(this, event); });
}

void InteractiveComponent::mouseDoubleClick(const juce::MouseEvent& event)
{
    const juce::Component::BailOutChecker alive(this);
    Emit("MouseDoubleClickVoid");
    if (alive.shouldBailOut())
        return;
    LogGuiEvent("Double Click", event, kLogInfo);
    TellListeners(alive, [&](ISmartComponentListener& l) { l.OnDoubleClick(this, event); });
}

// Focus changes reach the listeners alone: no named signal, no log line, and the cause is dropped.
void InteractiveComponent::focusGained(FocusChangeType)
{
    const juce::Component::BailOutChecker alive(this);
    TellListeners(alive, [&](ISmartComponentListener& l) { l.OnFocusGained(this); });
}

void InteractiveComponent::focusLost(FocusChangeType)
{
    const juce::Component::BailOutChecker alive(this);
    TellListeners(alive, [&](ISmartComponentListener& l) { l.OnFocusLost(this); });
}

// Press position and press time equal those of the event itself, so it reads as a single click
// without a drag. No modifier or button flags are set, so a listener that asks the event which
// button is down finds none.
juce::MouseEvent InteractiveComponent::MakeSyntheticMouseEvent(float x, float y)
{
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> position(x, y);
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(source, position, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                            juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, this, this, now,
                            position, now, 1, false);
}

// Runs press and release in one call, with the key highlight set while mouseUp runs. The answer is
// true even when a call-out deleted the component: the key was used, and the highlight of a
// deleted component must not be touched.
bool InteractiveComponent::ClickWithReturn()
{
    const juce::Component::BailOutChecker alive(this);
    const juce::MouseEvent event = MakeSyntheticMouseEvent();
    mouseDown(event);
    if (alive.shouldBailOut())
        return true;
    SetKeyHighlight(true);
    if (GetRepaintsOnMouseActivity())
        repaint();
    mouseUp(event);
    if (alive.shouldBailOut())
        return true;
    SetKeyHighlight(false);
    if (GetRepaintsOnMouseActivity())
        repaint();
    return true;
}

// The order of the tests decides who gets a key. Shortcuts come before Return, the arrows and
// Escape, so a shortcut registered for Escape keeps that key from the listeners. Outside a focus
// group Tab matches nothing and ends at the final false, which leaves it to the framework.
bool InteractiveComponent::keyPressed(const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    if (m_focusGroup != nullptr)
    {
        if (code == juce::KeyPress::tabKey)
        {
            const bool forward = !key.getModifiers().isShiftDown();
            // The walk starts at the component that has the key, wherever the focus came from.
            m_focusGroup->MakeCurrent(this);
            InteractiveComponent* found = FindNextFocusable(forward);
            // When the search gives nothing, the first component of the tree is taken, for a
            // backward step too.
            if (found == nullptr && m_focusGroup->GetManager() != nullptr)
                found = FocusGroup::First(*m_focusGroup->GetManager(), true);
            if (found == nullptr)
                return false;
            // The accepted component becomes current, so the next Tab moves on from it.
            if (FocusGroup* group = found->GetFocusGroup())
                group->MakeCurrent(found);
            // Comes after MakeCurrent because taking the focus can run focus listeners, which then
            // find the groups already up to date.
            found->grabKeyboardFocus();
            return true;
        }
        if (FocusManager* manager = m_focusGroup->GetManager())
            if (InteractiveComponent* target = manager->FindShortcut(MakeShortcutString(key.getModifiers().getRawFlags(), code)))
            {
                target->grabKeyboardFocus();
                return true;
            }
    }
    if (code == juce::KeyPress::returnKey)
    {
        // With Return clicks off the listeners are only informed; the false answer lets the
        // framework offer the key to the parent components.
        if (!GetReturnKeyClicks())
        {
            const juce::Component::BailOutChecker alive(this);
            TellListeners(alive, [&](ISmartComponentListener& l) { l.OnReturnKey(this); });
            return false;
        }
        return ClickWithReturn();
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const bool up = code == juce::KeyPress::upKey;
        bool consumed = false;
        const juce::Component::BailOutChecker alive(this);
        // The call stands left of ||, so a listener is told even after an earlier one consumed the
        // key; swapped, the short circuit would skip it. The result is a local, so it can still be
        // returned if the component went meanwhile.
        TellListeners(alive, [&](ISmartComponentListener& l) { consumed = l.OnUpDownKey(this, up) || consumed; });
        return consumed;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        bool consumed = false;
        const juce::Component::BailOutChecker alive(this);
        TellListeners(alive, [&](ISmartComponentListener& l) { consumed = l.OnEscapeKey(this) || consumed; });
        return consumed;
    }
    return false;
}

// Modifiers are added in a fixed order, so a combination has one spelling: Ctrl, Shift and key
// code 0x53 give "Ctrl+Shift+s". Other bits in modifiers, such as mouse buttons, are ignored,
// which lets keyPressed pass the raw flags.
std::string InteractiveComponent::MakeShortcutString(int modifiers, int keyCode)
{
    if (keyCode <= 0)
    {
        VLOG("common", kLogError, keyCode << " : Invalid key code, cannot create a shortcut string");
        return {};
    }
    std::string text;
    if ((modifiers & juce::ModifierKeys::ctrlModifier) != 0)
        text += "Ctrl+";
    if ((modifiers & juce::ModifierKeys::shiftModifier) != 0)
        text += "Shift+";
    if ((modifiers & juce::ModifierKeys::altModifier) != 0)
        text += "Alt+";
    // The range stops before 0x7F, which is a control code. In the other branch the KeyPress is
    // built without modifiers, so its description does not repeat the prefixes added above.
    if (keyCode >= 0x20 && keyCode < 0x7F)
        text += static_cast<char>(std::tolower(keyCode));
    else
        text += juce::KeyPress(keyCode).getTextDescription().toStdString();
    return text;
}

// Steps from the position the groups remember, so the caller first makes this component current,
// as keyPressed does. Starting at A with B disabled and C hidden, a forward walk rejects B and C
// and, on coming back to A, returns A itself if it qualifies, since the start is not put in
// rejected. A search that finds none still leaves the groups moved.
InteractiveComponent* InteractiveComponent::FindNextFocusable(bool forward)
{
    if (m_focusGroup == nullptr)
        return nullptr;
    std::set<InteractiveComponent*> rejected;
    InteractiveComponent* from = this;
    for (;;)
    {
        InteractiveComponent* c = FocusGroup::Next(from->GetFocusGroup(), forward);
        if (c == nullptr)
            return nullptr;
        const juce::AccessibilityHandler* handler = c->getAccessibilityHandler();
        // A component without an accessibility handler counts as not ignored.
        const bool ignored = handler != nullptr
                             && (handler->getRole() == juce::AccessibilityRole::ignored || handler->getCurrentState().isIgnored());
        if (c->isVisible() && c->isShowing() && c->isEnabled() && !ignored && c->getWantsKeyboardFocus())
            return c;
        // Round the whole tree without an acceptable component: there is none.
        if (!rejected.insert(c).second)
            return nullptr;
        FocusGroup* group = c->GetFocusGroup();
        if (group == nullptr)
            return nullptr;
        // Next moves on from the current component, so the rejected one has to become current;
        // otherwise the next step would not start after it.
        group->MakeCurrent(c);
        from = c;
    }
}

void InteractiveComponent::SetAccessibilityTexts(const std::string& title, const std::string& description,
                                                 const std::string& help, bool notify)
{
    setTitle(juce::String::fromUTF8(title.c_str()));
    setDescription(juce::String::fromUTF8(description.c_str()));
    setHelpText(juce::String::fromUTF8(help.c_str()));
    // The texts are set first, so whoever reacts to the event reads the new ones. One title event
    // stands for all three texts.
    if (notify)
        if (juce::AccessibilityHandler* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent(juce::AccessibilityEvent::titleChanged);
}

std::unique_ptr<juce::AccessibilityHandler> InteractiveComponent::createAccessibilityHandler()
{
    return std::make_unique<SmartComponentAH>(*this);
}

// The role is unspecified rather than ignored; FindNextFocusable passes over components with the
// ignored role.
InteractiveComponent::SmartComponentAH::SmartComponentAH(InteractiveComponent& component)
    // The action runs only after construction, so the handler's own (virtual) Press is called.
    : juce::AccessibilityHandler(component, juce::AccessibilityRole::unspecified,
                                 juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press,
                                                                        [this] { Press(); })),
      m_component(component)
{
}

InteractiveComponent::SmartComponentAH::~SmartComponentAH() = default;

// Goes through keyPressed, so the rules for Return hold here too: with Return clicks off, the
// listeners get OnReturnKey and no click takes place.
void InteractiveComponent::SmartComponentAH::Press()
{
    m_component.keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys(), 0));
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
