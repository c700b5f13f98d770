// Painting of the component base: looks, state images, effect layers, the hole, highlights, the
// children's clip shape and the buffered image of the sub-tree.
#include "DeclarativeUI/SmartComponent.h"

#include "VeltrixImageManager.h"

#include <algorithm>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
namespace
{
constexpr juce::uint32 kSvgInk = 0xFF000000; // the colour an SVG is drawn in before recolouring
} // namespace

// ---- looks ----------------------------------------------------------------------------------------

VDrawable& SmartComponent::GetCurrentLook()
{
    // Disabled is tested first, so a disabled component under the mouse keeps its disabled look.
    // The reference is to a member or to the component itself, and callers fetch it anew for each
    // paint because the state can change in between.
    if (!isEnabled())
        return m_disabledLook;
    if (IsHighlighted())
        return m_hoverLook;
    return *this;
}

std::string SmartComponent::GetCurrentImageState() const
{
    // Each state counts only if it has an image of its own. A disabled component without
    // "disable-bg-image" goes on to the highlight test, and then to "bg-image", so the choice of
    // image can differ from the choice made by GetCurrentLook.
    if (!isEnabled() && HasStateImage("disable-bg-image"))
        return "disable-bg-image";
    if (IsHighlighted() && HasStateImage("bg-image-hover"))
        return "bg-image-hover";
    return "bg-image";
}

// With false, isMouseOver leaves the children out: the mouse over a child doesn't highlight this
// component.
bool SmartComponent::IsHighlighted() const { return isMouseOver(false) || m_keyHighlight; }

// The main look's own shape functions are called by qualified name: the current look may be the
// component itself.
DrawableShape SmartComponent::GetShape() const { return GetCurrentLook().VDrawable::GetShape(); }
DrawableShape SmartComponent::GetInnerShape() const { return GetCurrentLook().VDrawable::GetInnerShape(); }

bool SmartComponent::IsLookOrPart(const VDrawable& look, const IDrawable* drawable) const
{
    // Compares addresses, so a drawable counts only if it is the look object itself or one of its
    // own parts, never because it has equal contents.
    return drawable == &look || drawable == &look.GetBackground() || drawable == &look.GetBorder() ||
           drawable == &look.GetTextDrawable() || drawable == &look.GetForeground();
}

void SmartComponent::RequestRepaint(IDrawable* drawable)
{
    if (drawable == nullptr)
        return;
    const bool extra = std::any_of(m_extraDrawables.begin(), m_extraDrawables.end(),
                                   [drawable](const std::unique_ptr<IDrawable>& d) { return d.get() == drawable; });
    // Requests from looks that aren't on show are dropped: a change to the hover look's border
    // costs no repaint until that look is the current one.
    if (!extra && !IsLookOrPart(GetCurrentLook(), drawable))
        return;
    // Rounded outwards, so that edge pixels the drawable covers only in part are repainted too.
    repaint(drawable->GetBounds().getSmallestIntegerContainer());
}

void SmartComponent::AddExtraDrawable(std::unique_ptr<IDrawable> drawable)
{
    if (drawable == nullptr)
        return;
    // The drawable is wired up before the move below, which leaves the local pointer null. The
    // closing repaint() covers the whole component, so nothing depends on a request made while the
    // drawable isn't in the list yet.
    drawable->SetRepaintHandler(this);
    drawable->SetScaleSource(FindScaleSource());
    drawable->SetReferenceArea({0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight())});
    m_extraDrawables.push_back(std::move(drawable));
    repaint();
}

void SmartComponent::AddFX(std::unique_ptr<ComponentFX> fx)
{
    if (fx == nullptr)
        return;
    // The list is created with the first effect. A null m_fx therefore means no effects, and the
    // code that reads it has to test for that.
    if (m_fx == nullptr)
        m_fx = std::make_unique<std::vector<std::unique_ptr<ComponentFX>>>();
    m_fx->push_back(std::move(fx));
    repaint();
}

// The index follows the order of the AddFX calls. The component keeps ownership of the returned
// effect.
ComponentFX* SmartComponent::GetFX(size_t index) const { return m_fx != nullptr && index < m_fx->size() ? (*m_fx)[index].get() : nullptr; }

void SmartComponent::SetSelectionHighlight(bool on)
{
    // std::exchange stores the new value and returns the old one, so setting the same value again
    // causes no repaint.
    if (std::exchange(m_selectionHighlight, on) != on)
        repaint();
}

void SmartComponent::SetOutlineHighlight(bool on)
{
    if (std::exchange(m_outlineHighlight, on) != on)
        repaint();
}

