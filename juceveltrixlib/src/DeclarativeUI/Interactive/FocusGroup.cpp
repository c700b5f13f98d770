#include "DeclarativeUI/Interactive/FocusGroup.h"

#include "DeclarativeUI/Interactive/InteractiveComponent.h"

#include <algorithm>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
FocusGroup::FocusGroup(FocusManager* manager, FocusGroup* parent) : m_manager(manager), m_parent(parent) {}

FocusGroup::~FocusGroup()
{
    for (InteractiveComponent* component : m_components)
        if (component->GetFocusGroup() == this)
            component->SetFocusGroup(nullptr);
}

FocusGroup& FocusGroup::AddChildGroup()
{
    m_children.push_back(std::make_unique<FocusGroup>(m_manager, this));
    return *m_children.back();
}

void FocusGroup::AddComponent(InteractiveComponent* component)
{
    if (component == nullptr || std::find(m_components.begin(), m_components.end(), component) != m_components.end())
        return;
    if (FocusGroup* old = component->GetFocusGroup())
        old->RemoveComponent(component);
    m_components.push_back(component);
    component->SetFocusGroup(this);
}

void FocusGroup::RemoveComponent(InteractiveComponent* component)
{
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end())
        return;
    const int index = static_cast<int>(it - m_components.begin());
    m_components.erase(it);
    if (m_currentComponent >= index)
        --m_currentComponent;
    if (component->GetFocusGroup() == this)
        component->SetFocusGroup(nullptr);
}

void FocusGroup::MakeCurrent(InteractiveComponent* component)
{
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end())
        return;
    m_currentComponent = static_cast<int>(it - m_components.begin());
    m_currentChild = -1;
    // Each ancestor stands past its own components, on the child group that leads here: forward
    // continues with the next child group, backward with the ancestor's last component.
    const FocusGroup* child = this;
    for (FocusGroup* group = m_parent; group != nullptr; child = group, group = group->m_parent)
    {
        for (size_t i = 0; i < group->m_children.size(); ++i)
            if (group->m_children[i].get() == child)
                group->m_currentChild = static_cast<int>(i);
        group->m_currentComponent = static_cast<int>(group->m_components.size());
    }
}

bool FocusGroup::AnyComponentShowing() const
{
    return std::any_of(m_components.begin(), m_components.end(),
                       [](const InteractiveComponent* c) { return c->isVisible() && c->isShowing(); });
}

InteractiveComponent* FocusGroup::Next(FocusGroup* g, bool forward)
{
    // A group's order is its own components, then its child groups. Backward is the mirror of
    // forward: a group is entered at its last child group, and leaving its first child group
    // backward reaches its own last component.
    for (;;)
    {
        const int components = static_cast<int>(g->m_components.size());
        const int children = static_cast<int>(g->m_children.size());
        if (forward)
        {
            // 1. Entering a group: its first component.
            if (g->m_enterComponents && components > 0)
            {
                g->m_enterComponents = false;
                return g->m_components.front();
            }
            // 2. Entering its child groups.
            if (g->m_enterChildren && children > 0)
            {
                g->m_enterChildren = false;
                FocusGroup* r = g->m_children.front().get();
                if (!r->m_components.empty())
                    return r->m_components.front();
                if (!r->m_children.empty())
                {
                    FocusGroup* s = r->m_children.front().get();
                    s->SetEnterFlags(true, true);
                    return Next(s, forward);
                }
            }
            // 3. The next component, else the next child group.
            if (g->m_currentComponent + 1 < components)
                return g->m_components[static_cast<size_t>(g->m_currentComponent + 1)];
            if (g->m_currentChild + 1 < children)
            {
                ++g->m_currentChild;
                g = g->m_children[static_cast<size_t>(g->m_currentChild)].get();
                g->SetEnterFlags(true, true);
                continue;
            }
        }
        else
        {
            // 1. Entering a group backward: its last child group first, then its last component.
            if (g->m_enterChildren && children > 0)
            {
                g->m_enterChildren = false;
                g->m_currentChild = children - 1;
                g = g->m_children.back().get();
                g->SetEnterFlags(true, true);
                continue;
            }
            if (g->m_enterComponents && components > 0)
            {
                g->m_enterComponents = false;
                return g->m_components.back();
            }
            // 2. Standing in a child group: the previous child group, else the group's own components.
            if (g->m_currentChild >= 0 && g->m_currentChild < children)
            {
                if (g->m_currentChild > 0)
                {
                    --g->m_currentChild;
                    g = g->m_children[static_cast<size_t>(g->m_currentChild)].get();
                    g->SetEnterFlags(true, true);
                    continue;
                }
                g->m_currentChild = -1;
                if (components > 0)
                    return g->m_components.back();
            }
            // 3. The previous component.
            else if (g->m_currentComponent > 0 && g->m_currentComponent <= components)
                return g->m_components[static_cast<size_t>(g->m_currentComponent - 1)];
        }
        // 4. A wrapping group starts over while something of it can be seen.
        if (g->m_wrap && g->AnyComponentShowing())
        {
            g->SetEnterFlags(true, true);
            if (!forward)
                g->m_currentChild = -1;
            continue;
        }
        // 5. Up to the parent; past the root, the start of the tree.
        if (g->m_parent == nullptr)
            return g->m_manager != nullptr ? First(*g->m_manager, forward) : FirstInSubtree(g, forward);
        g = g->m_parent;
    }
}

InteractiveComponent* FocusGroup::FirstInSubtree(const FocusGroup* group, bool forward)
{
    if (group == nullptr)
        return nullptr;
    if (forward)
    {
        if (!group->m_components.empty())
            return group->m_components.front();
        return group->m_children.empty() ? nullptr : FirstInSubtree(group->m_children.front().get(), true);
    }
    // Backward the subtree ends with its last child group.
    for (auto it = group->m_children.rbegin(); it != group->m_children.rend(); ++it)
        if (InteractiveComponent* last = FirstInSubtree(it->get(), false))
            return last;
    return group->m_components.empty() ? nullptr : group->m_components.back();
}

InteractiveComponent* FocusGroup::First(const FocusManager& manager, bool forward)
{
    return FirstInSubtree(&manager.GetRoot(), forward);
}

FocusManager::FocusManager() : m_root(this, nullptr) {}

FocusManager::~FocusManager() = default;

void FocusManager::AddShortcut(const std::string& shortcut, InteractiveComponent* component)
{
    if (!shortcut.empty())
        m_shortcuts[shortcut] = component;
}

InteractiveComponent* FocusManager::FindShortcut(const std::string& shortcut) const
{
    auto it = m_shortcuts.find(shortcut);
    return it != m_shortcuts.end() ? it->second : nullptr;
}

void FocusManager::RemoveShortcutsTo(InteractiveComponent* component)
{
    for (auto it = m_shortcuts.begin(); it != m_shortcuts.end();)
        it = it->second == component ? m_shortcuts.erase(it) : std::next(it);
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
