// Mouse, keys, Tab traversal, shortcuts and accessibility of the interactive component, with
// events injected through the window's peer on a private X display.
#include "DeclarativeUI/Interactive/FocusGroup.h"
#include "DeclarativeUI/Interactive/tests/InteractiveTestSupport.h"

#include "basictools/Log.h"
#include "basictools/tests/core_test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace InteractiveTest;
using Veltrix::JuceVeltrixLib::DeclarativeUI::FocusGroup;
using Veltrix::JuceVeltrixLib::DeclarativeUI::FocusManager;
using Strings = std::vector<std::string>;

namespace
{
// Consecutive repeats collapsed: the framework may report a move more than once per position.
Strings WithoutRepeats(Strings calls)
{
    // unique only moves the kept entries forward, so erase has to cut the left-over tail. Equal
    // calls that are not neighbours stay: down, click, up, down keeps both downs.
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    return calls;
}

// Runs during static initialisation, so the environment is registered before the tests start.
// googletest takes ownership and deletes it; the pointer exists only to have something to
// initialise.
[[maybe_unused]] ::testing::Environment* const g_display = ::testing::AddGlobalTestEnvironment(new UiTest::DisplayEnvironment);

// One row of the parameter table: two settings for the component and the listener calls expected
// from them once repeats are collapsed.
struct MouseCase
{
    bool enabled;
    bool clickOnDown;
    Strings listener;
};

class MouseGating : public ::testing::TestWithParam<MouseCase>
{
};

// The expected signals are the same for all four rows, because neither setting changes them. Only
// the listener calls come from the row: a disabled component still reports enter and exit, but no
// move, press or click.
TEST_P(MouseGating, SignalsAlwaysListenersOnlyWhileEnabled)
{
    const MouseCase& c = GetParam();
    Window w;
    SignalRecorder signals(*w.play, MouseSignals());
    RecordingListener listener;
    listener.Watch(w.play);
    w.play->SetClickOnMouseDown(c.clickOnDown);
    w.play->setEnabled(c.enabled);
    w.play->setWantsKeyboardFocus(false);

    w.mouse.Move(*w.play, {5, 6});
    w.mouse.Move(*w.play, {7, 6});
    w.mouse.Down(*w.play, {7, 6});
    // The button went down at y 6 and the drag ends at y 20. The signal is expected to carry 20,
    // the position inside the component, and not the distance of 14.
    w.mouse.Drag(*w.play, {7, 20});
    w.mouse.Up(*w.play, {7, 20});
    w.mouse.Leave();

    // The two moves inside the component give a single MouseHover:1, and leaving gives
    // MouseHover:0. MouseClick:1 belongs to the press and MouseClick:0 to the release, even where
    // the listener's click is set to come on release.
    EXPECT_EQ(signals.Take(), (Strings{"MouseHover:1", "MouseDown:Play", "MouseDownVoid", "MouseClick:1", "ComponentDraggedY:20",
                                       "MouseUpVoid", "MouseClick:0", "MouseHover:0"}));
    EXPECT_EQ(WithoutRepeats(listener.Take()), c.listener);
}

// With the component enabled, the second flag moves the listener's click from just before "up" to
// just before "down". With it disabled, the flag makes no difference.
INSTANTIATE_TEST_SUITE_P(
    EnabledAndClickMoment, MouseGating,
    ::testing::Values(MouseCase{true, false, {"enter", "move", "down", "drag", "click", "up", "exit"}},
                      MouseCase{true, true, {"enter", "move", "click", "down", "drag", "up", "exit"}},
                      MouseCase{false, false, {"enter", "exit"}}, MouseCase{false, true, {"enter", "exit"}}));

TEST(Mouse, DoubleClickAndComponentsWithoutSignals)
{
    Window w;
    auto* quiet = new InteractiveComponent("Quiet");
    quiet->setBounds(300, 50, 40, 40);
    w.panel.addAndMakeVisible(quiet);
    SignalRecorder signals(*w.play, {"MouseDoubleClickVoid", "MouseClick"});
    RecordingListener listener;
    listener.Watch(w.play);
    w.play->setWantsKeyboardFocus(false);

    w.mouse.Click(*w.play, {3, 3});
    w.mouse.Click(*w.play, {3, 3});
    // The framework reports the double click when the second click's button goes up.
    EXPECT_EQ(signals.Take(), (Strings{"MouseClick:1", "MouseClick:0", "MouseClick:1", "MouseClick:0", "MouseDoubleClickVoid"}));
    // Both clicks are reported in full as down, click and up; "double" is added after the second
    // one and does not replace it.
    EXPECT_EQ(WithoutRepeats(listener.Take()), (Strings{"enter", "move", "down", "click", "up", "down", "click", "up", "double"}));

    // Nothing asked for the quiet component's signals: its input reaches no signal of anybody.
    w.mouse.Pause();
    w.mouse.Click(*quiet, {3, 3});
    EXPECT_EQ(signals.Take(), Strings{});
    EXPECT_TRUE(quiet->GetSignalEntries().empty());
    // addAndMakeVisible does not take ownership, so the test deletes the component itself. Its
    // destructor also takes it out of the panel, which is still alive here.
    delete quiet;
}

// Runs the same press and release twice, with the gui_event category first at info and then at
// notice. The lines are written at info, so the second round must not show them.
TEST(Mouse, GuiEventLineOnlyWhenInfoIsLogged)
{
    CoreTest::TempDir dir;
    for (const bool logged : {true, false})
    {
        CoreTest::InitLoggerWith(dir, CoreTest::ConsoleConf(logged ? "gui_event info\n" : "gui_event notice\n"));
        CoreTest::CoutCapture capture;
        {
            // The inner block closes the window before the captured text is read.
            Window w;
            w.mouse.Down(*w.play, {5, 6});
            w.mouse.Up(*w.play, {5, 6});
        }
        const std::string out = capture.Text();
        const std::string line =
            CoreTest::LineTail("gui_event", "info", "Down Component Play (x:5,y:6)(w:80,h:32) Parent Panel (w:600,h:400) on component Play");
        // Comparing the search result with the flag covers both rounds: the line must be there
        // when logged is true and missing when it is false.
        EXPECT_EQ(out.find(line) != std::string::npos, logged) << out;
        EXPECT_EQ(out.find("Up Component Play") != std::string::npos, logged) << out;
    }
    // The logger is released while the temporary directory it was set up with still exists; dir is
    // removed at the end of the test.
    CLog::ReleaseInstance();
}

// ---- keys ----------------------------------------------------------------------------------------

struct KeyWindow : Window
{
    // The focus can arrive with a later event, so the constructor pumps messages until the
    // component has it. The outcome of the wait is not checked here; a test that cannot do without
    // the focus asserts it itself, as the Return test does.
    KeyWindow()
    {
        play->grabKeyboardFocus();
        UiTest::PumpUntil([this] { return play->hasKeyboardFocus(false); });
    }
};

TEST(Keys, ReturnClicksUnlessTurnedOff)
{
    KeyWindow w;
    ASSERT_TRUE(w.play->hasKeyboardFocus(false));
    SignalRecorder signals(*w.play, {"MouseClick", "MouseDown"});
    RecordingListener listener;
    listener.Watch(w.play);

    EXPECT_TRUE(UiTest::PressKey(w.panel, juce::KeyPress(juce::KeyPress::returnKey)));
    // One key press runs the whole click: the press signals, then MouseClick:0 for the release.
    // The listener sees the same as for a mouse click, and the highlight is off again afterwards.
    EXPECT_EQ(signals.Take(), (Strings{"MouseDown:Play", "MouseClick:1", "MouseClick:0"}));
    EXPECT_EQ(listener.Take(), (Strings{"down", "click", "up"}));
    EXPECT_FALSE(w.play->GetKeyHighlight());

    // With clicking turned off the key is not consumed and sends no signal. The listener then gets
    // its own "return" call in place of down, click and up.
    w.play->SetReturnKeyClicks(false);
    EXPECT_FALSE(UiTest::PressKey(w.panel, juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(signals.Take(), Strings{});
    EXPECT_EQ(listener.Take(), Strings{"return"});
}

TEST(Keys, EscapeAndArrowsAreConsumedWhenAListenerSaysSo)
{
    KeyWindow w;
    RecordingListener listener;
    listener.Watch(w.play);
    for (const bool answer : {false, true})
    {
        // The listener gives this answer from its key callbacks, and PressKey must return the same
        // value. The calls reach the listener in both rounds, so the answer decides only whether
        // the key counts as used.
        listener.answer = answer;
        EXPECT_EQ(UiTest::PressKey(w.panel, juce::KeyPress(juce::KeyPress::escapeKey)), answer);
        EXPECT_EQ(UiTest::PressKey(w.panel, juce::KeyPress(juce::KeyPress::upKey)), answer);
        EXPECT_EQ(UiTest::PressKey(w.panel, juce::KeyPress(juce::KeyPress::downKey)), answer);
        EXPECT_EQ(listener.Take(), (Strings{"escape", "up-key", "down-key"}));
    }
    // The framework's own arrow codes, not the 65574/65576 of another platform.
    listener.answer = true;
    // The listener would answer true if it were asked, so false together with an empty call list
    // shows that this code is not taken for an arrow key.
    EXPECT_FALSE(UiTest::PressKey(w.panel, juce::KeyPress(65574)));
    EXPECT_EQ(listener.Take(), Strings{});
    // Tab without a focus group is not consumed.
    EXPECT_FALSE(w.play->keyPressed(juce::KeyPress(juce::KeyPress::tabKey)));
}

TEST(Keys, AccessibilityPressActsLikeReturn)
{
    Window w;
    SignalRecorder signals(*w.play, {"MouseClick"});
    w.play->SetAccessibilityTexts("Play button", "Starts playback", "Press to play", true);
    // JUCE gives no handler to a component without a native window, which is why this test needs a
    // Window and not just a component.
    juce::AccessibilityHandler* handler = w.play->getAccessibilityHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_NE(dynamic_cast<InteractiveComponent::SmartComponentAH*>(handler), nullptr);
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::unspecified);
    EXPECT_EQ(handler->getTitle(), "Play button");
    EXPECT_EQ(handler->getDescription(), "Starts playback");
    EXPECT_EQ(handler->getHelp(), "Press to play");
    ASSERT_TRUE(handler->getActions().contains(juce::AccessibilityActionType::press));
    EXPECT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(signals.Take(), (Strings{"MouseClick:1", "MouseClick:0"}));

    w.play->SetReturnKeyClicks(false);
    // The action stays registered and invoke still reports true, but the press goes the way of the
    // Return key, so the setting silences it as well.
    EXPECT_TRUE(handler->getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(signals.Take(), Strings{});
}

// ---- shortcut texts ------------------------------------------------------------------------------

TEST(Shortcuts, Texts)
{
    using K = juce::ModifierKeys;
    // Modifier flags are or-ed together and carry no order, so the text has a fixed one: Ctrl,
    // Shift, Alt. Letters come out in lower case, as 65 ('A') gives "a", and named keys use words
    // such as "cursor up".
    struct Case
    {
        int modifiers;
        int key;
        std::string text;
    } cases[] = {
        {K::ctrlModifier | K::altModifier, 65, "Ctrl+Alt+a"},
        {K::ctrlModifier | K::shiftModifier, 'S', "Ctrl+Shift+s"},
        {K::altModifier | K::shiftModifier | K::ctrlModifier, '1', "Ctrl+Shift+Alt+1"},
        {0, 'x', "x"},
        {K::ctrlModifier, juce::KeyPress::upKey, "Ctrl+cursor up"},
        {0, juce::KeyPress::F5Key, "F5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InteractiveComponent::MakeShortcutString(c.modifiers, c.key), c.text) << c.key;

    // Every key the framework names keeps a text of its own (the low byte alone would alias
    // cursor up with 'r' and many others).
    const int keys[] = {juce::KeyPress::upKey,     juce::KeyPress::downKey,  juce::KeyPress::leftKey, juce::KeyPress::rightKey,
                        juce::KeyPress::homeKey,   juce::KeyPress::endKey,   juce::KeyPress::pageUpKey,
                        juce::KeyPress::pageDownKey, juce::KeyPress::deleteKey, juce::KeyPress::insertKey,
                        juce::KeyPress::F1Key,     juce::KeyPress::F2Key,    juce::KeyPress::spaceKey, juce::KeyPress::backspaceKey,
                        juce::KeyPress::tabKey,    juce::KeyPress::returnKey, juce::KeyPress::escapeKey};
    std::set<std::string> texts;
    for (int key : keys)
        texts.insert(InteractiveComponent::MakeShortcutString(K::ctrlModifier, key));
    for (char letter = 'a'; letter <= 'z'; ++letter)
        texts.insert(InteractiveComponent::MakeShortcutString(K::ctrlModifier, letter));
    // The set drops equal texts, so two keys with the same text would make it smaller. The 17
    // listed keys and the 26 letters must leave 43 entries.
    EXPECT_EQ(texts.size(), std::size(keys) + 26);
}

TEST(Shortcuts, InvalidKeyCodesLogAndGiveNothing)
{
    CoreTest::TempDir dir;
    CoreTest::InitLoggerWith(dir, CoreTest::ConsoleConf("common error\n"));
    CoreTest::CoutCapture capture;
    // Zero and negative codes both give an empty text and an error line that starts with the code.
    EXPECT_EQ(InteractiveComponent::MakeShortcutString(juce::ModifierKeys::ctrlModifier, 0), "");
    EXPECT_EQ(InteractiveComponent::MakeShortcutString(0, -3), "");
    const std::string out = capture.Text();
    EXPECT_NE(out.find(CoreTest::LineTail("common", "error", "0 : Invalid key code, cannot create a shortcut string")), std::string::npos) << out;
    EXPECT_NE(out.find(CoreTest::LineTail("common", "error", "-3 : Invalid key code, cannot create a shortcut string")), std::string::npos) << out;
}

// ---- focus groups --------------------------------------------------------------------------------

// root: A B, child group 1: C D, child group 2 (child of 1's sibling): E; every component focusable.
struct FocusWindow : Window
{
    FocusWindow()
    {
        for (const char* name : {"A", "B", "C", "D", "E"})
        {
            auto* c = new InteractiveComponent(name);
            // all.size() is the index of the new component: A starts at x 10, B at 70 and E at
            // 250. Each is 50 wide, which leaves a gap of 10 and no overlap.
            c->setBounds(10 + 60 * static_cast<int>(all.size()), 200, 50, 30);
            c->setWantsKeyboardFocus(true);
            panel.addAndMakeVisible(c);
            all.push_back(c);
        }
        // The order of these calls sets the Tab order the tests expect: a group's own components
        // first, then its child groups in the order they were added, so A, B, C, D, E.
        FocusGroup& root = manager.GetRoot();
        root.AddComponent(all[0]);
        root.AddComponent(all[1]);
        FocusGroup& first = root.AddChildGroup();
        first.AddComponent(all[2]);
        first.AddComponent(all[3]);
        root.AddChildGroup().AddComponent(all[4]);
    }
    // The panel does not own the components, so they are deleted here. The body runs before the
    // manager member and the Window base are destroyed, so both still exist while the components
    // leave them.
    ~FocusWindow()
    {
        for (InteractiveComponent* c : all)
            delete c;
    }
    // Focus on name, then Tab count times; the names focused after each Tab.
    Strings Walk(InteractiveComponent* from, int count, bool forward = true)
    {
        // Tab is handled from the component that holds the focus, so the walk first waits until
        // the start component really has it.
        from->grabKeyboardFocus();
        UiTest::PumpUntil([from] { return from->hasKeyboardFocus(false); });
        Strings seen;
        for (int i = 0; i < count; ++i)
        {
            // Each Tab must be consumed. A failure is recorded but does not stop the walk, so the
            // returned list still has count entries and shows where the focus went.
            EXPECT_TRUE(UiTest::PressKey(panel, juce::KeyPress(juce::KeyPress::tabKey,
                                                               forward ? juce::ModifierKeys() : juce::ModifierKeys(juce::ModifierKeys::shiftModifier), 0)));
            juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
            seen.push_back(focused != nullptr ? focused->getName().toStdString() : "<none>");
        }
        return seen;
    }

    FocusManager manager;
    std::vector<InteractiveComponent*> all;
};

TEST(FocusGroups, TabCyclesThroughTheTreeBothWays)
{
    FocusWindow w;
    // The walk goes down into both child groups and from E, the last component, back to A.
    // Backwards it runs the same ring the other way, from A to E.
    EXPECT_EQ(w.Walk(w.all[0], 6), (Strings{"B", "C", "D", "E", "A", "B"}));
    EXPECT_EQ(w.Walk(w.all[4], 5, false), (Strings{"D", "C", "B", "A", "E"}));
}

TEST(FocusGroups, SkipsWhatCannotTakeTheFocus)
{
    FocusWindow w;
    // C is disabled and D is hidden, so the whole first child group is passed over and Tab goes
    // from B to E. In the second walk C is enabled again but does not want the focus, which also
    // rules it out.
    w.all[2]->setEnabled(false);
    w.all[3]->setVisible(false);
    EXPECT_EQ(w.Walk(w.all[1], 3), (Strings{"E", "A", "B"}));
    w.all[2]->setEnabled(true);
    w.all[2]->setWantsKeyboardFocus(false);
    EXPECT_EQ(w.Walk(w.all[1], 2), (Strings{"E", "A"}));
}

TEST(FocusGroups, WrappingGroupStaysInsideItself)
{
    FocusWindow w;
    // The first child group holds C and D. With wrap on, Tab goes from D back to C and no longer
    // on to E.
    w.manager.GetRoot().GetChildGroups()[0]->SetWrap(true);
    EXPECT_EQ(w.Walk(w.all[2], 4), (Strings{"D", "C", "D", "C"}));
}

TEST(FocusGroups, NothingAcceptableEndsTheSearch)
{
    FocusWindow w;
    // Covers both kinds of cycle: C searches forward in a group that wraps, and A searches
    // backward through the whole tree. With no component able to take the focus, each search has
    // to stop with null and must not go round forever.
    w.manager.GetRoot().GetChildGroups()[0]->SetWrap(true);
    for (InteractiveComponent* c : w.all)
        c->setEnabled(false);
    EXPECT_EQ(w.all[2]->FindNextFocusable(true), nullptr);
    EXPECT_EQ(w.all[0]->FindNextFocusable(false), nullptr);
}

TEST(FocusGroups, ShortcutFocusesItsComponent)
{
    FocusWindow w;
    w.manager.AddShortcut(InteractiveComponent::MakeShortcutString(juce::ModifierKeys::ctrlModifier, 's'), w.all[3]);
    w.manager.AddShortcut(InteractiveComponent::MakeShortcutString(juce::ModifierKeys::ctrlModifier, juce::KeyPress::upKey),
                          w.all[4]);
    w.all[0]->grabKeyboardFocus();
    // The focus starts on A, so the key has to be looked up in the manager to reach D. It counts
    // as consumed although A itself has no use for it.
    EXPECT_TRUE(UiTest::PressKey(w.panel, juce::KeyPress('s', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(w.all[3]->hasKeyboardFocus(false));
    // Ctrl+R is no shortcut (it shares its low byte with the up arrow).
    EXPECT_FALSE(UiTest::PressKey(w.panel, juce::KeyPress('R', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(w.all[3]->hasKeyboardFocus(false));
    EXPECT_TRUE(UiTest::PressKey(w.panel, juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(w.all[4]->hasKeyboardFocus(false));
}

// The manager knows the component in two places, as a member of the root group and as the target
// of a shortcut. Deleting it must clear both, or a later Tab or shortcut would follow a dangling
// pointer.
TEST(FocusGroups, ComponentsLeaveTheirGroupWhenDeleted)
{
    FocusManager manager;
    auto* c = new InteractiveComponent("Gone");
    manager.GetRoot().AddComponent(c);
    manager.AddShortcut("x", c);
    EXPECT_EQ(c->GetFocusGroup(), &manager.GetRoot());
    delete c;
    EXPECT_TRUE(manager.GetRoot().GetComponents().empty());
    EXPECT_EQ(manager.FindShortcut("x"), nullptr);
}
} // namespace
