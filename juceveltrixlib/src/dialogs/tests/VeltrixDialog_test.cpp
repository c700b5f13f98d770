// The dialog panel on a private X display: layout, modal and non-modal life cycles in real
// windows and modal loops, closing by button, key and close button, and values collected.
#include "dialogs/VeltrixDialog.h"
#include "tests/DisplayTestEnvironment.h"
#include "tests/HeaderOnlyTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Veltrix::JuceVeltrixLib::VeltrixDialog;
using namespace Veltrix::JuceVeltrixLib::DeclarativeUI;
using Strings = std::vector<std::string>;

namespace
{
// GoogleTest takes ownership of the environment. Registering it from a static initialiser puts it
// in place before the tests run.
[[maybe_unused]] ::testing::Environment* const g_display = ::testing::AddGlobalTestEnvironment(new UiTest::DisplayEnvironment);

// Logs the dialog's three life-cycle signals in the order they arrive. The slots capture this, so
// a Recorder has to stay where it was built for as long as the dialog can send.
struct Recorder
{
    explicit Recorder(VeltrixDialog& d)
    {
        for (const char* name : {"IsVisible", "IsNotVisible"})
        {
            // These two have to be created before they can be found; the dialog's constructor
            // registers ButtonClosePressed itself.
            d.CreateSignal(name);
            d.FindSignal<VoidSignal>(name)->connect([this, name] { log.push_back(name); });
        }
        d.FindSignal<VoidSignal>("ButtonClosePressed")->connect([this] { log.push_back("ButtonClosePressed"); });
    }
    Strings log;
};

// The base sends IsVisible / IsNotVisible on every visibility request too; the dialog's own come
// first on opening and last on closing, with the close button's signal between.
void ExpectOpenedAndClosed(const Strings& log)
{
    // front and back need a non-empty log. The ASSERT leaves only this helper, not the test that
    // called it.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "IsVisible");
    EXPECT_EQ(log.back(), "IsNotVisible");
    EXPECT_EQ(std::count(log.begin(), log.end(), "ButtonClosePressed"), 1);
    // Splits the log at the close signal: nothing may report hiding before it or showing after it.
    // IsVisible, ButtonClosePressed, IsNotVisible passes; a further IsVisible after the close
    // would fail.
    const auto close = std::find(log.begin(), log.end(), "ButtonClosePressed");
    EXPECT_EQ(std::count(log.begin(), close, "IsNotVisible"), 0);
    EXPECT_EQ(std::count(close, log.end(), "IsVisible"), 0);
}

// Runs action on the next turn of the message loop (i.e. inside the modal loop of what follows).
void Later(std::function<void()> action) { juce::MessageManager::callAsync(std::move(action)); }

// A top-level window that dialogs centre around.
struct ParentWindow
{
    ParentWindow()
    {
        // The centre is at 500, 360 (100 + 400, 60 + 300), the point the dialog windows are
        // expected to share.
        window.setBounds(100, 60, 800, 600);
        window.addToDesktop(0);
        window.setVisible(true);
    }
    juce::Component window;
};

// Checks the button row both when the buttons fit at 80 wide and when they have to shrink. For two
// buttons in 400 x 300 the row takes 2 * 100, so x is 200 and 300, y is 300 - 32 + 5 = 273 and the
// height 32 - 10 = 22.
TEST(DialogLayout, BottomButtons)
{
    struct Case
    {
        int width, height, buttons;
        std::vector<juce::Rectangle<int>> expected;
    } cases[] = {
        {200, 100, 3, {{2, 73, 46, 22}, {68, 73, 46, 22}, {134, 73, 46, 22}}},
        {400, 300, 1, {{300, 273, 80, 22}}},
        {400, 300, 2, {{200, 273, 80, 22}, {300, 273, 80, 22}}},
    };
    for (const Case& c : cases)
    {
        VeltrixDialog d("D", c.width, c.height, nullptr, false);
        std::vector<juce::TextButton*> buttons;
        for (int i = 0; i < c.buttons; ++i)
            buttons.push_back(d.AddButton("B" + std::to_string(i), [](VeltrixDialog&) { return true; }));
        // Bounds are read only after the last button is added, because each AddButton moves the
        // earlier ones: in the two-button case the first starts at 300 and ends at 200.
        for (size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->getBounds(), c.expected[i]) << c.width << " " << i;
    }
}

TEST(DialogLayout, DescriptionStackedContentAndCentre)
{
    VeltrixDialog d("D", 400, 300, nullptr, false);
    // The 40 asked for is ignored for an empty text; only the position 10, 5 remains.
    d.SetDescription("", 40);
    EXPECT_EQ(d.GetDescriptionLabel().getBounds(), juce::Rectangle<int>(10, 5, 0, 0));
    // The width is 400 less a margin of 10 on each side.
    d.SetDescription("Hello", -1);
    EXPECT_EQ(d.GetDescriptionLabel().getBounds(), juce::Rectangle<int>(10, 5, 380, 300 - 32 - 5));
    d.SetBoldDescription("Careful");
    EXPECT_EQ(d.GetDescriptionLabel().getBounds(), juce::Rectangle<int>(10, 5, 380, 30));
    EXPECT_TRUE(d.GetDescriptionLabel().getFont().isBold());
    EXPECT_EQ(d.GetDescriptionLabel().findColour(juce::Label::textColourId), juce::Colour(0xFFFF0000));

    // Two different heights show that each component keeps its own, while the width of 10 gives
    // way to 400 - 2 * 100 = 200.
    juce::Component a, b;
    a.setSize(10, 20);
    b.setSize(10, 7);
    d.AddStackedComponent(&a);
    d.AddStackedComponent(&b);
    // The bold description ends at 35, so the first component sits at 40 and the second at 40 + 20
    // + 5 = 65.
    EXPECT_EQ(a.getBounds(), juce::Rectangle<int>(100, 40, 200, 20));
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(100, 65, 200, 7));

