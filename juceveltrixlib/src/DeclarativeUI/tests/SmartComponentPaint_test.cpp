// Painting of the component base, off-screen on the private display: the buffered sub-tree image
// against live painting, effect layers that widen the paint area, the children's clip shape, look
// selection, highlights and SVG recolouring that leaves the image manager's drawing alone.
#include "ComponentTestSupport.h"

#include "VeltrixImageManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using ComponentTest::Argb;
using ComponentTest::CompareImages;
using ComponentTest::Render;
using Veltrix::JuceVeltrixLib::VDrawable;
using Veltrix::JuceVeltrixLib::VeltrixImageManager;
using Veltrix::JuceVeltrixLib::DeclarativeUI::ComponentFX;
using Veltrix::JuceVeltrixLib::DeclarativeUI::SmartComponent;

// A layer filling its bounds with a colour; its bounds are the component's, widened to the left.
class FillFX : public ComponentFX
{
public:
    // The owner is kept by reference and must outlive the layer, which holds when the layer is
    // handed to that same component.
    FillFX(const juce::Component& owner, int widenLeft, juce::Colour colour, int z, bool cached = false)
        : ComponentFX(z, cached), m_owner(owner), m_widenLeft(widenLeft), m_colour(colour)
    {
    }
    // These bounds are in the coordinates of the owner's parent, as getBounds() is. withLeft moves
    // the left edge and keeps the right one, so the width grows by the same amount: x 40, width
    // 30, widened by 10 gives x 30, width 40.
    juce::Rectangle<int> GetBounds() const override { return m_owner.getBounds().withLeft(m_owner.getX() - m_widenLeft); }
    void Draw(juce::Graphics& g, juce::Rectangle<int> area) override
    {
        // Counts real drawing calls, by which a test can tell a reused cached image from a new
        // drawing.
        ++draws;
        g.setColour(m_colour);
        g.fillRect(area);
    }
    int draws = 0;

private:
    const juce::Component& m_owner;
    int m_widenLeft;
    juce::Colour m_colour;
};

// A tree with fills, borders, rounded corners, text and nesting.
struct Scene
{
    // Only the root is held by value. The root owns the panel, and the panel owns the label and
    // the button, through their managed entries, so the raw pointers stay valid as long as the
    // scene does.
    SmartComponent root{"root"};
    SmartComponent* panel = new SmartComponent("panel");
    SmartComponent* label = new SmartComponent("label");
    SmartComponent* button = new SmartComponent("button");

    Scene()
    {
        root.setBounds(0, 0, 160, 100);
        root.SetBackgroundColour(juce::Colour(0xFF202830));
        panel->setBounds(10, 10, 140, 80);
        // Half transparent, so the root's colour shows through. An image composed in another way
        // than live painting would give other pixels here.
        panel->SetBackgroundColour(juce::Colour(0x80FFFFFF));
        panel->SetCorners(15);
        panel->SetCornerSize(12.0f);
        label->setBounds(5, 5, 100, 24);
        label->SetTextColour(juce::Colour(0xFFFFEE00));
        label->SetText("Buffered");
        button->setBounds(20, 40, 60, 30);
        button->SetBackgroundColour(juce::Colour(0xFF3060C0));
        button->SetBorderOn(true);
        button->SetBorderColour(juce::Colour(0xFFFFFFFF));
        button->GetBorder().SetThickness(2.0f);
        // Each child is added twice on purpose: addAndMakeVisible puts it into the JUCE tree to be
        // painted, and AddManagedChild gives its parent the ownership.
        root.addAndMakeVisible(panel);
        root.AddManagedChild(panel);
        panel->addAndMakeVisible(label);
        panel->AddManagedChild(label);
        panel->addAndMakeVisible(button);
        panel->AddManagedChild(button);
    }
};

