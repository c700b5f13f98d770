// End to end through the X server: xdotool moves the pointer, clicks and types on the private
// display, and the events reach the named signals through JUCE's own X event loop.
#include "DeclarativeUI/Interactive/tests/InteractiveTestSupport.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/MissingPrerequisite.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace InteractiveTest;
using Strings = std::vector<std::string>;

namespace
{
// Runs xdotool with arguments to its end while the message loop keeps running.
bool XDoTool(const std::vector<std::string>& arguments, std::string* error)
{
    Veltrix::TestSupport::ChildProcess tool;
    Veltrix::TestSupport::ChildProcess::Launch launch;
    launch.arguments = {"xdotool"};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    if (!tool.Start(launch, error))
        return false;
    if (!UiTest::PumpUntil([&] { return !tool.Alive(); }))
    {
        tool.Kill();
        *error = "xdotool did not end";
        return false;
    }
    return true;
}

TEST(XEvents, PointerClickAndReturnKeyReachTheSignals)
{
    Window w;
    w.play->setWantsKeyboardFocus(true);
    SignalRecorder signals(*w.play, {"MouseHover", "MouseDown", "MouseClick", "MouseUpVoid"});
    // No window manager: the window's screen position is exactly where it was put.
    const juce::Point<int> target = w.play->getScreenBounds().getCentre();
    std::string error;
    if (!XDoTool({"mousemove", "--sync", std::to_string(target.x), std::to_string(target.y), "click", "1"}, &error))
    {
        VELTRIX_SKIP_MISSING() << "xdotool: " << error;
    }
    ASSERT_TRUE(UiTest::PumpUntil([&] { return signals.log.size() >= 5; })) << ::testing::PrintToString(signals.log);
    EXPECT_EQ(signals.Take(), (Strings{"MouseHover:1", "MouseDown:Play", "MouseClick:1", "MouseUpVoid", "MouseClick:0"}));

    // The click gave Play the keyboard focus; Return typed on the display clicks it again.
    ASSERT_TRUE(UiTest::PumpUntil([&] { return w.play->hasKeyboardFocus(false); }));
    ASSERT_TRUE(XDoTool({"key", "Return"}, &error)) << error;
    ASSERT_TRUE(UiTest::PumpUntil([&] { return signals.log.size() >= 4; })) << ::testing::PrintToString(signals.log);
    EXPECT_EQ(signals.Take(), (Strings{"MouseDown:Play", "MouseClick:1", "MouseUpVoid", "MouseClick:0"}));
}
} // namespace