    // Without a parent the dialog centres in the display's user area.
    const juce::Rectangle<int> user = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ(d.getBounds().getCentre(), juce::Point<int>(juce::roundToInt(user.getWidth() * 0.5), juce::roundToInt(user.getHeight() * 0.5)));
}

TEST(DialogLayout, ContentWithBaseHeightZeroGivesTheContentsHeight)
{
    VeltrixDialog d("  Audio MIDI Settings", 600, 0, nullptr, true);
    juce::Component content;
    content.setSize(580, 400);
    // Takes the dialog's present size, 600 x 0, as its base, so the final height comes from the
    // content alone.
    d.SetBaseSize(d.getWidth(), d.getHeight());
    d.SetContent(&content);
    // Needed because SetContent does not lay out; until this call the content is still at 0, 0.
    d.LayoutManagedChildren();
    EXPECT_EQ(d.getWidth(), 600);
    EXPECT_EQ(d.getHeight(), 400);
    // The untouched description is an empty label at 0, 0, so the content goes one spacing down,
    // at y 5, and one margin in, at x 10.
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(10, 5, 580, 400));
}

// The dialog lays itself out again (and resizes itself to its content) after the base's size
// signals: a slot deleting the dialog on one of them ends the layout there.
TEST(DialogLayout, ASizeSlotDeletingTheDialogEndsTheLayout)
{
    struct Case
    {
        const char* signal;
        int deletingCall; // the second HeightChanged comes from the resize to the content
    };
    for (const Case& c : {Case{"HeightChanged", 1}, Case{"WidthChanged", 1}, Case{"HeightChanged", 2}})
    {
        SCOPED_TRACE(std::string(c.signal) + " call " + std::to_string(c.deletingCall));
        juce::Component content;
        // The height of 100 matters: with the base height of 200 the layout asks for 300, which
        // differs from the 220 set below and so brings the second HeightChanged.
        content.setSize(280, 100);
        // On the heap, because the slot deletes it. The button and the content give the rest of
        // the layout something to work on if it wrongly carried on.
        auto* d = new VeltrixDialog("Gone", 300, 200, nullptr, false);
        d->AddButton("OK", nullptr);
        d->SetContent(&content);
        ASSERT_TRUE(d->CreateSignal(c.signal));
        int calls = 0;
        // Connected after the building calls, so only the resize below is counted.
        d->FindSignal<IntSignal>(c.signal)->connect([d, &calls, &c](int) {
            if (++calls == c.deletingCall)
                delete d;
        });
        juce::Component::SafePointer<VeltrixDialog> watch(d);
        // Both dimensions change, from 300 x 200 to 320 x 220, so either signal is sent at least
        // once.
        d->setSize(320, 220);
        // The SafePointer turns null on deletion; d itself must not be used from here on. The
        // exact call count shows that no size signal followed the deletion.
        EXPECT_EQ(watch.getComponent(), nullptr);
        EXPECT_EQ(calls, c.deletingCall);
    }
}

