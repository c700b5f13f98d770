/*
 * Lets a test drive one interactive component and compare what came out of it as a plain list of
 * strings. Window builds the component and the mouse source; SignalRecorder connects to its
 * signals and RecordingListener to its listener calls. Both append in order of arrival, and their
 * Take hands the list over and empties it, so each step of a test is checked on its own. Both
 * register their own address, so they must stay where they were built while attached.
 */
#pragma once
// A window on the private display holding interactive components, a recorder of named signals
// and a listener that writes down what it is told.

#include "DeclarativeUI/Interactive/InteractiveComponent.h"
#include "tests/DisplayTestEnvironment.h"

#include <memory>
#include <string>
#include <vector>

namespace InteractiveTest
{
using Veltrix::JuceVeltrixLib::DeclarativeUI::InteractiveComponent;
using Veltrix::JuceVeltrixLib::DeclarativeUI::ISmartComponentListener;
using Veltrix::JuceVeltrixLib::DeclarativeUI::SmartComponent;

// Creates the named signals on component and records each emission as "Name" or "Name:argument".
struct SignalRecorder
{
    // The connected lambdas hold this and are not disconnected here, so the recorder must outlive
    // the last emission. A copy would get a log of its own while the lambdas kept writing to the
    // first one.
    SignalRecorder(InteractiveComponent& component, const std::vector<std::string>& names)
    {
        using namespace Veltrix::JuceVeltrixLib::DeclarativeUI;
        for (const std::string& name : names)
        {
            // A failed creation is reported with its name and the loop goes on. EXPECT is needed
            // because ASSERT returns from the function, which a constructor does not allow.
            EXPECT_TRUE(component.CreateSignal(name)) << name;
            // FindSignal gives null unless the signature matches exactly, so at most one branch
            // connects. The three types are the ones RegisterSignal accepts.
            if (auto* s = component.FindSignal<VoidSignal>(name))
                s->connect([this, name] { log.push_back(name); });
            else if (auto* i = component.FindSignal<IntSignal>(name))
                i->connect([this, name](int v) { log.push_back(name + ":" + std::to_string(v)); });
            else if (auto* t = component.FindSignal<StringSignal>(name))
                t->connect([this, name](const std::string& v) { log.push_back(name + ":" + v); });
        }
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

// The signals the mouse handlers send.
inline const std::vector<std::string>& MouseSignals()
{
    static const std::vector<std::string> names{"MouseDown",  "MouseDownVoid",        "MouseUpVoid",      "MouseClick",
                                                "MouseHover", "MouseDoubleClickVoid", "ComponentDraggedY"};
    return names;
}

struct RecordingListener : ISmartComponentListener
{
    RecordingListener() = default;
    RecordingListener(const RecordingListener&) = delete;
    // Stops listening when it goes before the component.
    ~RecordingListener() override
    {
        // The SafePointer turns null when the component is deleted, so a listener that outlives it
        // skips the removal.
        if (watched != nullptr)
            watched->RemoveListener(this);
    }
    // Use one component per listener: only the last one watched is remembered for removal. It must
    // not be null.
    void Watch(InteractiveComponent* component)
    {
        watched = component;
        component->AddListener(this);
    }
    void OnClick(SmartComponent*, const juce::MouseEvent& e) override { Add("click", e); }
    void OnDoubleClick(SmartComponent*, const juce::MouseEvent& e) override { Add("double", e); }
    void OnMouseEnter(SmartComponent*, const juce::MouseEvent& e) override { Add("enter", e); }
    void OnMouseExit(SmartComponent*, const juce::MouseEvent& e) override { Add("exit", e); }
    void OnMouseDown(SmartComponent*, const juce::MouseEvent& e) override { Add("down", e); }
    void OnMouseUp(SmartComponent*, const juce::MouseEvent& e) override { Add("up", e); }
    void OnMouseDrag(SmartComponent*, const juce::MouseEvent& e) override { Add("drag", e); }
    void OnMouseMove(SmartComponent*, const juce::MouseEvent& e) override { Add("move", e); }
    void OnFocusGained(SmartComponent*) override { calls.push_back("focus"); }
    void OnFocusLost(SmartComponent*) override { calls.push_back("blur"); }
    void OnReturnKey(SmartComponent*) override { calls.push_back("return"); }
    bool OnEscapeKey(SmartComponent*) override
    {
        calls.push_back("escape");
        return answer;
    }
    bool OnUpDownKey(SmartComponent*, bool up) override
    {
        calls.push_back(up ? "up-key" : "down-key");
        return answer;
    }
    // The event is dropped; only the kind of call and its place in the order are recorded.
    void Add(const char* what, const juce::MouseEvent&) { calls.push_back(what); }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    // Returned by OnEscapeKey and OnUpDownKey alike, so set it before sending the key; the call is
    // recorded whatever it holds.
    bool answer = false;
    juce::Component::SafePointer<InteractiveComponent> watched;
};

// A top-level plain component "Panel" (600 x 400) on the desktop with one interactive child
// "Play" (80 x 32 at 100, 50).
struct Window
{
    Window()
    {
        panel.setName("Panel");
        panel.setBounds(0, 0, 600, 400);
        play = new InteractiveComponent("Play");
        play->setBounds(100, 50, 80, 32);
        play->setWantsKeyboardFocus(true);
        panel.addAndMakeVisible(play);
        panel.addToDesktop(0);
        panel.setVisible(true);
        UiTest::PumpUntil([this] { return panel.isShowing(); });
        // The mouse source outlives windows: start every window with the button up, outside.
        mouse.Leave();
    }
    // A JUCE parent does not own its children. This body runs before the members are destroyed, so
    // play goes while panel still exists; if a test has deleted play already, the pointer is null
    // and nothing happens.
    ~Window() { delete play.getComponent(); }

    juce::Component panel;
    juce::Component::SafePointer<InteractiveComponent> play;
    // Declared after panel, which it is built from: panel is constructed before it and destroyed
    // after it.
    UiTest::MouseInjector mouse{panel};
};
} // namespace InteractiveTest
