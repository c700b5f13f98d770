// The paint hooks of the project's juce::Component: a tree that overrides none of them paints
// and repaints exactly as Debian's unpatched JUCE (loaded beside it as a scene library), and
// each override changes painting and repainting as JUCE itself would draw the equivalent
// picture. Runs under a private Xvfb.

#include "juce-patches/tests/HookScene.h"
#include "juce-patches/tests/HookSceneLibrary.h"
#include "testsupport/PrivateXServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Veltrix::JuceHooksScene;

const JuceHooksSceneLibrary* gStock = nullptr;

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Veltrix::TestSupport::PrivateXServer::Options options;
        options.exportDisplay = true;
        mX = std::make_unique<Veltrix::TestSupport::PrivateXServer>(options);
        std::string error;
        ASSERT_TRUE(mX->Start(&error)) << error;
        mJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        mStockHandle = ::dlopen(JUCE_HOOKS_STOCK_SCENE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(mStockHandle, nullptr) << ::dlerror();
        auto entry = reinterpret_cast<JuceHooksSceneLibraryEntry>(::dlsym(mStockHandle, JUCE_HOOKS_SCENE_LIBRARY_ENTRY));
        ASSERT_NE(entry, nullptr);
        gStock = entry();
        gStock->initialise();
        Veltrix::TestSupport::IgnoreXErrors(); // no window manager on a bare Xvfb
    }

    void TearDown() override
    {
        if (gStock != nullptr)
            gStock->shutdown();
        gStock = nullptr;
        // The stock library stays loaded: its JUCE registered atexit work.
        mJuce.reset();
        mX.reset();
    }

private:
    std::unique_ptr<Veltrix::TestSupport::PrivateXServer> mX;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> mJuce;
    void* mStockHandle = nullptr;
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

juce::Image RenderPlain(juce::Component& top, juce::Rectangle<int> clip = {}, float scale = 1.0f)
{
    return Render(top, {scale, clip});
}

bool SameImage(const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && Pixels(a) == Pixels(b);
}

// The number of pixels that differ, for messages.
int DifferentPixels(const juce::Image& a, const juce::Image& b)
{
    auto pa = Pixels(a);
    auto pb = Pixels(b);
    if (pa.size() != pb.size())
        return -1;
    int n = 0;
    for (size_t i = 0; i < pa.size(); ++i)
        n += pa[i] != pb[i] ? 1 : 0;
    return n;
}

// The largest difference of one colour channel between two images of the same size.
int MaxChannelDifference(const juce::Image& a, const juce::Image& b)
{
    auto pa = Pixels(a);
    auto pb = Pixels(b);
    int most = 0;
    for (size_t i = 0; i < pa.size() && i < pb.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(static_cast<int>((pa[i] >> shift) & 0xff) - static_cast<int>((pb[i] >> shift) & 0xff)));
    return most;
}

// ---- the same tree without overrides, patched and unpatched ----------------------------------

TEST(StockEquivalence, PaintingEqualsUnpatchedJuceInEveryRenderCase)
{
    ASSERT_NE(gStock, nullptr);
    for (size_t i = 0; i < RenderCases().size(); ++i)
    {
        SCOPED_TRACE("render case " + std::to_string(i));
        Scene scene;
        auto patched = Pixels(Render(scene.root, RenderCases()[i]));
        std::vector<std::uint32_t> stock(patched.size() + 16);
        int width = 0;
        int height = 0;
        int n = gStock->render(static_cast<int>(i), stock.data(), static_cast<int>(stock.size()), &width, &height);
        ASSERT_EQ(n, static_cast<int>(patched.size()));
        stock.resize(static_cast<size_t>(n));
        int differing = 0;
        for (size_t p = 0; p < patched.size(); ++p)
            differing += patched[p] != stock[p] ? 1 : 0;
        EXPECT_EQ(differing, 0) << "of " << patched.size() << " pixels";
        // The scene draws something in every case (not only the cleared image).
        EXPECT_NE(std::count(patched.begin(), patched.end(), 0u), static_cast<long>(patched.size()));
    }
}