TEST(DialogAttach, ParentMustBeASmartComponent)
{
    juce::Component plain;
    VeltrixDialog d("Dlg", 100, 100, nullptr, false);
    plain.addChildComponent(d);
    // A plain component as parent has to be refused, with the dialog's name in the message.
    EXPECT_EQ(UiTest::MessageOf([&] { d.AttachToParent(); }), "The parent component of toplevel Dlg should be a smartcomponent");
    plain.removeChildComponent(&d);

    // The panel is declared after the dialog and so destroyed before it, which leaves the dialog's
    // destructor with a null m_parentPanel.
    SmartComponent panel("Panel");
    panel.setSize(300, 200);
    panel.addChildComponent(d);
    d.AttachToParent();
    EXPECT_EQ(d.GetTransparentPanel().getParentComponent(), &panel);
    EXPECT_EQ(d.GetTransparentPanel().getName(), "Dlg_TransparentPanel");
    // Attaching only prepares the cover; CreateWindow shows it.
    EXPECT_FALSE(d.GetTransparentPanel().isVisible());
}

// ---- modal ---------------------------------------------------------------------------------------

TEST(DialogModal, CentredAroundItsParentAndClosedByTheCloseButton)
{
    ParentWindow parent;
    VeltrixDialog d("Settings", 300, 200, &parent.window, true);
    // The three widget kinds that supply values. The toggle and the combo box are changed while
    // the dialog is open and the editor is left alone, so the final values show the state at
    // closing, not the one at building.
    juce::ToggleButton* toggle = d.AddToggle("loop", "Loop", true);
    juce::ComboBox* combo = d.AddComboBox("rate", {"44100", "48000"}, 1);
    d.AddTextEditor("who", "me");
    Recorder r(d);
    juce::Rectangle<int> windowBounds, dialogBounds, contentArea;
    juce::String title;
    bool modalInside = false;
    // Queued before OpenModal, which blocks, so it runs inside the modal loop. Everything about
    // the window is copied out here, because the window is gone once OpenModal returns.
    Later([&] {
        VeltrixDialog::TempDialog* window = d.GetWindow();
        ASSERT_NE(window, nullptr);
        modalInside = window->isCurrentlyModal();
        windowBounds = window->getScreenBounds();
        dialogBounds = d.getScreenBounds();
        contentArea = window->getContentComponentBorder().subtractedFrom(window->getLocalBounds()) + window->getScreenPosition();
        title = window->getName();
        // Set without notification, since CollectValues reads the widgets directly and needs no
        // change event.
        toggle->setToggleState(false, juce::dontSendNotification);
        combo->setSelectedItemIndex(0, juce::dontSendNotification);
        window->closeButtonPressed();
    });
    EXPECT_EQ(d.OpenModal(), -1);
    EXPECT_TRUE(modalInside);
    EXPECT_EQ(title, "Settings");
    // The window is centred on its parent, and holds the dialog exactly in its content area.
    EXPECT_EQ(windowBounds.getCentre(), parent.window.getScreenBounds().getCentre());
    EXPECT_EQ(dialogBounds, contentArea);
    EXPECT_EQ(dialogBounds.getWidth(), 300);
    EXPECT_EQ(d.GetWindow(), nullptr);
    EXPECT_FALSE(d.isVisible());
    ExpectOpenedAndClosed(r.log);
    const auto& values = d.GetValues();
    EXPECT_EQ(values.at("loop"), "0");
    EXPECT_EQ(values.at("rate"), "44100");
    EXPECT_EQ(values.at("who"), "me");
}

