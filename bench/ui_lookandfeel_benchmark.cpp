// The look-and-feel's costs:
// - start-up: what the program's start-up step does with the shipped UI file (a fresh singleton,
//   its palette and fonts, the file read and parsed, its "lookandfeel" element loaded, the
//   default look-and-feel set), in milliseconds, beside the read and parse alone (the share of
//   the start-up spent in XML parsing);
// - painting: a popup menu (background and eight items: plain, ticked, highlighted, with a
//   shortcut, with a sub-menu, a separator) and two sliders (linear bar and linear horizontal),
//   with our look-and-feel loaded from the shipped file against juce::LookAndFeel_V4, same sizes,
//   same calls, in the same run.
// The shipped fonts are the Debian faces the installation tree ships under the file names the
// look-and-feel asks for.

#include "VColour.h"
#include "VLookAndFeel.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"
#include "basictools/xml_tools.h"

#include "bench/support/QuietLog.h"
#include "bench/support/RunReporter.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{
using Veltrix::JuceVeltrixLib::VLookAndFeel;

// Times a look-and-feel's start-up load, the XML parse inside it, and the painting of a menu and
// two sliders against JUCE's V4. The painting benchmarks share one loaded singleton, which is also
// the desktop's default look-and-feel; Ours loads it when it is not the current default, and the
// start-up benchmark releases and reloads it on each iteration. main must lay out the fonts and
// the UI file and register their directory before anything loads. Rates gathered by the reporter
// are inverted into times at the end.
std::filesystem::path g_dir;
std::string g_guiPath;

// Returns the first direct child with that name, or null. The comparison uses the stored length,
// because rapidxml does not promise zero-terminated names in all parse modes.
const rapidxml::xml_node<>* Child(const rapidxml::xml_node<>& parent, std::string_view name)
{
    for (auto* child = parent.first_node(); child != nullptr; child = child->next_sibling())
        if (std::string_view(child->name(), child->name_size()) == name)
            return child;
    return nullptr;
}

// The start-up step's work, from a released singleton.
void LoadShippedLookAndFeel()
{
    VLookAndFeel* lookAndFeel = VLookAndFeel::GetInstance();
    // rapidxml nodes point into this text, so the buffer has to outlive every use of the document.
    // Declared first, it is destroyed after it.
    std::string buffer;
    rapidxml::xml_document<> document;
    if (ParseXmlFile(g_guiPath, document, buffer))
        if (const auto* root = Child(document, "rootnode"))
        {
            Veltrix::JuceVeltrixLib::DeclarativeUI::SShared context;
            lookAndFeel->InitFromXML(Child(*root, "lookandfeel"), context);
        }
    // Runs even when the file did not parse or has no root element. Ours compares against this
    // default to tell whether the load has been done.
    juce::Desktop::getInstance().setDefaultLookAndFeel(lookAndFeel);
}

// The default is reset before the singleton goes, so the desktop does not refer to a destroyed
// object; JUCE falls back to its own default when given null.
void ReleaseLookAndFeel()
{
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
    VLookAndFeel::ReleaseInstance();
}

void BM_StartUpLoad(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Releasing is kept out of the timing, yet it has to happen each time: without it, later
        // iterations would load into an existing singleton instead of a fresh one.
        state.PauseTiming();
        ReleaseLookAndFeel();
        state.ResumeTiming();
        LoadShippedLookAndFeel();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StartUpXmlParse(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::string buffer;
        rapidxml::xml_document<> document;
        benchmark::DoNotOptimize(ParseXmlFile(g_guiPath, document, buffer));
    }
    state.SetItemsProcessed(state.iterations());
}

juce::LookAndFeel& Ours()
{
    // The cast gives the base-class address, so both sides compare as the same pointer type.
    // Callers evaluate this before their timing loop, so a load made here is not counted as
    // painting.
    if (&juce::Desktop::getInstance().getDefaultLookAndFeel() != static_cast<juce::LookAndFeel*>(VLookAndFeel::GetInstance()))
        LoadShippedLookAndFeel();
    return *VLookAndFeel::GetInstance();
}

juce::LookAndFeel& V4()
{
    // Built on first use, which comes after main has initialised JUCE; a namespace-scope object
    // would be constructed before that.
    static juce::LookAndFeel_V4 v4;
    return v4;
}

constexpr int kMenuWidth = 220;
constexpr int kItemHeight = 24;

void PaintMenu(juce::LookAndFeel& lookAndFeel, juce::Image& image)
{
    juce::Graphics g(image);
    lookAndFeel.drawPopupMenuBackground(g, image.getWidth(), image.getHeight());
    // The initialisers below follow this field order: separator, highlighted, ticked, subMenu,
    // active. The second entry's single true before the last therefore means ticked.
    struct Item
    {
        const char* text;
        const char* shortcut;
        bool separator, highlighted, ticked, subMenu, active;
    };
    static constexpr Item kItems[] = {
        {"Audio settings", "Ctrl+,", false, false, false, false, true},
        {"Ticked entry", "", false, false, true, false, true},
        {"Highlighted entry", "", false, true, false, false, true},
        {"", "", true, false, false, false, true},
        {"More", "", false, false, false, true, true},
        {"Inactive entry", "", false, false, false, false, false},
        {"About", "", false, false, false, false, true},
        {"Quit", "Ctrl+Q", false, false, false, false, true},
    };
    int y = 0;
    for (const Item& item : kItems)
    {
        // The call takes active before highlighted, unlike the struct, so the arguments must not
        // be reordered to match the fields. The two nulls mean no icon and no text colour
        // override.
        lookAndFeel.drawPopupMenuItem(g, {0, y, kMenuWidth, kItemHeight}, item.separator, item.active, item.highlighted,
                                      item.ticked, item.subMenu, item.text, item.shortcut, nullptr, nullptr);
        y += kItemHeight;
    }
}

