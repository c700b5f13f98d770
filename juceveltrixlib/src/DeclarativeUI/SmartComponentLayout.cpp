// Sizes, layout of the managed children, state images, text fitting and visibility of the
// component base.
#include "DeclarativeUI/SmartComponent.h"

#include "VeltrixImageManager.h"

#include <algorithm>
#include <cmath>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
namespace
{
// A fraction of a reference length computed in float (x * (1 / length)), as stored rectangles have
// always been; a zero length (a parent without size) stores 0, so later layouts stay finite.
double Fraction(int value, int length)
{
    // Dividing first and rounding in float can leave the last bits off, which the + 0.5 in
    // LayoutManagedChildren absorbs: 100 of 300 stores about 0.3333333, and 300 times that plus
    // 0.5 still truncates to 100.
    if (length == 0)
        return 0.0;
    const float inverse = 1.0f / static_cast<float>(length);
    return static_cast<double>(static_cast<float>(value) * inverse);
}

double Ratio(double value, double length) { return length == 0.0 ? 0.0 : value / length; }

// The cast drops the fraction, so callers add 0.5 first to round coordinates from zero upwards to
// the nearest pixel: 10.4 gives 10 and 10.6 gives 11.
int Truncate(double value) { return static_cast<int>(value); }
} // namespace

// ---- sizes ----------------------------------------------------------------------------------------

void SmartComponent::SetSize(int width, int height) { setBounds(getX(), getY(), width, height); }
// Goes through setBounds, so a changed height leads to resized(), whose slots and listeners may
// delete this component; a caller that goes on afterwards needs its own BailOutChecker. The same
// holds for the width.
void SmartComponent::SetHeight(int height) { setBounds(getX(), getY(), getWidth(), height); }
void SmartComponent::SetWidth(int width) { setBounds(getX(), getY(), width, getHeight()); }

int SmartComponent::GetAvailableHeight() const
{
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    // Without a display to measure against the height counts as unlimited, so callers must not add
    // to the result unchecked: INT_MAX would overflow.
    if (displays.displays.isEmpty())
        return INT_MAX;
    const juce::Displays::Display* display = displays.getDisplayForPoint(getScreenPosition());
    if (display == nullptr)
        return INT_MAX;
    return display->userArea.getHeight() - getY();
}

float SmartComponent::GetScale() const { return GetScaleFactor(); }

// Rounds outwards so that the result covers the whole scaled area: (1, 1, 3, 3) at scale 1.5 spans
// 1.5 to 6 and becomes (1, 1, 5, 5).
juce::Rectangle<int> SmartComponent::GetScaledBounds() const
{
    return getBounds().toFloat().transformedBy(juce::AffineTransform::scale(GetScale())).getSmallestIntegerContainer();
}

// Null both when no source is found and when the one found is not an IUIScaleSource, so callers
// test the result.
IUIScaleSource* SmartComponent::GetUIScaleSource() const { return dynamic_cast<IUIScaleSource*>(FindScaleSource()); }

void SmartComponent::AttachToScaleSource()
{
    SmartComponent* parent = FindSmartParent();
    if (parent == nullptr)
        return;
    // The source is set before the registration because RegisterOpenGLUse reaches the render
    // context through the scale source.
    SetScaleSource(parent->FindScaleSource());
    RegisterOpenGLUse();
}

// The extra drawables are told separately from the base; if they were left out they would keep
// measuring with the source they had before.
void SmartComponent::SetScaleSource(IScaleSource* source)
{
    VDrawable::SetScaleSource(source);
    for (const std::unique_ptr<IDrawable>& extra : m_extraDrawables)
        extra->SetScaleSource(source);
}

