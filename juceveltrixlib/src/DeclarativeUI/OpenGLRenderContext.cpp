/*
 * Issues the fixed-function OpenGL calls for drawing a tree of components on the context that is
 * current. A caller opens a ScopedCurrent first, checks it, and then brackets its drawing:
 * PushRectangle, PushRotation and BeginPass each need their matching pop or end. The scissor and
 * viewport stacks grow and shrink together in the object, while matrices and blending live in GL
 * itself, which is why those steps are static. ReadFrameBuffer copies the result into an image
 * that is kept between calls.
 */
#include "DeclarativeUI/OpenGLRenderContext.h"

#include <juce_opengl/juce_opengl.h>

#include <cstring>

namespace Veltrix::JuceVeltrixLib::DeclarativeUI
{
using namespace juce::gl;

OpenGLRenderContext::ScopedCurrent::ScopedCurrent(const OpenGLRenderContext& owner)
{
    juce::OpenGLContext* context = owner.GetContext();
    if (context == nullptr)
        return;
    // Already current: m_madeCurrent stays false, so a nested scope does not take the context away
    // from the outer one.
    if (juce::OpenGLContext::getCurrentContext() == context && context->isActive())
    {
        m_current = true;
        return;
    }
    // makeActive also sets the framework's current-context pointer of this thread.
    m_current = context->makeActive();
    m_madeCurrent = m_current;
}

OpenGLRenderContext::ScopedCurrent::~ScopedCurrent()
{
    // This leaves the thread with no current context; one that was current before the scope is not
    // brought back.
    if (m_madeCurrent)
        juce::OpenGLContext::deactivateCurrentContext();
}

void OpenGLRenderContext::PushRectangle(juce::Rectangle<int>& rectangle)
{
    // At scale 1.5, (10, 5, 21, 11) becomes (15, 7.5, 31.5, 16.5) and is widened to (15, 7, 32,
    // 17). The caller's rectangle is in GL pixels afterwards, so pushing the same variable again
    // would scale it twice.
    rectangle = rectangle.toFloat().transformedBy(juce::AffineTransform::scale(m_openGLScale)).getSmallestIntegerContainer();
    m_viewports.push_back(rectangle);
    // Clipping narrows with depth while the viewport keeps its full size, so a partly hidden child
    // is cut, not squeezed. With (0, 0, 100, 100) on top, (80, 80, 40, 40) gets the scissor (80,
    // 80, 20, 20).
    m_scissors.push_back(m_scissors.empty() ? rectangle : m_scissors.back().getIntersection(rectangle));
    Apply(m_scissors.back(), rectangle);
}

void OpenGLRenderContext::PopRectangle()
{
    if (!m_viewports.empty())
        m_viewports.pop_back();
    if (!m_scissors.empty())
        m_scissors.pop_back();
    if (!m_viewports.empty() && !m_scissors.empty())
    {
        Apply(m_scissors.back(), m_viewports.back());
        return;
    }
    if (m_root == nullptr)
        return;
    const juce::Rectangle<int> whole =
        m_root->getBounds().toFloat().transformedBy(juce::AffineTransform::scale(m_openGLScale)).getSmallestIntegerContainer();
    Apply(whole, whole);
}

// GL counts y from the bottom of the surface and nothing is flipped here.
void OpenGLRenderContext::Apply(juce::Rectangle<int> scissor, juce::Rectangle<int> viewport) const
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissor.getX(), scissor.getY(), scissor.getWidth(), scissor.getHeight());
    glViewport(viewport.getX(), viewport.getY(), viewport.getWidth(), viewport.getHeight());
}

// The separate alpha factors add up coverage: 0.5 over 0.5 gives 0.5 * 0.5 + 0.5 = 0.75, where the
// plain function gives 0.5. Colour is blended the same way in both branches.
void OpenGLRenderContext::EnableBlending()
{
    glEnable(GL_BLEND);
    // Not an OpenGL 1.1 function: the framework loads it with the context when the driver has it.
    if (glBlendFuncSeparate != nullptr)
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void OpenGLRenderContext::PrepareChildDrawing()
{
    glEnable(GL_LINE_SMOOTH);
    glMatrixMode(GL_PROJECTION);
    EnableBlending();
    // Still acts on the projection matrix, as EnableBlending leaves the matrix mode alone. Nothing
    // is pushed, so the former projection is lost unless the caller saved it.
    glLoadIdentity();
}

void OpenGLRenderContext::PushRotation(float degrees, float width, float height, float tx, float ty)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL applies the last call to a vertex first: centre to origin, turn, move back. For 100 x 40,
    // 90 degrees and no translation, corner (0, 0) goes to (-50, -20), (-20, 50) and then (30,
    // 70). Since tx and ty come before the turn, they are rotated too.
    glTranslatef(width / 2.0f, height / 2.0f, 0.0f);
    glRotatef(-degrees, 0.0f, 0.0f, 1.0f);
    glTranslatef(tx - width / 2.0f, ty - height / 2.0f, 0.0f);
}

void OpenGLRenderContext::PopRotation()
{
    // Drawing since the push may have selected another matrix, and glPopMatrix acts on the
    // selected one.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void OpenGLRenderContext::FillBackground(juce::Colour colour, int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Maps width x height onto the whole viewport. The model-view matrix is not reset, so a pushed
    // rotation also turns the background.
    glOrtho(0.0, static_cast<double>(width), 0.0, static_cast<double>(height), -1.0, 1.0);
    EnableBlending();
    glColor4f(colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha());
    glRectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    glPopMatrix();
}

void OpenGLRenderContext::BeginPass()
{
    // glClear obeys the scissor test, so with a rectangle applied only that area is cleared.
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    EnableBlending();
}

void OpenGLRenderContext::EndPass()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

const juce::Image& OpenGLRenderContext::ReadFrameBuffer(int width, int height)
{
    width = juce::jmax(width, 1);
    height = juce::jmax(height, 1);
    if (!m_readback.isValid() || m_readback.getWidth() != width || m_readback.getHeight() != height)
        m_readback = juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // The image is reused while the size stays the same; clearing keeps the last frame from
    // showing where GL writes nothing.
    m_readback.clear(m_readback.getBounds(), juce::Colours::transparentBlack);
    juce::Image::BitmapData pixels(m_readback, juce::Image::BitmapData::readWrite);
    // The image's rows may be padded: tell GL the row length in pixels.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, pixels.lineStride / pixels.pixelStride);
    glReadPixels(0, 0, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels.data);
    // Pack state belongs to the context and would otherwise skew later reads of another width.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return m_readback;
}
} // namespace Veltrix::JuceVeltrixLib::DeclarativeUI
