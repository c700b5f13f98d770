// HookScene.h behind the C interface of HookSceneLibrary.h, built once against the patched JUCE
// and once against Debian's unpatched module folder.

#include "HookScene.h"
#include "HookSceneLibrary.h"

#include <algorithm>
#include <memory>

namespace {

using namespace Veltrix::JuceHooksScene;

// The holder starts out empty on the first call. Initialise fills it and Shutdown empties it, so
// JUCE's lifetime follows those two calls and not the loading of the library.
std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& Juce()
{
    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    return juce;
}

void Initialise()
{
    Juce() = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void Shutdown()
{
    Juce().reset();
}

int RenderCase(int renderCase, std::uint32_t* pixels, int capacity, int* width, int* height)
{
    Scene scene;
    // A negative or too large index makes at() throw std::out_of_range.
    auto image = Render(scene.root, RenderCases().at(static_cast<size_t>(renderCase)));
    auto values = Pixels(image);
    *width = image.getWidth();
    *height = image.getHeight();
    // The size is already stored by now, so a caller that gets -1 can still work out the capacity
    // it needs; `pixels` is left untouched.
    if (static_cast<int>(values.size()) > capacity)
        return -1;
    std::copy(values.begin(), values.end(), pixels);
    return static_cast<int>(values.size());
}

int RecordRepaints(int* entries, int capacity)
{
    Scene scene;
    auto log = RecordRepaintScript(scene);
    // Capacity counts ints but the result counts entries: 10 entries need a capacity of 60 and
    // return 10.
    if (static_cast<int>(log.size()) * 6 > capacity)
        return -1;
    for (const auto& e : log)
    {
        *entries++ = e.component;
        *entries++ = e.all;
        *entries++ = e.x;
        *entries++ = e.y;
        *entries++ = e.w;
        *entries++ = e.h;
    }
    return static_cast<int>(log.size());
}

// Holds one of two scenes: 0 creates `scene`, any other value `grid`, and Top() picks whichever is
// not null. The scene must exist before the image, which takes its size from the root.
struct Painter
{
    explicit Painter(int which)
    {
        if (which == 0)
            scene = std::make_unique<Scene>();
        else
            grid = std::make_unique<GridScene>();
        auto& top = Top();
        image = juce::Image(juce::Image::ARGB, top.getWidth(), top.getHeight(), true);
    }

    juce::Component& Top() { return scene ? static_cast<juce::Component&>(scene->root) : grid->root; }

    std::unique_ptr<Scene> scene;
    std::unique_ptr<GridScene> grid;
    juce::Image image;
};

void* CreatePainter(int which)
{
    return new Painter(which);
}

void Paint(void* painter)
{
    auto& p = *static_cast<Painter*>(painter);
    juce::Graphics g(p.image);
    // The image is not cleared between calls, so each paint draws over the previous one.
    p.Top().paintEntireComponent(g, true);
}

void DestroyPainter(void* painter)
{
    delete static_cast<Painter*>(painter);
}

const JuceHooksSceneLibrary kLibrary{&Initialise, &Shutdown, &RenderCase, &RecordRepaints,
                                     &CreatePainter, &Paint, &DestroyPainter};

} // namespace

// C linkage keeps the name unmangled, so dlsym can find it by the header's string.
extern "C" __attribute__((visibility("default"))) const JuceHooksSceneLibrary* juceHooksSceneLibrary()
{
    return &kLibrary;
}
