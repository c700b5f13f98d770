// The named signals and slots of the interactive component.
#include "DeclarativeUI/Interactive/InteractiveComponent.h"

#include "basictools/Log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <functional>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
// Builds signals and slots from their names at the moment they are asked for. CreateSignal looks
// the name up in one table, whose index also picks the owning array cell, and then falls back to
// the delegate. CreateSlot goes from the fixed names through the effects, the tooltip flag and the
// delegate to the attribute slots, so an earlier stage hides a later one. Slot actions are lambdas
// wrapped by GuardSlot before they are registered; they hold the component as a plain pointer and
// must not run after it is gone. A lambda's parameters fix the arguments its slot takes.
const std::array<NamedSignalStore::SignalName, NamedSignalStore::kSignalCount>& NamedSignalStore::SignalTable()
{
    // A row's position is its index in the three signal arrays, and its tag says which of them is
    // used. A new row needs kSignalCount raised with it; a count above the number of rows would
    // leave null names, which the string comparison in CreateSignal cannot take.
    static const std::array<SignalName, kSignalCount> table{{
        {"ComponentChanged", e_void_string},
        {"MouseDown", e_void_string},
        {"MouseDownVoid", e_void_void},
        {"MouseUpVoid", e_void_void},
        {"MouseClick", e_void_int},
        {"MouseDoubleClickVoid", e_void_void},
        {"MouseHover", e_void_int},
        {"IsVisible", e_void_void},
        {"IsNotVisible", e_void_void},
        {"SwitchToVisible", e_void_void},
        {"SwitchToNotVisible", e_void_void},
        {"HeightChanged", e_void_int},
        {"WidthChanged", e_void_int},
        {"ComponentDraggedY", e_void_int},
        {"TextChanged", e_void_string},
        {"TextChangedVoid", e_void_void},
        {"VisibilityChanged", e_void_int},
        {"IsShown", e_void_int},
        {"EnablementChanged", e_void_int},
        {"NewTooltipMessage", e_void_string},
    }};
    return table;
}

// The name "MouseClick" is found at index 4 with the int tag, so m_intSignals[4] is filled while
// cell 4 of the other two arrays stays null. The registry gets a plain pointer; the array cell
// keeps the ownership.
bool InteractiveComponent::CreateSignal(const std::string& name)
{
    const auto& table = SignalTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (name != table[i].name)
            continue;
        // Asked again: the live signal stays (re-creating it would drop its connections and leave
        // the registry pointing at a deleted signal).
        switch (table[i].tag)
        {
        case e_void_void:
            if (m_voidSignals[i] == nullptr)
            {
                m_voidSignals[i] = std::make_unique<VoidSignal>();
                RegisterSignal(name, m_voidSignals[i].get());
            }
            return true;
        case e_void_int:
            if (m_intSignals[i] == nullptr)
            {
                m_intSignals[i] = std::make_unique<IntSignal>();
                RegisterSignal(name, m_intSignals[i].get());
            }
            return true;
        // Takes the string signals, the one tag of the table not named in a case above.
        default:
            if (m_stringSignals[i] == nullptr)
            {
                m_stringSignals[i] = std::make_unique<StringSignal>();
                RegisterSignal(name, m_stringSignals[i].get());
            }
            return true;
        }
    }
    // The delegate is asked only for names outside the table, so it cannot replace a built-in
    // signal. Without a delegate an unknown name gives false.
    return m_delegate != nullptr && m_delegate->CreateSignal(*this, name);
}

