// The window's commands in the test process, with the real host, the real instrument and its
// editor in the window on a private Xvfb. The About command has no key and the window no menu
// bar, so the command manager is the way in: the same invocation a key press or a menu item
// would make.

#include "InProcessHost.h"

#include "standalonevst3/src/HostWindow.h"
#include "testplugins/vst3instrument/InstrumentParameters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{

using namespace StandaloneInProcess;
using Veltrix::Standalone::HostWindow;
using Veltrix::TestInstrument::FilterReport;

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ProcessEnvironment);

TEST(HostWindowCommands, AboutOpensTheInstrumentsAboutBox)
{
    InProcessHost host(48000.f, 256);
    ASSERT_TRUE(host.ok());
    HostWindow* window = host.host().GetWindow();
    ASSERT_NE(window, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(500); // the window and editor paint

    juce::ApplicationCommandInfo info(0);
    window->getCommandInfo(HostWindow::kCommandAbout, info);
    EXPECT_EQ(info.shortName, "About");
    EXPECT_EQ(info.description, "About");
    EXPECT_EQ(info.categoryName, "About");
    EXPECT_TRUE(info.defaultKeypresses.isEmpty());
    juce::ApplicationCommandManager& commands = window->GetCommandManager();
    ASSERT_NE(commands.getCommandForID(HostWindow::kCommandAbout), nullptr);
    EXPECT_EQ(commands.getFirstCommandTarget(HostWindow::kCommandAbout), window);

    const auto before = host.Report();
    EXPECT_FALSE(FilterReport(before, "view-attached").empty()) << "the editor is in the window";
    InProcessHost::ClearReport();
    ASSERT_TRUE(commands.invokeDirectly(HostWindow::kCommandAbout, false));
    const auto about = FilterReport(host.Report(), "about");
    ASSERT_EQ(about.size(), 1u);
    EXPECT_EQ(about[0].integer("check"), 0); // the box itself, not the question whether there is one

    // The screen shows the editor's drawing inside the window: mostly its background, and its
    // bars (Gain alone, at 0.8 of the height less 60, covers more than a tenth of the editor).
    const std::string shot = Process::Folder() + "/window.png";
    const juce::Rectangle<int> bounds = window->getScreenBounds();
    long background = 0, bars = 0;
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        std::system(("import -window root '" + shot + "' 2>/dev/null").c_str());
        const juce::Image screen = juce::ImageFileFormat::loadFrom(juce::File(shot));
        background = bars = 0;
        for (int y = bounds.getY(); y < bounds.getBottom() && screen.isValid(); ++y)
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            {
                const std::uint32_t rgb = screen.getPixelAt(x, y).getARGB() & 0xFFFFFFu;
                background += rgb == Veltrix::TestInstrument::kEditorBackgroundRgb ? 1 : 0;
                bars += rgb == Veltrix::TestInstrument::kEditorBarRgb ? 1 : 0;
            }
        if (background > bounds.getWidth() * bounds.getHeight() / 2 && bars > bounds.getWidth() * bounds.getHeight() / 10)
            break;
    }
    EXPECT_GT(background, bounds.getWidth() * bounds.getHeight() / 2) << "of the window " << bounds.toString();
    EXPECT_GT(bars, bounds.getWidth() * bounds.getHeight() / 10) << "of the window " << bounds.toString();
    if (std::getenv("VELTRIX_KEEP_E2E") != nullptr)
        std::printf("screenshot: %s\n", shot.c_str());
}

} // namespace
