// Named signals and slots of the interactive component, a slot that deletes its component, and
// the url launcher.
#include "DeclarativeUI/Interactive/UrlLauncher.h"
#include "DeclarativeUI/Interactive/tests/InteractiveTestSupport.h"

#include "basictools/Log.h"
#include "basictools/tests/core_test_helpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

using namespace InteractiveTest;
using namespace Veltrix::JuceVeltrixLib::DeclarativeUI;
using Strings = std::vector<std::string>;

namespace
{
// The smallest effect layer that can be created: it has empty bounds and draws nothing. The tests
// need it only as a layer that can be switched on and off.
struct CountingFX : ComponentFX
{
    juce::Rectangle<int> GetBounds() const override { return {}; }
    void Draw(juce::Graphics&, juce::Rectangle<int>) override {}
};

// Returns the named slot as type F and creates it on first use, so a test can call the same slot
// repeatedly. A missing slot or a wrong signature is recorded as a test failure, and the caller
// then gets an empty F, because a reference has to refer to something.
template <class F>
const F& SlotOf(InteractiveComponent& c, const std::string& name)
{
    if (c.FindSlotEntry(name) == nullptr)
    {
        EXPECT_TRUE(c.CreateSlot(name)) << name;
    }
    const F* slot = c.FindSlot<F>(name);
    EXPECT_NE(slot, nullptr) << name;
    // Static, so the returned reference stays valid after the function ends; there is one such
    // object for each F.
    static const F none{};
    return slot != nullptr ? *slot : none;
}

TEST(Signals, EveryNameWithItsSignatureAndOnlyOnce)
{
    InteractiveComponent c("C");
    // Pairs each name with the signature its signal must have. The tag matters because FindSignal
    // is called with the matching signal type, as with IntSignal for MouseClick.
    const std::pair<const char*, SignatureTag> table[] = {
        {"ComponentChanged", e_void_string}, {"MouseDown", e_void_string},    {"MouseDownVoid", e_void_void},
        {"MouseUpVoid", e_void_void},        {"MouseClick", e_void_int},      {"MouseDoubleClickVoid", e_void_void},
        {"MouseHover", e_void_int},          {"IsVisible", e_void_void},      {"IsNotVisible", e_void_void},
        {"SwitchToVisible", e_void_void},    {"SwitchToNotVisible", e_void_void}, {"HeightChanged", e_void_int},
        {"WidthChanged", e_void_int},        {"ComponentDraggedY", e_void_int}, {"TextChanged", e_void_string},
        {"TextChangedVoid", e_void_void},    {"VisibilityChanged", e_void_int}, {"IsShown", e_void_int},
        {"EnablementChanged", e_void_int},   {"NewTooltipMessage", e_void_string}};
    for (const auto& [name, tag] : table)
    {
        ASSERT_TRUE(c.CreateSignal(name)) << name;
        ASSERT_NE(c.FindSignalEntry(name), nullptr);
        EXPECT_EQ(c.FindSignalEntry(name)->tag, tag) << name;
    }
    // The table has 20 rows, so exactly 20 entries show that each request registered one signal
    // and brought no others with it.
    EXPECT_EQ(c.GetSignalEntries().size(), std::size(table));
    // Names are matched with their case, so "mouseclick" is as unknown as "Unknown".
    EXPECT_FALSE(c.CreateSignal("mouseclick"));
    EXPECT_FALSE(c.CreateSignal("Unknown"));

    // Asking again keeps the live signal and what is connected to it.
    int clicks = 0;
    // The address is kept to see later whether the second CreateSignal replaced the signal, which
    // would lose the connected counter.
    IntSignal* first = c.FindSignal<IntSignal>("MouseClick");
    first->connect([&clicks](int) { ++clicks; });
    EXPECT_TRUE(c.CreateSignal("MouseClick"));
    EXPECT_EQ(c.FindSignal<IntSignal>("MouseClick"), first);
    // Size changes belong to other signals. The counter must end at 1, from the direct call below
    // alone.
    c.SetSize(50, 50);
    c.SetHeight(60);
    (*c.FindSignal<IntSignal>("MouseClick"))(1);
    EXPECT_EQ(clicks, 1);
}

TEST(Signals, LayoutAndVisibilitySignalsOfTheBase)
{
    InteractiveComponent c("C");
    SignalRecorder r(c, {"HeightChanged", "WidthChanged", "VisibilityChanged", "IsVisible", "SwitchToVisible"});
    c.setBounds(0, 0, 40, 30);
    c.setVisible(true);
    // A new JUCE component is invisible and has no size, so both setters bring a real change. The
    // order is part of the check: height before width, then the change of visibility, the state
    // and the switch.
    EXPECT_EQ(r.Take(), (Strings{"HeightChanged:30", "WidthChanged:40", "VisibilityChanged:1", "IsVisible", "SwitchToVisible"}));
}

// Adds one signal and one slot that the component does not know itself. Returning false for other
// names reports that the delegate does not supply them.
struct Delegate : ISignalSlotDelegate
{
    bool CreateSignal(InteractiveComponent& c, const std::string& name) override
    {
        if (name != "Extra")
            return false;
        // The component gets the address of a member, so the signal lives only as long as this
        // delegate. The slot below captures this and has the same limit.
        c.RegisterSignal(name, &extra);
        return true;
    }
    bool CreateSlot(InteractiveComponent& c, const std::string& name) override
    {
        if (name != "ExtraSlot")
            return false;
        c.RegisterSlot(name, VoidSlot([this] { ++calls; }));
        return true;
    }
    VoidSignal extra;
    int calls = 0;
};

TEST(Slots, FixedSlotsAct)
{
    InteractiveComponent c("C");
    c.setBounds(0, 0, 100, 40);
    c.setVisible(true);

    // The void form toggles: the first call hides the visible component and the second shows it
    // again.
    SlotOf<VoidSlot>(c, "OpenOrCloseVoid")();
    EXPECT_FALSE(c.isVisible());
    SlotOf<VoidSlot>(c, "OpenOrCloseVoid")();
    EXPECT_TRUE(c.isVisible());
    // The first word of the name tells what 1 does: CloseOrOpen(1) hides and OpenOrClose(1) shows.
    SlotOf<IntSlot>(c, "CloseOrOpen")(1);
    EXPECT_FALSE(c.isVisible());
    SlotOf<IntSlot>(c, "OpenOrClose")(1);
    EXPECT_TRUE(c.isVisible());

    // The argument is the disabled state, so 0 enables and 1 disables.
    SlotOf<IntSlot>(c, "SetDisabled")(0);
    EXPECT_TRUE(c.isEnabled());
    SlotOf<IntSlot>(c, "SetDisabled")(1);
    EXPECT_FALSE(c.isEnabled());
    SlotOf<VoidSlot>(c, "SetEnabledVoid")();
    EXPECT_TRUE(c.isEnabled());

    // value / 255 in floating point: 128 is about half, not 0.
    SlotOf<IntSlot>(c, "SetAlpha")(128);
    // JUCE stores the alpha of a component in 8 bits, so the value read back may be one step of
    // 1/255 away from 128/255, about 0.502.
    EXPECT_NEAR(c.getAlpha(), 128.0f / 255.0f, 1.0f / 255.0f);

    SlotOf<IntSlot>(c, "SetHeight")(77);
    SlotOf<IntSlot>(c, "SetWidth")(55);
    EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(0, 0, 55, 77));

