// Drawing SmartComponent sub-trees through the OpenGL surface of the scale source. Every GL call
// goes through OpenGLRenderContext.
#include "DeclarativeUI/OpenGLRenderContext.h"
#include "DeclarativeUI/SmartComponent.h"

#include <algorithm>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
// Null without a UI scale source or when that source has no context; each caller tests for it.
OpenGLRenderContext* SmartComponent::GetRenderContext() const
{
    IUIScaleSource* source = GetUIScaleSource();
    return source != nullptr ? source->GetOpenGLRenderContext() : nullptr;
}

bool SmartComponent::UsesOpenGL() const { return m_usesOpenGL; }

// Only ever raises the flag. A component that does not use OpenGL leaves it alone, since others on
// the same surface may need it.
void SmartComponent::RegisterOpenGLUse()
{
    if (OpenGLRenderContext* context = GetRenderContext(); context != nullptr && UsesOpenGL())
        context->SetNeedsOpenGL(true);
}

// Searches visible SmartComponent children in depth and stops at the first hit. A plain framework
// component in between cuts off whatever lies below it, just as in RenderOpenGL. The component's
// own visibility is left to the caller.
bool SmartComponent::NeedsOpenGL() const
{
    if (UsesOpenGL())
        return true;
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (const auto* child = dynamic_cast<const SmartComponent*>(getChildComponent(i)); child != nullptr && child->isVisible())
            if (child->NeedsOpenGL())
                return true;
    return false;
}

void SmartComponent::RenderOpenGLContent() {}

// Draws this component, then its visible children, each clipped to its own rectangle. The offsets
// are the position of this component on the surface, counted from the top, and grow with each
// level.
void SmartComponent::RenderOpenGL(int offsetX, int offsetY)
{
    UpdateInheritedBuffer();
    // A component drawn through a buffer, its own or an inherited one, is left out here together
    // with its sub-tree.
    if (m_bufferActive || m_inheritedBuffer)
        return;
    OpenGLRenderContext* context = GetRenderContext();
    if (context == nullptr)
        return;
    if (UsesOpenGL())
        RenderOpenGLContent();

    // Framework order runs from back to front, so later siblings draw over earlier ones.
    std::vector<SmartComponent*> children;
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* child = dynamic_cast<SmartComponent*>(getChildComponent(i)); child != nullptr && child->isVisible())
            children.push_back(child);

    const juce::Component* root = context->GetRoot();
    // Without a root there is no height to flip y against, so the children are drawn with plain
    // offsets, without clipping or transforms.
    if (root == nullptr)
    {
        for (SmartComponent* child : children)
            child->RenderOpenGL(offsetX + child->getX(), offsetY + child->getY());
        return;
    }

    const int rootHeight = root->getHeight();
    for (SmartComponent* child : children)
    {
        juce::Rectangle<float> r = child->getBounds().toFloat();
        if (child->isTransformed())
            r = r.transformedBy(child->getTransform());
        r = r.transformedBy(context->GetTransform());
        const int x = juce::roundToInt(r.getX());
        const int y = juce::roundToInt(r.getY());
        const int width = juce::roundToInt(r.getWidth());
        const int height = juce::roundToInt(r.getHeight());

        // GL counts rows from the bottom: with a root height of 600, a child at y 50 with height
        // 100 gets a bottom edge of 450.
        juce::Rectangle<int> pushed(x + offsetX, rootHeight - (y + offsetY) - height, width, height);
        context->PushRectangle(pushed);

        // The transform added for the child is taken off again by restoring the one it followed,
        // so siblings never inherit a drift.
        const juce::AffineTransform before = context->GetTransform();
        bool transformed = false;
        bool rotated = false;
        if (child->isTransformed() && !child->getTransform().isIdentity())
        {
            juce::AffineTransform applied = child->getTransform();
            // Without a rotation the translation is already part of x and y, which go down as
            // offsets; left in the transform it would move the grandchildren twice.
            if (child->GetRotation() == 0.0f)
            {
                applied = applied.withAbsoluteTranslation(0.0f, 0.0f);
            }
            else
            {
                OpenGLRenderContext::PushRotation(child->GetRotation(), static_cast<float>(width), static_cast<float>(height),
                                                  applied.getTranslationX(), applied.getTranslationY());
                rotated = true;
            }
            context->SetTransform(before.followedBy(applied));
            transformed = true;
        }

        // An empty rectangle on top of the stack means that nothing of the child can be seen, so
        // its sub-tree is skipped. The clean-up below still runs, which keeps pushes and pops
        // paired. An empty stack counts as unclipped.
        const std::vector<juce::Rectangle<int>>& scissors = context->GetScissorStack();
        if (scissors.empty() || (scissors.back().getWidth() > 0 && scissors.back().getHeight() > 0))
        {
            if (child->UsesOpenGL())
                OpenGLRenderContext::PrepareChildDrawing();
            child->RenderOpenGL(x + offsetX, y + offsetY);
        }

        if (transformed)
        {
            // Undone in reverse order: rotation, transform, then rectangle.
            if (rotated)
                OpenGLRenderContext::PopRotation();
            context->SetTransform(before);
        }
        context->PopRectangle();
    }

    if (m_openGLBackground.getAlpha() > 0)
        OpenGLRenderContext::FillBackground(m_openGLBackground, getWidth(), getHeight());
}

