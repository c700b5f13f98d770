// Construction, destruction, the attribute table and the small accessors of the component base.
#include "DeclarativeUI/SmartComponent.h"

#include "DeclarativeUI/Interactive/FocusGroup.h"

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
// Builds and tears down a JUCE component that doubles as its own drawable look, and publishes its
// settings as one shared table of named attributes. A write by name goes to the setter of a table
// row, which casts the generic holder back to the component and then calls a setter, changes a
// member or forwards to the hover or disabled look. Several rows share state: the resize mode, the
// mouse-repaint flag and the pair of mouse-interception flags are each reached from more than one
// name, so the order of writes can matter. Teardown is ordered too: focus and listeners are dealt
// with while the component is still whole, and the effect layers go last.
ISmartComponentListener::~ISmartComponentListener() = default;

SmartComponent::SmartComponent(const std::string& name)
    : juce::Component(juce::String::fromUTF8(name.c_str())), VDrawable(name)
{
    // The framework flag and its copy are set together, as SetRepaintsOnMouseActivity does, so
    // that the attribute getter starts out agreeing with the framework.
    juce::Component::setRepaintsOnMouseActivity(false);
    m_repaintsOnMouseActivity = false;
    // The composite passes the handler on to its four parts.
    VDrawable::SetRepaintHandler(this);
    // Both looks take the component itself as parent, since it is the main look they inherit from.
    // They are members, so they are already constructed here and do not outlive that parent.
    m_hoverLook.SetParent(this);
    m_disabledLook.SetParent(this);
}

// Derived destructors have already run, so virtual calls made from here, DeleteAllManagedChildren
// among them, resolve to this class and not to an override. Listeners likewise receive a pointer
// that is no more than a SmartComponent: they can use it to identify the component, but a
// dynamic_cast to a derived type fails.
SmartComponent::~SmartComponent()
{
    if (m_focusGroup != nullptr)
    {
        // The manager is reached through the group, so the shortcuts are dropped before
        // RemoveComponent, which maintains m_focusGroup and may clear it. A group without a
        // manager skips this step but still forgets the component.
        if (FocusManager* manager = m_focusGroup->GetManager())
            manager->RemoveShortcutsTo(this);
        m_focusGroup->RemoveComponent(this);
    }
    // A listener may remove itself while it is told: iterate over a copy.
    const std::set<ISmartComponentListener*> listeners = m_listeners;
    for (ISmartComponentListener* listener : listeners)
        listener->OnComponentBeingDeleted(this);
    // With the set empty, a TellListeners call set off by the frees below finds nobody to tell, so
    // listeners hear nothing after OnComponentBeingDeleted.
    m_listeners.clear();
    // getLookAndFeel also searches the parents, so the comparison makes sure that only the
    // look-and-feel owned here is detached; one set by somebody else stays. JUCE requires a
    // look-and-feel to be out of use before it is destroyed, hence the detachment ahead of the
    // reset further down.
    if (m_fontScaleLookAndFeel != nullptr && &getLookAndFeel() == m_fontScaleLookAndFeel.get())
        setLookAndFeel(nullptr);
    // Repaints caused by the frees below ask GetPaintBounds, which reads the FX list: every owner
    // is emptied before what it held goes.
    DeleteAllManagedChildren();
    m_extraDrawables.clear();
    m_fontScaleLookAndFeel.reset();
    m_stateImages.clear();
    m_svgCopy.reset();
    m_prerenderedLook = {};
    m_bufferedImage = {};
    // unique_ptr::reset nulls the pointer before it deletes the old vector, so GetFXCount answers
    // 0 if it is asked while the layers are being destroyed.
    m_fx.reset();
}

