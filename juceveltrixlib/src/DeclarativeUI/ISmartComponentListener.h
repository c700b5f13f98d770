#pragma once
// What a SmartComponent tells the objects that watch it. Every notification has an empty default,
// so a listener overrides only what it needs; the ones that answer have the answer that changes
// nothing (not handled, visibility granted).
//
// Threads: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
class SmartComponent;

class ISmartComponentListener
{
public:
    virtual ~ISmartComponentListener();

    virtual void OnClick(SmartComponent* /*component*/, const juce::MouseEvent& /*event*/) {}
    virtual void OnDoubleClick(SmartComponent* /*component*/, const juce::MouseEvent& /*event*/) {}
    virtual void OnMouseEnter(SmartComponent* /*component*/, const juce::MouseEvent& /*event*/) {}
    virtual void OnMouseExit(SmartComponent* /*component*/, const juce::MouseEvent& /*event*/) {}
    virtual void OnMouseDown(SmartComponent* /*component*/, const juce::MouseEvent& /*event*/) {}
    virtual void OnMouseUp(SmartComponent* /*component*/, const juce::MouseEvent& /*event*/) {}
    virtual void OnMouseDrag(SmartComponent* /*component*/, const juce::MouseEvent& /*event*/) {}
    virtual void OnMouseMove(SmartComponent* /*component*/, const juce::MouseEvent& /*event*/) {}
    virtual void OnFocusGained(SmartComponent* /*component*/) {}
    virtual void OnFocusLost(SmartComponent* /*component*/) {}
    virtual void OnReturnKey(SmartComponent* /*component*/) {}
    // True when the key was handled.
    virtual bool OnEscapeKey(SmartComponent* /*component*/) { return false; }
    virtual bool OnUpDownKey(SmartComponent* /*component*/, bool /*up*/) { return false; }
    virtual void OnResized(SmartComponent* /*component*/) {}
    virtual void OnMoved(SmartComponent* /*component*/) {}
    // False vetoes the change of the visible flag.
    virtual bool OnVisibilityRequest(SmartComponent* /*component*/, bool /*visible*/) { return true; }
    virtual void OnShownChanged(SmartComponent* /*component*/, bool /*shown*/) {}
    // The component is being destroyed: forget it. It drops the listener afterwards.
    virtual void OnComponentBeingDeleted(SmartComponent* /*component*/) {}
};
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