TEST(SmartComponentPaint, BufferedImagePaintsExactlyWhatLivePaintingPaints)
{
    Scene scene;
    // The reference has to be rendered before buffering is switched on.
    const juce::Image live = Render(scene.root);
    scene.root.EnableBufferedImage(true);
    scene.root.RefreshBufferedImage();
    ASSERT_TRUE(scene.root.IsBufferActive());
    EXPECT_FALSE(scene.root.IsBufferDirty());
    const juce::Image buffered = Render(scene.root);
    EXPECT_EQ(CompareImages(live, buffered), "");
    // The buffer belongs to the root, yet the label two levels below reports that it is painted
    // from it.
    EXPECT_TRUE(scene.label->IsPaintedFromBuffer());

    // Only the image is shown: a change shows after the image is renewed.
    scene.button->SetBackgroundColour(juce::Colour(0xFFC03060));
    // The button's new colour is not seen yet, since the old image is still shown.
    EXPECT_EQ(CompareImages(live, Render(scene.root)), "");
    scene.root.InvalidateBufferedImage();
    scene.root.RefreshBufferedImage();
    // Buffering is switched off for one rendering, to get a live reference that has the new
    // colour.
    scene.root.EnableBufferedImage(false);
    const juce::Image changedLive = Render(scene.root);
    // Guards the last comparison: had the new colour changed no pixel, an image that was never
    // renewed would pass as well.
    EXPECT_NE(CompareImages(live, changedLive), "");
    scene.root.EnableBufferedImage(true);
    scene.root.RefreshBufferedImage();
    EXPECT_EQ(CompareImages(changedLive, Render(scene.root)), "");
}

TEST(SmartComponentPaint, RefreshWithoutAnImageStaysDirtyAndLiveAndRetries)
{
    SmartComponent c("c");
    c.SetBackgroundColour(juce::Colour(0xFF00FF00));
    c.EnableBufferedImage(true);
    c.RefreshBufferedImage(); // no size: nothing to render
    EXPECT_FALSE(c.IsBufferActive());
    EXPECT_TRUE(c.IsBufferDirty());
    c.setSize(10, 10);
    EXPECT_EQ(Argb(Render(c), 5, 5), 0xFF00FF00u); // painted live meanwhile
    // The failed attempt left the buffer dirty, so a plain refresh is enough once there is a size;
    // no InvalidateBufferedImage is needed.
    c.RefreshBufferedImage();
    EXPECT_TRUE(c.IsBufferActive());
    EXPECT_FALSE(c.IsBufferDirty());
    EXPECT_EQ(Argb(Render(c), 5, 5), 0xFF00FF00u);
}

TEST(SmartComponentPaint, RefreshPassesDownWhenNotDirty)
{
    Scene scene;
    // Only the panel has buffering enabled, so a refresh started at the root has to travel down to
    // it, and the root itself gets no image.
    scene.panel->EnableBufferedImage(true);
    scene.root.RefreshBufferedImage();
    EXPECT_FALSE(scene.root.IsBufferActive());
    EXPECT_TRUE(scene.panel->IsBufferActive());
    // Enabled after the panel's image was made. The panel is clean by now, so the next refresh
    // goes past it to the button.
    scene.button->EnableBufferedImage(true);
    scene.root.RefreshBufferedImage(); // panel not dirty: reaches the button
    EXPECT_TRUE(scene.button->IsBufferActive());
}

