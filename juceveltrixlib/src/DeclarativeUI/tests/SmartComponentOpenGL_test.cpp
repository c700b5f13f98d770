// The OpenGL sub-tree drawing with a real context (Mesa's software renderer on the private
// Xvfb): the test owns a window with an attached juce::OpenGLContext, children draw through GL
// into their scissor areas, and the read-back frame lands upright in a juce::Image. A context that
// cannot be made current draws nothing and says so.
#include "ComponentTestSupport.h"

#include "DeclarativeUI/OpenGLRenderContext.h"

#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace
{
using ComponentTest::Argb;
using Veltrix::JuceVeltrixLib::DeclarativeUI::IUIScaleSource;
using Veltrix::JuceVeltrixLib::DeclarativeUI::OpenGLRenderContext;
using Veltrix::JuceVeltrixLib::DeclarativeUI::SmartComponent;
using namespace juce::gl;

class GLScaleSource : public IUIScaleSource
{
public:
    explicit GLScaleSource(OpenGLRenderContext& context) : m_context(context) {}
    float GetScaleFactor() const override { return 1.0f; }
    OpenGLRenderContext* GetOpenGLRenderContext() override { return &m_context; }

private:
    OpenGLRenderContext& m_context;
};

// Clears its scissor area to one colour through GL.
class ClearingComponent : public SmartComponent
{
public:
    ClearingComponent(const std::string& name, juce::Colour colour) : SmartComponent(name), m_colour(colour) { SetUsesOpenGL(true); }
    void RenderOpenGLContent() override
    {
        ++draws;
        glClearColor(m_colour.getFloatRed(), m_colour.getFloatGreen(), m_colour.getFloatBlue(), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    int draws = 0;

private:
    juce::Colour m_colour;
};

class CreationWatcher : public juce::OpenGLRenderer
{
public:
    void newOpenGLContextCreated() override { created = true; }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}
    std::atomic<bool> created{false};
};

// The surface: a 64 x 64 window whose top half (red) and bottom half (green) draw with GL; a
// third child is rotated and a fourth shifted by a transform (no rotation); neither draws.
struct GLScene
{
    SmartComponent root{"root"};
    ClearingComponent* top = new ClearingComponent("top", juce::Colour(0xFFFF0000));
    ClearingComponent* bottom = new ClearingComponent("bottom", juce::Colour(0xFF00FF00));
    SmartComponent* rotated = new SmartComponent("rotated");
    SmartComponent* shifted = new SmartComponent("shifted");
    juce::OpenGLContext context;
    OpenGLRenderContext renderContext{&root, &context};
    GLScaleSource source{renderContext};
    CreationWatcher watcher;

    GLScene()
    {
        root.setBounds(0, 0, 64, 64);
        top->setBounds(0, 0, 64, 32);
        bottom->setBounds(0, 32, 64, 32);
        rotated->setBounds(16, 16, 20, 10);
        shifted->setBounds(4, 4, 8, 8);
        for (SmartComponent* child : {static_cast<SmartComponent*>(top), static_cast<SmartComponent*>(bottom), rotated, shifted})
        {
            root.addAndMakeVisible(child);
            root.AddManagedChild(child);
        }
        rotated->SetRotation(30.0f);
        shifted->setTransform(juce::AffineTransform::translation(5.0f, 3.0f));
        root.SetScaleSource(&source);
        for (SmartComponent* child : {static_cast<SmartComponent*>(top), static_cast<SmartComponent*>(bottom), rotated})
            child->AttachToScaleSource();
    }
    ~GLScene()
    {
        context.detach();
        root.removeFromDesktop();
    }
    // Attaches the context to the window; false when no GL context came up in time.
    bool Start()
    {
        // Mesa unloads its software driver with the context; kept loaded, the driver's own
        // allocations stay attributable (see lsan.supp).
        ::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
        root.addToDesktop(0);
        root.setVisible(true);
        context.setComponentPaintingEnabled(false);
        context.setRenderer(&watcher);
        context.attachTo(root);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!watcher.created && std::chrono::steady_clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return watcher.created;
    }
};

TEST(SmartComponentOpenGL, SubTreeIsReadBackUprightWithTheSeparateBlendFunctions)
{
    GLScene scene;
    EXPECT_TRUE(scene.renderContext.GetNeedsOpenGL()); // registered by the children's attachment
    if (!scene.Start())
        GTEST_SKIP() << "no OpenGL context could be created on this display (no GL driver)";

    juce::Image image(juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
    bool drawn = false;
    bool separateBlend = false;
    GLint alphaSource = 0;
    bool identityAfter = false;
    bool stacksEmpty = false;
    // The context's own thread, where it is current: the component base makes nothing current.
    scene.context.executeOnGLThread(
        [&](juce::OpenGLContext&) {
            juce::Graphics g(image);
            drawn = scene.root.RenderOpenGLToImage(g, image.getBounds());
            separateBlend = glBlendFuncSeparate != nullptr;
            glGetIntegerv(GL_BLEND_SRC_ALPHA, &alphaSource);
            identityAfter = scene.renderContext.GetTransform().isIdentity();
            stacksEmpty = scene.renderContext.GetScissorStack().empty() && scene.renderContext.GetViewportStack().empty();
        },
        true);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(scene.top->draws, 1);
    EXPECT_EQ(scene.bottom->draws, 1);
    EXPECT_EQ(Argb(image, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(Argb(image, 60, 28), 0xFFFF0000u);
    EXPECT_EQ(Argb(image, 5, 36), 0xFF00FF00u);
    EXPECT_EQ(Argb(image, 60, 60), 0xFF00FF00u);
    ASSERT_TRUE(separateBlend) << "Mesa loads glBlendFuncSeparate";
    EXPECT_EQ(alphaSource, static_cast<GLint>(GL_ONE_MINUS_DST_ALPHA));
    EXPECT_TRUE(identityAfter) << "a transformed child's transform was not taken off";
    EXPECT_TRUE(stacksEmpty);
}

TEST(SmartComponentOpenGL, ContextThatCannotBeMadeCurrentDrawsNothing)
{
    SmartComponent root("root");
    root.setBounds(0, 0, 16, 16);
    auto* child = new ClearingComponent("child", juce::Colour(0xFFFF0000));
    child->setBounds(0, 0, 16, 16);
    root.addAndMakeVisible(child);
    root.AddManagedChild(child);
    juce::OpenGLContext detached; // never attached: no native context
    OpenGLRenderContext renderContext(&root, &detached);
    renderContext.SetNeedsOpenGL(true);
    GLScaleSource source(renderContext);
    root.SetScaleSource(&source);
    child->AttachToScaleSource();

    juce::Image image(juce::Image::ARGB, 16, 16, true);
    image.clear(image.getBounds(), juce::Colour(0xFF0000FF));
    juce::Graphics g(image);
    EXPECT_FALSE(root.RenderOpenGLToImage(g, image.getBounds()));
    EXPECT_EQ(child->draws, 0);
    EXPECT_EQ(Argb(image, 8, 8), 0xFF0000FFu);
    EXPECT_EQ(juce::OpenGLContext::getCurrentContext(), nullptr);
}

TEST(SmartComponentOpenGL, NoRenderContextMeansNoOpenGLLayer)
{
    SmartComponent root("root");
    root.setBounds(0, 0, 8, 8);
    juce::Image image(juce::Image::ARGB, 8, 8, true);
    juce::Graphics g(image);
    EXPECT_FALSE(root.RenderOpenGLToImage(g, image.getBounds()));
    EXPECT_FALSE(root.NeedsOpenGL());
    root.SetUsesOpenGL(true);
    EXPECT_TRUE(root.NeedsOpenGL());
}
} // namespace