void SmartComponent::SetUrl(const std::string& url)
{
    m_url = url;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void SmartComponent::SetRepaintsOnMouseActivity(bool repaint)
{
    m_repaintsOnMouseActivity = repaint;
    juce::Component::setRepaintsOnMouseActivity(repaint);
}

// An unchanged colour returns early, so writing the same value repeatedly costs no repaint.
void SmartComponent::SetDisableColour(juce::Colour colour)
{
    if (colour == m_disableColour)
        return;
    m_disableColour = colour;
    repaint();
}

// Null is dropped here because the notification loops dereference every entry without a check. The
// set keeps a listener once however often it is added, so one RemoveListener undoes several adds.
// Its order is that of the pointers, not of registration, so no listener may rely on being told
// before another.
void SmartComponent::AddListener(ISmartComponentListener* listener)
{
    if (listener != nullptr)
        m_listeners.insert(listener);
}

// Removing null or a listener that was not added does nothing.
void SmartComponent::RemoveListener(ISmartComponentListener* listener) { m_listeners.erase(listener); }

// The lookup goes by name and signal type together. Calling the signal is the last thing done, and
// no member is touched afterwards, because a slot may delete this component; callers have to check
// for that themselves before they go on.
void SmartComponent::Emit(std::string_view name)
{
    if (VoidSignal* signal = FindSignal<VoidSignal>(name))
        (*signal)();
}

// Only an IntSignal is looked up: Emit(name, 3) does not fall back to a signal without arguments
// registered under the same name.
void SmartComponent::Emit(std::string_view name, int value)
{
    if (IntSignal* signal = FindSignal<IntSignal>(name))
        (*signal)(value);
}

void SmartComponent::Emit(std::string_view name, const std::string& value)
{
    if (StringSignal* signal = FindSignal<StringSignal>(name))
        (*signal)(value);
}

// The search starts at the parent, so the component never finds itself, and plain JUCE components
// in between are stepped over. The result therefore need not be the direct parent.
SmartComponent* SmartComponent::FindSmartParent() const
{
    for (juce::Component* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* smart = dynamic_cast<SmartComponent*>(p))
            return smart;
    return nullptr;
}

// ---- the attribute table --------------------------------------------------------------------------

struct SmartComponentTable
{
    using Get = AttributeValue (*)(const SmartComponent&);
    using Set = void (*)(SmartComponent&, const AttributeValue&);

    // Makes a row from two plain function pointers, which is why the lambdas passed in must
    // capture nothing. The row's own getter and setter wrap them and do the cast from
    // AttributesHolder, so the lambdas work on a SmartComponent directly. Flags are 0 unless
    // given; in Build the title row passes some.
    static AttributeDescriptor Row(std::int32_t type, AttributeValue defaultValue, Get get, Set set, std::int32_t flags = 0)
    {
        AttributeDescriptor row;
        row.type = type;
        row.defaultValue = std::move(defaultValue);
        // The cast is to a reference, so a holder that is not a SmartComponent throws
        // std::bad_cast instead of yielding null.
        row.getter = [get](const AttributesHolder& holder) { return get(dynamic_cast<const SmartComponent&>(holder)); };
        row.setter = [set](AttributesHolder& holder, const AttributeValue& value) { set(dynamic_cast<SmartComponent&>(holder), value); };
        row.flags = flags;
        return row;
    }

    // Both arguments must deduce the same T, so the value has to be read in the member's exact
    // type: AsFloat for a float member, AsInt for an int. With a margin at 0, writing 4 stores it
    // and repaints; writing 4 again does neither.
    template <class T>
    static void StoreAndRepaint(SmartComponent& c, T& member, const T& value)
    {
        if (member == value)
            return;
        member = value;
        c.repaint();
    }

    static AttributeTable Build()
    {
        const AttributeTable& drawable = VDrawable::GetStaticAttributeTable();
        AttributeTable t("smartcomponent");
        // The component is itself a VDrawable, so the drawable rows can be copied unchanged and
        // act on its main look.
        for (const auto& [name, row] : drawable.GetRows())
            t.Add(name, row);
        // The same drawable rows come in twice more under a prefix. The lambda picks the object
        // they work on: the hover look here, the disabled look in the next import, instead of the
        // component.
        t.ImportWithPrefix(
            "hover-", [](AttributesHolder& h) -> AttributesHolder& { return dynamic_cast<SmartComponent&>(h).m_hoverLook; }, drawable);
        t.ImportWithPrefix(
            "disable-", [](AttributesHolder& h) -> AttributesHolder& { return dynamic_cast<SmartComponent&>(h).m_disabledLook; },
            drawable);

        using C = SmartComponent;
        using V = AttributeValue;
        // One write updates both the title and the JUCE component name, so the two agree after it.
        // Reading goes through GetTitle; a later direct setName is not seen here.
        t.Add("title", Row(kAttributeText, std::string(), [](const C& c) { return V(&c.GetTitle()); },
                           [](C& c, const V& v) {
                               const std::string title = v.AsString();
                               c.SetTitle(title);
                               c.setName(juce::String::fromUTF8(title.c_str()));
                           },
                           kAttributeFlagBit1));
        // x and y replace one coordinate and pass the other three values back unchanged: at (10,
        // 20, 100, 50), writing x = 30 gives (30, 20, 100, 50). Width and height go through the
        // virtual SetWidth and SetHeight instead, so that derived components can take part.
        t.Add("x", Row(kAttributeInt, 0, [](const C& c) { return V(c.getX()); },
                       [](C& c, const V& v) { c.setBounds(v.AsInt(), c.getY(), c.getWidth(), c.getHeight()); }));
        t.Add("y", Row(kAttributeInt, 0, [](const C& c) { return V(c.getY()); },
                       [](C& c, const V& v) { c.setBounds(c.getX(), v.AsInt(), c.getWidth(), c.getHeight()); }));
        t.Add("w", Row(kAttributeInt, 0, [](const C& c) { return V(c.getWidth()); }, [](C& c, const V& v) { c.SetWidth(v.AsInt()); }));
        t.Add("h", Row(kAttributeInt, 0, [](const C& c) { return V(c.getHeight()); }, [](C& c, const V& v) { c.SetHeight(v.AsInt()); }));
        // The attribute name doubles as the key of the state image, so the strings in the getter
        // and the setter must match. GetStateImagePath returns by value, so the string itself is
        // handed over and not its address, as the title and url rows do.
        t.Add("bg-image", Row(kAttributeText, std::string(), [](const C& c) { return V(c.GetStateImagePath("bg-image")); },
                              [](C& c, const V& v) { c.SetStateImage("bg-image", v.AsString(), true); }));
        t.Add("bg-image-hover", Row(kAttributeText, std::string(), [](const C& c) { return V(c.GetStateImagePath("bg-image-hover")); },
                                    [](C& c, const V& v) { c.SetStateImage("bg-image-hover", v.AsString(), true); }));
        t.Add("bg-image-margin-x", Row(kAttributeReal, 0.0, [](const C& c) { return V(c.m_backgroundImageMarginX); },
                                       [](C& c, const V& v) { StoreAndRepaint(c, c.m_backgroundImageMarginX, v.AsFloat()); }));
        t.Add("bg-image-margin-y", Row(kAttributeReal, 0.0, [](const C& c) { return V(c.m_backgroundImageMarginY); },
                                       [](C& c, const V& v) { StoreAndRepaint(c, c.m_backgroundImageMarginY, v.AsFloat()); }));
        t.Add("bg-image-corners", Row(kAttributeFlag, false, [](const C& c) { return V(c.m_backgroundImageCorners); },
                                      [](C& c, const V& v) { StoreAndRepaint(c, c.m_backgroundImageCorners, v.AsBool()); }));
        t.Add("hover-color", Row(kAttributeColour, juce::Colour(0x00FFFFFF),
                                 [](const C& c) { return V(c.m_hoverLook.GetBackground().GetColour()); },
                                 [](C& c, const V& v) {
                                     const juce::Colour colour = v.AsColour();
                                     // 0x00FFFFFF means no hover colour: it clears the background
                                     // and turns mouse repaints off. The comparison is exact, so
                                     // another fully transparent value such as 0x00000000 counts
                                     // as a colour and turns them on. Either way a value written
                                     // earlier through juceRepaintOnMouseActivity is overwritten.
                                     if (colour == juce::Colour(0x00FFFFFF))
                                     {
                                         c.m_hoverLook.GetBackground().ClearColour();
                                         c.SetRepaintsOnMouseActivity(false);
                                         return;
                                     }
                                     c.m_hoverLook.SetBackgroundColour(colour);
                                     c.SetRepaintsOnMouseActivity(true);
                                 }));
        // The sense is inverted. JUCE reports a component as disabled when one of its parents is,
        // so this can read true although the attribute was never set here.
        t.Add("disable", Row(kAttributeFlag, false, [](const C& c) { return V(!c.isEnabled()); },
                             [](C& c, const V& v) { c.setEnabled(!v.AsBool()); }));
        t.Add("disable-color", Row(kAttributeColour, juce::Colour(0xD4555555), [](const C& c) { return V(c.m_disableColour); },
                                   [](C& c, const V& v) { c.SetDisableColour(v.AsColour()); }));
        // Unlike hover-color, this row and the two after it pass 0x00FFFFFF on like any other
        // colour and leave the mouse-repaint flag alone. They change the disabled look, whereas
        // disable-color changes m_disableColour.
        t.Add("bg-disable-color", Row(kAttributeColour, juce::Colour(0x00FFFFFF),
                                      [](const C& c) { return V(c.m_disabledLook.GetBackground().GetColour()); },
                                      [](C& c, const V& v) { c.m_disabledLook.SetBackgroundColour(v.AsColour()); }));
        t.Add("text-disable-color", Row(kAttributeColour, juce::Colour(0x00FFFFFF),
                                        [](const C& c) { return V(c.m_disabledLook.GetTextDrawable().GetColour()); },
                                        [](C& c, const V& v) { c.m_disabledLook.SetTextColour(v.AsColour()); }));
        t.Add("border-disable-color", Row(kAttributeColour, juce::Colour(0x00FFFFFF),
                                          [](const C& c) { return V(c.m_disabledLook.GetBorder().GetColour()); },
                                          [](C& c, const V& v) { c.m_disabledLook.SetBorderColour(v.AsColour()); }));
        t.Add("url", Row(kAttributeText, std::string(), [](const C& c) { return V(&c.m_url); }, [](C& c, const V& v) { c.SetUrl(v.AsString()); }));
        t.Add("tooltip", Row(kAttributeText, std::string(), [](const C& c) { return V(&c.m_tooltip); },
                             [](C& c, const V& v) { StoreAndRepaint(c, c.m_tooltip, v.AsString()); }));
        t.Add("tooltip-delay-ms", Row(kAttributeInt, 350, [](const C& c) { return V(c.m_tooltipDelay); },
                                      [](C& c, const V& v) { StoreAndRepaint(c, c.m_tooltipDelay, v.AsInt()); }));
        t.Add("check-bounds", Row(kAttributeFlag, true, [](const C& c) { return V(c.m_checkBounds); },
                                  [](C& c, const V& v) { StoreAndRepaint(c, c.m_checkBounds, v.AsBool()); }));
        t.Add("should-save-bounds", Row(kAttributeFlag, true, [](const C& c) { return V(c.GetShouldSaveBounds()); },
                                        [](C& c, const V& v) { c.SetShouldSaveBounds(v.AsBool()); }));
        // The member holds the opposite of the attribute, so both directions negate: the default
        // true corresponds to m_alphaHitTestOff being false.
        t.Add("alpha-hit-test", Row(kAttributeFlag, true, [](const C& c) { return V(!c.m_alphaHitTestOff); },
                                    [](C& c, const V& v) { c.m_alphaHitTestOff = !v.AsBool(); }));
        t.Add("alpha-hit-test-threshold", Row(kAttributeReal, 64.0 / 255.0, [](const C& c) { return V(c.m_alphaHitTestThreshold); },
                                              [](C& c, const V& v) { StoreAndRepaint(c, c.m_alphaHitTestThreshold, v.AsFloat()); }));
        // JUCE sets both interception flags in one call, so the current pair is read first and the
        // other half written back. From (true, false), writing false here gives (false, false);
        // the children flag is untouched.
        t.Add("intercept-mouse", Row(kAttributeFlag, true,
                                     [](const C& c) {
                                         bool self = false, children = false;
                                         c.getInterceptsMouseClicks(self, children);
                                         return V(self);
                                     },
                                     [](C& c, const V& v) {
                                         bool self = false, children = false;
                                         c.getInterceptsMouseClicks(self, children);
                                         c.setInterceptsMouseClicks(v.AsBool(), children);
                                     }));
        // The counterpart of intercept-mouse: it replaces the children flag and keeps the
        // component's own.
        t.Add("allow-click-on-children", Row(kAttributeFlag, false,
                                             [](const C& c) {
                                                 bool self = false, children = false;
                                                 c.getInterceptsMouseClicks(self, children);
                                                 return V(children);
                                             },
                                             [](C& c, const V& v) {
                                                 bool self = false, children = false;
                                                 c.getInterceptsMouseClicks(self, children);
                                                 c.setInterceptsMouseClicks(self, v.AsBool());
                                             }));
        // Reads the component's own visible flag, so a visible component inside a hidden parent
        // still reads false. Writing goes through the virtual Hide, which takes 1 or 0.
        t.Add("hide", Row(kAttributeFlag, false, [](const C& c) { return V(!c.isVisible()); },
                          [](C& c, const V& v) { c.Hide(v.AsBool() ? 1 : 0); }));
        // Three attributes share m_resizeMode. This one reads true for every mode but
        // kResizeFixed, yet writing true selects kResizeRelative even when a scaled mode was set.
        // So using-scale followed by is-resizing = true ends in mode 1, while the reverse order
        // ends in mode 2.
        t.Add("is-resizing", Row(kAttributeFlag, true, [](const C& c) { return V(c.m_resizeMode != C::kResizeFixed); },
                                 [](C& c, const V& v) { c.m_resizeMode = v.AsBool() ? C::kResizeRelative : C::kResizeFixed; }));
        t.Add("using-scale", Row(kAttributeFlag, false, [](const C& c) { return V(c.m_resizeMode == C::kResizeScaled); },
                                 [](C& c, const V& v) {
                                     // Writing false leaves the mode as it is; leaving a scaled
                                     // mode takes a write to is-resizing or to the other scale
                                     // attribute.
                                     if (v.AsBool())
                                         c.m_resizeMode = C::kResizeScaled;
                                 }));
        t.Add("using-desktop-scale", Row(kAttributeFlag, false, [](const C& c) { return V(c.m_resizeMode == C::kResizeDesktopScaled); },
                                         [](C& c, const V& v) {
                                             if (v.AsBool())
                                                 c.m_resizeMode = C::kResizeDesktopScaled;
                                         }));
        // This is JUCE's own component cache, separate from the buffered painting that
        // EnableBufferedImage controls. The getter tests for an attached cache object, whoever
        // attached it.
        t.Add("save-buffer-to-image", Row(kAttributeFlag, false, [](const C& c) { return V(c.getCachedComponentImage() != nullptr); },
                                          [](C& c, const V& v) { c.setBufferedToImage(v.AsBool()); }));
        t.Add("is-opaque", Row(kAttributeFlag, false, [](const C& c) { return V(c.isOpaque()); },
                               [](C& c, const V& v) { c.setOpaque(v.AsBool()); }));
        t.Add("fit-height-to-text", Row(kAttributeFlag, false, [](const C& c) { return V(c.m_fitHeightToText); },
                                        [](C& c, const V& v) { c.SetFitHeightToText(v.AsBool()); }));
        t.Add("fit-width-to-text", Row(kAttributeFlag, false, [](const C& c) { return V(c.m_fitWidthToText); },
                                       [](C& c, const V& v) { c.SetFitWidthToText(v.AsBool()); }));
        // The layout numbers are stored without a repaint or a new layout, so a change shows only
        // once something reads them again.
        AddIntMember(t, "flex", -1, &C::m_flex);
        AddIntMember(t, "flex-order", 0, &C::m_flexOrder);
        AddIntMember(t, "flex-margin-left", 0, &C::m_flexMarginLeft);
        AddIntMember(t, "flex-margin-right", 0, &C::m_flexMarginRight);
        AddIntMember(t, "flex-margin-top", 0, &C::m_flexMarginTop);
        AddIntMember(t, "flex-margin-bottom", 0, &C::m_flexMarginBottom);
        AddIntMember(t, "min-width", 0, &C::m_minWidth);
        AddIntMember(t, "max-width", -1, &C::m_maxWidth);
        AddIntMember(t, "min-height", 0, &C::m_minHeight);
        AddIntMember(t, "max-height", -1, &C::m_maxHeight);
        AddIntMember(t, "align-self", 0, &C::m_alignSelf);
        t.Add("force-scale-resize", Row(kAttributeFlag, true, [](const C& c) { return V(c.m_forceScaleResize); },
                                        [](C& c, const V& v) { c.m_forceScaleResize = v.AsBool(); }));
        t.Add("bring-to-front-on-click", Row(kAttributeFlag, false, [](const C& c) { return V(c.isBroughtToFrontOnMouseClick()); },
                                             [](C& c, const V& v) { c.setBroughtToFrontOnMouseClick(v.AsBool()); }));
        // Goes through the component's setter so that the copy follows the framework flag. Since
        // hover-color writes the same flag, whichever of the two is applied last decides.
        t.Add("juceRepaintOnMouseActivity", Row(kAttributeFlag, false, [](const C& c) { return V(c.m_repaintsOnMouseActivity); },
                                                [](C& c, const V& v) { c.SetRepaintsOnMouseActivity(v.AsBool()); }));
        return t;
    }

    // The lambdas have to capture the member pointer, so they cannot become the plain function
    // pointers Row takes, and the descriptor is filled in by hand. The write is a bare assignment
    // with no range check.
    static void AddIntMember(AttributeTable& t, std::string_view name, int defaultValue, int SmartComponent::*member)
    {
        AttributeDescriptor row;
        row.type = kAttributeInt;
        row.defaultValue = defaultValue;
        row.getter = [member](const AttributesHolder& h) { return AttributeValue(dynamic_cast<const SmartComponent&>(h).*member); };
        row.setter = [member](AttributesHolder& h, const AttributeValue& v) { dynamic_cast<SmartComponent&>(h).*member = v.AsInt(); };
        t.Add(name, std::move(row));
    }
};

const AttributeTable& SmartComponent::GetStaticAttributeTable()
{
    // The table is built on the first call, and Build fetches the drawable table first, so that
    // one exists by then. Rows hold no component; the holder is passed in on each access, which
    // lets all instances share them.
    static const AttributeTable table = SmartComponentTable::Build();
    return table;
}

const AttributeTable& SmartComponent::GetAttributeTable() const { return GetStaticAttributeTable(); }
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