namespace
{
// Runs a slot's action; what it throws is logged here, at the boundary to the signal that called it.
template <class... A>
std::function<void(A...)> GuardSlot(const std::string& name, std::function<void(A...)> action)
{
    // Name and action are stored inside the closure, since it runs long after the caller's
    // variables are gone. A parameter type that is a reference stays one, so a text argument
    // reaches the action without a copy.
    return [name, action = std::move(action)](A... args) {
        try
        {
            action(args...);
        }
        catch (const std::exception& e)
        {
            VLOG("gui", kLogError, "Slot " << name << " failed: " << e.what());
        }
        catch (...)
        {
            // Covers thrown objects that do not derive from std::exception; without it they would
            // pass on into the signal's caller.
            VLOG("gui", kLogError, "Slot " << name << " failed with an unknown exception");
        }
    };
}

// The signature is deduced from the lambda's own parameter list: [this](int v) becomes void(int).
// The lambda therefore needs plain parameter types; one with auto parameters could not be deduced.
template <class F>
void RegisterGuarded(Slots& slots, const std::string& name, F action)
{
    slots.RegisterSlot(name, GuardSlot(name, std::function(std::move(action))));
}

// Plain ASCII tests that do not depend on the locale, so attribute names come out the same on
// every system.
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

const std::string& ComponentNameOf(InteractiveComponent& c) { return c.GetMainLook().GetTitle(); }
} // namespace

// The component is its own slot registry, hence *this. CreateAttributeSlot is static and calls
// RegisterGuarded directly instead.
template <class F>
void InteractiveComponent::RegisterGuardedSlot(const std::string& name, F action)
{
    RegisterGuarded(*this, name, std::move(action));
}

