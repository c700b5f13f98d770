/*
 * Gives the component tests a private X server with JUCE running on it, and helpers to render a
 * component and compare images. The environment is set up once before the tests and taken down
 * after them, and g_display is true only while the server is up. Rendering goes to a software
 * image, so pixels can be compared exactly.
 */
#include "ComponentTestSupport.h"

#include "testsupport/PrivateXServer.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <memory>
#include <sstream>

namespace ComponentTest
{
namespace
{
bool g_display = false;

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ::setenv("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);
        Veltrix::TestSupport::PrivateXServer::Options options;
        options.exportDisplay = true;
        m_x = std::make_unique<Veltrix::TestSupport::PrivateXServer>(options);
        std::string error;
        // A failed start returns from SetUp here, before JUCE is initialised and with g_display
        // still false.
        ASSERT_TRUE(m_x->Start(&error)) << error;
        g_display = true;
        m_juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        Veltrix::TestSupport::IgnoreXErrors(); // no window manager on a bare Xvfb
    }
    void TearDown() override
    {
        // Teardown runs against the order of setup: JUCE has to let go of its images and windows
        // while the display connection still has a server behind it.
        juce::ImageCache::releaseUnusedImages();
        m_juce.reset();
        juce::DeletedAtShutdown::deleteAll();
        m_x.reset();
        g_display = false;
    }

private:
    // Declared before m_juce, so that it is also destroyed after it if TearDown didn't reset them.
    std::unique_ptr<Veltrix::TestSupport::PrivateXServer> m_x;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> m_juce;
};

// Registered during static initialisation, before the tests run. The framework takes ownership of
// the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace

bool DisplayAvailable() { return g_display; }

juce::Image Render(juce::Component& top)
{
    // Starts cleared to transparent, so pixels the component leaves unpainted have a known value.
    juce::Image image(juce::Image::ARGB, top.getWidth(), top.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    top.paintEntireComponent(g, true);
    return image;
}

std::string CompareImages(const juce::Image& expected, const juce::Image& actual)
{
    std::ostringstream out;
    // Sizes are compared first, since the loop below reads both images at the same coordinates.
    if (expected.getWidth() != actual.getWidth() || expected.getHeight() != actual.getHeight())
    {
        out << "size " << actual.getWidth() << "x" << actual.getHeight() << " instead of " << expected.getWidth() << "x"
            << expected.getHeight();
        return out.str();
    }
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (Argb(expected, x, y) != Argb(actual, x, y))
            {
                // Only the first difference, row by row, is reported. The stream switches to
                // decimal for the coordinates and back to hexadecimal for the colours.
                out << std::hex << "pixel (" << std::dec << x << "," << y << ") is 0x" << std::hex << Argb(actual, x, y)
                    << " instead of 0x" << Argb(expected, x, y);
                return out.str();
            }
    // An empty string means the images are equal.
    return {};
}
} // namespace ComponentTest