// The host's settings case: a 580 x 400 content in a dialog of its width and base height 0.
TEST(DialogModal, AroundAContentTheFinalGeometryOnScreen)
{
    // The same geometry is expected from both ways of opening, so one body measures both.
    for (const bool modal : {true, false})
    {
        ParentWindow parent;
        // Declared before the dialog, so it outlives it, as a content that is not owned must.
        juce::Component content;
        content.setSize(580, 400);
        VeltrixDialog d("  Audio MIDI Settings", 600, 0, &parent.window, true);
        d.SetModal(modal);
        d.SetBaseSize(d.getWidth(), d.getHeight());
        d.SetContent(&content);
        d.LayoutManagedChildren();
        juce::Rectangle<int> window, dialog, contentOnScreen, contentArea;
        bool contentShowing = false;
        // Copies the rectangles out, since both paths delete the window before the checks below.
        auto measure = [&] {
            VeltrixDialog::TempDialog* w = d.GetWindow();
            window = w->getScreenBounds();
            dialog = d.getScreenBounds();
            contentOnScreen = content.getScreenBounds();
            contentShowing = content.isShowing();
            contentArea = w->getContentComponentBorder().subtractedFrom(w->getLocalBounds()) + w->getScreenPosition();
        };
        if (modal)
        {
            Later([&] {
                measure();
                d.GetWindow()->closeButtonPressed();
            });
            EXPECT_EQ(d.OpenModal(), -1);
        }
        else
        {
            d.Open();
            // A non-modal open returns without running the message loop, so the test pumps it
            // until the window is showing.
            UiTest::PumpUntil([&] { return d.GetWindow()->isShowing(); });
            measure();
            d.Close();
            // Close only hides the window; the posted message that deletes it needs the loop to
            // run.
            ASSERT_TRUE(UiTest::PumpUntil([&] { return d.GetWindow() == nullptr; }));
        }
        EXPECT_TRUE(contentShowing) << modal;
        EXPECT_EQ(dialog.getWidth(), 600) << modal;
        EXPECT_EQ(dialog.getHeight(), 400) << modal;
        EXPECT_EQ(dialog, contentArea) << modal;
        // Offset from the dialog by the margin of 10 and the spacing of 5.
        EXPECT_EQ(contentOnScreen, juce::Rectangle<int>(580, 400).withPosition(dialog.getPosition() + juce::Point<int>(10, 5)))
            << modal;
        EXPECT_EQ(window.getCentre(), parent.window.getScreenBounds().getCentre()) << modal;
        // Closing takes the dialog out of its window but leaves the content inside the dialog.
        EXPECT_EQ(content.getParentComponent(), &d);
    }
}

TEST(DialogModal, ABottomButtonClickedWithTheMouseEndsWithItsIndex)
{
    ParentWindow parent;
    VeltrixDialog d("Pick", 400, 120, &parent.window, false);
    int cancelCalls = 0;
    // Button 0 answers false, so its click must leave the loop running.
    d.AddButton("Cancel", [&](VeltrixDialog&) {
        ++cancelCalls;
        return false;
    });
    juce::TextButton* ok = d.AddButton("OK", [](VeltrixDialog&) { return true; });
    juce::TextButton* cancel = nullptr;
    // Looks among the dialog's children for the one text button that is not OK.
    for (juce::Component* child : d.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b != ok)
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    // Both clicks come from one queued action: the first runs a callback without closing, the
    // second ends the loop.
    Later([&] {
        UiTest::MouseInjector mouse(*d.GetWindow());
        mouse.Click(*cancel, cancel->getLocalBounds().getCentre());
        mouse.Pause();
        mouse.Click(*ok, ok->getLocalBounds().getCentre());
    });
    // The result is OK's index, and the single Cancel call shows that the first click arrived
    // without ending the dialog.
    EXPECT_EQ(d.OpenModal(), 1);
    EXPECT_EQ(cancelCalls, 1);
}

TEST(DialogModal, EscapeClosesAndCloseWindowEndsTheLoop)
{
    ParentWindow parent;
    {
        VeltrixDialog d("Esc", 300, 200, &parent.window, false);
        Later([&] {
            d.grabKeyboardFocus();
            UiTest::PressKey(*d.GetWindow(), juce::KeyPress(juce::KeyPress::escapeKey));
        });
        // Escape goes through closeButtonPressed, hence the same -1 as the close button.
        EXPECT_EQ(d.OpenModal(), -1);
    }
    auto d = std::make_unique<VeltrixDialog>("Host", 300, 200, &parent.window, true);
    // Deletes the window from inside its own modal loop. The loop then ends with 0, and OpenModal
    // must cope with a null m_window.
    Later([&] { d->CloseWindow(); });
    EXPECT_EQ(d->OpenModal(), 0);
    EXPECT_EQ(d->GetWindow(), nullptr);
    d.reset();
}

TEST(DialogModal, ASlotDeletingTheDialogOnCloseEndsEverythingSafely)
{
    ParentWindow parent;
    auto* d = new VeltrixDialog("Gone", 300, 200, &parent.window, false);
    juce::Component::SafePointer<VeltrixDialog> watch(d);
    // Runs at the very start of Close, so the dialog and its window vanish while both Close and
    // OpenModal are still on the stack; each has to notice this through its checker.
    d->FindSignal<VoidSignal>("ButtonClosePressed")->connect([d] { delete d; });
    Later([d] { d->GetWindow()->closeButtonPressed(); });
    // The result is not checked; what counts is returning without touching the deleted dialog.
    d->OpenModal();
    EXPECT_EQ(watch.getComponent(), nullptr);
}

