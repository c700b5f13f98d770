// The look-and-feel at start-up, under a private Xvfb and a private JACK server:
// - the real program with the shipped, a missing, a broken, a rootless and a cyclic UI file:
//   the start-up's log lines, and the program still starts, plays and shuts down cleanly;
// - in this process, the program's own start-up step over a UI file of the test, then the main
//   window (with the look's title bar), a popup menu and an alert box on the private display:
//   screenshots of the display show the configured colours, and the pixels on screen are the ones
//   the look-and-feel paints (the same fonts and colours rendered off screen).

#include "JackRecorder.h"
#include "ProgramFixture.h"

#include "standalonevst3/src/HostWindow.h"
#include "standalonevst3/src/ProductLookAndFeel.h"
#include "standalonevst3/src/StandaloneNames.h"

#include "juceveltrixlib/src/VColour.h"
#include "juceveltrixlib/src/VLookAndFeel.h"

#include "basictools/Log.h"
#include "basictools/Resources.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

// After the test framework and JUCE: Xlib's macros (None, Bool) would rename their names.
#include "DialogDriving.h"

namespace
{

using namespace StandaloneE2E;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ServersEnvironment);

const std::string kGuiFile = "Sylvandor ZEPHORINS_gui.xml";

// The whole log line that holds the text, or the empty text.
std::string LineWith(const std::string& log, const std::string& text)
{
    const std::size_t at = log.find(text);
    if (at == std::string::npos)
        return {};
    const std::size_t begin = log.rfind('\n', at);
    const std::size_t end = log.find('\n', at);
    return log.substr(begin == std::string::npos ? 0 : begin + 1,
                      (end == std::string::npos ? log.size() : end) - (begin == std::string::npos ? 0 : begin + 1));
}

bool HasLevel(const std::string& line, const char* level)
{
    return line.find(std::string("| ") + level) != std::string::npos;
}

// Runs the program with a test signal, records it from JACK, quits with SIGINT. Answers the run
// and the recorded peak.
std::pair<RunResult, float> RunAndRecord(const InstallTree& tree)
{
    Program program(tree, {"-t", "100", "-r", "48000"});
    if (!program.WaitForLog("successfully initialised", 20))
        return {program.Interrupt(20), 0.0f};
    Recorder recorder(4800);
    const bool connected = Eventually(10, [&] { return recorder.ConnectTo("JUCEJack"); });
    if (connected)
    {
        recorder.Start();
        Eventually(10, [&] { return recorder.Full(); });
    }
    RunResult run = program.Interrupt(20);
    float peak = 0.0f;
    for (float v : recorder.Samples())
        peak = std::max(peak, std::fabs(v));
    return {run, peak};
}

// The shipped UI file and its fonts load without a single error, and the program plays.
TEST(LookAndFeelProgram, ShippedUiFileLoadsWithItsFonts)
{
    InstallTree tree;
    const std::string path = tree.root + "/data/resources/" + kGuiFile;
    ASSERT_FALSE(ReadFile(path).empty()) << "the installation tree ships " << kGuiFile;
    const auto [run, peak] = RunAndRecord(tree);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0);
    const std::string parse = LineWith(run.log, "[XML] Standalone : Parse file " + path);
    EXPECT_TRUE(HasLevel(parse, "notice")) << run.log;
    EXPECT_TRUE(LineWith(run.log, "[XML] Error on parse file").empty()) << run.log;
    EXPECT_TRUE(LineWith(run.log, "not existing on folder fonts/").empty()) << run.log;
    EXPECT_TRUE(LineWith(run.log, "could not be loaded").empty()) << run.log;
    EXPECT_NEAR(peak, 0.8f, 0.01f);
    EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}