    SlotOf<StringSlot>(c, "SetTextUpperCase")("play");
    EXPECT_EQ(c.GetText(), "PLAY");
    SlotOf<StringSlot>(c, "SetBackgroundColor")("FF00FF00");
    EXPECT_EQ(c.GetBackground().GetColour(), juce::Colour(0xFF00FF00));
    SlotOf<IntSlot>(c, "DisplayBorder")(1);
    EXPECT_TRUE(c.GetBorderOn());
    SlotOf<IntSlot>(c, "SetUnderlined")(1);
    EXPECT_TRUE(c.GetTextDrawable().GetUnderline());

    // The name is negative, so 0 means that clicks are intercepted, by the component and by its
    // children. The next slot is positive, and there 0 turns both off.
    SlotOf<IntSlot>(c, "SetNotInterceptMouseClickAllowClickOnChildren")(0);
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_TRUE(children);
    SlotOf<IntSlot>(c, "SetInterceptMouseClick")(0);
    // Both flags are still true from the first query, so false can only come from this call.
    c.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);

    SlotOf<IntSlot>(c, "TooltipDisplayOnlyParamName")(1);
    EXPECT_TRUE(c.GetTooltipDisplayOnlyParamName());

    Delegate delegate;
    c.SetSignalSlotDelegate(&delegate);
    EXPECT_TRUE(c.CreateSignal("Extra"));
    SlotOf<VoidSlot>(c, "ExtraSlot")();
    EXPECT_EQ(delegate.calls, 1);
    // The delegate is declared after c and so is destroyed before it. The component's pointer to
    // it is cleared while it is still alive.
    c.SetSignalSlotDelegate(nullptr);
}

