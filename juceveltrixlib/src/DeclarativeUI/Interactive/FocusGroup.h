#pragma once
// Keyboard focus traversal of interactive components: a tree of focus groups, each an ordered list
// of components followed by an ordered list of child groups, and the focus manager that owns the
// root of the tree and the shortcut map (shortcut text -> component the shortcut focuses).
//
// Tab on a component of a group walks the tree from that component's group (Next): the group's
// own components in order, then its child groups, then back up to the parent; a group with the
// wrap flag starts over at its own first component while any of them is showing; the end of the
// root starts over at the first component of the tree. A group remembers where it is (its current
// component and child group): MakeCurrent puts it and its ancestors on a component, which is what
// makes the next Tab move on from there.
//
// Ownership: a group owns its child groups; components are not owned (a component removes itself
// from its group when it goes). Threads: message thread only.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
class InteractiveComponent;
class FocusManager;

class FocusGroup
{
public:
    FocusGroup(FocusManager* manager, FocusGroup* parent);
    virtual ~FocusGroup();
    FocusGroup(const FocusGroup&) = delete;
    FocusGroup& operator=(const FocusGroup&) = delete;

    // A new child group, appended after the existing ones.
    FocusGroup& AddChildGroup();
    // Appends component and makes this its group.
    void AddComponent(InteractiveComponent* component);
    void RemoveComponent(InteractiveComponent* component);

    // Leaves this group's indices on component (one of its own) and every ancestor's on the path
    // to this group, so that Next continues after it in either direction.
    virtual void MakeCurrent(InteractiveComponent* component);

    // The component after (forward) or before the current one of group's tree; may change the
    // groups' enter flags and current child groups on the way. None only when the tree has none.
    static InteractiveComponent* Next(FocusGroup* group, bool forward);
    // The first (forward) or last component of the manager's tree, or none.
    static InteractiveComponent* First(const FocusManager& manager, bool forward);
    static InteractiveComponent* FirstInSubtree(const FocusGroup* group, bool forward);

    const std::vector<std::unique_ptr<FocusGroup>>& GetChildGroups() const noexcept { return m_children; }
    const std::vector<InteractiveComponent*>& GetComponents() const noexcept { return m_components; }
    FocusManager* GetManager() const noexcept { return m_manager; }
    FocusGroup* GetParent() const noexcept { return m_parent; }
    int GetCurrentChildIndex() const noexcept { return m_currentChild; }
    int GetCurrentComponentIndex() const noexcept { return m_currentComponent; }
    void SetWrap(bool wrap) noexcept { m_wrap = wrap; }
    bool GetWrap() const noexcept { return m_wrap; }
    void SetEnterFlags(bool components, bool children) noexcept
    {
        m_enterComponents = components;
        m_enterChildren = children;
    }

private:
    bool AnyComponentShowing() const;

    std::vector<std::unique_ptr<FocusGroup>> m_children;
    std::vector<InteractiveComponent*> m_components;
    FocusManager* m_manager;
    FocusGroup* m_parent;
    int m_currentChild = -1;
    int m_currentComponent = -1;
    bool m_wrap = false;
    bool m_enterComponents = false;
    bool m_enterChildren = false;
};

class FocusManager
{
public:
    FocusManager();
    ~FocusManager();

    FocusGroup& GetRoot() noexcept { return m_root; }
    const FocusGroup& GetRoot() const noexcept { return m_root; }

    // shortcut is a text of InteractiveComponent::MakeShortcutString.
    void AddShortcut(const std::string& shortcut, InteractiveComponent* component);
    InteractiveComponent* FindShortcut(const std::string& shortcut) const;
    // Forgets every shortcut to component.
    void RemoveShortcutsTo(InteractiveComponent* component);

private:
    FocusGroup m_root;
    std::unordered_map<std::string, InteractiveComponent*> m_shortcuts;
};
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
