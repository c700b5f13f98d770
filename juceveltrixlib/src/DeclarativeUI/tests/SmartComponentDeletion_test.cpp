// A slot or listener that deletes its component while the component calls out of a visibility,
// enablement, text or size change: the change ends there, nothing else is told with the freed
// component, and nothing of it is touched afterwards (the AddressSanitizer build proves the last).
#include "ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Veltrix::JuceVeltrixLib::DeclarativeUI::IntSignal;
using Veltrix::JuceVeltrixLib::DeclarativeUI::ISmartComponentListener;
using Veltrix::JuceVeltrixLib::DeclarativeUI::SmartComponent;
using Veltrix::JuceVeltrixLib::DeclarativeUI::StringSignal;
using Veltrix::JuceVeltrixLib::DeclarativeUI::VoidSignal;

enum class Notice
{
    kNone,
    kVisibilityRequest,
    kShownChanged,
    kResized,
};

// Deletes the component the first time it hears its notice; counts every time it hears it, so a
// listener told after the deletion (with a freed component) shows.
class DeletingListener : public ISmartComponentListener
{
public:
    explicit DeletingListener(Notice notice) : m_notice(notice) {}
    bool OnVisibilityRequest(SmartComponent* c, bool) override
    {
        Heard(Notice::kVisibilityRequest, c);
        return true;
    }
    void OnShownChanged(SmartComponent* c, bool) override { Heard(Notice::kShownChanged, c); }
    void OnResized(SmartComponent* c) override { Heard(Notice::kResized, c); }
    void OnComponentBeingDeleted(SmartComponent*) override { ++deleted; }
    int told = 0;
    int deleted = 0;

private:
    void Heard(Notice notice, SmartComponent* c)
    {
        if (notice != m_notice)
            return;
        ++told;
        if (deleted == 0)
            delete c;
    }
    Notice m_notice;
};

// A framework listener that deletes the component when its visibility changes.
struct DeletingComponentListener : juce::ComponentListener
{
    void componentVisibilityChanged(juce::Component& c) override { delete &c; }
};

// A framework listener that deletes the component when it is moved, resized or transformed.
struct DeletingMoveListener : juce::ComponentListener
{
    void componentMovedOrResized(juce::Component& c, bool, bool) override { delete &c; }
};

// Connects a slot that deletes target to the created signal name of source.
void DeleteOnSignal(SmartComponent& source, const char* name, SmartComponent* target)
{
    ASSERT_TRUE(source.CreateSignal(name)) << name;
    auto deleteIt = [target] { delete target; };
    if (VoidSignal* v = source.FindSignal<VoidSignal>(name))
        v->connect(deleteIt);
    else if (IntSignal* i = source.FindSignal<IntSignal>(name))
        i->connect([deleteIt](int) { deleteIt(); });
    else if (StringSignal* s = source.FindSignal<StringSignal>(name))
        s->connect([deleteIt](const std::string&) { deleteIt(); });
    else
        FAIL() << name << " has no signature of the base";
}

// A managed, visible child: a call-out of its own deletes its parent (which owns it).
SmartComponent& AddVisibleManagedChild(SmartComponent& parent)
{
    auto* child = new SmartComponent("Child");
    child->setBounds(0, 0, 10, 10);
    parent.addAndMakeVisible(child);
    parent.AddManagedChild(child);
    return *child;
}

// A managed child that deletes its parent when the parent tells it of a visibility change.
class ParentDeletingChild : public SmartComponent
{
public:
    ParentDeletingChild() : SmartComponent("Child") {}
    void visibilityChanged() override
    {
        if (m_armed)
            delete getParentComponent();
    }
    void Arm() { m_armed = true; }

private:
    bool m_armed = false;
};

