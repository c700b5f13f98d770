// The instrument's editor in an X11 window of the test, under a private Xvfb: embedding with the
// frame as the editor's run loop, resize requests to the AAX view container, edits from the
// editor, mouse gestures to the container, close and re-open.

#include "aaxbridge/src/vst3/tests/Vst3TestSupport.h"
#include "testsupport/MissingPrerequisite.h"
#include "testsupport/PrivateXServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vst3test;

namespace
{

// The instrument's report and script, for the tests with and without a display.
class EditorHostFixture : public ::testing::Test
{
protected:
    // Records of the previous test are dropped before an instrument starts, so waits and counts
    // below see this test's output. The script path is derived from the report path and so sits
    // beside it.
    void SetUp() override
    {
        Report::Clear();
        OwnerRecorder::Get().Clear();
        mScript = Report::Path() + ".script";
    }
    void TearDown() override
    {
        // The variable is unset as well as the file removed, so an instrument started by a later
        // test is not pointed at this script.
        std::remove(mScript.c_str());
        unsetenv(TI::kScriptEnvironmentVariable);
    }

    // Call this before building the Instance, as the tests here do. The temporary stream closes at
    // the end of its statement, so the text is complete on disk before the variable names the
    // file.
    void WriteScript(const std::string& text)
    {
        std::ofstream(mScript, std::ios::trunc) << text;
        setenv(TI::kScriptEnvironmentVariable, mScript.c_str(), 1);
    }

    std::string mScript;
};

// Editors in windows of a private Xvfb.
class FakeHostVST3Editor : public EditorHostFixture
{
protected:
    // One X server serves the whole suite. HostWindow::Open passes a null display name, so Xlib
    // takes the display from the environment, which is why exportDisplay is set here.
    static void SetUpTestSuite()
    {
        Veltrix::TestSupport::PrivateXServer::Options options;
        options.exportDisplay = true;
        sXvfb = new Veltrix::TestSupport::PrivateXServer(options);
        sXvfb->Start();
    }
    static void TearDownTestSuite()
    {
        delete sXvfb;
        sXvfb = nullptr;
    }

    void SetUp() override
    {
        // The server is checked before the base SetUp, so a machine without Xvfb skips these tests
        // instead of failing them.
        if (!sXvfb->Running())
            VELTRIX_SKIP_MISSING() << "Xvfb did not start";
        EditorHostFixture::SetUp();
    }

    static Veltrix::TestSupport::PrivateXServer* sXvfb;
};

// What the host does for the editor without any window: no display needed.
using FakeHostVST3EditorSide = EditorHostFixture;

Veltrix::TestSupport::PrivateXServer* FakeHostVST3Editor::sXvfb = nullptr;

// The host's window on the GUI thread.
struct HostWindow
{
    // A null display means closed. Close resets it, so a second Close does nothing.
    Display* display = nullptr;
    Window window = 0;