TEST(SmartComponentPaint, EffectLayersWidenThePaintAreaAndPaintOutsideTheComponent)
{
    SmartComponent root("root");
    root.setBounds(0, 0, 100, 60);
    auto* c = new SmartComponent("c");
    c->setBounds(40, 10, 30, 30);
    root.addAndMakeVisible(c);
    root.AddManagedChild(c);
    EXPECT_EQ(c->GetPaintBounds(), c->getBounds());
    // The layer refers to the component that is about to own it, so the reference cannot outlast
    // its target.
    auto fx = std::make_unique<FillFX>(*c, 10, juce::Colour(0xFFFF0000), ComponentFX::kBelowLook, true);
    // Taken before the move, which leaves fx empty. It stays usable for as long as the component
    // keeps the layer.
    FillFX* layer = fx.get();
    c->AddFX(std::move(fx));
    // Only the left edge moves: x 40 - 10 = 30 and width 30 + 10 = 40, with the right edge still
    // at 70.
    EXPECT_EQ(c->GetPaintBounds(), juce::Rectangle<int>(30, 10, 40, 30));
    const juce::Image image = Render(root);
    EXPECT_EQ(Argb(image, 32, 20), 0xFFFF0000u); // left of the component
    EXPECT_EQ(Argb(image, 50, 20), 0xFFFF0000u);
    // x 28 lies left of the widened area, which starts at 30, so it stays clear.
    EXPECT_EQ(Argb(image, 28, 20), 0u);
    // Cached: drawn once, the image reused.
    Render(root);
    // The tree has been rendered twice, but the layer was asked to draw only the first time.
    EXPECT_EQ(layer->draws, 1);
    // Inactive layers draw nothing but still count for the area.
    layer->SetActive(false);
    EXPECT_EQ(Argb(Render(root), 32, 20), 0u);
    EXPECT_EQ(c->GetPaintBounds(), juce::Rectangle<int>(30, 10, 40, 30));
}

TEST(SmartComponentPaint, ClipShapeClipsTheChildrenButNotTheComponent)
{
    for (const bool clip : {false, true})
    {
        SCOPED_TRACE(clip);
        SmartComponent parent("parent");
        parent.setBounds(0, 0, 100, 100);
        parent.SetBackgroundColour(juce::Colour(0xFF0000FF));
        parent.SetCorners(15);
        parent.SetCornerSize(40.0f);
        parent.SetClipToShape(clip, false);
        auto* child = new SmartComponent("child");
        child->setBounds(0, 0, 100, 100);
        // The child fills the whole square with no rounding, so without a clip it covers the
        // parent's empty corner.
        child->SetBackgroundColour(juce::Colour(0xFFFF0000));
        parent.addAndMakeVisible(child);
        parent.AddManagedChild(child);
        const juce::Image image = Render(parent);
        const juce::Path shape = parent.VDrawable::GetShape().ToPath();
        // (1.5, 1.5) is the middle of pixel (1, 1). It must lie outside the rounded shape, or the
        // corner check below would say nothing about clipping.
        ASSERT_FALSE(shape.contains(1.5f, 1.5f));
        EXPECT_EQ(Argb(image, 1, 1), clip ? 0u : 0xFFFF0000u); // the rounded parent leaves the corner empty
        EXPECT_EQ(Argb(image, 50, 50), 0xFFFF0000u);
        // There is a clip path only while clipping is on.
        EXPECT_EQ(parent.GetClipPath().has_value(), clip);
    }
}

TEST(SmartComponentPaint, CurrentLookFollowsEnablementAndHighlight)
{
    SmartComponent c("c");
    c.setSize(20, 20);
    c.SetBackgroundColour(juce::Colour(0xFF112233));
    // The colours are set by attribute name through the table, whose setter takes the component
    // and the value.
    c.GetAttributeTable().Find("hover-color").setter(c, juce::Colour(0xFF445566));
    c.GetAttributeTable().Find("bg-disable-color").setter(c, juce::Colour(0xFF778899));
    // Looks are compared by address. The normal look is the component itself seen as its VDrawable
    // base, and the cast gives the address of that base.
    EXPECT_EQ(&c.GetCurrentLook(), static_cast<VDrawable*>(&c));
    EXPECT_EQ(Argb(Render(c), 10, 10), 0xFF112233u);
    // The keyboard highlight selects the hover look without any mouse.
    c.SetKeyHighlight(true);
    EXPECT_EQ(&c.GetCurrentLook(), &c.GetHoverLook());
    EXPECT_EQ(Argb(Render(c), 10, 10), 0xFF445566u);
    // The highlight is still set here, so this also checks that being disabled takes precedence
    // over it.
    c.setEnabled(false);
    EXPECT_EQ(&c.GetCurrentLook(), &c.GetDisabledLook());
    EXPECT_EQ(Argb(Render(c), 10, 10), 0xFF778899u);
    EXPECT_EQ(c.GetCurrentImageState(), "bg-image"); // no image entries
}