void SmartComponent::LayoutDrawables()
{
    // The area is in local coordinates and starts at 0, 0, so it depends on the size alone and a
    // mere move needs no new layout.
    const juce::Rectangle<float> area(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    SetReferenceArea(area);
    for (const std::unique_ptr<IDrawable>& extra : m_extraDrawables)
        extra->SetReferenceArea(area);
}

// Places each managed child from its stored entry, not from its current bounds, so rounding errors
// do not add up over repeated resizes. It then lays out the drawables, renews the rotation and
// emits the size signals, checking after each step that may run foreign code whether the component
// still exists.
void SmartComponent::LayoutManagedChildren()
{
    // A child's listener or slot, or one of this component's slots, may delete the component (a
    // panel closing itself when its size changes).
    const juce::Component::BailOutChecker alive(this);
    const double width = getWidth();
    const double height = getHeight();
    for (ManagedChild& entry : m_managedChildren)
    {
        SmartComponent& child = *entry.child;
        switch (child.GetResizeMode())
        {
        // Follows the parent's size: a fraction of 0.25 in a width of 801 gives 200.25, plus 0.5,
        // truncated to 200.
        case kResizeRelative:
        {
            const juce::Rectangle<double>& r = entry.relative;
            child.setBounds(Truncate(width * r.getX() + 0.5), Truncate(height * r.getY() + 0.5), Truncate(width * r.getWidth() + 0.5),
                            Truncate(height * r.getHeight() + 0.5));
            break;
        }
        // Ignores the parent's size and follows only the scale: a stored width of 101 at scale 1.5
        // gives 151.5, plus 0.5, so 152.
        case kResizeScaled:
        {
            const double s = GetScale();
            const juce::Rectangle<double>& a = entry.absolute;
            child.setBounds(Truncate(s * a.getX() + 0.5), Truncate(s * a.getY() + 0.5), Truncate(s * a.getWidth() + 0.5),
                            Truncate(s * a.getHeight() + 0.5));
            break;
        }
        // Works out to half the desktop scale times the stored value, rounded. At a desktop scale
        // of 2 a stored 100 stays 100 (201 * 0.5, truncated); without a UI scale source the factor
        // is 1 and 100 becomes 50.
        case kResizeDesktopScaled:
        {
            const IUIScaleSource* source = GetUIScaleSource();
            const double d = source != nullptr ? source->GetDesktopScale() : 1.0;
            const juce::Rectangle<double>& a = entry.absolute;
            child.setBounds(Truncate((d * a.getX() + 1.0) * 0.5), Truncate((d * a.getY() + 1.0) * 0.5),
                            Truncate((d * a.getWidth() + 1.0) * 0.5), Truncate((d * a.getHeight() + 1.0) * 0.5));
            break;
        }
        // Other modes leave the child's bounds alone.
        default:
            break;
        }
        if (alive.shouldBailOut())
            return;
    }
    // Done before the signals below, so that slots find the drawables already fitted to the new
    // size.
    LayoutDrawables();
    // A new transform (about the new centre) is told to the framework's listeners.
    SetRotation(m_rotation);
    if (alive.shouldBailOut())
        return;
    // Both signals go out on every layout, height first, even if only one of the two sizes has
    // changed.
    Emit("HeightChanged", getHeight());
    if (alive.shouldBailOut())
        return;
    Emit("WidthChanged", getWidth());
}

// Turns the component about its centre. The pivot is computed from the current size, which is why
// LayoutManagedChildren calls this again with the stored angle after each resize.
void SmartComponent::SetRotation(float degrees)
{
    m_rotation = degrees;
    if (degrees == 0.0f)
    {
        // At zero degrees a transform is cleared only if there is one, which spares the framework
        // a needless change.
        if (isTransformed())
            setTransform({});
        return;
    }
    // The factor turns degrees into radians: 90 gives about 1.5708. A component of 100 by 40 turns
    // about (50, 20).
    setTransform(juce::AffineTransform::rotation(degrees * 0.017453294f, static_cast<float>(getWidth()) / 2.0f,
                                                 static_cast<float>(getHeight()) / 2.0f));
}

// ---- managed children -----------------------------------------------------------------------------

void SmartComponent::AddManagedChild(SmartComponent* child)
{
    if (child == nullptr)
        return;
    // A second entry for the same pointer would give the child two owners and delete it twice, so
    // a repeated add is ignored.
    const auto found = std::find_if(m_managedChildren.begin(), m_managedChildren.end(),
                                    [child](const ManagedChild& e) { return e.child.get() == child; });
    if (found != m_managedChildren.end())
        return;
    ManagedChild entry;
    // The name is copied now, and ReleaseManagedChild searches this copy; renaming the child later
    // does not change the name it is found by.
    entry.name = child->getName().toStdString();
    // From here on the list owns the child.
    entry.child.reset(child);
    // Both components need their bounds before this call: x 50 in a width of 200 stores 0.25. If
    // the parent has no size yet, the fractions are 0 and a kResizeRelative child is laid out with
    // no size until UpdateManagedChildBounds stores new values.
    entry.relative = {Fraction(child->getX(), getWidth()), Fraction(child->getY(), getHeight()), Fraction(child->getWidth(), getWidth()),
                      Fraction(child->getHeight(), getHeight())};
    // Kept as unscaled values, since kResizeScaled multiplies them by the scale at each layout.
    entry.absolute = child->getBounds().toDouble();
    m_managedChildren.push_back(std::move(entry));
}

// Ends the ownership without deleting: the pointer is released before the erase, which would
// otherwise destroy the child. The caller must see to its lifetime from then on. An unknown
// pointer changes nothing.
void SmartComponent::RemoveManagedChild(SmartComponent* child)
{
    const auto found = std::find_if(m_managedChildren.begin(), m_managedChildren.end(),
                                    [child](const ManagedChild& e) { return e.child.get() == child; });
    if (found == m_managedChildren.end())
        return;
    (void)found->child.release();
    m_managedChildren.erase(found);
}

// Hands the ownership to the caller, who must delete the child or pass it on. Names need not be
// unique; the first one added wins. Null means no entry has that name.
SmartComponent* SmartComponent::ReleaseManagedChild(const std::string& name)
{
    const auto found =
        std::find_if(m_managedChildren.begin(), m_managedChildren.end(), [&name](const ManagedChild& e) { return e.name == name; });
    if (found == m_managedChildren.end())
        return nullptr;
    SmartComponent* child = found->child.release();
    m_managedChildren.erase(found);
    return child;
}

void SmartComponent::DeleteManagedChild(SmartComponent* child)
{
    const auto found = std::find_if(m_managedChildren.begin(), m_managedChildren.end(),
                                    [child](const ManagedChild& e) { return e.child.get() == child; });
    if (found == m_managedChildren.end())
        return;
    // The entry goes first: the child's destruction may call back into this component.
    std::unique_ptr<SmartComponent> doomed = std::move(found->child);
    // The child itself dies with the local pointer at the end of the method, after its entry has
    // gone.
    m_managedChildren.erase(found);
}

void SmartComponent::DeleteAllManagedChildren()
{
    std::vector<ManagedChild> doomed;
    // The swap empties the member list before any child is destroyed, so a destructor that calls
    // back finds no half-destroyed entries.
    doomed.swap(m_managedChildren);
    doomed.clear();
}

// Rewrites what later layouts start from, without moving the child. The fit methods call it on the
// parent before they resize themselves, as the parent's next layout would otherwise bring back the
// old size.
void SmartComponent::UpdateManagedChildBounds(SmartComponent* child, int x, int y, int w, int h)
{
    const juce::Rectangle<float> reference = FindReferenceArea();
    const double refW = reference.getWidth();
    const double refH = reference.getHeight();
    const double s = GetScale();
    for (ManagedChild& entry : m_managedChildren)
    {
        if (entry.child.get() != child)
            continue;
        // Both forms are renewed, so the entry is right whichever resize mode applies: x 50 in a
        // reference width of 200 stores 0.25, and a width of 150 at scale 1.5 stores 100.
        entry.relative = {Ratio(x, refW), Ratio(y, refH), Ratio(w, refW), Ratio(h, refH)};
        entry.absolute = {x / s, y / s, w / s, h / s};
    }
}

// ---- state images ---------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>>::iterator SmartComponent::FindStateEntry(const std::string& state)
{
    // The setters search here before they append, which keeps one entry per state. The iterator is
    // valid only until m_stateImages next grows or shrinks.
    return std::find_if(m_stateImages.begin(), m_stateImages.end(), [&state](const auto& e) { return e.first == state; });
}

std::vector<std::pair<std::string, std::string>>::const_iterator SmartComponent::FindStateEntry(const std::string& state) const
{
    return std::find_if(m_stateImages.begin(), m_stateImages.end(), [&state](const auto& e) { return e.first == state; });
}

// An empty result means no entry; a state set to have no image returns the marker "NO_IMAGE",
// which is not a file path.
std::string SmartComponent::GetStateImagePath(const std::string& state) const
{
    const auto found = FindStateEntry(state);
    return found == m_stateImages.end() ? std::string() : found->second;
}

// Also true for a state that holds the "NO_IMAGE" marker.
bool SmartComponent::HasStateImage(const std::string& state) const { return FindStateEntry(state) != m_stateImages.end(); }

bool SmartComponent::SetStateImage(const std::string& state, const std::string& path, bool warn)
{
    if (path.empty())
        return false;
    // The marker is stored without a file search. The state then has an entry, yet GetStateImage
    // returns a null image for it.
    if (path == "NO_IMAGE")
    {
        const auto found = FindStateEntry(state);
        if (found != m_stateImages.end())
            found->second = path;
        else
            m_stateImages.emplace_back(state, path);
        return true;
    }
    VeltrixImageManager& images = *VeltrixImageManager::GetInstance();
    std::string foundPath;
    // If the search fails, the state keeps the image it had.
    if (!images.FindImageFile(path, foundPath, false, warn))
        return false;
    const auto found = FindStateEntry(state);
    // An existing entry takes the found path as it is, while a new one is added only if the path
    // resolves. True therefore means that the file was found, not that an entry was added.
    if (found != m_stateImages.end())
        found->second = foundPath;
    else if (!images.ResolvePath(foundPath).empty())
        m_stateImages.emplace_back(state, foundPath);
    return true;
}

bool SmartComponent::SetBackgroundImage(const std::string& path)
{
    // Both results are stored before they are combined, so the hover image is set even when the
    // first call fails.
    const bool normal = SetStateImage("bg-image", path, true);
    const bool hover = SetStateImage("bg-image-hover", path, true);
    return normal && hover;
}

void SmartComponent::RemoveStateImage(const std::string& state)
{
    const auto found = FindStateEntry(state);
    if (found != m_stateImages.end())
        m_stateImages.erase(found);
}

juce::Image SmartComponent::GetStateImage(const std::string& state) const
{
    const auto found = FindStateEntry(state);
    if (found == m_stateImages.end() || found->second == "NO_IMAGE")
        return {};
    VeltrixImageManager& images = *VeltrixImageManager::GetInstance();
    juce::Image image = images.GetCachedImage(found->second);
    // A cache miss triggers one reload and a second look. The image may still be invalid after
    // that, so callers check it before use.
    if (!image.isValid())
    {
        images.ReloadImage(found->second);
        image = images.GetCachedImage(found->second);
    }
    return image;
}

bool SmartComponent::SetStateImageReloaded(const std::string& state, const std::string& path)
{
    if (path.empty())
        return false;
    VeltrixImageManager& images = *VeltrixImageManager::GetInstance();
    std::string foundPath;
    if (!images.FindImageFile(path, foundPath, true, true))
        return false;
    // The strip is reloaded even if the state already has this path, so a file changed on disk is
    // read again. The "NO_IMAGE" marker has no special meaning here.
    images.ReloadImageStrip(foundPath);
    const auto found = FindStateEntry(state);
    if (found != m_stateImages.end())
        found->second = foundPath;
    else
        m_stateImages.emplace_back(state, foundPath);
    return true;
}

void SmartComponent::FitSizeToImage(const std::string& state)
{
    const auto found = FindStateEntry(state);
    if (found == m_stateImages.end())
        return;
    VeltrixImageManager& images = *VeltrixImageManager::GetInstance();
    const std::string resolved = images.ResolvePath(found->second);
    int imageWidth = 0;
    int imageHeight = 0;
    if (!images.GetImageSize(resolved, imageWidth, imageHeight, true))
        return;
    // Only a missing dimension is taken from the image: a component of 0 by 30 with an image of 64
    // by 48 becomes 64 by 30.
    setBounds(getX(), getY(), getWidth() > 0 ? getWidth() : imageWidth, getHeight() > 0 ? getHeight() : imageHeight);
}

// ---- text -----------------------------------------------------------------------------------------

void SmartComponent::SetFitHeightToText(bool fit)
{
    // The two fit modes exclude each other, so switching one on switches the other off; switching
    // one off leaves the other as it is. Nothing is resized here, since SetText does the fitting.
    m_fitHeightToText = fit;
    if (fit)
        m_fitWidthToText = false;
}

void SmartComponent::SetFitWidthToText(bool fit)
{
    m_fitWidthToText = fit;
    if (fit)
        m_fitHeightToText = false;
}

void SmartComponent::SetText(std::string_view text)
{
    TextDrawable& part = GetTextDrawable();
    // Unchanged text ends here, without signals, fitting or repaint.
    if (part.GetText() == text)
        return;
    part.SetText(text);
    // A copy, so the signal's argument stays intact if a slot sets another text or deletes the
    // component.
    const std::string stored = part.GetText();
    // A slot, or a listener told of the fitted size, may delete the component.
    const juce::Component::BailOutChecker alive(this);
    Emit("TextChanged", stored);
    if (alive.shouldBailOut())
        return;
    Emit("TextChangedVoid");
    if (alive.shouldBailOut())
        return;
    // The height is fitted only in multi-line layout; with single-line text and only the height
    // flag set, the size stays as it is.
    if (part.GetLayoutMode() == TextDrawable::kLayoutMultiLine && m_fitHeightToText)
        FitHeightToText();
    else if (m_fitWidthToText)
        FitWidthToText();
    if (alive.shouldBailOut())
        return;
    repaint();
}

void SmartComponent::FitHeightToText()
{
    const TextDrawable& part = GetTextDrawable();
    const std::string& text = part.GetText();
    // Empty text still takes the height of one line, so the component does not collapse. Rounding
    // up keeps the last pixel row: 17.2 gives 18.
    const int height = text.empty() ? static_cast<int>(std::ceil(part.GetDrawFont().getHeight()))
                                    : static_cast<int>(std::ceil(part.MeasureText(text, part.GetEllipsize()).getHeight()));
    // The parent's entry is updated first: SetHeight runs slots that may delete this component, so
    // it has to come last.
    if (SmartComponent* parent = FindSmartParent())
        parent->UpdateManagedChildBounds(this, getX(), getY(), getWidth(), height);
    SetHeight(height);
}

void SmartComponent::FitWidthToText()
{
    const TextDrawable& part = GetTextDrawable();
    // A space on each side is measured with the text and serves as a margin.
    const std::string padded = " " + part.GetDisplayText() + " ";
    const int width = static_cast<int>(std::ceil(part.GetDrawFont().getStringWidthFloat(juce::String::fromUTF8(padded.c_str()))));
    if (SmartComponent* parent = FindSmartParent())
        parent->UpdateManagedChildBounds(this, getX(), getY(), width, getHeight());
    SetWidth(width);
}

// ---- visibility, enablement, alpha ------------------------------------------------------------------

void SmartComponent::Open() { setVisible(true); }
void SmartComponent::Close() { setVisible(false); }

// Takes a number as a flag: 1 and above opens, 0 and below closes. Hide is the exact reverse, so
// Hide(0) opens.
void SmartComponent::Show(int show)
{
    if (show < 1)
        Close();
    else
        Open();
}

void SmartComponent::Hide(int hide)
{
    if (hide < 1)
        Open();
    else
        Close();
}

void SmartComponent::setVisible(bool shouldBeVisible)
{
    const bool wasVisible = isVisible();
    // Every call-out below may delete the component (a panel closing itself, a managed child
    // closing its parent): the change ends with the first one that does.
    const juce::Component::BailOutChecker alive(this);
    bool granted = true;
    // The listener is called on the left of &&, so each one is asked even after another has
    // refused; a single refusal is enough to block the change.
    if (!TellListeners(alive, [&](ISmartComponentListener& l) { granted = l.OnVisibilityRequest(this, shouldBeVisible) && granted; }))
        return;
    if (granted)
    {
        juce::Component::setVisible(shouldBeVisible);
        if (alive.shouldBailOut())
            return;
        // Shown is stricter than visible: a visible component inside a hidden parent is reported
        // as not shown.
        SetShown(isVisible() && isShowing());
        if (alive.shouldBailOut())
            return;
        for (ManagedChild& entry : m_managedChildren)
        {
            // The framework tells only the component whose flag has changed, so the managed
            // children are told by hand.
            entry.child->visibilityChanged();
            if (alive.shouldBailOut())
                return;
        }
    }
    // Carries the requested state, and is sent for refused and unchanged requests too. The Switch
    // signals below go out only if the request differs from the state before the call.
    Emit("VisibilityChanged", shouldBeVisible ? 1 : 0);
    if (alive.shouldBailOut())
        return;
    if (shouldBeVisible)
    {
        Emit("IsVisible");
        if (!wasVisible && !alive.shouldBailOut())
            Emit("SwitchToVisible");
    }
    else
    {
        Emit("IsNotVisible");
        if (wasVisible && !alive.shouldBailOut())
            Emit("SwitchToNotVisible");
    }
}

// Tells this component's listeners first, then the managed children in depth, and emits its own
// signal last, when the sub-tree already knows.
void SmartComponent::SetShown(bool shown)
{
    // A listener, or a child's call-out, may delete the component.
    const juce::Component::BailOutChecker alive(this);
    if (!TellListeners(alive, [&](ISmartComponentListener& l) { l.OnShownChanged(this, shown); }))
        return;
    for (ManagedChild& entry : m_managedChildren)
    {
        // A child that is itself hidden is not shown either way, so its whole sub-tree is passed
        // over.
        if (!entry.child->isVisible())
            continue;
        entry.child->SetShown(shown);
        if (alive.shouldBailOut())
            return;
    }
    Emit("IsShown", shown ? 1 : 0);
}

void SmartComponent::enablementChanged()
{
    // A slot may delete the component.
    const juce::Component::BailOutChecker alive(this);
    // isEnabled() also takes the parents into account, so an enabled component in a disabled
    // parent reports 0.
    Emit("EnablementChanged", isEnabled() ? 1 : 0);
    if (alive.shouldBailOut())
        return;
    repaint();
}

void SmartComponent::SetAlpha(float alpha, bool recursive)
{
    // The framework rounds and clamps exactly so and runs alphaChanged only on a change.
    setAlpha(alpha);
    // Each level gets the same value in place of its own, not a product: a child at 0.8 goes to
    // 0.5 when 0.5 is set.
    if (recursive)
        for (ManagedChild& entry : m_managedChildren)
            entry.child->SetAlpha(alpha, true);
}

void SmartComponent::resized()
{
    // A slot or a listener may delete the component (a panel closing itself when its size changes).
    const juce::Component::BailOutChecker alive(this);
    // The children are placed before the listeners hear of the resize, so OnResized can rely on
    // their new bounds.
    LayoutManagedChildren();
    if (alive.shouldBailOut())
        return;
    TellListeners(alive, [this](ISmartComponentListener& listener) { listener.OnResized(this); });
}

void SmartComponent::moved()
{
    const juce::Component::BailOutChecker alive(this);
    TellListeners(alive, [this](ISmartComponentListener& listener) { listener.OnMoved(this); });
}

// The position is the caller's, the size the component's own, as in "Component a
// (x:5,y:6)(w:10,h:20) Parent b (w:100,h:200)".
std::string SmartComponent::DescribeForLog(int x, int y) const
{
    std::string text = "Component " + getName().toStdString() + " (x:" + std::to_string(x) + ",y:" + std::to_string(y) + ")" +
                       "(w:" + std::to_string(getWidth()) + ",h:" + std::to_string(getHeight()) + ")";
    if (const juce::Component* parent = getParentComponent())
        text += " Parent " + parent->getName().toStdString() + " (w:" + std::to_string(parent->getWidth()) +
                ",h:" + std::to_string(parent->getHeight()) + ")";
    return text;
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