// Every way the UI file can fail shows as its log lines only; the program starts, plays and quits.
TEST(LookAndFeelProgram, FailingUiFilesNeverStopTheStartUp)
{
    struct Case
    {
        const char* what;
        const char* guiFile; // nullptr: no file at all
        std::map<std::string, std::string> otherFiles;
        bool errorLine;
    };
    const std::vector<Case> cases = {
        {"missing", nullptr, {}, false},
        {"empty", "", {}, true},
        {"malformed", "<rootnode><lookandfeel>", {}, true},
        {"top element is not rootnode", "<root><lookandfeel/></root>", {}, true},
        {"rootnode without lookandfeel", "<rootnode/>", {}, false},
        {"unknown entry", "<rootnode><lookandfeel><colours/></lookandfeel></rootnode>", {}, true},
        {"includes itself",
         "<rootnode><lookandfeel><xmlfile filename=\"Sylvandor ZEPHORINS_gui.xml\"/></lookandfeel></rootnode>", {}, true},
        {"include cycle",
         "<rootnode><lookandfeel><xmlfile filename=\"a.xml\"/></lookandfeel></rootnode>",
         {{"a.xml", "<rootnode><lookandfeel><xmlfile filename=\"b.xml\"/></lookandfeel></rootnode>"},
          {"b.xml", "<rootnode><lookandfeel><xmlfile filename=\"a.xml\"/></lookandfeel></rootnode>"}},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstallTree tree;
        const std::string path = tree.root + "/data/resources/" + kGuiFile;
        if (c.guiFile == nullptr)
            std::remove(path.c_str());
        else
            WriteFile(path, c.guiFile);
        for (const auto& [name, text] : c.otherFiles)
            WriteFile(tree.root + "/data/resources/" + name, text);

        const auto [run, peak] = RunAndRecord(tree);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NEAR(peak, 0.8f, 0.01f) << "the program plays";
        EXPECT_NE(run.log.find("Vst3Host::quit done"), std::string::npos);
        const std::string error = LineWith(run.log, "[XML] Error on parse file " + path);
        if (c.guiFile == nullptr)
        {
            EXPECT_TRUE(HasLevel(LineWith(run.log, "[CONF] File not found on " + path), "warning")) << run.log;
            EXPECT_TRUE(LineWith(run.log, "[XML] Standalone : Parse file").empty()) << run.log;
        }
        else
        {
            EXPECT_FALSE(LineWith(run.log, "[XML] Standalone : Parse file " + path).empty()) << run.log;
        }
        if (c.errorLine)
        {
            EXPECT_TRUE(HasLevel(error, "error")) << run.log;
            EXPECT_EQ(error.size(), error.find("[XML] Error on parse file " + path) + 26 + path.size())
                << "the exception's own text is not logged: " << error;
        }
        else
        {
            EXPECT_TRUE(error.empty()) << run.log;
        }
        // Built with a sanitizer, the program reports on stderr.
        EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("ThreadSanitizer"), std::string::npos) << run.err;
    }
}

//==================================================================================================
// In this process, on the private display.

// The look of the test: colours far from every default, so that a sampled pixel proves its source.
std::string TestGuiFile()
{
    return R"(<rootnode><lookandfeel>
  <xmlfile filename="menus.xml"/>
  <colour name="combobox-bg" value="#2A6041"/>
  <colour name="combobox-text" value="#F4D35E"/>
  <colour name="scrollbar-thumb" value="#EE964B"/>
  <colour name="scrollbar-bg" value="#0D3B66"/>
  <constants name="combo-two-triangles" value="1"/>
</lookandfeel></rootnode>)";
}

std::string TestMenusFile()
{
    return R"(<rootnode><lookandfeel>
  <colour name="popupmenu-bg" value="#3D2C8D"/>
  <colour name="popupmenu-text" value="#FAF0CA"/>
  <colour name="popupmenu-active-bg" value="#916BBF"/>
  <colour name="popupmenu-separator-color" value="#C996CC"/>
</lookandfeel></rootnode>)";
}

void PumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// The private display's root window as an image (ImageMagick's import writes a PNG).
juce::Image Screenshot(const std::string& file)
{
    const std::string command = "import -display '" + Servers::display + "' -window root '" + file + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return juce::ImageFileFormat::loadFrom(juce::File(file));
}

// Polls (with the message loop running) until the condition holds, up to the given seconds.
bool PumpUntil(double seconds, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        PumpMessages(50);
    }
    return condition();
}

