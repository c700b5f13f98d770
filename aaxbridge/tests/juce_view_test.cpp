// The test host's GUI thread on JUCE: the VST2 test instrument's editor, through the VST2 build
// of the bridge, embedded in a JUCE window under a private Xvfb, with the host's GUI timer on
// the JUCE message thread; a screenshot of the screen shows the editor inside the window.

#include "AAXTestJuceGUI.h"
#include "BridgeTestSupport.h"
#include "RunProgram.h"
#include "vst2/tests/Vst2TestSupport.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateXServer.h"

#include <juce_graphics/juce_graphics.h>


#include <set>

namespace
{
std::uint32_t Rgb(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB() & 0xFFFFFFu;
}
} // namespace

TEST(JuceViewContainer, EditorShowsInTheJuceWindow)
{
    Veltrix::TestSupport::PrivateXServer server;
    if (!server.Start())
        VELTRIX_SKIP_MISSING() << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);

    InstallTree tree(AAXBRIDGE_VST2_TESTINSTRUMENT_LIBRARY);
    fs::create_directories(tree.root / "bin" / "x64");
    fs::create_symlink(VST2_TEST_INSTRUMENT, tree.root / "bin" / "x64" / "Sylvandor ZEPHORINS.so");
    TestInstrument::Get().Configure(nullptr);
    const ZephorinsTestVst2Report& report = TestInstrument::Get().Report();
    AAXTestLibrary host;
    ASSERT_TRUE(host.Load(tree.library.string())) << host.Error();
    ASSERT_EQ(host.Register(), AAX_SUCCESS);

    // The window: at 100,80, 640x480, of a colour neither the editor (white) nor the bare
    // screen has.
    constexpr int kX = 100, kY = 80, kW = 640, kH = 480;
    constexpr std::uint32_t kWindowColour = 0x3060C0;
    const fs::path shot = fs::temp_directory_path() / ("aaxbridge_juce_view_" + std::to_string(getpid()) + ".png");
    juce::Image image;
    {
        AAXTestJuceGUI gui;
        ASSERT_TRUE(gui.Running());
        const std::uintptr_t window = gui.OpenWindow(kX, kY, kW, kH, 0xFF000000u | kWindowColour);
        ASSERT_NE(window, 0u);

        AAXTestInstanceOptions options;
        options.guiRunner = gui.Runner();
        {
            AAXTestInstance instance(host, options);
            instance.OpenView(AAX_eViewContainer_Type_X11, reinterpret_cast<void*>(window));
            EXPECT_EQ(report.editorOpens, 1);
            EXPECT_EQ(report.editorParent, window);
            EXPECT_NE(report.editorWindow, 0u);
            const AAX_Point size = instance.ViewSize();
            EXPECT_EQ(size.horz, 400.0f);
            EXPECT_EQ(size.vert, 300.0f);

            // The host's GUI timer, every 50 ms on the message thread, gives the editor its
            // idle calls.
            gui.StartTimer([&instance] { instance.GUITimer(); }, 50);
            gui.Settle(800);
            const int ticks = gui.TimerTicks();
            EXPECT_GE(ticks, 5);
            EXPECT_GE(report.editorIdles, 5);
            EXPECT_EQ(instance.ViewContainer()->Calls().front(), "SetViewSize 400x300");

            ASSERT_EQ(RunProgram({"import", "-window", "root", shot.string()}), 0);
            gui.StopTimer();
            instance.CloseView();
            EXPECT_EQ(report.editorCloses, 1);
            EXPECT_EQ(report.editorWindow, 0u);
        }
        gui.CloseWindow();
        image = juce::ImageFileFormat::loadFrom(juce::File(shot.string()));
    }
    fs::remove(shot);

    ASSERT_TRUE(image.isValid());
    ASSERT_EQ(image.getWidth(), 1024);
    ASSERT_EQ(image.getHeight(), 768);
    // Not blank: the editor (white, 400x300 at the window's corner) inside the window's colour
    // on the bare screen.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            colours.insert(Rgb(image, x, y));
    EXPECT_GE(colours.size(), 3u);
    EXPECT_EQ(Rgb(image, kX + 200, kY + 150), 0xFFFFFFu);                // the editor
    EXPECT_EQ(Rgb(image, kX + 400 + 100, kY + 300 + 90), kWindowColour);  // the window beside it
    EXPECT_EQ(Rgb(image, kX + kW - 5, kY + 20), kWindowColour);
    EXPECT_NE(Rgb(image, kX / 2, kY / 2), kWindowColour);                 // the screen outside
    EXPECT_NE(Rgb(image, kX / 2, kY / 2), 0xFFFFFFu);
}
