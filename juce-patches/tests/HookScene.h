#pragma once
// A tree of ordinary JUCE components that overrides none of the paint hooks, compiled twice:
// against the project's patched juce_gui_basics (the tests and the benchmark) and against
// Debian's unpatched module folder (the stock reference library). Painting it and replaying its
// repaint script must give the same pixels and the same repaint areas in both builds.
//
// The tree has what the changed paint code walks: opaque and translucent siblings that overlap,
// nested children, a transformed child, a child with an alpha level, an unclipped child, a
// component effect, a hidden child, a child reaching outside its parent, and the widgets that
// look at IsPaintedFromBuffer (scroll bars, text editors with text and with an empty-text hint).

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Veltrix::JuceHooksScene {

// Fills itself and draws a diagonal, so that clipping, origin and scale errors show in pixels.
struct Filled : juce::Component
{
    Filled(juce::Colour c, bool opaque) : colour(c) { setOpaque(opaque); }

    void paint(juce::Graphics& g) override
    {
        g.setColour(colour);
        g.fillRect(getLocalBounds());
        g.setColour(colour.contrasting(0.8f));
        g.drawLine(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()), 1.5f);
    }

    juce::Colour colour;
};

// The root also draws over its children, to show that the over-children pass still runs.
struct Root : Filled
{
    Root() : Filled(juce::Colour(0xff203040), true) {}

    void paintOverChildren(juce::Graphics& g) override
    {
        g.setColour(juce::Colour(0xc0f0e020));
        g.drawRect(getLocalBounds().reduced(2), 3);
    }
};

struct Scene
{
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 180;

    Scene()
    {
        root.setBounds(0, 0, kWidth, kHeight);
        root.setVisible(true); // a hidden root passes no repaint on
        auto add = [](juce::Component& parent, juce::Component& child, juce::Rectangle<int> bounds) {
            parent.addAndMakeVisible(child);
            child.setBounds(bounds);
        };
        add(root, panel, {10, 10, 120, 90});
        add(panel, nestedOpaque, {20, 15, 50, 40});
        add(panel, nestedTranslucent, {50, 30, 90, 45}); // reaches outside the panel
        add(nestedTranslucent, grandchild, {-10, 5, 30, 20});
        add(root, opaqueCover, {100, 60, 60, 40});   // covers parts of the panel
        add(root, alphaChild, {150, 20, 50, 50});
        alphaChild.setAlpha(0.6f);
        add(root, rotated, {160, 90, 60, 30});
        rotated.setTransform(juce::AffineTransform::rotation(0.4f, 190.0f, 105.0f));
        add(root, unclipped, {15, 110, 40, 25});
        unclipped.setPaintingIsUnclipped(true);
        add(root, shadowed, {70, 120, 50, 30});
        shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.7f), 6, {3, 4}));
        shadowed.setComponentEffect(&shadow);
        add(root, hidden, {0, 0, kWidth, kHeight});
        hidden.setVisible(false);

        add(root, verticalBar, {220, 5, 14, 120});
        verticalBar.setRangeLimits(0.0, 100.0);
        verticalBar.setCurrentRange(20.0, 30.0);
        add(root, horizontalBar, {130, 160, 100, 14});
        horizontalBar.setRangeLimits(0.0, 10.0);
        horizontalBar.setCurrentRange(6.0, 3.0);

        add(root, editor, {130, 125, 85, 30});
        editor.setMultiLine(true);
        editor.setText("Zephorins\nline two\nline three", false);
        add(root, hintEditor, {10, 145, 110, 24});
        hintEditor.setTextToShowWhenEmpty("empty", juce::Colours::orange);
    }

    ~Scene()
    {
        shadowed.setComponentEffect(nullptr);
    }

    Root root;
    Filled panel{juce::Colour(0xff4a7a3a), true};
    Filled nestedOpaque{juce::Colour(0xffb03030), true};
    Filled nestedTranslucent{juce::Colour(0x803060c0), false};
    Filled grandchild{juce::Colour(0xffe0e0e0), true};
    Filled opaqueCover{juce::Colour(0xff806020), true};
    Filled alphaChild{juce::Colour(0xff20c0c0), true};
    Filled rotated{juce::Colour(0xffc020c0), true};
    Filled unclipped{juce::Colour(0xa0ffff00), false};
    Filled shadowed{juce::Colour(0xff9090ff), false};
    Filled hidden{juce::Colour(0xffffffff), true};
    juce::DropShadowEffect shadow;
    juce::ScrollBar verticalBar{true};
    juce::ScrollBar horizontalBar{false};
    juce::TextEditor editor;
    juce::TextEditor hintEditor;
};

// Many ordinary components side by side, for the cost of painting: a grid of 200 children,
// every other one opaque, each overlapping its right neighbour by a few pixels.
struct GridScene
{
    static constexpr int kColumns = 20;
    static constexpr int kRows = 10;