// Reads the leading hexadecimal digits and ignores what follows them. "0xFF336699" is opaque;
// "336699" has no alpha digits, so its alpha is 0 and the colour is fully transparent. "123456789"
// needs more than 32 bits and gives the fallback.
juce::Colour InteractiveComponent::ParseSlotColour(const std::string& text)
{
    const juce::Colour fallback(0x00FFFFFFu);
    const char* start = text.c_str();
    // Blanks are skipped by hand, although strtoull would do it too, so that the test for a minus
    // sign sees the first real character.
    while (std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    // strtoul would wrap a negative number round to a large value.
    if (*start == '-')
        return fallback;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // make a good number look too large.
    errno = 0;
    const unsigned long long value = std::strtoull(start, &end, 16);
    // end equal to start means that no digit was read, as for an empty text.
    if (end == start || errno == ERANGE || value > 0xFFFFFFFFull)
        return fallback;
    return juce::Colour(static_cast<juce::uint32>(value));
}

// A dash goes before a capital that starts a word: one after a non-capital, or the last capital of
// a run when something other than a capital follows. In "URLPath" the R and L get none, while P,
// followed by a, does. Digits count as non-capitals, so "AB2" gives "a-b2".
std::string InteractiveComponent::CamelCaseToAttributeName(std::string_view camel)
{
    std::string out;
    out.reserve(camel.size() + 4);
    for (size_t i = 0; i < camel.size(); ++i)
    {
        const char c = camel[i];
        if (i == 0 || !IsUpper(c))
        {
            out += ToLower(c);
            continue;
        }
        const bool afterUpper = IsUpper(camel[i - 1]);
        // The size test comes first, so the last character is never compared with one past the
        // end; a capital there ends its run without a dash, as in "URL".
        const bool beforeLower = i + 1 < camel.size() && !IsUpper(camel[i + 1]);
        if (!afterUpper || beforeLower)
            out += '-';
        out += ToLower(c);
    }
    return out;
}

// The delegate is asked before the attributes, so it can claim a name that starts with "Set", and
// a name it accepts causes no "not found" log line. Names from the earlier stages never reach it.
bool InteractiveComponent::CreateSlot(const std::string& name)
{
    if (CreateFixedSlot(name))
        return true;
    // Names count from 1 and effects from 0: "ActivateComponentFX_1" drives effect 0. The effect
    // must exist when the slot is asked for; with two effects, "ActivateComponentFX_3" goes on to
    // the later stages.
    for (size_t n = 1; n <= GetFXCount(); ++n)
    {
        if (name != "ActivateComponentFX_" + std::to_string(n))
            continue;
        const size_t index = n - 1;
        RegisterGuardedSlot(name, [this, index](int value) {
            // Tested again at each call, because the number of effects may have dropped since the
            // slot was created.
            if (index < GetFXCount())
            {
                ComponentFX* fx = GetFX(index);
                // The cached image is dropped only on the change from inactive to active; a
                // repeated positive value leaves it alone.
                if (value > 0 && !fx->IsActive())
                    fx->DropCachedImage();
                fx->SetActive(value > 0);
            }
            repaint();
        });
        return true;
    }
    if (name == "TooltipDisplayOnlyParamName")
    {
        RegisterGuardedSlot(name, [this](int value) { m_tooltipOnlyParamName = value > 0; });
        return true;
    }
    if (m_delegate != nullptr && m_delegate->CreateSlot(*this, name))
        return true;
    return CreateAttributeSlot(*this, name);
}

// Answers false for a name outside the list without logging, which lets CreateSlot try its other
// sources. The parameters in a branch tell what the signal must carry: S a text, int a number,
// none a void signal.
bool InteractiveComponent::CreateFixedSlot(const std::string& name)
{
    using S = const std::string&;
    // The slot table, in the order the names are tested.
    if (name == "SetImage")
        RegisterGuardedSlot(name, [this](S v) {
            // An empty text is ignored here and the present image stays, unlike the background
            // slots below, where it removes the image.
            if (!v.empty())
                SetStateImageReloaded("image", v);
        });
    else if (name == "SetBackgroundImage" || name == "SetBackgroundImageHover")
    {
        // The state name is worked out once, when the slot is created, and copied into the lambda,
        // so one body serves both slot names.
        const std::string state = name == "SetBackgroundImage" ? "bg-image" : "bg-image-hover";
        RegisterGuardedSlot(name, [this, state](S v) {
            if (!v.empty())
                SetStateImage(state, v, true);
            else
                RemoveStateImage(state);
            repaint();
        });
    }
    else if (name == "SetBackgroundAndHoverImages")
        RegisterGuardedSlot(name, [this](S v) {
            // An empty text has to clear the normal and the hover image separately, as each is a
            // state of its own.
            if (!v.empty())
                SetBackgroundImage(v);
            else
            {
                RemoveStateImage("bg-image");
                RemoveStateImage("bg-image-hover");
            }
        });
    else if (name == "UpdateOnColorChanged")
        RegisterGuardedSlot(name, [this]() { UpdateOnColourChanged(); });
    else if (name == "SetText")
        RegisterGuardedSlot(name, [this](S v) { GetMainLook().SetText(v); });
    else if (name == "SetTextUpperCase")
        RegisterGuardedSlot(name, [this](S v) {
            // Works on a copy because the argument is const. The conversion goes byte by byte; the
            // cast keeps bytes above 0x7F valid as arguments of toupper.
            std::string upper = v;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            GetMainLook().SetText(upper);
        });
    else if (name == "SetTextColor")
        RegisterGuardedSlot(name, [this](S v) {
            // A text that is no colour does not leave the old one in place: ParseSlotColour then
            // gives transparent white, which is set like any other. The colour slots below behave
            // the same.
            GetMainLook().SetTextColour(ParseSlotColour(v));
            repaint();
        });
    else if (name == "SetTextDisableColor")
        RegisterGuardedSlot(name, [this](S v) {
            GetDisabledLook().SetTextColour(ParseSlotColour(v));
            repaint();
        });
    else if (name == "SetBackgroundColor")
        RegisterGuardedSlot(name, [this](S v) {
            GetMainLook().GetBackground().SetColour(ParseSlotColour(v));
            repaint();
        });
    else if (name == "SetBorderColor")
        RegisterGuardedSlot(name, [this](S v) {
            GetMainLook().GetBorder().SetColour(ParseSlotColour(v));
            repaint();
        });
    else if (name == "DisplayBorder")
        RegisterGuardedSlot(name, [this](int v) {
            // Goes through the setter of the "border" attribute, so the slot and the attribute act
            // on the same state.
            GetAttributeTable().Find("border").setter(GetMainLook(), AttributeValue(v > 0));
            repaint();
        });
    else if (name == "SetForegroundColor")
        RegisterGuardedSlot(name, [this](S v) {
            GetMainLook().GetForeground().SetColour(ParseSlotColour(v));
            repaint();
        });
    else if (name == "OpenComponent")
        RegisterGuardedSlot(name, [this](S) { Open(); });
    else if (name == "CloseComponent")
        RegisterGuardedSlot(name, [this](S) { Close(); });
    else if (name == "OpenComponentVoid")
        RegisterGuardedSlot(name, [this]() { Open(); });
    else if (name == "CloseComponentVoid")
        RegisterGuardedSlot(name, [this]() { Close(); });
    else if (name == "OpenOrCloseVoid")
        RegisterGuardedSlot(name, [this]() { Hide(isVisible() ? 1 : 0); });
    else if (name == "OpenOrClose")
        RegisterGuardedSlot(name, [this](int v) { Show(v); });
    else if (name == "CloseOrOpen")
        RegisterGuardedSlot(name, [this](int v) { Hide(v); });
    else if (name == "SetHeight")
        RegisterGuardedSlot(name, [this](int v) { SetHeight(v); });
    else if (name == "SetWidth")
        RegisterGuardedSlot(name, [this](int v) { SetWidth(v); });
    else if (name == "SimulateMouseDown")
        RegisterGuardedSlot(name, [this]() { mouseDown(MakeSyntheticMouseEvent()); });
    else if (name == "SimulateMouseHover")
        RegisterGuardedSlot(name, [this](int v) {
            // Highlight and repaint come before the mouse handler, because a signal or listener
            // called from there may delete the component; nothing is touched after it.
            SetKeyHighlight(v > 0);
            if (GetRepaintsOnMouseActivity())
                repaint();
            if (v > 0)
                mouseEnter(MakeSyntheticMouseEvent());
            else
                mouseExit(MakeSyntheticMouseEvent());
        });
    else if (name == "SetEnabled")
        RegisterGuardedSlot(name, [this](int v) { setEnabled(v > 0); });
    else if (name == "SetDisabled")
        RegisterGuardedSlot(name, [this](int v) { setEnabled(v < 1); });
    else if (name == "SetEnabledVoid")
        RegisterGuardedSlot(name, [this]() { setEnabled(true); });
    else if (name == "SetDisabledVoid")
        RegisterGuardedSlot(name, [this]() { setEnabled(false); });
    else if (name == "SetAlpha")
        RegisterGuardedSlot(name, [this](int v) {
            // Maps 0 to 255 onto 0 to 1: 255 gives 1.0 and 51 gives 0.2. The float divisor
            // matters, as integer division would turn the values below 255 into 0.
            SetAlpha(static_cast<float>(v) / 255.0f, false);
            repaint();
        });
    else if (name == "SetInterceptMouseClick")
        RegisterGuardedSlot(name, [this](int v) { setInterceptsMouseClicks(v > 0, v > 0); });
    else if (name == "SetInterceptMouseClickAllowClickOnChildren")
        RegisterGuardedSlot(name, [this](int v) { setInterceptsMouseClicks(v > 0, true); });
    else if (name == "SetNotInterceptMouseClickAllowClickOnChildren")
        RegisterGuardedSlot(name, [this](int v) { setInterceptsMouseClicks(v == 0, true); });
    else if (name == "SetUnderlined")
        RegisterGuardedSlot(name, [this](int v) {
            GetMainLook().GetTextDrawable().SetUnderline(v > 0);
            repaint();
        });
    else
        return false;
    return true;
}

// Offers two sorts of slot. The four generic ones get the attribute name with the call and look it
// up each time; a "Set" name is resolved once, here, and fails at creation if the attribute is
// unknown or read only. Both write to the main look.
bool InteractiveComponent::CreateAttributeSlot(InteractiveComponent& component, std::string_view name)
{
    // The lambdas copy this pointer; capturing the reference parameter by value would try to copy
    // the component itself.
    InteractiveComponent* c = &component;
    // An owned copy, since name is only a view and its text may be gone when the slot is called
    // and needs it for a log line.
    const std::string slot(name);
    // The row of attribute for a call of a generic slot; null (and log line A or B) when it cannot be set.
    auto rowFor = [c, slot](const std::string& attribute) -> const AttributeDescriptor* {
        // The attribute name arrives with the call, so a mistake shows only then: it is logged and
        // the call changes nothing.
        const AttributeDescriptor* row = c->GetAttributeTable().TryFind(attribute);
        if (row == nullptr)
        {
            VLOG("gui", kLogError,
                 "Slot " << slot << ": attribute '" << attribute << "' not found in component " << ComponentNameOf(*c));
            return nullptr;
        }
        if ((row->flags & kAttributeReadOnly) != 0)
        {
            VLOG("gui", kLogError,
                 "Slot " << slot << ": attribute '" << attribute << "' is read only in component " << ComponentNameOf(*c));
            return nullptr;
        }
        return row;
    };
    using S = const std::string&;
    if (name == "SetAttributeInt")
    {
        RegisterGuarded(*c, slot, [c, rowFor](S attribute, int value) {
            if (const AttributeDescriptor* row = rowFor(attribute))
                row->setter(c->GetMainLook(), AttributeValue(static_cast<std::int64_t>(value)));
        });
        return true;
    }
    if (name == "SetAttributeDouble")
    {
        RegisterGuarded(*c, slot, [c, rowFor](S attribute, double value) {
            if (const AttributeDescriptor* row = rowFor(attribute))
                row->setter(c->GetMainLook(), AttributeValue(value));
        });
        return true;
    }
    if (name == "SetAttributeStr")
    {
        RegisterGuarded(*c, slot, [c, rowFor](S attribute, S value) {
            // The text is handed over by pointer, which is good only while the call lasts.
            if (const AttributeDescriptor* row = rowFor(attribute))
                row->setter(c->GetMainLook(), AttributeValue(&value));
        });
        return true;
    }
    if (name == "SetAttributeColor")
    {
        RegisterGuarded(*c, slot, [c, rowFor](S attribute, S value) {
            if (const AttributeDescriptor* row = rowFor(attribute))
                row->setter(c->GetMainLook(), AttributeValue(ParseSlotColour(value)));
        });
        return true;
    }
    // The length test turns away a bare "Set", which would otherwise look up an empty attribute
    // name.
    if (name.size() <= 3 || name.substr(0, 3) != "Set")
        return false;
    // "SetBgImageMarginX" loses its first three letters, and "BgImageMarginX" becomes
    // "bg-image-margin-x".
    const std::string attribute = CamelCaseToAttributeName(name.substr(3));
    const AttributeDescriptor* row = c->GetAttributeTable().TryFind(attribute);
    if (row == nullptr)
    {
        VLOG("gui", kLogWarning,
             "Slot " << slot << ": attribute '" << attribute << "' not found in component '" << ComponentNameOf(*c) << "'");
        return false;
    }
    // Tested at creation, so the lambdas below can call the setter without looking at the flags
    // again.
    if ((row->flags & kAttributeReadOnly) != 0)
    {
        VLOG("gui", kLogError,
             "Slot " << slot << ": attribute '" << attribute << "' is read only in component '" << ComponentNameOf(*c) << "'");
        return false;
    }
    // The row stays valid: the table is static and read-only once built.
    switch (row->type)
    {
    // The attribute's type decides the argument of the slot: a real number takes a double, text
    // and colour take a string, and the flag and integer types take an int.
    case kAttributeReal:
        RegisterGuarded(*c, slot, [c, row](double v) { row->setter(c->GetMainLook(), AttributeValue(v)); });
        return true;
    case kAttributeText:
        RegisterGuarded(*c, slot, [c, row](S v) { row->setter(c->GetMainLook(), AttributeValue(&v)); });
        return true;
    case kAttributeColour:
        RegisterGuarded(*c, slot, [c, row](S v) { row->setter(c->GetMainLook(), AttributeValue(ParseSlotColour(v))); });
        return true;
    case kAttributeFlag:
    case kAttributeInt:
    case kAttributeInt2:
        // The int is widened to 64 bits for flags too, so their setter receives a number here,
        // whereas the slot "DisplayBorder" passes a bool.
        RegisterGuarded(*c, slot, [c, row](int v) { row->setter(c->GetMainLook(), AttributeValue(static_cast<std::int64_t>(v))); });
        return true;
    // Other attribute types get no slot, and the false answer comes without a log line.
    default:
        return false;
    }
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