void SmartComponent::SetKeyHighlight(bool on)
{
    // This flag feeds IsHighlighted, so a change can switch the look, the state image and the
    // children's clip shape together.
    if (std::exchange(m_keyHighlight, on) != on)
        repaint();
}

void SmartComponent::SetDebugOutline(bool on)
{
    if (std::exchange(m_debugOutline, on) != on)
        repaint();
}

void SmartComponent::SetHole(juce::Rectangle<float> hole)
{
    // The rectangle is in fractions of the component's size, not in pixels, so the hole follows a
    // resize without being set again.
    m_hole = hole;
    repaint();
}

void SmartComponent::SetClipToShape(bool clip, bool innerShape)
{
    m_clipToShape = clip;
    // Matters only while clip is set: GetClipPath returns before reading it otherwise.
    m_clipToInnerShape = innerShape;
    repaint();
}

void SmartComponent::SetBackgroundImageCorners(bool follow)
{
    if (std::exchange(m_backgroundImageCorners, follow) != follow)
        repaint();
}

void SmartComponent::SetBackgroundImageMargins(float x, float y)
{
    // Kept unscaled. DrawLook applies the current scale on each paint, so a change of scale needs
    // no new margins.
    m_backgroundImageMarginX = x;
    m_backgroundImageMarginY = y;
    repaint();
}

// ---- framework hooks ------------------------------------------------------------------------------

juce::Rectangle<int> SmartComponent::GetPaintBounds() const
{
    const juce::Rectangle<int> bounds = getBounds();
    if (m_fx == nullptr)
        return bounds;
    // Starts empty, and getUnion ignores an empty rectangle, so the origin doesn't get pulled into
    // the result.
    juce::Rectangle<int> layers;
    for (const std::unique_ptr<ComponentFX>& fx : *m_fx)
        layers = layers.getUnion(fx->GetBounds());
    return layers.getUnion(bounds);
}

// True when this component or a SmartComponent above it shows a buffered image. The inherited half
// is only as fresh as the last UpdateInheritedBuffer.
bool SmartComponent::IsPaintedFromBuffer() const { return m_bufferActive || m_inheritedBuffer; }

std::optional<juce::Path> SmartComponent::GetClipPath()
{
    if (!m_clipToShape)
        return std::nullopt;
    // The shape comes from the current look, so the children's clip changes with hover and
    // disabled states if those looks have other corners.
    const VDrawable& look = GetCurrentLook();
    return (m_clipToInnerShape ? look.VDrawable::GetInnerShape() : look.VDrawable::GetShape()).ToPath();
}

void SmartComponent::UpdateInheritedBuffer()
{
    // One step up is enough, because the parent's answer already includes what it inherited. This
    // relies on parents painting before their children, so that the parent's flag is up to date
    // here.
    if (const SmartComponent* parent = FindSmartParent())
        m_inheritedBuffer = parent->IsPaintedFromBuffer();
}

// ---- painting -------------------------------------------------------------------------------------

void SmartComponent::ExcludeHole(juce::Graphics& g) const
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // For a 200 x 100 component and a hole of x 0.25, y 0.5, width 0.5, height 0.25, the excluded
    // area is x 50, y 50, width 100, height 25. Fractions of a pixel are cut off, not rounded.
    g.excludeClipRegion({static_cast<int>(w * m_hole.getX()), static_cast<int>(h * m_hole.getY()),
                         static_cast<int>(m_hole.getWidth() * w), static_cast<int>(m_hole.getHeight() * h)});
}

void SmartComponent::PaintFX(juce::Graphics& g, int z)
{
    if (m_fx == nullptr)
        return;
    // GetPaintBounds is in the parent's coordinates, and subtracting the position makes it local.
    // With the component at (10, 20) sized 100 x 50 and an effect at (5, 15) sized 110 x 60, the
    // area is (-5, -5) sized 110 x 60.
    const juce::Rectangle<int> area = GetPaintBounds() - getPosition();
    for (const std::unique_ptr<ComponentFX>& fx : *m_fx)
        if (fx->GetZ() == z)
            fx->Paint(g, area);
}

