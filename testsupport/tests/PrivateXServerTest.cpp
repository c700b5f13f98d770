// The private X server: it starts on a display of its own, serves the requested screen, sets and
// gives back DISPLAY, and leaves no process and no display behind.

#include "testsupport/PrivateXServer.h"
#include "testsupport/tests/ProcessProbe.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <optional>
#include <string>

using Veltrix::TestSupport::PrivateXServer;
using Veltrix::TestSupport::Testing::ProcessExists;

namespace {

// The connection is closed before the result is returned; comparing the pointer with null
// afterwards doesn't touch the closed connection.
bool Connects(const std::string& display)
{
    ::Display* connection = XOpenDisplay(display.c_str());
    if (connection)
        XCloseDisplay(connection);
    return connection != nullptr;
}

// Sets (or removes) DISPLAY for one test and puts the old value back after it.
class DisplayVariable
{
public:
    explicit DisplayVariable(const char* value)
    {
        // The old value is copied into a string because setenv and unsetenv may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv("DISPLAY"))
            mOld = old;
        value ? setenv("DISPLAY", value, 1) : unsetenv("DISPLAY");
    }
    ~DisplayVariable() { mOld ? setenv("DISPLAY", mOld->c_str(), 1) : unsetenv("DISPLAY"); }

private:
    // Empty means DISPLAY was not set at all, which the destructor restores with unsetenv rather
    // than with an empty string.
    std::optional<std::string> mOld;
};

} // namespace

TEST(PrivateXServer, StartsServesTheScreenAndStopsByPid)
{
    struct Case
    {
        std::string screen;
        int width, height, depth;
    };
    // The two screens differ in width, height and depth, so a server that ignored the option would
    // fail at least one case.
    for (const Case& c : {Case{"1024x768x24", 1024, 768, 24}, Case{"640x480x16", 640, 480, 16}})
    {
        SCOPED_TRACE(c.screen);
        PrivateXServer::Options options;
        options.screen = c.screen;
        PrivateXServer server(options);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        ASSERT_TRUE(server.Running());
        // Pid and display are copied while the server runs, because the checks after Stop need the
        // old values and Display() is empty by then.
        const pid_t pid = server.Pid();
        const std::string display = server.Display();
        // rfind with start position 0 can match only at the very beginning, so this demands a name
        // such as ":5" with no host in front.
        ASSERT_EQ(display.rfind(':', 0), 0u) << display;
        EXPECT_TRUE(ProcessExists(pid));

        ::Display* connection = XOpenDisplay(display.c_str());
        // This has to be fatal: the screen macros below dereference the connection.
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(DisplayWidth(connection, 0), c.width);
        EXPECT_EQ(DisplayHeight(connection, 0), c.height);
        EXPECT_EQ(DefaultDepth(connection, 0), c.depth);
        XCloseDisplay(connection);

        server.Stop();
        EXPECT_FALSE(server.Running());
        EXPECT_TRUE(server.Display().empty());
        EXPECT_FALSE(ProcessExists(pid));
        EXPECT_FALSE(Connects(display));
    }
}

TEST(PrivateXServer, TwoServersGetTwoDisplays)
{
    PrivateXServer first;
    PrivateXServer second;
    std::string error;
    ASSERT_TRUE(first.Start(&error)) << error;
    ASSERT_TRUE(second.Start(&error)) << error;
    // Both servers run at the same time here, so sharing a display or a process would show.
    EXPECT_NE(first.Display(), second.Display());
    EXPECT_NE(first.Pid(), second.Pid());
    const pid_t firstPid = first.Pid();
    first.Stop();
    EXPECT_FALSE(ProcessExists(firstPid));
    EXPECT_TRUE(Connects(second.Display())); // stopping one leaves the other alone
}

TEST(PrivateXServer, DestructorStopsTheServer)
{
    // Declared outside the inner scope so that the values outlive the server. The fatal check on
    // Start matters too, since ProcessExists(-1) is false and would pass for a server that had not
    // started.
    pid_t pid = -1;
    std::string display;
    {
        PrivateXServer server;
        ASSERT_TRUE(server.Start());
        pid = server.Pid();
        display = server.Display();
    }
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_FALSE(Connects(display));
}

TEST(PrivateXServer, ExportsDisplayAndGivesTheOldValueBack)
{
    // One round starts with a value and one without. The casts give both list elements the same
    // type, which the braced list needs to deduce its own.
    for (const char* before : {static_cast<const char*>(":4711"), static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(before ? before : "(unset)");
        // Declared before the server and therefore destroyed after it, so the test's original
        // DISPLAY is put back last.
        DisplayVariable variable(before);
        PrivateXServer::Options options;
        options.exportDisplay = true;
        PrivateXServer server(options);
        ASSERT_TRUE(server.Start());
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        EXPECT_EQ(std::getenv("DISPLAY"), server.Display());
        ::Display* byDefault = XOpenDisplay(nullptr);  // the default display is ours now
        EXPECT_NE(byDefault, nullptr);
        if (byDefault)
            XCloseDisplay(byDefault);
        server.Stop();
        if (before)
        {
            ASSERT_NE(std::getenv("DISPLAY"), nullptr);
            EXPECT_STREQ(std::getenv("DISPLAY"), before);
        }
        else
            EXPECT_EQ(std::getenv("DISPLAY"), nullptr);
    }
}

TEST(PrivateXServer, LeavesDisplayAloneUnlessAsked)
{
    // A value that no server here was asked to set makes a change visible.
    DisplayVariable variable(":4711");
    PrivateXServer server;
    ASSERT_TRUE(server.Start());
    EXPECT_STREQ(std::getenv("DISPLAY"), ":4711");
}