    void Open()
    {
        display = XOpenDisplay(nullptr);
        // A fatal assertion returns from Open alone, not from the test body, and needs Open to
        // return void.
        ASSERT_NE(display, nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow(display, window);
        // XSync waits until the server has handled the create and map requests. Without it the
        // window id could be passed on while the requests still sit in this connection's buffer.
        XSync(display, False);
    }
    void Close()
    {
        if (display != nullptr)
        {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        display = nullptr;
    }
    // Sends a button press and release to the first child window (the editor's).
    bool ClickChild()
    {
        Window root = 0;
        const std::vector<Window> children = Children(root);
        if (children.empty())
            return false;
        // XQueryTree lists children from bottom to top, so this is the lowest one. With the
        // editor's window as the single child it is the editor.
        const Window child = children[0];
        for (int type : {ButtonPress, ButtonRelease})
        {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = child;
            event.xbutton.root = root;
            event.xbutton.x = 10;
            event.xbutton.y = 10;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            // The mask must fit the event type, since the server delivers to clients that selected
            // it. With propagate set to True, an event nobody selected on the child moves up to an
            // ancestor that did.
            XSendEvent(display, child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XSync(display, False);
        return true;
    }
    int ChildCount()
    {
        Window root = 0;
        return static_cast<int>(Children(root).size());
    }
    // The window's child windows after a sync, with the screen's root window in `root`.
    std::vector<Window> Children(Window& root)
    {
        XSync(display, False);
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // With no children, or on failure, the pointer stays null and the count 0, so the result
        // is an empty vector. The list belongs to Xlib and is copied before XFree.
        XQueryTree(display, window, &root, &parent, &children, &count);
        std::vector<Window> result(children, children + count);
        if (children != nullptr)
            XFree(children);
        return result;
    }
};

// Gives the index of the first match, or records.size() when there is none, so callers test for
// presence with "< size()". An empty key matches on the tag alone. The value is compared in its
// raw, encoded form, so text with spaces has to go through EncodeReportText first.
std::size_t IndexOfTag(const std::vector<TI::ReportRecord>& records, const std::string& tag, const std::string& key = "",
                       const std::string& value = "")
{
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].tag == tag && (key.empty() || records[i].raw(key) == value))
            return i;
    return records.size();
}

TEST_F(FakeHostVST3Editor, EmbedsResizesEditsAndCloses)
{
    WriteScript("attached: resize 420 310\n"
                "timer:3: edit 7 0.25\n");
    Instance instance(true);
    InstanceThread gui;
    HostWindow window;
    TestViewContainer container;
    // Calls on this X connection go through gui.Run, so a single thread uses it.
    gui.Run([&] { window.Open(); });
    // The container carries the X window id itself in its pointer field, not the address of a
    // Window.
    container.ptr = reinterpret_cast<void*>(window.window);
    gui.Run([&] { instance.Host().CreateGUI(&container); });

    std::vector<TI::ReportRecord> records;
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        // The snapshot that met the condition is kept, so the order checks below look at the same
        // records the wait saw.
        records = all;
        return !TI::FilterReport(all, "view-timer").empty() && IndexOfTag(all, "action", "text", TI::EncodeReportText("edit 7 0.25")) < all.size();
    })) << "the editor's run-loop timer runs on the GUI thread";

    const std::size_t frame = IndexOfTag(records, "view-frame", "present", "1");
    const std::size_t attached = IndexOfTag(records, "view-attached");
    ASSERT_LT(attached, records.size());
    // A missing frame record would give records.size(), which is not below attached, so absence
    // fails here too.
    EXPECT_LT(frame, attached) << "the frame comes before attached";
    EXPECT_EQ(records[attached].text("type"), "X11EmbedWindowID");
    EXPECT_EQ(records[attached].raw("runloop"), "1");
    EXPECT_EQ(records[attached].raw("timer"), "ok");
    EXPECT_EQ(records[attached].raw("result"), "ok");

    int children = 0;
    gui.Run([&] { children = window.ChildCount(); });
    EXPECT_GE(children, 1) << "the editor's window is a child of the host's";

    {
        std::lock_guard<std::mutex> lock(container.mutex);
        ASSERT_FALSE(container.sizes.empty());
        // The size is the one the script asked for, 420 by 310. The last entry is taken because
        // other size requests may come before it.
        EXPECT_EQ(container.sizes.back().horz, 420.0f);
        EXPECT_EQ(container.sizes.back().vert, 310.0f);
    }
    // Starting at -1 makes a call that writes nothing fail the checks below.
    float width = -1;
    float height = -1;
    gui.Run([&] { instance.Host().GetViewSize(width, height); });
    EXPECT_GT(width, 0.0f);
    EXPECT_GT(height, 0.0f);

    // A click on the editor reaches the container as mouse gestures on "Gain", through the
    // editor's AAXHostNotifier (found across the module boundary).
    bool clicked = false;
    gui.Run([&] { clicked = window.ClickChild(); });
    ASSERT_TRUE(clicked);
    // Polls for up to about one second, 100 times 10 ms. The lock ends before the sleep, so the
    // GUI thread can record calls meanwhile.
    for (int i = 0; i < 100; ++i)
    {
        {
            std::lock_guard<std::mutex> lock(container.mutex);
            if (container.mouseCalls.size() >= 2)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    {
        std::lock_guard<std::mutex> lock(container.mutex);
        // Exactly two calls: the press gives "down" and the release "up", with no drag between
        // them.
        ASSERT_EQ(container.mouseCalls.size(), 2u);
        EXPECT_EQ(container.mouseCalls[0].kind, "down");
        EXPECT_EQ(container.mouseCalls[0].id, "0");
        EXPECT_EQ(container.mouseCalls[1].kind, "up");
    }

    // The edit of the editor reached the owner as a gesture and the processor once.
    std::vector<std::string> gesture;
    // The recorder also holds calls that belong to no parameter or to another one, so the gesture
    // is picked out by id before its order is compared.
    for (const OwnerCall& call : OwnerRecorder::Get().Calls())
        if (call.id == "7")
            gesture.push_back(call.what);
    EXPECT_EQ(gesture, (std::vector<std::string>{"touch", "set", "release"}));
    // Two blocks are processed: the first must carry the edit, and the second must be empty, which
    // shows the edit is not sent again.
    instance.Process(64);
    instance.Process(64);
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].params.size(), 1u);
    EXPECT_EQ(blocks[0].params[0].integer("id", -1), 7);
    EXPECT_DOUBLE_EQ(blocks[0].params[0].real("value"), 0.25);
    EXPECT_TRUE(blocks[1].params.empty());