TEST(Slots, SimulatedInputSendsTheMouseSignals)
{
    InteractiveComponent c("Sim");
    c.setBounds(0, 0, 10, 10);
    SignalRecorder r(c, {"MouseDown", "MouseClick", "MouseHover"});
    // A simulated press sends MouseDown with the component's name and then MouseClick:1. No
    // MouseClick:0 follows, unlike with the Return key, which also plays the release.
    SlotOf<VoidSlot>(c, "SimulateMouseDown")();
    SlotOf<IntSlot>(c, "SimulateMouseHover")(1);
    // Simulated hovering also switches the key highlight, on with 1 and off with 0.
    EXPECT_TRUE(c.GetKeyHighlight());
    SlotOf<IntSlot>(c, "SimulateMouseHover")(0);
    EXPECT_FALSE(c.GetKeyHighlight());
    EXPECT_EQ(r.Take(), (Strings{"MouseDown:Sim", "MouseClick:1", "MouseHover:1", "MouseHover:0"}));
}

TEST(Slots, EffectLayerSlotsExistPerLayer)
{
    InteractiveComponent c("C");
    c.AddFX(std::make_unique<CountingFX>());
    c.AddFX(std::make_unique<CountingFX>());
    // The number in the name counts layers from 1 while GetFX counts from 0, so "_2" switches
    // GetFX(1). With two layers, 3 and 0 are both out of range and no slot is made.
    EXPECT_TRUE(c.CreateSlot("ActivateComponentFX_2"));
    EXPECT_FALSE(c.CreateSlot("ActivateComponentFX_3"));
    EXPECT_FALSE(c.CreateSlot("ActivateComponentFX_0"));
    (*c.FindSlot<IntSlot>("ActivateComponentFX_2"))(0);
    // This layer was not touched, so it shows that layers start active and that the slot changes
    // only its own.
    EXPECT_TRUE(c.GetFX(0)->IsActive());
    EXPECT_FALSE(c.GetFX(1)->IsActive());
    (*c.FindSlot<IntSlot>("ActivateComponentFX_2"))(1);
    EXPECT_TRUE(c.GetFX(1)->IsActive());
}

TEST(Slots, CamelCaseNames)
{
    // A run of capitals is one word whose last letter starts the next word when a small letter
    // follows, so "URLPath" splits into "url" and "path". A single capital at the end is a word
    // too: "MarginX" gives "margin-x".
    const std::pair<const char*, const char*> table[] = {
        {"BgImageMarginX", "bg-image-margin-x"}, {"TooltipDelayMs", "tooltip-delay-ms"}, {"URLPath", "url-path"},
        {"URL", "url"}, {"Title", "title"}, {"x", "x"}, {"", ""}, {"HoverBgColor", "hover-bg-color"}};
    for (const auto& [camel, name] : table)
        EXPECT_EQ(InteractiveComponent::CamelCaseToAttributeName(camel), name) << camel;
}

