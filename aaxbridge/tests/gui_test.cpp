// The GUI object: the plug-in's editor embedded in a host window under a private Xvfb display.

#include "BridgeTestSupport.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateXServer.h"

#include <X11/Xlib.h>

#include <thread>

namespace
{
// Counts the direct children of a window, which is how the embedding test sees the editor arrive
// and leave. A failed query also gives 0.
unsigned ChildCount(Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XSync(display, False);
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    // XQueryTree allocates this list and the caller must free it; it is null when there are no
    // children.
    if (children != nullptr)
        XFree(children);
    return count;
}
} // namespace

TEST(BridgeGUI, EditorEmbedsInTheHostWindow)
{
    Veltrix::TestSupport::PrivateXServer::Options options;
    options.exportDisplay = true; // the bridge's GUI object opens the default display
    Veltrix::TestSupport::PrivateXServer server(options);
    if (!server.Start())
        VELTRIX_SKIP_MISSING() << "Xvfb did not start";
    // A null name means the display that DISPLAY names, so this has to follow the server's start.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window hostWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0xFFFFFF);
    XMapWindow(display, hostWindow);
    // Xlib buffers requests. The bridge's GUI object uses a connection of its own, so the window
    // must exist on the server before the editor is given it as parent.
    XSync(display, False);

    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=A|0.5|a\nview=320x200\n"));
    auto host = tree.Load();
    {
        AAXTestInstance instance(*host);
        // An X11 window is an integer id, not an address. It travels in the pointer-sized handle
        // and must come out as the same number in the journal line checked below.
        void* handle = reinterpret_cast<void*>(static_cast<std::uintptr_t>(hostWindow));
        for (int round = 0; round < 2; ++round)  // create, delete, create again
        {
            SCOPED_TRACE(round);
            instance.OpenView(AAX_eViewContainer_Type_X11, handle);
            // In the second round this would be 2 if the first editor's window had stayed behind.
            EXPECT_EQ(ChildCount(display, hostWindow), 1u);
            const AAX_Point size = instance.ViewSize();
            EXPECT_EQ(size.horz, 320.0f);
            EXPECT_EQ(size.vert, 200.0f);
            // The whole list is compared, so opening must set the size exactly once per round,
            // with nothing carried over.
            EXPECT_EQ(instance.ViewContainer()->Calls(), std::vector<std::string>{"SetViewSize 320x200"});
            instance.GUITimer();
            instance.CloseView();
            EXPECT_EQ(ChildCount(display, hostWindow), 0u);
        }
    }
    const std::string journal = tree.Journal();
    EXPECT_EQ(CountOf(journal, "CreateGUI type=4 window=" + std::to_string(hostWindow)), 2);
    EXPECT_EQ(CountOf(journal, "CloseGUI"), 2);
    EXPECT_NE(journal.find("TimerWakeup"), std::string::npos);
    const std::string log = tree.Log();
    EXPECT_NE(log.find("create gui aax callback"), std::string::npos);
    EXPECT_NE(log.find("CWrapperGUI::CTOR"), std::string::npos);
    EXPECT_NE(log.find("CWrapperGUI::CreateViewContents"), std::string::npos);
    EXPECT_EQ(CountOf(log, "CWrapperGUI::CreateViewContainer"), 2);
    EXPECT_EQ(CountOf(log, "CWrapperGUI::DeleteViewContainer"), 2);
    XDestroyWindow(display, hostWindow);
    XCloseDisplay(display);
}

TEST(BridgeGUI, InstanceWithoutPluginHasAnEmptyView)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    auto host = tree.Load();
    {
        AAXTestInstance instance(*host);
        instance.OpenView(AAX_eViewContainer_Type_X11, reinterpret_cast<void*>(std::uintptr_t{42}));
        AAX_Point given;
        given.horz = 11;
        given.vert = 7;
        // With no editor to give a size, the one passed in must come back unchanged.
        const AAX_Point size = instance.ViewSize(given);
        EXPECT_EQ(size.horz, 11.0f);
        EXPECT_EQ(size.vert, 7.0f);
        instance.GUITimer();
        instance.CloseView();
        EXPECT_TRUE(instance.ViewContainer()->Calls().empty());
    }
    // Every step still logs, and the GUI object goes before the effect-parameters object.
    const std::string log = tree.Log();
    std::size_t at = 0;
    for (const char* line : {"create gui aax callback", "CWrapperGUI::CTOR", "CWrapperGUI::CreateViewContents",
                             "CWrapperGUI::CreateViewContainer", "CWrapperGUI::GetViewSize",
                             "CWrapperGUI::DeleteViewContainer", "CWrapperGUI::DTOR", "[~AAXBridge_Parameters]"})
    {
        // The search starts where the previous line was found, so this checks the order and not
        // just the presence. A miss stops the test, since npos is no position to go on from.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(CountOf(log, "| debug   | CWrapperGUI::GetViewSize"), 1) << log;
}