TEST(StockEquivalence, RepaintAreasEqualUnpatchedJuce)
{
    ASSERT_NE(gStock, nullptr);
    Scene scene;
    auto patched = RecordRepaintScript(scene);
    std::vector<int> raw(patched.size() * 6 + 600);
    int n = gStock->recordRepaints(raw.data(), static_cast<int>(raw.size()));
    ASSERT_GE(n, 0);
    std::vector<RepaintEntry> stock;
    for (int i = 0; i < n; ++i)
    {
        const int* e = &raw[static_cast<size_t>(i) * 6];
        stock.push_back({e[0], e[1], e[2], e[3], e[4], e[5]});
    }
    ASSERT_EQ(patched.size(), stock.size());
    for (size_t i = 0; i < patched.size(); ++i)
        EXPECT_TRUE(patched[i] == stock[i]) << "entry " << i << ": component " << patched[i].component << " ("
                                            << patched[i].x << "," << patched[i].y << "," << patched[i].w << ","
                                            << patched[i].h << ") against component " << stock[i].component << " ("
                                            << stock[i].x << "," << stock[i].y << "," << stock[i].w << ","
                                            << stock[i].h << ")";
    // The script reaches the root with partial areas, and the hidden component adds nothing.
    EXPECT_TRUE(std::any_of(patched.begin(), patched.end(), [](auto& e) { return e.component == 0 && e.all == 0; }));
}

// ---- paint bounds wider than the bounds ---------------------------------------------------------

const juce::Colour kBackground(0xff102030);
const juce::Colour kOuter(0xff30c050);
const juce::Colour kInner(0xffd04020);

// Fills its paint area and a rectangle inside its own bounds, so both the reach of the painting
// and the origin show.
struct WideChild : juce::Component
{
    juce::BorderSize<int> margin; // how far the paint area reaches outside the bounds
    int paints = 0;

    juce::Rectangle<int> GetPaintBounds() const override { return margin.addedTo(getBounds()); }

    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.setColour(kOuter);
        g.fillRect(GetPaintBounds() - getPosition());
        g.setColour(kInner);
        g.fillRect(getLocalBounds().reduced(4));
    }
};

// JUCE's own picture of a WideChild: an ordinary component placed on the whole paint area.
struct WideChildPicture : juce::Component
{
    juce::Rectangle<int> inner; // the child's own bounds, in this component's coordinates

    void paint(juce::Graphics& g) override
    {
        g.fillAll(kOuter);
        g.setColour(kInner);
        g.fillRect(inner.reduced(4));
    }
};

struct WideScene
{
    static inline const juce::Rectangle<int> kChildBounds{30, 25, 40, 30};

    explicit WideScene(juce::BorderSize<int> margin)
    {
        root.setBounds(0, 0, 100, 80);
        root.setVisible(true); // a hidden root passes no repaint on
        root.addAndMakeVisible(child);
        child.margin = margin;
        child.setBounds(kChildBounds);
    }

    Filled root{kBackground, true};
    WideChild child;
};

struct PictureScene
{
    explicit PictureScene(juce::BorderSize<int> margin)
    {
        root.setBounds(0, 0, 100, 80);
        root.addAndMakeVisible(picture);
        auto wide = margin.addedTo(WideScene::kChildBounds);
        picture.setBounds(wide);
        picture.inner = WideScene::kChildBounds - wide.getPosition();
    }

    Filled root{kBackground, true};
    WideChildPicture picture;
};