    // The report is emptied so that the records awaited next can come from the close alone.
    Report::Clear();
    gui.Run([&] { instance.Host().CloseGUI(); });
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        records = all;
        return IndexOfTag(all, "view-frame", "present", "0") < all.size();
    }));
    // If view-removed were missing, its index would be records.size() and the comparison would
    // fail.
    EXPECT_LT(IndexOfTag(records, "view-removed"), IndexOfTag(records, "view-frame", "present", "0"))
        << "removed comes before the frame goes";
    int after = -1;
    gui.Run([&] { after = window.ChildCount(); });
    EXPECT_EQ(after, 0);

    // Re-opening builds a new editor through the same fake host.
    Report::Clear();
    gui.Run([&] { instance.Host().CreateGUI(&container); });
    EXPECT_TRUE(Report::WaitFor([](const std::vector<TI::ReportRecord>& all) {
        return IndexOfTag(all, "view-attached") < all.size();
    }));
    // The editor closes first: destroying the host's window also destroys its child windows, which
    // would take the editor's window away while it is still in use.
    gui.Run([&] {
        instance.Host().CloseGUI();
        window.Close();
    });
}

TEST_F(FakeHostVST3EditorSide, MouseGesturesGoToTheContainer)
{
    Instance instance(false);
    TestViewContainer container;
    // An arbitrary modifier mask that has to come back unchanged with each recorded gesture.
    container.modifiers = 0x5;
    container.ptr = nullptr; // no window: no editor, the container is kept
    instance.Host().CreateGUI(&container);
    Veltrix::IAAXHost& side = instance.Host();
    side.OnParameterMouseEvent(7, Veltrix::IAAXHost::kMouseDown);
    side.OnParameterMouseEvent(7, Veltrix::IAAXHost::kMouseDrag);
    side.OnParameterMouseEvent(7, Veltrix::IAAXHost::kMouseUp);
    // 9 is none of the three event kinds sent above. It must be ignored, so the count stays at 3.
    side.OnParameterMouseEvent(7, 9);
    ASSERT_EQ(container.mouseCalls.size(), 3u);
    EXPECT_EQ(container.mouseCalls[0].kind, "down");
    EXPECT_EQ(container.mouseCalls[1].kind, "drag");
    EXPECT_EQ(container.mouseCalls[2].kind, "up");
    for (const auto& call : container.mouseCalls)
    {
        EXPECT_EQ(call.id, "7");
        EXPECT_EQ(call.modifiers, 0x5u);
    }
    // After close the container is forgotten: late gestures go nowhere.
    instance.Host().CloseGUI();
    side.OnParameterMouseEvent(7, Veltrix::IAAXHost::kMouseDown);
    EXPECT_EQ(container.mouseCalls.size(), 3u);
}

TEST_F(FakeHostVST3EditorSide, RestartRequestsOfTheInstrument)
{
    // The request is tied to "handler", not to the editor, so the test needs neither a window nor
    // a view.
    WriteScript("handler: restart 48\n");
    Instance instance(true);
    std::vector<TI::ReportRecord> records;
    ASSERT_TRUE(Report::WaitFor([&](const std::vector<TI::ReportRecord>& all) {
        records = TI::FilterReport(all, "restart");
        return !records.empty();
    }));
    // Titles changed (16) and MIDI assignment changed (32) are both handled.
    EXPECT_EQ(records[0].integer("flags", -1), 48);
    // 0 is kResultOk. The record carries the result, so it is written after the host's handler has
    // returned, and the owner's calls can be read without another wait.
    EXPECT_EQ(records[0].raw("result"), "0");
    bool refreshed = false;
    for (const OwnerCall& call : OwnerRecorder::Get().Calls())
        refreshed = refreshed || call.what == "refresh";
    EXPECT_TRUE(refreshed);
}

} // namespace