void PaintMenuWith(benchmark::State& state, juce::LookAndFeel& lookAndFeel)
{
    // The height is 8 * 24 = 192 pixels, one row per entry of kItems; a ninth item would be drawn
    // below the image unless the 8 changes too. The image is reused without clearing between
    // paints.
    juce::Image image(juce::Image::ARGB, kMenuWidth, 8 * kItemHeight, true);
    for (auto _ : state)
    {
        PaintMenu(lookAndFeel, image);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PopupMenuOurs(benchmark::State& state) { PaintMenuWith(state, Ours()); }
void BM_PopupMenuV4(benchmark::State& state) { PaintMenuWith(state, V4()); }

void PaintSlidersWith(benchmark::State& state, juce::LookAndFeel& lookAndFeel)
{
    juce::Slider bar(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    juce::Slider horizontal(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    juce::Image image(juce::Image::ARGB, 200, 60, true);
    for (juce::Slider* slider : {&bar, &horizontal})
    {
        slider->setLookAndFeel(&lookAndFeel);
        slider->setRange(0.0, 1.0);
        slider->setValue(0.4, juce::dontSendNotification);
        // Both sliders sit at the origin because they have no parent; the paint loop separates
        // them by moving the graphics origin.
        slider->setBounds(0, 0, 200, 30);
    }
    for (auto _ : state)
    {
        // A new context each time starts at the image's corner. With a shared one, the 30-pixel
        // shift below would add up from one iteration to the next.
        juce::Graphics g(image);
        bar.paintEntireComponent(g, false);
        g.setOrigin(0, 30);
        horizontal.paintEntireComponent(g, false);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    // Detaches the sliders before they are destroyed, so none still refers to a look-and-feel that
    // may be released later.
    for (juce::Slider* slider : {&bar, &horizontal})
        slider->setLookAndFeel(nullptr);
    state.SetItemsProcessed(state.iterations());
}

void BM_SlidersOurs(benchmark::State& state) { PaintSlidersWith(state, Ours()); }
void BM_SlidersV4(benchmark::State& state) { PaintSlidersWith(state, V4()); }

BENCHMARK(BM_StartUpLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpXmlParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopupMenuOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PopupMenuV4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlidersOurs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlidersV4)->Unit(benchmark::kMicrosecond);

// The rates are paints per second, so the time ratio is the reference rate over ours. With 50,000
// against 100,000 paints/s the times are 20 and 10 us and the ratio is 2.000: above 1, ours is
// slower.
void PrintTimeRatio(const benchsupport::RunReporter& reporter, const std::string& ours, const std::string& reference)
{
    const double a = reporter.Rate(ours);
    const double b = reporter.Rate(reference);
    if (a <= 0 || b <= 0)
        return;
    std::printf("ratio %-18s / %-18s = %.3f (time per paint %.1f us vs %.1f us)\n", ours.c_str(), reference.c_str(),
                b / a, 1e6 / a, 1e6 / b);
}

// The fonts directory must exist already. This overload of copy_file throws when the source is
// missing, so an absent system font ends the program before any benchmark runs.
void CopyFont(const char* from, const char* to)
{
    std::filesystem::copy_file(from, g_dir / "fonts" / to, std::filesystem::copy_options::overwrite_existing);
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    g_dir = std::filesystem::temp_directory_path() / ("veltrix_ui_lookandfeel_benchmark_" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir / "fonts");
    g_guiPath = (g_dir / "Sylvandor ZEPHORINS_gui.xml").string();
    std::filesystem::copy_file(VELTRIX_SHIPPED_GUI_FILE, g_guiPath);
    CopyFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "Inter-Regular.ttf");
    CopyFont("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf", "fontawesome-webfont.ttf");
    CopyFont("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf", "Veltrix.ttf");

    benchsupport::InitQuietLog(g_dir);
    Veltrix::Resources::GetInstance()->AddNewResourcesPath(g_dir.string());

    benchmark::Initialize(&argc, argv);
    benchsupport::RunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double load = reporter.Rate("BM_StartUpLoad");
    const double parse = reporter.Rate("BM_StartUpXmlParse");
    // Times are inverse rates, so the parse share is load rate over parse rate: 50 loads/s is 20
    // ms, 200 parses/s is 5 ms, and 100 * 50 / 200 gives 25 %.
    if (load > 0 && parse > 0)
        std::printf("start-up load of the shipped UI file: %.3f ms, of which XML read and parse %.3f ms (%.1f %%)\n",
                    1e3 / load, 1e3 / parse, 100.0 * load / parse);
    PrintTimeRatio(reporter, "BM_PopupMenuOurs", "BM_PopupMenuV4");
    PrintTimeRatio(reporter, "BM_SlidersOurs", "BM_SlidersV4");

    // Has to run while the JUCE initialiser is alive, since it goes through the desktop object.
    ReleaseLookAndFeel();
    Veltrix::Resources::ReleaseInstance();
    CLog::ReleaseInstance();
    benchmark::Shutdown();
    std::error_code error;
    std::filesystem::remove_all(g_dir, error);
    return 0;
}