TEST(PaintBounds, WiderAreaIsPaintedWithTheOriginAtThePosition)
{
    const juce::BorderSize<int> margin(6, 10, 4, 8);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> clip;
    };
    const Case cases[] = {
        {"whole scene", {}},
        {"clip meets only the left margin", {21, 30, 6, 10}},
        {"clip meets only the bottom margin", {40, 56, 20, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WideScene wide(margin);
        PictureScene picture(margin);
        WideScene plain({});
        auto wideImage = RenderPlain(wide.root, c.clip);
        EXPECT_TRUE(SameImage(wideImage, RenderPlain(picture.root, c.clip)))
            << DifferentPixels(wideImage, RenderPlain(picture.root, c.clip)) << " pixels differ";
        EXPECT_EQ(wide.child.paints, 1);
        // Without the override the margin keeps the parent's pixels; a clip that meets only the
        // margin does not paint the child at all.
        auto plainImage = RenderPlain(plain.root, c.clip);
        EXPECT_FALSE(SameImage(wideImage, plainImage));
        EXPECT_EQ(plain.child.paints, c.clip.isEmpty() ? 1 : 0);
    }
}

// Records the areas that reach the root (its own repaints and those its children pass up).
struct RootRecorder
{
    explicit RootRecorder(juce::Component& root) : mRoot(root)
    {
        root.setCachedComponentImage(new RepaintRecorder(0, log));
        log.clear(); // installing an image repaints the root
    }
    ~RootRecorder() { mRoot.setCachedComponentImage(nullptr); }

    std::vector<juce::Rectangle<int>> Areas() const
    {
        std::vector<juce::Rectangle<int>> out;
        for (auto& e : log)
            out.push_back(e.all ? mRoot.getLocalBounds() : juce::Rectangle<int>(e.x, e.y, e.w, e.h));
        return out;
    }

    std::vector<RepaintEntry> log;

private:
    juce::Component& mRoot;
};

using Areas = std::vector<juce::Rectangle<int>>;

// What a repaint of `area` (child coordinates) marks in the parent: JUCE clips the area to the
// component's local paint area and moves it by the component's position.
Areas Expected(const juce::Component& c, juce::Rectangle<int> area)
{
    auto local = c.GetPaintBounds() - c.getPosition();
    auto clipped = area.getIntersection(local);
    if (clipped.isEmpty())
        return {};
    return {clipped + c.getPosition()};
}

TEST(PaintBounds, RepaintsMarkThePaintArea)
{
    struct Case
    {
        const char* name;
        juce::BorderSize<int> margin;
    };
    const Case cases[] = {
        {"default paint bounds", {}},
        {"wider paint bounds", {6, 10, 4, 8}},
        {"narrower paint bounds", {-3, -5, -2, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WideScene scene(c.margin);
        auto& child = scene.child;
        const auto paintArea = child.GetPaintBounds();
        {
            RootRecorder r(scene.root);
            child.repaint();
            EXPECT_EQ(r.Areas(), Areas{paintArea});
        }
        const juce::Rectangle<int> areas[] = {{-8, -4, 12, 10}, {-20, 0, 15, 5}, {35, 25, 30, 30}, {-30, -30, 5, 5}};
        for (auto area : areas)
        {
            RootRecorder r(scene.root);
            child.repaint(area);
            EXPECT_EQ(r.Areas(), Expected(child, area)) << area.toString();
        }
        {
            // Hiding and moving repaint the parent through repaintParent: the old and new paint areas.
            RootRecorder r(scene.root);
            child.setVisible(false);
            child.setVisible(true);
            EXPECT_EQ(r.Areas(), (Areas{paintArea, paintArea}));
        }
        {
            // A move repaints only while showing: put the root in a window.
            scene.root.addToDesktop(0);
            RootRecorder r(scene.root);
            child.setTopLeftPosition(child.getPosition() + juce::Point<int>(5, 2));
            EXPECT_EQ(r.Areas(), (Areas{paintArea, child.GetPaintBounds()}));
            EXPECT_NE(paintArea, child.GetPaintBounds());
        }
    }
}

TEST(PaintBounds, EmptyPaintAreaRepaintsNothing)
{
    const juce::BorderSize<int> margins[] = {{}, {0, 0, 0, -40}, {0, 0, -30, 0}};
    for (auto margin : margins)
    {
        WideScene scene(margin);
        RootRecorder r(scene.root);
        scene.child.repaint();
        scene.child.repaint(0, 0, 10, 10);
        scene.child.setVisible(false);
        // The same calls with the default paint area reach the root three times.
        EXPECT_EQ(r.log.size(), margin == juce::BorderSize<int>() ? 3u : 0u);
    }
}

// A parent whose paint area is narrower than its bounds.
struct NarrowParent : juce::Component
{
    juce::Rectangle<int> GetPaintBounds() const override { return getBounds().reduced(5); }
};

TEST(PaintBounds, ParentPaintBoundsCutTheRepaintsOfItsChildren)
{
    Filled root{kBackground, true};
    root.setBounds(0, 0, 100, 80);
    root.setVisible(true);
    NarrowParent parent;
    root.addAndMakeVisible(parent);
    parent.setBounds(10, 10, 50, 40);
    Filled child{kOuter, true};
    parent.addAndMakeVisible(child);
    child.setBounds(0, 0, 20, 20);

    RootRecorder r(root);
    child.repaint();
    child.repaint(30, 30, 10, 10); // outside the child: nothing
    // The child's area (0,0,20,20) loses the parent's 5-pixel edge on the way up.
    auto expected = child.getBounds().getIntersection(parent.GetPaintBounds() - parent.getPosition()) + parent.getPosition();
    EXPECT_EQ(r.Areas(), Areas{expected});
    EXPECT_EQ(expected, juce::Rectangle<int>(15, 15, 15, 15));
}

// Paints with a probe of the clip, so the obscured-region clipping shows without pixels.
struct ClipProbe : juce::Component
{
    juce::Rectangle<int> probe; // in this component's coordinates
    int paints = 0;
    bool probeVisible = false;

    void paint(juce::Graphics& g) override
    {
        ++paints;
        probeVisible = g.clipRegionIntersects(probe);
        g.fillAll(kBackground);
    }
};

struct OpaqueWide : WideChild
{
    OpaqueWide() { setOpaque(true); }
};

TEST(PaintBounds, OpaquePaintAreasAreExcludedFromWhatIsBelow)
{
    for (bool wide : {false, true})
    {
        SCOPED_TRACE(wide ? "wide opaque child" : "default opaque child");
        ClipProbe root;
        root.setOpaque(true);
        root.setBounds(0, 0, 100, 80);
        ClipProbe below; // a translucent child under a later opaque sibling
        root.addAndMakeVisible(below);
        below.setBounds(0, 0, 30, 80);
        OpaqueWide cover;
        root.addAndMakeVisible(cover);
        cover.margin = wide ? juce::BorderSize<int>(0, 8, 0, 0) : juce::BorderSize<int>();
        cover.setBounds(30, 20, 40, 30);
        // A pixel in the margin left of the cover: inside `below` and inside the root.
        const juce::Rectangle<int> marginPixel(25, 30, 1, 1);
        root.probe = marginPixel;
        below.probe = marginPixel - below.getPosition();

        RenderPlain(root);
        EXPECT_EQ(root.paints, 1);
        EXPECT_EQ(below.paints, 1);
        // The root's own paint and the sibling below lose the pixel only when it is in the
        // opaque child's paint area.
        EXPECT_EQ(root.probeVisible, !wide);
        EXPECT_EQ(below.probeVisible, !wide);
    }
}

// ---- clip paths ---------------------------------------------------------------------------------

// Not marked opaque: the parent's own paint is not clipped under it (it would be under an
// opaque child, path or no path).
struct PlainFill : juce::Component
{
    explicit PlainFill(juce::Colour c) : colour(c) {}
    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(colour);
    }
    juce::Colour colour;
    int paints = 0;
};

// Paints a background and a frame over its children; optionally clips the children to a path.
struct ClipParent : juce::Component
{
    std::optional<juce::Path> clip;
    bool drawOwn = true;
    bool drawOver = true;
    int paints = 0;
    int overPaints = 0;

    std::optional<juce::Path> GetClipPath() override { return clip; }

    void paint(juce::Graphics& g) override
    {
        ++paints;
        if (drawOwn)
            g.fillAll(kBackground);
    }

    void paintOverChildren(juce::Graphics& g) override
    {
        ++overPaints;
        if (drawOver)
        {
            g.setColour(juce::Colours::white);
            g.drawRect(getLocalBounds(), 4);
        }
    }
};

struct ClipScene
{
    ClipScene()
    {
        parent.setBounds(0, 0, 120, 90);
        // Side by side, each crossing the ellipse's edge on its own (no two layers at an edge).
        for (auto* c : {&left, &right, &bottom})
            parent.addAndMakeVisible(c);
        left.setBounds(0, 10, 40, 50);
        right.setBounds(70, 0, 50, 50);
        bottom.setBounds(30, 60, 60, 30);
    }

    ClipParent parent;
    PlainFill left{juce::Colour(0xffc03030)};
    PlainFill right{juce::Colour(0xff30c030)};
    PlainFill bottom{juce::Colour(0xff3030c0)};
};

TEST(ClipPath, ChildrenAreClippedToThePathAndTheParentIsNot)
{
    juce::Path ellipse;
    ellipse.addEllipse(8.0f, 6.0f, 104.0f, 78.0f);

    ClipScene clipped;
    clipped.parent.clip = ellipse;
    auto image = RenderPlain(clipped.parent);

    // JUCE's picture of it: the parent's own paint, the unclipped scene drawn through the path,
    // and the frame over it all.
    ClipScene unclipped;
    auto full = RenderPlain(unclipped.parent);
    ClipScene own;
    own.parent.drawOver = false;
    for (auto* c : own.parent.getChildren())
        c->setVisible(false);
    auto expected = RenderPlain(own.parent);
    {
        juce::Graphics g(expected);
        g.saveState();
        g.reduceClipRegion(ellipse);
        g.drawImageAt(full, 0, 0);
        g.restoreState();
        unclipped.parent.drawOwn = false;
        unclipped.parent.paintOverChildren(g);
    }
    // Only the path's antialiased edge may differ, by rounding: there the picture blends the
    // child's pixels through the edge once, while painting blends the child's fill.
    EXPECT_LE(MaxChannelDifference(image, expected), 2) << DifferentPixels(image, expected) << " pixels differ";
    EXPECT_LT(DifferentPixels(image, expected), 100);
    EXPECT_GT(DifferentPixels(image, full), 1000);
}

TEST(ClipPath, PathMeetingNoChildStillPaintsTheParent)
{
    juce::Path corner;
    corner.addEllipse(45.0f, 20.0f, 10.0f, 10.0f); // between the children
    ClipScene scene;
    scene.parent.clip = corner;
    auto image = RenderPlain(scene.parent);
    EXPECT_EQ(scene.parent.paints, 1);
    EXPECT_EQ(scene.parent.overPaints, 1);
    for (auto* c : {&scene.left, &scene.right, &scene.bottom})
        EXPECT_EQ(c->paints, 0);

    ClipScene own; // the parent alone
    for (auto* c : own.parent.getChildren())
        c->setVisible(false);
    auto expected = RenderPlain(own.parent);
    EXPECT_TRUE(SameImage(image, expected)) << DifferentPixels(image, expected) << " pixels differ";
}

// ---- painted from a buffer: widgets draw nothing ------------------------------------------------

struct BufferAnswer : juce::Component
{
    bool answer = false;
    bool IsPaintedFromBuffer() const override { return answer; }
    void paint(juce::Graphics& g) override { g.fillAll(kBackground); }
};

struct WidgetScene
{
    WidgetScene()
    {
        outer.setBounds(0, 0, 200, 120);
        outer.addAndMakeVisible(middle);
        middle.setBounds(outer.getLocalBounds());
        for (auto* w : Widgets())
            middle.addAndMakeVisible(w);
        bar.setBounds(180, 5, 14, 100);
        bar.setRangeLimits(0.0, 10.0);
        bar.setCurrentRange(2.0, 3.0);
        editor.setBounds(10, 10, 150, 50);
        editor.setMultiLine(true);
        editor.setText("first line\nsecond line\nthird line\nfourth line", false); // with a scroll bar
        hint.setBounds(10, 70, 150, 30);
        hint.setTextToShowWhenEmpty("nothing here", juce::Colours::orange);
    }

    std::vector<juce::Component*> Widgets() { return {&bar, &editor, &hint}; }

    BufferAnswer outer;
    juce::Component middle;
    juce::ScrollBar bar{true};
    juce::TextEditor editor;
    juce::TextEditor hint;
};

// The middle component either keeps the default (asks the outer one) or answers itself.
struct OverridingMiddle : juce::Component
{
    bool answer = false;
    bool IsPaintedFromBuffer() const override { return answer; }
};

TEST(PaintedFromBuffer, WidgetsDrawNothingWhileTheNearestAnswerIsTrue)
{
    struct Case
    {
        const char* name;
        bool outerAnswer;
        int middleAnswer; // -1: the default
        bool drawsNothing;
    };
    const Case cases[] = {
        {"outer answers true", true, -1, true},
        {"outer answers false", false, -1, false},
        {"middle answers true under a false outer", false, 1, true},
        {"middle answers false under a true outer", true, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WidgetScene scene;
        OverridingMiddle middle;
        scene.outer.answer = c.outerAnswer;
        if (c.middleAnswer >= 0)
        {
            // Put the widgets under an overriding middle component instead.
            middle.answer = c.middleAnswer == 1;
            scene.outer.removeChildComponent(&scene.middle);
            scene.outer.addAndMakeVisible(middle);
            middle.setBounds(scene.outer.getLocalBounds());
            for (auto* w : scene.Widgets())
                middle.addAndMakeVisible(w);
        }
        for (auto* w : scene.Widgets())
            EXPECT_EQ(w->IsPaintedFromBuffer(), c.drawsNothing);
        auto image = RenderPlain(scene.outer);

        WidgetScene empty; // the same tree without the widgets showing
        for (auto* w : empty.Widgets())
            w->setVisible(false);
        auto background = RenderPlain(empty.outer);
        EXPECT_EQ(SameImage(image, background), c.drawsNothing) << DifferentPixels(image, background) << " pixels differ";
    }
}

TEST(PaintedFromBuffer, DefaultAnswerIsFalseWithoutParent)
{
    juce::Component lone;
    juce::ScrollBar bar(false);
    EXPECT_FALSE(lone.IsPaintedFromBuffer());
    EXPECT_FALSE(bar.IsPaintedFromBuffer());
    BufferAnswer top;
    top.answer = true;
    top.addChildComponent(lone); // hidden children ask too
    EXPECT_TRUE(lone.IsPaintedFromBuffer());
}

// ---- RefreshBufferedImage -----------------------------------------------------------------------

struct RefreshLog : juce::Component
{
    RefreshLog(std::vector<std::string>& log, std::string name) : mLog(log) { setName(name); }
    void RefreshBufferedImage() override
    {
        mLog.push_back(getName().toStdString());
        juce::Component::RefreshBufferedImage();
    }
    std::vector<std::string>& mLog;
};

TEST(RefreshBufferedImage, DefaultReachesVisibleChildrenInOrder)
{
    std::vector<std::string> log;
    juce::Component top;
    RefreshLog a(log, "a"), b(log, "b"), c1(log, "c1"), c2(log, "c2"), c3(log, "c3"), d1(log, "d1");
    juce::Component c, d;
    top.addAndMakeVisible(a);
    top.addChildComponent(b); // hidden
    top.addAndMakeVisible(c);
    c.addAndMakeVisible(c1);
    c.addChildComponent(c2);
    c.addAndMakeVisible(c3);
    top.addChildComponent(d); // hidden, with a visible child
    d.addAndMakeVisible(d1);

    top.RefreshBufferedImage();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c1", "c3"}));
    log.clear();
    d.RefreshBufferedImage(); // called directly: the hidden parent's visible child is reached
    EXPECT_EQ(log, (std::vector<std::string>{"d1"}));
    EXPECT_FALSE(d1.isShowing());
}

// ---- a component effect with a wider paint area -------------------------------------------------

// Draws the image it is given where the component's painting belongs, and notes its size.
struct RecordingEffect : juce::ImageEffectFilter
{
    void applyEffect(juce::Image& image, juce::Graphics& g, float, float alpha) override
    {
        sizes.push_back({image.getWidth(), image.getHeight()});
        g.setOpacity(alpha);
        g.drawImageAt(image, 0, 0);
    }
    std::vector<juce::Point<int>> sizes;
};

TEST(PaintBounds, EffectImageCoversThePaintArea)
{
    const juce::BorderSize<int> margin(4, 10, 2, 6);
    for (float scale : {1.0f, 1.5f, 2.0f})
    {
        SCOPED_TRACE(scale);
        WideScene scene(margin);
        RecordingEffect effect;
        scene.child.setComponentEffect(&effect);
        auto image = RenderPlain(scene.root, {}, scale);
        scene.child.setComponentEffect(nullptr);
        auto expectedSize = ((scene.child.GetPaintBounds() - scene.child.getPosition()).toFloat() * scale).getSmallestIntegerContainer();
        ASSERT_EQ(effect.sizes.size(), 1u);
        EXPECT_EQ(effect.sizes[0], juce::Point<int>(expectedSize.getWidth(), expectedSize.getHeight()));
        if (scale == 1.0f)
        {
            PictureScene picture(margin); // the same painting, without an effect
            EXPECT_TRUE(SameImage(image, RenderPlain(picture.root)));
        }
    }
}

} // namespace