TEST(SmartComponentPaint, OutlineHighlightOnATransparentBackgroundIsYellow)
{
    SmartComponent c("c");
    c.setSize(30, 30);
    c.SetOutlineHighlight(true);
    const juce::Image image = Render(c);
    // Pixel x 1 lies on the outline and is opaque yellow, while the middle stays transparent: the
    // highlight draws a frame and no fill.
    EXPECT_EQ(Argb(image, 1, 15), 0xFFFFFF00u);
    EXPECT_EQ(Argb(image, 15, 15), 0u);
}

// Runs in a temporary working folder holding images/mark.svg: a black square with a red centre.
class SvgFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        // The process id keeps test programs running at the same time out of each other's folders.
        m_dir = std::filesystem::temp_directory_path() / ("svg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir / "images");
        std::ofstream(m_dir / "images" / "mark.svg")
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\" viewBox=\"0 0 20 20\">"
               "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#000000\"/>"
               "<rect x=\"8\" y=\"8\" width=\"4\" height=\"4\" fill=\"#ff0000\"/></svg>";
        // Width and height differ, 12 and 34, so a test that reads one for the other fails.
        WritePng("images/green.png", juce::Colour(0xFF00FF00), 12, 34);
        WritePng("images/grey.png", juce::Colour(0xFF808080), 12, 34);
        // The tests name their files relative to the working folder, which is one setting for the
        // whole process; that is why TearDown has to put it back.
        std::filesystem::current_path(m_dir);
    }
    void TearDown() override
    {
        // The manager's drawings are components: they go before the framework does.
        VeltrixImageManager::ReleaseInstance();
        // JUCE's image cache outlives a test, and the next test in this process uses the same
        // folder name. Images that nothing else holds are dropped here.
        juce::ImageCache::releaseUnusedImages();
        // The working folder is restored before the temporary one is removed, so the process is
        // not left standing in a deleted folder.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    // A failed ASSERT leaves only this helper, not SetUp, which goes on after it; the failure is
    // still recorded.
    void WritePng(const std::string& relative, juce::Colour colour, int width, int height) const
    {
        juce::Image image(juce::Image::ARGB, width, height, false);
        image.clear(image.getBounds(), colour);
        juce::FileOutputStream out(juce::File((m_dir / relative).string()));
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    std::filesystem::path m_previous;
    std::filesystem::path m_dir;
};

TEST_F(SvgFixture, SvgIsDrawnInTheTextColourFromACopy)
{
    SmartComponent red("red");
    red.setSize(20, 20);
    red.SetTextColour(juce::Colour(0xFFFF0000));
    ASSERT_TRUE(red.SetStateImage("bg-image", "images/mark.svg", true));
    const juce::Image first = Render(red);
    // Black in the file, so the red here comes from the text colour. The centre is red in either
    // case and proves nothing until the blue component below.
    EXPECT_EQ(Argb(first, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(Argb(first, 10, 10), 0xFFFF0000u);

    // The shared drawing still has its own colours: black stays black, red stays red.
    juce::Drawable* shared = VeltrixImageManager::GetInstance()->GetDrawable(red.GetStateImagePath("bg-image"));
    ASSERT_NE(shared, nullptr);
    juce::Image plain(juce::Image::ARGB, 20, 20, true);
    {
        // The inner scope ends the Graphics before the pixels are read. The drawing fills 20 x 20,
        // the size of the file, so pixel positions match those in the SVG.
        juce::Graphics g(plain);
        shared->drawWithin(g, {0.0f, 0.0f, 20.0f, 20.0f}, juce::RectanglePlacement::centred, 1.0f);
    }
    EXPECT_EQ(Argb(plain, 2, 2), 0xFF000000u);
    EXPECT_EQ(Argb(plain, 10, 10), 0xFFFF0000u);

    // Another component with the same file and another colour.
    SmartComponent blue("blue");
    blue.setSize(20, 20);
    blue.SetTextColour(juce::Colour(0xFF0000FF));
    ASSERT_TRUE(blue.SetStateImage("bg-image", "images/mark.svg", true));
    const juce::Image second = Render(blue);
    EXPECT_EQ(Argb(second, 2, 2), 0xFF0000FFu);
    // The centre stays red in a blue component: black parts take the text colour, and the file's
    // own red is kept.
    EXPECT_EQ(Argb(second, 10, 10), 0xFFFF0000u);
    // The red component is rendered again after the blue one, to show that each recolours a
    // drawing of its own.
    EXPECT_EQ(CompareImages(first, Render(red)), "");
}

TEST_F(SvgFixture, DisabledComponentDrawsItsDisabledImageElseTheNormalOne)
{
    SmartComponent c("c");
    c.setSize(20, 20);
    ASSERT_TRUE(c.SetStateImage("bg-image", "images/green.png", true));
    c.setEnabled(false);
    // Disabled, but with no image for that state, so the normal one is chosen.
    EXPECT_EQ(c.GetCurrentImageState(), "bg-image");
    EXPECT_EQ(Argb(Render(c), 10, 10), 0xFF00FF00u);
    // Set while the component is already disabled; the new image is picked up without another
    // change of enablement.
    ASSERT_TRUE(c.SetStateImage("disable-bg-image", "images/grey.png", true));
    EXPECT_EQ(c.GetCurrentImageState(), "disable-bg-image");
    EXPECT_EQ(Argb(Render(c), 10, 10), 0xFF808080u);
    EXPECT_FALSE(c.SetStateImage("bg-image", "images/missing.png", false));
    EXPECT_EQ(c.GetStateImagePath("bg-image").empty(), false);
}

TEST_F(SvgFixture, SizeFitsTheImageWhereTheComponentHasNoneAndNoImageIsNull)
{
    SmartComponent c("c");
    c.setSize(50, 0);
    ASSERT_TRUE(c.SetStateImage("bg-image", "images/green.png", true));
    // Only the missing dimension is filled in: the width of 50 stays, though the image is 12 wide,
    // and the height of 0 becomes 34.
    c.FitSizeToImage("bg-image");
    EXPECT_EQ(c.getWidth(), 50);
    EXPECT_EQ(c.getHeight(), 34);
    // NO_IMAGE is accepted as a value: the call succeeds and the path reads back as given, but the
    // image is null.
    ASSERT_TRUE(c.SetStateImage("image", "NO_IMAGE", true));
    EXPECT_EQ(c.GetStateImagePath("image"), "NO_IMAGE");
    EXPECT_FALSE(c.GetStateImage("image").isValid());
}

TEST_F(SvgFixture, UpperCaseSuffixIsNoSvg)
{
    // Needs a file system that tells upper from lower case, as the copy must be a second file
    // beside the first.
    std::filesystem::copy_file("images/mark.svg", "images/MARK.SVG");
    SmartComponent c("c");
    c.setSize(20, 20);
    c.SetTextColour(juce::Colour(0xFFFF0000));
    // Success here does not mean that the file can be decoded; that shows only in the rendering.
    ASSERT_TRUE(c.SetStateImage("bg-image", "images/MARK.SVG", false));
    // Taken as a bitmap, which the file is not: nothing is drawn.
    EXPECT_EQ(Argb(Render(c), 2, 2), 0u);
}
} // namespace