void SmartComponent::paint(juce::Graphics& g)
{
    const bool hole = HoleActive();
    if (hole)
    {
        // The exclusion would otherwise stay in force for whatever is drawn next with this
        // context; the restoreState at the end matches this call.
        g.saveState();
        ExcludeHole(g);
    }
    // Must come before the choice below, since a parent may have gained or lost its buffer since
    // the last paint. With an inherited buffer neither branch runs: the ancestor's image already
    // holds this component.
    UpdateInheritedBuffer();
    if (m_bufferActive)
    {
        // The image has the display's pixel size, so it is scaled back to the component's size
        // here.
        g.drawImage(m_bufferedImage, 0, 0, getWidth(), getHeight(), 0, 0, m_bufferedImage.getWidth(), m_bufferedImage.getHeight());
    }
    else if (!m_inheritedBuffer)
    {
        // While painting live, an old image is of no use, so its memory is given back.
        m_bufferedImage = {};
        PaintFX(g, ComponentFX::kBelowLook);
        PaintBeforeLook(g);
        DrawLook(g);
        PaintFX(g, ComponentFX::kAboveLook);
    }
    if (hole)
        g.restoreState();
}

void SmartComponent::paintOverChildren(juce::Graphics& g)
{
    // The buffered image was made from the whole sub-tree, including this step, so drawing the
    // highlights again would blend them twice.
    if (m_bufferActive)
        return;
    const bool hole = HoleActive();
    if (hole)
    {
        g.saveState();
        ExcludeHole(g);
    }
    if (!m_inheritedBuffer)
        DrawHighlights(g);
    if (hole)
        g.restoreState();
    // Painted after the clip is restored, so these effects also cover the hole, unlike the two
    // layers drawn in paint().
    if (m_fx != nullptr && !m_inheritedBuffer)
        PaintFX(g, ComponentFX::kOverChildren);
}

void SmartComponent::PaintBeforeLook(juce::Graphics&) {}

bool SmartComponent::ClipToRoundedCorners(juce::Graphics& g, VDrawable& look) const
{
    // Written as a negated comparison so that a NaN corner size also counts as no rounding.
    if (look.GetCorners() == 0 || !(look.GetCornerSize() > 0.0f))
        return false;
    // The state stays saved on a true result: the caller must call restoreState after drawing, and
    // must not call it on false.
    g.saveState();
    g.reduceClipRegion(look.VDrawable::GetShape().ToPath());
    return true;
}

void SmartComponent::DrawStateImage(juce::Graphics& g, VDrawable& look, juce::Rectangle<float> area)
{
    const std::string path = GetStateImagePath(GetCurrentImageState());
    // The size test comes first because the subtraction would wrap round for a shorter path. The
    // match is case-sensitive, so ".SVG" takes the bitmap route below.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".svg") == 0)
    {
        const juce::Drawable* shared = VeltrixImageManager::GetInstance()->GetDrawable(path);
        if (shared == nullptr)
            return;
        const juce::Colour colour = look.GetTextDrawable().GetColour();
        // The image manager's drawable is shared by every component showing that file: recolour
        // a copy of it, kept while the source and the colour stay the same.
        if (m_svgCopy == nullptr || m_svgSource != shared || m_svgColour != colour)
        {
            // Each new colour needs a fresh copy: once recoloured, the old one no longer contains
            // the ink colour that replaceColour looks for. Parts of the image in other colours
            // keep them.
            m_svgCopy = shared->createCopy();
            m_svgCopy->replaceColour(juce::Colour(kSvgInk), colour);
            m_svgSource = shared;
            m_svgColour = colour;
        }
        g.setColour(colour);
        m_svgCopy->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
        return;
    }
    const juce::Image image = GetStateImage(GetCurrentImageState());
    if (!image.isValid())
        return;
    // The corner clip applies to bitmaps only; an SVG has returned by now and is fitted with its
    // proportions kept, while a bitmap is stretched.
    const bool clipped = m_backgroundImageCorners && ClipToRoundedCorners(g, look);
    g.drawImage(image, area, juce::RectanglePlacement::stretchToFit);
    if (clipped)
        g.restoreState();
}