TEST(Deletion, ASlotOrListenerDeletingTheComponentEndsTheChange)
{
    struct Case
    {
        const char* what;
        Notice notice; // the listeners' notice; kNone: arm connects the deletion
        std::function<void(SmartComponent&, juce::Component& parent)> arm;
        std::function<void(SmartComponent&)> act;
    };
    using P = juce::Component&;
    const auto show = [](SmartComponent& c) { c.setVisible(true); };
    const auto hide = [](SmartComponent& c) { c.setVisible(false); };
    const auto setText = [](SmartComponent& c) { c.SetText("Changed"); };
    const auto setSize = [](SmartComponent& c) { c.setSize(80, 30); };
    const auto nothing = [](SmartComponent&, P) {};
    const Case cases[] = {
        {"visibility request", Notice::kVisibilityRequest, nothing, show},
        {"framework visibility listener", Notice::kNone,
         [](SmartComponent& c, P) {
             static DeletingComponentListener deleter;
             c.addComponentListener(&deleter);
         },
         show},
        {"shown changed", Notice::kShownChanged, nothing, show},
        {"IsShown", Notice::kNone, [](SmartComponent& c, P) { DeleteOnSignal(c, "IsShown", &c); }, show},
        {"IsShown of a managed child", Notice::kNone,
         [](SmartComponent& c, P) { DeleteOnSignal(AddVisibleManagedChild(c), "IsShown", &c); }, show},
        {"visibility change of a managed child", Notice::kNone,
         [](SmartComponent& c, P) {
             auto* child = new ParentDeletingChild;
             c.addAndMakeVisible(child);
             c.AddManagedChild(child);
             child->Arm();
         },
         show},
        {"VisibilityChanged", Notice::kNone, [](SmartComponent& c, P) { DeleteOnSignal(c, "VisibilityChanged", &c); }, show},
        {"IsVisible", Notice::kNone, [](SmartComponent& c, P) { DeleteOnSignal(c, "IsVisible", &c); }, show},
        {"IsNotVisible", Notice::kNone,
         [](SmartComponent& c, P) {
             c.juce::Component::setVisible(true);
             DeleteOnSignal(c, "IsNotVisible", &c);
         },
         hide},
        {"EnablementChanged", Notice::kNone, [](SmartComponent& c, P) { DeleteOnSignal(c, "EnablementChanged", &c); },
         [](SmartComponent& c) { c.setEnabled(false); }},
        {"EnablementChanged from the parent", Notice::kNone,
         [](SmartComponent& c, P parent) {
             parent.addAndMakeVisible(c);
             DeleteOnSignal(c, "EnablementChanged", &c);
         },
         [](SmartComponent& c) { c.getParentComponent()->setEnabled(false); }},
        {"TextChanged", Notice::kNone, [](SmartComponent& c, P) { DeleteOnSignal(c, "TextChanged", &c); }, setText},
        {"TextChangedVoid", Notice::kNone, [](SmartComponent& c, P) { DeleteOnSignal(c, "TextChangedVoid", &c); }, setText},
        {"resize of a text fitted in width", Notice::kResized, [](SmartComponent& c, P) { c.SetFitWidthToText(true); }, setText},
        {"HeightChanged", Notice::kNone, [](SmartComponent& c, P) { DeleteOnSignal(c, "HeightChanged", &c); }, setSize},
        {"WidthChanged", Notice::kNone, [](SmartComponent& c, P) { DeleteOnSignal(c, "WidthChanged", &c); }, setSize},
        // The layout turns a rotated component about its new centre; JUCE tells its listeners of
        // the new transform from inside the layout.
        {"framework listener of a rotated component's new transform", Notice::kNone,
         [](SmartComponent& c, P) {
             static DeletingMoveListener deleter;
             c.SetRotation(30.0f);
             c.addComponentListener(&deleter);
         },
         setSize},
        {"HeightChanged of a managed child laid out", Notice::kNone,
         [](SmartComponent& c, P) { DeleteOnSignal(AddVisibleManagedChild(c), "HeightChanged", &c); }, setSize},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        juce::Component parent; // outlives the victim
        auto* victim = new SmartComponent("Victim");
        victim->setBounds(0, 0, 1, 20);
        // Three listeners: whichever hears the notice first deletes the component; none may be
        // told afterwards. With no notice of their own they only hear the deletion.
        std::vector<std::unique_ptr<DeletingListener>> listeners;
        for (int i = 0; i < 3; ++i)
        {
            listeners.push_back(std::make_unique<DeletingListener>(c.notice));
            victim->AddListener(listeners.back().get());
        }
        c.arm(*victim, parent);
        if (HasFatalFailure())
            return;
        juce::Component::SafePointer<SmartComponent> alive(victim);
        c.act(*victim);
        ASSERT_EQ(alive.getComponent(), nullptr);
        int told = 0;
        for (const auto& listener : listeners)
        {
            told += listener->told;
            EXPECT_EQ(listener->deleted, 1);
        }
        EXPECT_EQ(told, c.notice == Notice::kNone ? 0 : 1);
    }
}
} // namespace