// How many pixels of the screenshot region differ from the component's own rendering.
int DifferingPixels(const juce::Image& screen, juce::Component& component)
{
    const juce::Rectangle<int> bounds = component.getScreenBounds();
    const juce::Image own = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    int differing = 0;
    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
        {
            const juce::Colour a = screen.getPixelAt(bounds.getX() + x, bounds.getY() + y);
            const juce::Colour b = own.getPixelAt(x, y);
            if (std::abs(a.getRed() - b.getRed()) > 2 || std::abs(a.getGreen() - b.getGreen()) > 2
                || std::abs(a.getBlue() - b.getBlue()) > 2)
                ++differing;
        }
    return differing;
}

int CountColour(const juce::Image& image, juce::Rectangle<int> area, juce::uint32 rgb)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += (image.getPixelAt(x, y).getARGB() & 0xFFFFFFu) == (rgb & 0xFFFFFFu) ? 1 : 0;
    return count;
}

// Content of the main window for the screenshot: a combo box and a scroll bar.
class Content : public juce::Component
{
public:
    Content()
    {
        combo.addItem("First", 1);
        combo.addItem("Second", 2);
        combo.setSelectedId(1, juce::dontSendNotification);
        addAndMakeVisible(combo);
        bar.setRangeLimits(0.0, 100.0);
        bar.setCurrentRange(20.0, 30.0);
        addAndMakeVisible(bar);
        setSize(360, 200);
    }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(Veltrix::JuceVeltrixLib::VColour::GetInstance()->GetColour("window-bg"));
    }
    void resized() override
    {
        combo.setBounds(20, 20, 200, 28);
        bar.setBounds(330, 10, 12, 180);
    }
    juce::ComboBox combo;
    juce::ScrollBar bar{true};
};

juce::Component* OtherDesktopComponent(const juce::Component* known)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != known && c->isShowing())
            return c;
    return nullptr;
}

