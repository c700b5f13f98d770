// Layout of managed children by resize mode, their ownership, visibility with a listener's veto,
// text fitting against the font's own measure, alpha, the log description, and listeners that
// delete the component while they are told of a resize or a move.
#include "ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Veltrix::JuceVeltrixLib::DeclarativeUI::IntSignal;
using Veltrix::JuceVeltrixLib::DeclarativeUI::StringSignal;
using Veltrix::JuceVeltrixLib::DeclarativeUI::VoidSignal;
using Veltrix::JuceVeltrixLib::DeclarativeUI::ISmartComponentListener;
using Veltrix::JuceVeltrixLib::DeclarativeUI::IUIScaleSource;
using Veltrix::JuceVeltrixLib::DeclarativeUI::SmartComponent;

// Hands the layout two independent, fixed scales, so each test row can set the general scale and
// the desktop scale apart from each other.
class TestScaleSource : public IUIScaleSource
{
public:
    TestScaleSource(float scale, float desktop) : m_scale(scale), m_desktop(desktop) {}
    float GetScaleFactor() const override { return m_scale; }
    float GetDesktopScale() const override { return m_desktop; }

private:
    float m_scale;
    float m_desktop;
};

// Counts its own destruction.
class CountedComponent : public SmartComponent
{
public:
    CountedComponent(const std::string& name, int& deaths) : SmartComponent(name), m_deaths(deaths) {}
    ~CountedComponent() override { ++m_deaths; }

private:
    // A reference to the test's counter, which must outlive the component because the destructor
    // writes to it.
    int& m_deaths;
};