void SmartComponent::DrawLook(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // A prerendered look stands in for everything below, including the text, the extra drawables
    // and the foreground.
    if (m_prerenderedLook.isValid())
    {
        g.drawImage(m_prerenderedLook, 0, 0, w, h, 0, 0, m_prerenderedLook.getWidth(), m_prerenderedLook.getHeight());
        return;
    }
    VDrawable& look = GetCurrentLook();
    // From here on things are drawn back to front: background, state image, noise, border, text,
    // extra drawables, foreground. Changing the order changes what covers what.
    look.DrawBackground(g);

    const float s = GetScale();
    const float mx = m_backgroundImageMarginX;
    const float my = m_backgroundImageMarginY;
    // Each side gives up twice the scaled margin. With scale 1.5, margin 2 and width 100, x is 6
    // and the width is 88, leaving 6 on both sides. Margins too large for the component give an
    // empty area rather than a negative one.
    const juce::Rectangle<float> imageArea(2.0f * s * mx, 2.0f * s * my, std::max(static_cast<float>(w) - 4.0f * s * mx, 0.0f),
                                           std::max(static_cast<float>(h) - 4.0f * s * my, 0.0f));
    DrawStateImage(g, look, imageArea);

    if (m_noiseTexture)
    {
        const juce::Image noise = GetStateImage("bg-noise-texture");
        if (noise.isValid())
        {
            // The noise follows the rounded corners whatever m_backgroundImageCorners says, as
            // that flag is only for the state image.
            const bool clipped = ClipToRoundedCorners(g, look);
            g.setTiledImageFill(noise, 0, 0, m_noiseOpacity);
            g.fillRect(0, 0, w, h);
            if (clipped)
                g.restoreState();
        }
    }

    look.DrawBorder(g);

    if (m_debugOutline && getName() != "RootWindow")
    {
        g.drawRect(0, 0, w, h, 1);
        g.drawText(getName(), 0, 0, w, h, juce::Justification::centred, true);
    }

    look.DrawText(g);
    for (const std::unique_ptr<IDrawable>& extra : m_extraDrawables)
        extra->Draw(g);
    look.GetForeground().FillShape(g, look.VDrawable::GetShape());
}

void SmartComponent::DrawDisabledOverlay(juce::Graphics& g)
{
    // Fully transparent white stands for no overlay colour.
    if (!isEnabled() && m_disableColour != juce::Colour(0x00FFFFFF))
        VDrawable::FillShapeWithColour(g, m_disableColour);
}

void SmartComponent::DrawHighlights(juce::Graphics& g)
{
    if (m_selectionHighlight)
    {
        VDrawable::FillShapeWithColour(g, juce::Colour(0x33FF0000));
        StrokeBorderWith(g, juce::Colour(0xFFFF0000), 3.0f, {});
    }
    if (m_outlineHighlight)
    {
        const juce::Colour background = VDrawable::GetBackground().GetColour();
        // A fully transparent background gives nothing to contrast with, so yellow is used. The
        // background is the main look's, even while the hover or disabled look is on show.
        const juce::Colour colour = background.getAlpha() == 0 ? juce::Colour(0xFFFFFF00) : background.contrasting(1.0f);
        StrokeBorderWith(g, colour, 3.0f, {});
    }
}

// ---- buffered image ------------------------------------------------------------------------------

void SmartComponent::EnableBufferedImage(bool enable)
{
    if (enable)
    {
        // Only a request: the component keeps painting as before until RefreshBufferedImage
        // renders the image.
        m_bufferDirty = true;
        return;
    }
    m_bufferActive = false;
    m_bufferDirty = false;
    m_bufferedImage = {};
    repaint();
}

void SmartComponent::InvalidateBufferedImage()
{
    // Without an active buffer there is nothing to go stale, and a component that never asked for
    // one must not get one. The old image stays on show until the next refresh.
    if (m_bufferActive)
        m_bufferDirty = true;
}

void SmartComponent::RefreshBufferedImage()
{
    if (m_bufferDirty)
    {
        // The sub-tree paints live while it is rendered.
        m_bufferActive = false;
        // With the flag still set, paint() would copy the old image into the new one.
        juce::Image image = RenderToImage();
        if (!image.isValid())
            return; // no display: stays dirty and live, and is tried again on the next refresh
        m_bufferedImage = std::move(image);
        m_bufferActive = true;
        m_bufferDirty = false;
        return;
    }
    // Reached only when this component has nothing to render, as its own image would include the
    // children. Hidden children are passed over and keep their dirty flag for a refresh after they
    // are shown.
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (juce::Component* child = getChildComponent(i); child->isVisible())
            child->RefreshBufferedImage();
}

juce::Image SmartComponent::RenderToImage()
{
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return {};
    const juce::Displays::Display* display = displays.getDisplayForRect(getScreenBounds());
    if (display == nullptr)
        return {};
    const juce::Rectangle<int> area = getLocalBounds();
    if (area.isEmpty())
        return {};
    // Rendered at the display's scale to stay sharp: a 100 x 50 component on a display of scale 2
    // gives a 200 x 100 image.
    const juce::Image snapshot = createComponentSnapshot(area, true, static_cast<float>(display->scale));
    juce::Image image(juce::Image::ARGB, snapshot.getWidth(), snapshot.getHeight(), true);
    {
        juce::Graphics g(image);
        // The order sets the layers: the view lies under the snapshot, and the OpenGL content goes
        // on top.
        RenderViewOpenGL(g);
        g.drawImageAt(snapshot, 0, 0);
        RenderOpenGLToImage(g, image.getBounds());
    }
    return image;
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