TEST(LookAndFeelScreens, MainWindowPopupMenuAndAlertBoxShowTheConfiguredLook)
{
    ASSERT_FALSE(Servers::display.empty()) << "no private Xvfb";
    WindowManagerAtoms atoms;
    ASSERT_NE(atoms.display, nullptr);
    const std::string shots = std::getenv("VELTRIX_KEEP_E2E") != nullptr ? "/tmp" : ::testing::TempDir();
    char pattern[] = "/tmp/lookandfeel-e2e-XXXXXX";
    const std::string resources = ::mkdtemp(pattern);
    WriteFile(resources + "/" + kGuiFile, TestGuiFile());
    WriteFile(resources + "/menus.xml", TestMenusFile());
    std::system(("mkdir -p '" + resources + "/fonts' && cp '" VELTRIX_INSTALL_TREE "/data/resources/fonts/'*.ttf '"
                 + resources + "/fonts/'")
                    .c_str());

    juce::ScopedJuceInitialiser_GUI juce;
    Veltrix::Resources::GetInstance()->AddNewResourcesPath(resources);
    Veltrix::Standalone::ApplyProductLookAndFeel(Veltrix::Standalone::Names::kProductName);
    auto* look = Veltrix::JuceVeltrixLib::VLookAndFeel::GetInstance();
    ASSERT_EQ(&juce::Desktop::getInstance().getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*>(look));
    {
        // The program's main window with the look's title bar (the program itself asks for the
        // native one, which a display without window manager does not draw).
        Veltrix::Standalone::HostWindow window(nullptr, Veltrix::Standalone::Names::kProductName);
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(26);
        window.setContentOwned(new Content, true);
        window.setTopLeftPosition(40, 40);
        window.setVisible(true);
        ASSERT_TRUE(PumpUntil(10, [&] { return window.isShowing() && window.getPeer() != nullptr; }));
        PumpMessages(300);

        juce::Image screen = Screenshot(shots + "/lookandfeel-window.png");
        ASSERT_TRUE(screen.isValid());
        const juce::Rectangle<int> frame = window.getScreenBounds();
        // Title bar: the look's fill and the title in white.
        EXPECT_EQ(screen.getPixelAt(frame.getX() + frame.getWidth() / 2 + 60, frame.getY() + 3).getARGB() & 0xFFFFFFu,
                  0x111015u);
        EXPECT_GT(CountColour(screen, {frame.getX(), frame.getY(), frame.getWidth(), 26}, 0xFFFFFF), 30);
        // The combo box's configured background and arrow colours, the scroll bar's thumb.
        auto* content = dynamic_cast<Content*>(window.getContentComponent());
        ASSERT_NE(content, nullptr);
        const auto combo = content->combo.getScreenBounds();
        EXPECT_EQ(screen.getPixelAt(combo.getX() + 150, combo.getCentreY()).getARGB() & 0xFFFFFFu, 0x2A6041u);
        EXPECT_GT(CountColour(screen, {combo.getX(), combo.getY(), 15, combo.getHeight()}, 0xF4D35E), 10);
        const auto bar = content->bar.getScreenBounds();
        EXPECT_GT(CountColour(screen, bar, 0xEE964B), 50);
        EXPECT_GT(CountColour(screen, bar, 0x0D3B66), 50);
        // What is on screen is what the look-and-feel paints, fonts included.
        EXPECT_LT(DifferingPixels(screen, window), 20);

        // A popup menu: its background, separator and item texts in the configured colours.
        juce::PopupMenu menu;
        menu.addItem(1, "Audio settings");
        menu.addItem(2, "Ticked item", true, true);
        menu.addSeparator();
        menu.addItem(3, "About");
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({frame.getX() + 60, frame.getY() + 90, 1, 1}));
        juce::Component* popup = nullptr;
        ASSERT_TRUE(PumpUntil(10, [&] { return (popup = OtherDesktopComponent(&window)) != nullptr; }));
        PumpMessages(300);
        screen = Screenshot(shots + "/lookandfeel-popup.png");
        ASSERT_TRUE(screen.isValid());
        const auto area = popup->getScreenBounds();
        EXPECT_GT(CountColour(screen, area, 0x3D2C8D), area.getWidth() * area.getHeight() / 2);
        EXPECT_GT(CountColour(screen, area, 0xFAF0CA), 40);
        EXPECT_GT(CountColour(screen, area, 0xC996CC), area.getWidth() / 2);
        EXPECT_LT(DifferingPixels(screen, *popup), 20);
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE(PumpUntil(10, [&] { return OtherDesktopComponent(&window) == nullptr; }));

        // An alert box: a window with a shadow and no taskbar entry, buttons in the look's colours.
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Sylvandor ZEPHORINS",
                                               "The look-and-feel draws this box.", "OK");
        juce::Component* alert = nullptr;
        ASSERT_TRUE(PumpUntil(10, [&] { return (alert = OtherDesktopComponent(&window)) != nullptr; }));
        PumpMessages(300);
        screen = Screenshot(shots + "/lookandfeel-alert.png");
        ASSERT_TRUE(screen.isValid());
        ASSERT_NE(alert->getPeer(), nullptr);
        EXPECT_NE(alert->getPeer()->getStyleFlags() & juce::ComponentPeer::windowHasDropShadow, 0);
        EXPECT_EQ(alert->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsSemiTransparent, 0);
        juce::Button* ok = nullptr;
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
                ok = button;
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->getHeight(), 20);
        const auto okArea = ok->getScreenBounds();
        EXPECT_EQ(screen.getPixelAt(okArea.getX() + 3, okArea.getCentreY()).getARGB() & 0xFFFFFFu, 0x1B1B20u);
        int light = 0; // the button text, white on the dark button
        for (int y = okArea.getY(); y < okArea.getBottom(); ++y)
            for (int x = okArea.getX(); x < okArea.getRight(); ++x)
                light += screen.getPixelAt(x, y).getBrightness() > 0.7f ? 1 : 0;
        EXPECT_GT(light, 10);
        EXPECT_LT(DifferingPixels(screen, *alert), 20);
        if (auto* window2 = dynamic_cast<juce::AlertWindow*>(alert))
            window2->exitModalState(0);
        PumpUntil(5, [&] { return OtherDesktopComponent(&window) == nullptr; });
    }
    Veltrix::Standalone::ReleaseProductLookAndFeel();
    EXPECT_NE(&juce::Desktop::getInstance().getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*>(look));
    Veltrix::Resources::ReleaseInstance();
    CLog::ReleaseInstance();
    if (std::getenv("VELTRIX_KEEP_E2E") == nullptr)
        std::system(("rm -rf '" + resources + "'").c_str());
    else
        std::printf("screenshots: %s/lookandfeel-*.png\n", shots.c_str());
}