TEST(Slots, ColourTexts)
{
    // Texts are hex ARGB. Six digits leave the alpha at 0, so "00FF00" is a fully transparent
    // green; leading blanks and "0x" are accepted. Text that is not hex, a sign, an empty text or
    // more than 32 bits ("1FFFFFFFF") gives 0x00FFFFFF.
    const std::pair<const char*, juce::uint32> table[] = {
        {"FF00FF00", 0xFF00FF00}, {"00FF00", 0x0000FF00}, {"#00FF00", 0x00FFFFFF}, {"0xFF112233", 0xFF112233},
        {"  80FFFFFF", 0x80FFFFFF}, {"1FFFFFFFF", 0x00FFFFFF}, {"-1", 0x00FFFFFF}, {"", 0x00FFFFFF}, {"zz", 0x00FFFFFF}};
    for (const auto& [text, argb] : table)
        EXPECT_EQ(InteractiveComponent::ParseSlotColour(text).getARGB(), argb) << text;
}

TEST(Slots, AttributeSlots)
{
    CoreTest::TempDir dir;
    CoreTest::InitLoggerWith(dir, CoreTest::ConsoleConf("gui warning\n"));
    CoreTest::CoutCapture capture;
    InteractiveComponent c("Knob");

    // "Set" + CamelCase of an int attribute: a void(int) slot.
    ASSERT_TRUE(c.CreateSlot("SetTooltipDelayMs"));
    // "Set" is cut off and the rest is turned into an attribute name: TooltipDelayMs becomes
    // tooltip-delay-ms. The type of that attribute decides the slot's signature, int here and
    // string for the colour below.
    EXPECT_EQ(c.FindSlotEntry("SetTooltipDelayMs")->tag, e_void_int);
    (*c.FindSlot<IntSlot>("SetTooltipDelayMs"))(900);
    EXPECT_EQ(c.GetAttributeTable().Find("tooltip-delay-ms").getter(c).AsInt(), 900);
    ASSERT_TRUE(c.CreateSlot("SetBgColor"));
    EXPECT_EQ(c.FindSlotEntry("SetBgColor")->tag, e_void_string);
    (*c.FindSlot<StringSlot>("SetBgColor"))("FF0000FF");
    EXPECT_EQ(c.GetBackground().GetColour(), juce::Colour(0xFF0000FF));

    // Three ways to get no slot: an attribute that does not exist, nothing after "Set", and a name
    // without "Set". The log line of the first is checked at the end.
    EXPECT_FALSE(c.CreateSlot("SetNoSuchThing"));
    EXPECT_FALSE(c.CreateSlot("Set"));
    EXPECT_FALSE(c.CreateSlot("Nothing"));

    ASSERT_TRUE(c.CreateSlot("SetAttributeColor"));
    // This generic slot takes the attribute name as its first argument, so it can be created
    // before any attribute is known. An unknown name shows up only when the slot is called.
    EXPECT_EQ(c.FindSlotEntry("SetAttributeColor")->tag, e_void_string_string);
    const auto& setColour = *c.FindSlot<StringStringSlot>("SetAttributeColor");
    setColour("bg-color", "FF00FF00");
    EXPECT_EQ(c.GetBackground().GetColour(), juce::Colour(0xFF00FF00));
    // The same rules as for the slot colours above apply: six digits give alpha 0 and "#" gives
    // the fallback 0x00FFFFFF.
    setColour("bg-color", "00FF00");
    EXPECT_EQ(c.GetBackground().GetColour(), juce::Colour(0x0000FF00));
    setColour("bg-color", "#00FF00");
    EXPECT_EQ(c.GetBackground().GetColour(), juce::Colour(0x00FFFFFF));
    setColour("no-such", "FF000000");

    ASSERT_TRUE(c.CreateSlot("SetAttributeInt"));
    EXPECT_EQ(c.FindSlotEntry("SetAttributeInt")->tag, e_void_string_int);
    (*c.FindSlot<StringIntSlot>("SetAttributeInt"))("w", 33);
    EXPECT_EQ(c.getWidth(), 33);
    ASSERT_TRUE(c.CreateSlot("SetAttributeDouble"));
    EXPECT_EQ(c.FindSlotEntry("SetAttributeDouble")->tag, e_void_string_double);

    // A setter that throws (a text for an integer row) is caught and logged at the slot.
    ASSERT_TRUE(c.CreateSlot("SetAttributeStr"));
    EXPECT_NO_THROW((*c.FindSlot<StringStringSlot>("SetAttributeStr"))("w", "wide"));
    // The failed call must leave the width as SetAttributeInt set it.
    EXPECT_EQ(c.getWidth(), 33);

    const std::string out = capture.Text();
    // An unknown attribute is a warning when the slot is created, but an error when a generic slot
    // is called with it.
    EXPECT_NE(out.find(CoreTest::LineTail("gui", "warning", "Slot SetNoSuchThing: attribute 'no-such-thing' not found in component 'Knob'")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(CoreTest::LineTail("gui", "error", "Slot SetAttributeColor: attribute 'no-such' not found in component Knob")),
              std::string::npos)
        << out;
    // Only the start of the line is compared; the text after the colon is left open.
    EXPECT_NE(out.find("| error   | Slot SetAttributeStr failed: "), std::string::npos) << out;
}

// ---- a slot that deletes its component -----------------------------------------------------------

TEST(Deletion, ASlotOrListenerDeletingTheComponentEndsTheHandler)
{
    // Pairs a signal, whose slot will delete the component, with the input that makes the
    // component send it.
    struct Case
    {
        const char* signal;
        std::function<void(Window&)> act;
    };
    const Case cases[] = {
        {"MouseDown", [](Window& w) { w.mouse.Down(*w.play, {4, 4}); }},
        {"MouseDownVoid", [](Window& w) { w.mouse.Down(*w.play, {4, 4}); }},
        {"MouseUpVoid", [](Window& w) {
             w.mouse.Down(*w.play, {4, 4});
             w.mouse.Up(*w.play, {4, 4});
         }},
        {"MouseHover", [](Window& w) { w.mouse.Move(*w.play, {4, 4}); }},
        {"ComponentDraggedY", [](Window& w) {
             w.mouse.Down(*w.play, {4, 4});
             w.mouse.Drag(*w.play, {4, 9});
         }},
        {"MouseClick", [](Window& w) { w.play->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)); }},
    };
    for (const Case& c : cases)
    {
        Window w;
        w.play->setWantsKeyboardFocus(false);
        RecordingListener listener;
        listener.Watch(w.play);
        ASSERT_TRUE(w.play->CreateSignal(c.signal));
        InteractiveComponent* victim = w.play;
        const RegistryEntry* entry = victim->FindSignalEntry(c.signal);
        auto deleteIt = [victim] { delete victim; };
        // A slot can be connected only through the signal's real type, so the tag picks it. Of the
        // signals in the table, only MouseDown reaches the last branch, with its string argument.
        if (entry->tag == e_void_void)
            victim->FindSignal<VoidSignal>(c.signal)->connect(deleteIt);
        else if (entry->tag == e_void_int)
            victim->FindSignal<IntSignal>(c.signal)->connect([deleteIt](int) { deleteIt(); });
        else
            victim->FindSignal<StringSignal>(c.signal)->connect([deleteIt](const std::string&) { deleteIt(); });
        // The delete runs inside the component's own event handler. When the signal call returns,
        // the handler has to notice this and leave without touching its members or its listeners.
        c.act(w);
        // Null shows that the signal was really sent and the slot ran; without this check a row
        // whose input had no effect would pass unnoticed.
        EXPECT_EQ(w.play.getComponent(), nullptr) << c.signal;
        // Nothing reached the listeners after the deletion (only what came before it).
        for (const std::string& call : listener.calls)
            EXPECT_NE(call, "click") << c.signal;
    }

    // A listener that deletes the component in the middle of the listener calls.
    struct Deleter : ISmartComponentListener
    {
        // Here the component goes away while it is calling its listeners, not while it is sending
        // a signal.
        void OnMouseDown(SmartComponent* c, const juce::MouseEvent&) override { delete c; }
    };
    Window w;
    Deleter deleter;
    RecordingListener after;
    w.play->AddListener(&deleter);
    // Registered behind the deleter, so the list still holds another listener when the component
    // is destroyed.
    after.Watch(w.play);
    w.mouse.Down(*w.play, {4, 4});
    EXPECT_EQ(w.play.getComponent(), nullptr);
}