namespace
{
// Draws the part of the readback (GL rows, bottom first) that g's clip covers, upright.
void DrawReadback(juce::Graphics& g, const juce::Image& readback)
{
    if (g.isClipEmpty())
        return;
    juce::Rectangle<int> clip = g.getClipBounds();
    clip.setTop(std::max(clip.getY(), 0));
    const int imageHeight = readback.getHeight();
    // Rows of the clip counted from the bottom, as GL stores them.
    const juce::Rectangle<int> source =
        juce::Rectangle<int>(clip.getX(), imageHeight - clip.getBottom(), clip.getWidth(), clip.getHeight()).getIntersection(readback.getBounds());
    if (source.isEmpty())
        return;
    // Shares the pixels of the readback instead of copying them.
    const juce::Image part = readback.getClippedImage(source);
    // For an image 600 high and a clip from 100 to 150, the source rows are 450 to 500 and top is
    // 100. The flip about 150 puts the part's first row at the bottom, so the picture stands
    // upright.
    const int top = imageHeight - source.getBottom();
    g.drawImageTransformed(part, juce::AffineTransform::scale(1.0f, -1.0f).translated(static_cast<float>(source.getX()),
                                                                                       static_cast<float>(top + source.getHeight())));
}
} // namespace

// Renders the sub-tree through OpenGL and copies the result to g. False means that nothing was
// drawn.
bool SmartComponent::RenderOpenGLToImage(juce::Graphics& g, juce::Rectangle<int> area)
{
    OpenGLRenderContext* context = GetRenderContext();
    if (context == nullptr || context->GetContext() == nullptr || !context->GetNeedsOpenGL() || !NeedsOpenGL())
        return false;
    // Keeps the context current until the method returns, since the readback needs it as much as
    // the drawing.
    const OpenGLRenderContext::ScopedCurrent current(*context);
    if (!current.IsCurrent())
        return false; // no GL call and no readback without a current context
    const juce::Component* root = context->GetRoot();
    const int rootHeight = root != nullptr ? root->getHeight() : getHeight();

    juce::Rectangle<int> pushed = area;
    context->PushRectangle(pushed);
    OpenGLRenderContext::BeginPass();
    // The offset shifts a component shorter than the root downwards: 400 in a root of 600 starts
    // at 200. A taller one starts at 0.
    if (isVisible())
        RenderOpenGL(0, std::max(0, rootHeight - getHeight()));
    OpenGLRenderContext::EndPass();
    context->PopRectangle();

    const juce::Rectangle<int> surface = root != nullptr ? root->getLocalBounds() : area;
    // The readback is measured in surface pixels and rounded up, so that a partial last row or
    // column is included: 801 at scale 1.5 gives 1202.
    const juce::Rectangle<int> pixels =
        surface.toFloat().transformedBy(juce::AffineTransform::scale(context->GetOpenGLScale())).getSmallestIntegerContainer();
    DrawReadback(g, context->ReadFrameBuffer(pixels.getWidth(), pixels.getHeight()));
    return true;
}

bool SmartComponent::RenderViewOpenGL(juce::Graphics& g)
{
    OpenGLRenderContext* context = GetRenderContext();
    if (context == nullptr || context->GetContext() == nullptr || !context->GetNeedsOpenGL() || !NeedsOpenGL())
        return false;
    // Only the root of the context can take this path, and only with a view renderer.
    // RenderViewContent draws everything itself, so no rectangle is pushed and no children are
    // visited.
    if (context->GetRoot() != this || !HasViewRenderer())
        return false;
    const OpenGLRenderContext::ScopedCurrent current(*context);
    if (!current.IsCurrent())
        return false;
    OpenGLRenderContext::BeginPass();
    RenderViewContent();
    OpenGLRenderContext::EndPass();
    const juce::Rectangle<int> pixels =
        getLocalBounds().toFloat().transformedBy(juce::AffineTransform::scale(context->GetOpenGLScale())).getSmallestIntegerContainer();
    DrawReadback(g, context->ReadFrameBuffer(pixels.getWidth(), pixels.getHeight()));
    return true;
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
