#pragma once
// The OpenGL surface a scale source may own: the component whose area is the surface (root), the
// framework's OpenGLContext attached to it (owned elsewhere), the 2-D transform that maps child
// bounds onto it, the scissor and viewport stacks of the sub-tree being drawn and the image the
// frame buffer is read back into.
//
// Every GL call of the component base is made here, so only this unit sees juce_opengl. The GL
// entry points are the ones the framework loaded for its context (juce::gl), so the separate
// blend function is never called through a pointer nobody set; a driver without it gets the
// plain blend function.
//
// Threads: the thread on which the context is current (the message thread, or the context's own
// render thread inside OpenGLContext::executeOnGLThread); nothing is locked.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace juce
{
class Component;
class OpenGLContext;
} // namespace juce

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
class OpenGLRenderContext
{
public:
    // Makes the context current for a scope when it is not current yet, and releases it at the
    // end of the scope only when this scope made it current. IsCurrent() is false when the
    // context could not be made current (no native context): the caller then skips every GL step.
    class ScopedCurrent
    {
    public:
        explicit ScopedCurrent(const OpenGLRenderContext& owner);
        ~ScopedCurrent();
        ScopedCurrent(const ScopedCurrent&) = delete;
        ScopedCurrent& operator=(const ScopedCurrent&) = delete;
        bool IsCurrent() const noexcept { return m_current; }

    private:
        bool m_current = false;
        bool m_madeCurrent = false;
    };

    OpenGLRenderContext() = default;
    OpenGLRenderContext(juce::Component* root, juce::OpenGLContext* context) : m_root(root), m_context(context) {}

    juce::Component* GetRoot() const noexcept { return m_root; }
    void SetRoot(juce::Component* root) noexcept { m_root = root; }
    juce::OpenGLContext* GetContext() const noexcept { return m_context; }
    void SetContext(juce::OpenGLContext* context) noexcept { m_context = context; }

    const juce::AffineTransform& GetTransform() const noexcept { return m_transform; }
    void SetTransform(const juce::AffineTransform& transform) noexcept { m_transform = transform; }

    // Scale from component units to GL pixels.
    float GetOpenGLScale() const noexcept { return m_openGLScale; }
    void SetOpenGLScale(float scale) noexcept { m_openGLScale = scale; }

    bool GetNeedsOpenGL() const noexcept { return m_needsOpenGL; }
    void SetNeedsOpenGL(bool needs) noexcept { m_needsOpenGL = needs; }

    // Scales rectangle by the GL scale (smallest containing integer rectangle, written back), pushes
    // it as viewport and its intersection with the scissor top as scissor, and applies both.
    void PushRectangle(juce::Rectangle<int>& rectangle);
    // Pops both stacks and applies the new tops, or the root's area when the stacks are empty.
    void PopRectangle();
    const std::vector<juce::Rectangle<int>>& GetScissorStack() const noexcept { return m_scissors; }
    const std::vector<juce::Rectangle<int>>& GetViewportStack() const noexcept { return m_viewports; }

    // ---- the GL steps of the sub-tree drawing, each a fixed sequence ----
    // GL_BLEND on with the component blend functions (separate alpha when the driver has it).
    static void EnableBlending();
    // Before a child that draws with OpenGL: line smoothing, projection matrix reset, blending.
    static void PrepareChildDrawing();
    // For a rotated child: model-view push, rotation by -degrees about the child's centre, then
    // the translation.
    static void PushRotation(float degrees, float width, float height, float tx, float ty);
    static void PopRotation();
    // A rectangle (0, 0, width, height) in colour over what is drawn, in its own projection.
    static void FillBackground(juce::Colour colour, int width, int height);
    // Clears depth and colour (to transparent) and sets up a blended projection; EndPass pops it.
    static void BeginPass();
    static void EndPass();

    // The frame buffer's (0, 0, width, height) read into the readback image (cleared to
    // transparent first; rows bottom-up as GL stores them).
    const juce::Image& ReadFrameBuffer(int width, int height);
    const juce::Image& GetReadbackImage() const noexcept { return m_readback; }

private:
    void Apply(juce::Rectangle<int> scissor, juce::Rectangle<int> viewport) const;

    juce::Component* m_root = nullptr;
    juce::OpenGLContext* m_context = nullptr;
    juce::AffineTransform m_transform;
    float m_openGLScale = 1.0f;
    bool m_needsOpenGL = false;
    std::vector<juce::Rectangle<int>> m_scissors;
    std::vector<juce::Rectangle<int>> m_viewports;
    juce::Image m_readback;
};
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