TEST(DialogModal, TitleBarIsTheLookAndFeelsAndTheBackgroundTheDialogs)
{
    ParentWindow parent;
    VeltrixDialog d("Look", 300, 200, &parent.window, false);
    juce::Image shot;
    juce::Image expected;
    juce::Rectangle<int> bar;
    Later([&] {
        VeltrixDialog::TempDialog* window = d.GetWindow();
        shot = window->createComponentSnapshot(window->getLocalBounds(), true, 1.0f);
        bar = window->getTitleBarArea();
        expected = juce::Image(juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g(expected);
            // The same arguments as in TempDialog::paint, drawn on a blank image. The inner scope
            // ends the Graphics object before the image is compared.
            window->getLookAndFeel().drawDocumentWindowTitleBar(*window, g, bar.getWidth(), bar.getHeight(), 6,
                                                                std::max(1, bar.getWidth() - 12), nullptr, true);
        }
        window->closeButtonPressed();
    });
    d.OpenModal();
    ASSERT_TRUE(shot.isValid());
    // The left half of the title bar (the close button sits on the right).
    int differing = 0;
    // Compares pixel by pixel, shifting by the bar's position because the snapshot covers the
    // whole window.
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth() / 2; ++x)
            if (shot.getPixelAt(bar.getX() + x, bar.getY() + y).getARGB() != expected.getPixelAt(x, y).getARGB())
                ++differing;
    EXPECT_EQ(differing, 0);
    // A point near the bottom centre, where this dialog has no buttons or content, so the modal
    // background shows through.
    EXPECT_EQ(shot.getPixelAt(shot.getWidth() / 2, shot.getHeight() - 10).getARGB(), 0xFF27272Du);
}

// ---- non-modal -----------------------------------------------------------------------------------

TEST(DialogNonModal, ReturnsAtOnceAndClosesOnTheNextMessage)
{
    ParentWindow parent;
    VeltrixDialog d("Float", 300, 200, &parent.window, false);
    // Has to come before Open, which chooses the way of opening by this flag.
    d.SetModal(false);
    juce::TextEditor* editor = d.AddTextEditor("name", "first");
    d.AddToggle("on", "On", true);
    Recorder r(d);
    d.Open();
    ASSERT_NE(d.GetWindow(), nullptr);
    EXPECT_TRUE(d.GetWindow()->isVisible());
    // The constructor was given false, so this comes from OpenNonModal itself.
    EXPECT_TRUE(d.GetWindow()->isAlwaysOnTop());
    EXPECT_FALSE(d.GetWindow()->isCurrentlyModal());
    EXPECT_EQ(d.GetWindow()->getScreenBounds().getCentre(), parent.window.getScreenBounds().getCentre());
    // Changed after opening, so the value found later must have been read at closing.
    editor->setText("second", false);

    d.Close();
    EXPECT_NE(d.GetWindow(), nullptr); // deleted on the next message, not inside its own callback
    EXPECT_FALSE(d.GetWindow()->isVisible());
    // Pumping delivers the posted message; by then the values have been collected.
    ASSERT_TRUE(UiTest::PumpUntil([&] { return d.GetWindow() == nullptr; }));
    ExpectOpenedAndClosed(r.log);
    EXPECT_EQ(d.GetValues().at("name"), "second");
    EXPECT_EQ(d.GetValues().at("on"), "1");

    // It can be opened again.
    d.OpenNonModal();
    EXPECT_NE(d.GetWindow(), nullptr);
    // Deletes the window within the call, so no pumping is needed before the next check.
    d.CloseWindow();
    EXPECT_EQ(d.GetWindow(), nullptr);
}

// The callbacks work without the dialog ever being opened, since the widgets report to it from the
// moment they are added.
TEST(DialogNonModal, ToggleAndEditorCallbacks)
{
    VeltrixDialog d("W", 300, 200, nullptr, false);
    Strings calls;
    juce::ToggleButton* toggle = d.AddToggle("t", "T", false, [&](VeltrixDialog&) { calls.push_back("toggle"); });
    juce::TextEditor* editor = d.AddTextEditor("e", "", [&](VeltrixDialog&) { calls.push_back("editor"); });
    // JUCE delivers the click, and the editor's change below, through the message loop, so each is
    // pumped for before going on.
    toggle->triggerClick();
    UiTest::PumpUntil([&] { return !calls.empty(); });
    editor->setText("x", true);
    UiTest::PumpUntil([&] { return calls.size() >= 2; });
    // Exactly one call each also shows that setting the initial state and text while building ran
    // no callback.
    EXPECT_EQ(calls, (Strings{"toggle", "editor"}));
}
} // namespace