// The shipped UI file and fonts of the installation tree: the menu in the shipped colours, its tick
// and sub-menu icons drawn in the shipped icon font.
TEST(LookAndFeelScreens, ShippedLookOnThePopupMenu)
{
    ASSERT_FALSE(Servers::display.empty()) << "no private Xvfb";
    WindowManagerAtoms atoms;
    ASSERT_NE(atoms.display, nullptr);
    const std::string shots = std::getenv("VELTRIX_KEEP_E2E") != nullptr ? "/tmp" : ::testing::TempDir();
    juce::ScopedJuceInitialiser_GUI juce;
    Veltrix::Resources::GetInstance()->AddNewResourcesPath(VELTRIX_INSTALL_TREE "/data/resources");
    Veltrix::Standalone::ApplyProductLookAndFeel(Veltrix::Standalone::Names::kProductName);
    auto* look = Veltrix::JuceVeltrixLib::VLookAndFeel::GetInstance();
    EXPECT_FALSE(look->UsesFrameworkToggle());
    {
        Veltrix::Standalone::HostWindow window(nullptr, Veltrix::Standalone::Names::kProductName);
        window.setUsingNativeTitleBar(false);
        window.setTitleBarHeight(26);
        window.setContentOwned(new Content, true);
        window.setTopLeftPosition(40, 40);
        window.setVisible(true);
        ASSERT_TRUE(PumpUntil(10, [&] { return window.isShowing() && window.getPeer() != nullptr; }));

        juce::PopupMenu sub;
        sub.addItem(10, "Inside");
        juce::PopupMenu menu;
        menu.addItem(1, "Audio settings");
        menu.addItem(2, "Ticked item", true, true);
        menu.addSeparator();
        menu.addSubMenu("More", sub);
        const auto frame = window.getScreenBounds();
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({frame.getX() + 60, frame.getY() + 90, 1, 1}));
        juce::Component* popup = nullptr;
        ASSERT_TRUE(PumpUntil(10, [&] { return (popup = OtherDesktopComponent(&window)) != nullptr; }));
        PumpMessages(300);
        const juce::Image screen = Screenshot(shots + "/lookandfeel-shipped.png");
        ASSERT_TRUE(screen.isValid());
        const auto area = popup->getScreenBounds();
        const auto palette = [](const char* name) {
            return Veltrix::JuceVeltrixLib::VColour::GetInstance()->GetColour(name).getARGB();
        };
        EXPECT_GT(CountColour(screen, area, palette("popupmenu-bg")), area.getWidth() * area.getHeight() / 2);
        EXPECT_GT(CountColour(screen, area, palette("popupmenu-text")), 20);
        EXPECT_LT(DifferingPixels(screen, *popup), 20);

        // The tick icon of the shipped file is a glyph of the shipped icon font.
        EXPECT_EQ(look->GetStringConstant("popupmenu-tick-icon"), juce::String::charToString(0xF00C).toStdString());
        juce::Image glyphs(juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g(glyphs);
            g.setColour(juce::Colours::white);
            g.setFont(look->GetBrandFont().withHeight(20.0f));
            g.drawText(juce::String::charToString(0xF00C), glyphs.getBounds(), juce::Justification::centred, false);
        }
        int inked = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                inked += glyphs.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT(inked, 30) << "the shipped icon font has the check-mark glyph";
        juce::PopupMenu::dismissAllActiveMenus();
        PumpUntil(10, [&] { return OtherDesktopComponent(&window) == nullptr; });
    }
    Veltrix::Standalone::ReleaseProductLookAndFeel();
    Veltrix::Resources::ReleaseInstance();
    CLog::ReleaseInstance();
}

} // namespace