// ---- url -----------------------------------------------------------------------------------------

TEST(Url, OnlyWebAndMailUrlsOpenAndWithoutAShell)
{
    // The scheme is compared without regard to case. The line break makes an https url
    // unacceptable, and a plain path has no colon and so no scheme.
    const std::pair<const char*, bool> table[] = {
        {"https://example.org/a", true}, {"HTTP://example.org", true}, {"mailto:a@b.c", true},
        {"file:///etc/passwd", false},   {"/usr/bin/xterm", false},    {"javascript:alert(1)", false},
        {"https://x\ny", false},         {"", false},                  {"ftp://x", false}};
    for (const auto& [url, openable] : table)
        EXPECT_EQ(IsOpenableUrl(url), openable) << url;

    // A fake xdg-open first in PATH writes its arguments, one per line.
    CoreTest::TempDir dir;
    const std::string record = dir / "argv.txt";
    const std::string canary = dir / "injected";
    const std::string script = dir / "xdg-open";
    // Each argument gets a line of its own, so a url that was split into several arguments would
    // show up as extra lines in the record.
    CoreTest::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n");
    ::chmod(script.c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv below, which may make the pointer from getenv invalid.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    ::setenv("PATH", (std::string(dir.Path()) + ":" + savedPath).c_str(), 1);

    CoreTest::InitLoggerWith(dir, CoreTest::ConsoleConf("gui warning\n"));
    CoreTest::CoutCapture capture;
    {
        Window w;
        w.play->setWantsKeyboardFocus(false);
        // The quotes, $( ) and backticks would make a shell run touch and create the canary file.
        // Passed on as one argument they stay plain text, and the record must hold the url
        // unchanged.
        const std::string hostile = "https://example.org/?q=\"$(touch " + canary + ")\"`touch " + canary + "`";
        w.play->SetUrl(hostile);
        w.mouse.Click(*w.play, {3, 3});
        // The launcher runs on its own after the click returns, and the file can exist before it
        // has content. Waiting for the newline makes sure the argument was written to its end.
        ASSERT_TRUE(UiTest::PumpUntil([&] { return CoreTest::ReadFile(record).find('\n') != std::string::npos; }));
        EXPECT_EQ(CoreTest::ReadFile(record), hostile + "\n");
        EXPECT_FALSE(juce::File(canary).exists());

        // Refused: logged, nothing started. Disabled: nothing opened at all.
        std::remove(record.c_str());
        w.play->SetUrl("file:///etc/passwd");
        w.mouse.Pause();
        w.mouse.Click(*w.play, {3, 3});
        w.play->setEnabled(false);
        w.play->SetUrl("https://example.org/disabled");
        w.mouse.Pause();
        w.mouse.Click(*w.play, {3, 3});
        // A launch that does happen ends the wait: only its url is recorded.
        w.play->setEnabled(true);
        w.play->SetUrl("mailto:after@example.org");
        w.mouse.Pause();
        w.mouse.Click(*w.play, {3, 3});
        ASSERT_TRUE(UiTest::PumpUntil([&] { return CoreTest::ReadFile(record).find('\n') != std::string::npos; }));
        EXPECT_EQ(CoreTest::ReadFile(record), "mailto:after@example.org\n");
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    const std::string out = capture.Text();
    EXPECT_NE(out.find("Refused to open url 'file:///etc/passwd': only http, https and mailto urls are opened"), std::string::npos)
        << out;
    // The word occurs only in the url set while the component was disabled. Its absence shows that
    // this click did not even get as far as a refusal in the log.
    EXPECT_EQ(out.find("disabled"), std::string::npos) << out;
}
} // namespace
