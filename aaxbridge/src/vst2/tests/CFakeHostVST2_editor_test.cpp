// The test instrument's editor opened by the VST2 fake host inside an X11 window of the test,
// on a private X server.

#include "vst2/CFakeHostVST2.h"
#include "vst2/tests/Vst2TestSupport.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateXServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>

using Veltrix::TestSupport::PrivateXServer;

namespace
{

// Opens the test instrument's editor in a real X11 window and compares three views of the result:
// the X window tree, the instrument's own report and the sizes the container recorded. One X
// server serves the whole suite, while each test gets its own display connection, parent window
// and host that has been through Init and Setup. The tests go through CreateGUI, TimerWakeup and
// CloseGUI in that order, because the editor's opening size reaches the container from the timer
// call and not from CreateGUI.
class CFakeHostVST2Editor : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        PrivateXServer::Options options;
        options.exportDisplay = true;
        s_server = new PrivateXServer(options);
        s_server->Start();
    }

    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override
    {
        // TearDown still runs after an early exit here, with m_display null and m_host empty,
        // which is why it checks both.
        if (!s_server->Running())
            VELTRIX_SKIP_MISSING() << "Xvfb did not start";
        m_display = XOpenDisplay(s_server->Display().c_str());
        ASSERT_NE(m_display, nullptr);
        m_parent = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 10, 10, 200, 100, 0, 0, 0);
        XMapWindow(m_display, m_parent);
        // Xlib buffers requests, so this round trip makes sure the server has the parent window
        // before the editor needs it.
        XSync(m_display, False);
        auto config = TestInstrument::Defaults();
        TestInstrument::Get().Configure(&config);
        m_host = std::make_unique<CFakeHostVST2>(nullptr, TestInstrument::Path());
        m_host->Init();
        m_host->Setup();
    }

    void TearDown() override
    {
        if (m_host)
            m_host->Quit();
        // The host is destroyed before the window its editor was opened in, so it never outlives
        // that window.
        m_host.reset();
        if (m_display != nullptr)
        {
            XDestroyWindow(m_display, m_parent);
            XCloseDisplay(m_display);
        }
    }

    std::vector<::Window> ChildrenOfParent()
    {
        XSync(m_display, False);
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        std::vector<::Window> result;
        // A failed query and a window without children both give an empty list.
        if (XQueryTree(m_display, m_parent, &root, &parent, &children, &count) != 0)
        {
            result.assign(children, children + count);
            XFree(children);
        }
        return result;
    }

    const ZephorinsTestVst2Report& Report() { return TestInstrument::Get().Report(); }

    static PrivateXServer* s_server;
    Display* m_display = nullptr;
    ::Window m_parent = 0;
    std::unique_ptr<IFakeHost> m_host;
};

PrivateXServer* CFakeHostVST2Editor::s_server = nullptr;

} // namespace

TEST_F(CFakeHostVST2Editor, OpensInsideTheContainerWindowAndResizesItOnce)
{
    TestViewContainer container(m_parent);
    m_host->CreateGUI(&container);
    EXPECT_EQ(Report().editorOpens, 1);
    EXPECT_EQ(Report().editorParent, static_cast<std::uintptr_t>(m_parent));
    EXPECT_EQ(Report().canDoCockosAsked, 1);
    const std::vector<::Window> children = ChildrenOfParent();
    ASSERT_EQ(children.size(), 1u);
    // The single child is the very window the instrument reports, so the host puts no window of
    // its own in between.
    EXPECT_EQ(children[0], static_cast<::Window>(Report().editorWindow));

    float width = 0.0f;
    float height = 0.0f;
    m_host->GetViewSize(width, height);
    EXPECT_FLOAT_EQ(width, 400.0f);
    EXPECT_FLOAT_EQ(height, 300.0f);

    // Nothing is passed on yet: the first timer call hands over the 400 by 300 size, and the next
    // four must not repeat it.
    EXPECT_TRUE(container.sizes.empty());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_host->TimerWakeup(), 0);
    EXPECT_EQ(Report().editorIdles, 5);
    EXPECT_GT(Report().editorXEvents, 0);  // the editor's own window events were pumped by idle
    ASSERT_EQ(container.sizes.size(), 1u);
    EXPECT_FLOAT_EQ(container.sizes[0].vert, 300.0f);
    EXPECT_FLOAT_EQ(container.sizes[0].horz, 400.0f);

    // A size request of the plug-in reaches the open container.
    EXPECT_EQ(TestInstrument::Get().SizeWindow(500, 350), 1);
    // Unlike the opening size, a size request reaches the container at once, with no timer call in
    // between.
    ASSERT_EQ(container.sizes.size(), 2u);
    EXPECT_FLOAT_EQ(container.sizes[1].horz, 500.0f);
    EXPECT_FLOAT_EQ(container.sizes[1].vert, 350.0f);

    m_host->CloseGUI();
    EXPECT_EQ(Report().editorCloses, 1);
    EXPECT_TRUE(ChildrenOfParent().empty());
    // Closed: no container to size any more, and idle no longer resizes.
    TestInstrument::Get().SizeWindow(600, 400);
    m_host->TimerWakeup();
    EXPECT_EQ(container.sizes.size(), 2u);
}

TEST_F(CFakeHostVST2Editor, ReopensAfterClose)
{
    TestViewContainer container(m_parent);
    for (int round = 1; round <= 2; ++round)
    {
        m_host->CreateGUI(&container);
        EXPECT_EQ(Report().editorOpens, round);
        EXPECT_EQ(ChildrenOfParent().size(), 1u);
        m_host->TimerWakeup();
        // The container lives through both rounds and keeps its list, so each opening has to pass
        // its size exactly once. A mark kept for the host's whole life would leave the count at 1
        // in round 2.
        EXPECT_EQ(container.sizes.size(), static_cast<std::size_t>(round));
        m_host->CloseGUI();
        EXPECT_TRUE(ChildrenOfParent().empty());
    }
}