    GridScene()
    {
        root.setBounds(0, 0, kColumns * 20 + 4, kRows * 16 + 4);
        for (int i = 0; i < kColumns * kRows; ++i)
        {
            auto colour = juce::Colour::fromHSV(static_cast<float>(i) / (kColumns * kRows), 0.6f, 0.8f,
                                                i % 2 == 0 ? 1.0f : 0.7f);
            auto& cell = *cells.emplace_back(std::make_unique<Filled>(colour, i % 2 == 0));
            root.addAndMakeVisible(cell);
            cell.setBounds(2 + (i % kColumns) * 20, 2 + (i / kColumns) * 16, 23, 16);
        }
    }

    Root root;
    std::vector<std::unique_ptr<Filled>> cells;
};

// One way of painting the scene: a physical scale and an optional clip in root coordinates.
struct RenderCase
{
    float scale;
    juce::Rectangle<int> clip; // empty: no clip
};

inline const std::vector<RenderCase>& RenderCases()
{
    static const std::vector<RenderCase> cases{
        {1.0f, {}},
        {1.5f, {}},
        {1.0f, {30, 20, 90, 70}},
        {2.0f, {95, 55, 80, 90}},
    };
    return cases;
}

// Paints `top` as JUCE paints a snapshot: paintEntireComponent into an ARGB image whose
// context carries the scale (so effects see it as the physical pixel scale).
inline juce::Image Render(juce::Component& top, const RenderCase& rc)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(top.getWidth()) * rc.scale),
                      juce::roundToInt(static_cast<float>(top.getHeight()) * rc.scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(rc.scale));
    if (!rc.clip.isEmpty())
        g.reduceClipRegion(rc.clip);
    top.paintEntireComponent(g, true);
    return image;
}

// The raw premultiplied pixels, row by row.
inline std::vector<std::uint32_t> Pixels(const juce::Image& image)
{
    std::vector<std::uint32_t> out;
    out.reserve(static_cast<size_t>(image.getWidth() * image.getHeight()));
    juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.push_back(*reinterpret_cast<const std::uint32_t*>(data.getPixelPointer(x, y)));
    return out;
}

// One repaint request as it reached a component: `component` is the index in depth-first order
// (the component first, then its children, JUCE's own inner components included).
struct RepaintEntry
{
    int component;
    int all; // 1: the whole component (invalidateAll), 0: the area below
    int x, y, w, h;

    bool operator==(const RepaintEntry& o) const
    {
        return component == o.component && all == o.all && x == o.x && y == o.y && w == o.w && h == o.h;
    }
};

// Sees every repaint that reaches a component, passes it on, and paints nothing itself.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    RepaintRecorder(int id, std::vector<RepaintEntry>& log) : mId(id), mLog(log) {}

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        mLog.push_back({mId, 1, 0, 0, 0, 0});
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        mLog.push_back({mId, 0, area.getX(), area.getY(), area.getWidth(), area.getHeight()});
        return true;
    }
    void releaseResources() override {}

private:
    int mId;
    std::vector<RepaintEntry>& mLog;
};

inline void CollectDepthFirst(juce::Component& c, std::vector<juce::Component*>& out)
{
    out.push_back(&c);
    for (auto* child : c.getChildren())
        CollectDepthFirst(*child, out);
}

// Puts a recorder on every component of the tree under `top`; returns them in depth-first order.
inline std::vector<juce::Component*> InstallRecorders(juce::Component& top, std::vector<RepaintEntry>& log)
{
    std::vector<juce::Component*> all;
    CollectDepthFirst(top, all);
    for (size_t i = 0; i < all.size(); ++i)
        all[i]->setCachedComponentImage(new RepaintRecorder(static_cast<int>(i), log));
    return all;
}

inline void RemoveRecorders(const std::vector<juce::Component*>& components)
{
    for (auto* c : components)
        c->setCachedComponentImage(nullptr);
}

// Repaints of every form the changed functions handle, and state changes that repaint through
// JUCE's own paths (moves, visibility, alpha, transforms, widget updates).
inline std::vector<RepaintEntry> RecordRepaintScript(Scene& s)
{
    std::vector<RepaintEntry> log;
    // On the desktop (a real window), since moves and resizes repaint only what is showing.
    s.root.addToDesktop(0);
    auto components = InstallRecorders(s.root, log);
    for (auto* c : components)
        c->repaint();
    s.panel.repaint(100, 70, 60, 60);              // partly outside the panel
    s.grandchild.repaint(-5, -5, 20, 20);          // partly outside, passes two parents
    s.nestedTranslucent.repaint({0, 0, 200, 200}); // cut by its own bounds, then the panel's
    s.rotated.repaint(5, 5, 10, 10);
    s.hidden.repaint();
    s.opaqueCover.setBounds(s.opaqueCover.getBounds().translated(3, 4));
    s.alphaChild.setVisible(false);
    s.alphaChild.setVisible(true);
    s.alphaChild.setAlpha(0.3f);
    s.rotated.setTransform(juce::AffineTransform::rotation(-0.2f, 190.0f, 105.0f));
    s.verticalBar.setCurrentRange(50.0, 30.0);
    s.editor.setText("changed", false);
    s.hintEditor.setBounds(s.hintEditor.getBounds().withWidth(90));
    s.root.repaint(-10, -10, 500, 20);
    RemoveRecorders(components);
    s.root.removeFromDesktop();
    return log;
}

} // namespace Veltrix::JuceHooksScene