TEST(SmartComponentLayout, ManagedChildrenArePlacedByTheirResizeMode)
{
    // One row per rule. Modes 1, 2 and 3 derive the placed bounds from a ratio or a scale, and
    // mode 0 keeps them as added.
    struct Case
    {
        const char* what;
        int mode;
        juce::Rectangle<int> added;   // child bounds when added, parent 100 x 200
        float scale;                  // scale source's scale (0: none)
        float desktopScale;
        juce::Rectangle<int> placed;  // after the parent becomes 200 x 400
    };
    // Worked from the rows: mode 1 follows the parent's growth, so x 10 * 200/100 = 20 and y 20 *
    // 400/200 = 40. Mode 2 multiplies by the source's scale, 41 * 2 = 82, and keeps the bounds
    // without a source. Mode 3 multiplies by half the desktop scale: 200 * 1/2 = 100 without a
    // source, while a desktop scale of 2 leaves 51 at 51.
    const Case cases[] = {
        {"relative", 1, {10, 20, 30, 40}, 0.0f, 1.0f, {20, 40, 60, 80}},
        {"relative rounds half up", 1, {1, 1, 3, 3}, 0.0f, 1.0f, {2, 2, 6, 6}},
        {"desktop scaled, no source", 3, {100, 100, 200, 50}, 0.0f, 1.0f, {50, 50, 100, 25}},
        {"desktop scaled by 2", 3, {100, 100, 200, 51}, 1.0f, 2.0f, {100, 100, 200, 51}},
        {"scaled by the parent's scale", 2, {10, 20, 30, 41}, 2.0f, 1.0f, {20, 40, 60, 82}},
        {"scaled without source", 2, {10, 20, 30, 41}, 0.0f, 1.0f, {10, 20, 30, 41}},
        {"fixed", 0, {7, 8, 9, 10}, 0.0f, 1.0f, {7, 8, 9, 10}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        TestScaleSource source(test.scale, test.desktopScale);
        SmartComponent parent("parent");
        // A scale of 0 leaves the parent without a source, so the row's desktopScale is then not
        // used at all. The source is declared before the parent and so outlives it.
        if (test.scale > 0.0f)
            parent.SetScaleSource(&source);
        // The order matters: the parent has its 100 x 200 and the child its mode and bounds before
        // AddManagedChild, since these are the starting values from which the expected placement
        // is worked out.
        parent.setBounds(0, 0, 100, 200);
        auto* child = new SmartComponent("child");
        child->SetResizeMode(test.mode);
        child->setBounds(test.added);
        parent.addAndMakeVisible(child);
        parent.AddManagedChild(child);
        // JUCE calls resized() from within setSize when the size changes, so the child is already
        // laid out when the next line reads its bounds.
        parent.setSize(200, 400);
        EXPECT_EQ(child->getBounds(), test.placed);
    }
}

TEST(SmartComponentLayout, ParentOwnsManagedChildrenUntilReleasedOrRemoved)
{
    int deaths = 0;
    auto* released = new CountedComponent("released", deaths);
    auto* removed = new CountedComponent("removed", deaths);
    std::unique_ptr<SmartComponent> keptReleased;
    // Owns the component from the start, while the parent lists it too. This holds only because
    // RemoveManagedChild takes it off the parent's list before the parent dies; otherwise it would
    // be deleted twice.
    std::unique_ptr<SmartComponent> keptRemoved(removed);
    {
        SmartComponent parent("parent");
        parent.setSize(100, 100);
        parent.AddManagedChild(new CountedComponent("owned", deaths));
        parent.AddManagedChild(released);
        parent.AddManagedChild(removed);
        parent.AddManagedChild(removed); // no second entry
        EXPECT_EQ(parent.GetManagedChildren().size(), 3u);
        // An unknown name gives null and leaves the list as it was.
        EXPECT_EQ(parent.ReleaseManagedChild("unknown"), nullptr);
        EXPECT_EQ(parent.GetManagedChildren().size(), 3u);
        // Release looks the child up by name and hands its ownership to the caller, here the
        // unique_ptr.
        keptReleased.reset(parent.ReleaseManagedChild("released"));
        EXPECT_EQ(keptReleased.get(), released);
        parent.RemoveManagedChild(removed);
        parent.DeleteManagedChild(removed); // not managed any more: nothing deleted
        EXPECT_EQ(deaths, 0);
    }
    // Only "owned" died with the parent. The other two are still held by the unique_ptrs, which
    // delete them at the end of the test, before the counter declared above them goes.
    EXPECT_EQ(deaths, 1);
    SmartComponent empty("empty");
    empty.DeleteAllManagedChildren();
    EXPECT_TRUE(empty.GetManagedChildren().empty());
}

// Refuses every visibility request, whether to show or to hide.
class VetoListener : public ISmartComponentListener
{
public:
    bool OnVisibilityRequest(SmartComponent*, bool) override { return false; }
    void OnComponentBeingDeleted(SmartComponent*) override { ++deleted; }
    int deleted = 0;
};

TEST(SmartComponentLayout, VetoedVisibilityStaysHiddenAndStillEmits)
{
    // The listener and the signals are handed to the component by address, so they are declared
    // outside its scope and outlive it.
    VetoListener listener;
    std::vector<std::string> log;
    VoidSignal isVisible, switchToVisible;
    IntSignal visibilityChanged;
    {
        SmartComponent c("c");
        c.RegisterSignal("VisibilityChanged", &visibilityChanged);
        c.RegisterSignal("IsVisible", &isVisible);
        c.RegisterSignal("SwitchToVisible", &switchToVisible);
        visibilityChanged.connect([&](int v) { log.push_back("VisibilityChanged " + std::to_string(v)); });
        isVisible.connect([&] { log.push_back("IsVisible"); });
        switchToVisible.connect([&] { log.push_back("SwitchToVisible"); });
        c.AddListener(&listener);
        c.setVisible(true);
        EXPECT_FALSE(c.isVisible());
    }
    // The signals carry the requested state, not the resulting one: VisibilityChanged reports 1
    // although the component stayed hidden. The order of the three is part of the check.
    EXPECT_EQ(log, (std::vector<std::string>{"VisibilityChanged 1", "IsVisible", "SwitchToVisible"}));
    EXPECT_EQ(listener.deleted, 1);
}

// Deletes the component the first time it is told of a resize or a move (a panel closing itself).
class DeletingListener : public ISmartComponentListener
{
public:
    explicit DeletingListener(bool onMove) : m_onMove(onMove) {}
    void OnResized(SmartComponent* component) override
    {
        if (!m_onMove)
            Told(component);
    }
    void OnMoved(SmartComponent* component) override
    {
        if (m_onMove)
            Told(component);
    }
    void OnComponentBeingDeleted(SmartComponent*) override { ++deleted; }
    int told = 0;
    int deleted = 0;

private:
    // The delete calls back into OnComponentBeingDeleted, which raises deleted. A later call would
    // therefore not delete again, but it would still raise told and fail the test.
    void Told(SmartComponent* component)
    {
        ++told;
        if (deleted == 0)
            delete component;
    }
    bool m_onMove;
};

TEST(SmartComponentLayout, AListenerDeletingTheComponentEndsTheNotification)
{
    for (const bool onMove : {false, true})
    {
        SCOPED_TRACE(onMove ? "moved" : "resized");
        // Three listeners: whichever is told first deletes the component; no other may be told
        // afterwards (it would be handed a freed component).
        std::vector<std::unique_ptr<DeletingListener>> listeners;
        auto* c = new SmartComponent("Closing");
        // Bounds are set before any listener is added, so this first resize is not told to them
        // and the deletion waits for the change under test.
        c->setBounds(0, 0, 40, 20);
        for (int i = 0; i < 3; ++i)
        {
            listeners.push_back(std::make_unique<DeletingListener>(onMove));
            c->AddListener(listeners.back().get());
        }
        juce::Component::SafePointer<SmartComponent> alive(c);
        // Each branch changes only one thing: the position with the size kept, or the size with
        // the position kept.
        if (onMove)
            c->setTopLeftPosition(5, 6);
        else
            c->setSize(80, 30);
        EXPECT_EQ(alive.getComponent(), nullptr);
        // Summed over all three listeners, so the test does not depend on which of them is told
        // first.
        int told = 0;
        for (const auto& listener : listeners)
        {
            told += listener->told;
            EXPECT_EQ(listener->deleted, 1);
        }
        EXPECT_EQ(told, 1);
    }
}

TEST(SmartComponentLayout, TextFitsWidthByTheFontsMeasureAndEmitsOncePerChange)
{
    SmartComponent parent("parent");
    parent.setSize(400, 100);
    auto* label = new SmartComponent("label");
    label->setBounds(10, 10, 50, 20);
    parent.addAndMakeVisible(label);
    parent.AddManagedChild(label);
    StringSignal textChanged;
    int changes = 0;
    textChanged.connect([&](const std::string&) { ++changes; });
    label->RegisterSignal("TextChanged", &textChanged);
    label->SetFitWidthToText(true);
    label->SetText("Hello");
    // Setting the same text again must not emit, so the count stays at 1.
    label->SetText("Hello");
    EXPECT_EQ(changes, 1);
    const juce::Font font = label->GetTextDrawable().GetDrawFont();
    // The expected width includes one space on each side of the text and is rounded up to a whole
    // pixel, so a measure of 40.2 would give 41.
    const int expected = static_cast<int>(std::ceil(font.getStringWidthFloat(" Hello ")));
    EXPECT_EQ(label->getWidth(), expected);
    // The parent's entry learnt the new width: a relayout keeps it.
    parent.setSize(400, 100);
    // The size set above is the one the parent already has, for which JUCE does not call
    // resized(). This direct call is what runs the layout again.
    parent.resized();
    EXPECT_EQ(label->getWidth(), expected);
}

TEST(SmartComponentLayout, AlphaClampsAndReachesManagedChildren)
{
    SmartComponent parent("parent");
    auto* child = new SmartComponent("child");
    parent.AddManagedChild(child);
    // Values are clamped to 0..1, so 2 becomes 1 and -1 becomes 0. The second argument decides
    // whether the managed children get the value too; with false below, the child keeps its 0.
    parent.SetAlpha(2.0f, true);
    EXPECT_EQ(parent.getAlpha(), 1.0f);
    EXPECT_EQ(child->getAlpha(), 1.0f);
    parent.SetAlpha(-1.0f, true);
    EXPECT_EQ(parent.getAlpha(), 0.0f);
    EXPECT_EQ(child->getAlpha(), 0.0f);
    parent.SetAlpha(0.5f, false);
    // JUCE keeps a component's alpha in 8 bits, so 0.5 comes back only to within one step of
    // 1/255.
    EXPECT_NEAR(parent.getAlpha(), 0.5f, 1.0f / 255.0f);
    EXPECT_EQ(child->getAlpha(), 0.0f);
}

TEST(SmartComponentLayout, RotationAndDescription)
{
    SmartComponent parent("Panel");
    parent.setSize(300, 200);
    SmartComponent c("Knob");
    c.setBounds(1, 2, 40, 20);
    c.SetRotation(0.0f);
    EXPECT_FALSE(c.isTransformed());
    c.SetRotation(90.0f);
    EXPECT_TRUE(c.isTransformed());
    // A rotation leaves its centre in place: (20, 10), half of 40 x 20, must map to itself, apart
    // from float rounding.
    const juce::Point<float> centre = juce::Point<float>(20.0f, 10.0f).transformedBy(c.getTransform());
    EXPECT_NEAR(centre.x, 20.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 10.0f, 1e-4f);
    c.SetRotation(0.0f);
    EXPECT_TRUE(c.getTransform().isIdentity());
    // The position printed is the pair passed in, 3 and 4, not the component's own 1 and 2; the
    // size is the component's own.
    EXPECT_EQ(c.DescribeForLog(3, 4), "Component Knob (x:3,y:4)(w:40,h:20)");
    parent.addChildComponent(c);
    EXPECT_EQ(c.DescribeForLog(3, 4), "Component Knob (x:3,y:4)(w:40,h:20) Parent Panel (w:300,h:200)");
    // The component lives on the stack and is a plain JUCE child, not a managed one, so the parent
    // never deletes it. It is taken off again before both go out of scope.
    parent.removeChildComponent(&c);
}
} // namespace
