// The side channel across the module boundary: the host finds the instrument's faces by
// dynamic_cast, the script makes the instrument send commands, notifications are recorded.

#include "MiniHost.h"
#include "TestEnvironment.h"

#include "aaxbridge/src/vst3/IAAXHost.h"
#include "standalonevst3/src/IStandaloneHost.h"
#include "testplugins/vst3instrument/TestReport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Veltrix::JuceVeltrixLib;
using namespace Veltrix::TestInstrument;

namespace InstrumentTest
{
namespace
{
// Records every command with its data decoded the way the host's table reads it.
class RecordingHost : public IStandaloneHost
{
public:
    // One received command. Only the field that matches its code is filled; the others keep their
    // defaults.
    struct Command
    {
        std::int32_t code = 0;
        bool hasData = false;
        std::string text;
        std::vector<std::uint8_t> bytes;
        float tempo = 0.0f;
        std::int32_t integer = 0;
        std::vector<std::pair<std::string, std::string>> routes;
    };

    // Copies what data points to before returning, so the record doesn't depend on the sender's
    // memory staying valid.
    void HandleHostCommand(std::int32_t code, void* data) override
    {
        Command command;
        command.code = code;
        // Keeps a null pointer apart from a payload that is zero or empty, which would otherwise
        // leave the same record.
        command.hasData = data != nullptr;
        if (data != nullptr)
            switch (code)
            {
            case kEnableMidiInput:
            case kOpenMidiOutput:
            case kExcludeMidiInput:
            case kExcludeMidiOutput:
            case kSetMidiClockSource:
                command.text = static_cast<const char*>(data);
                break;
            case kSendMidiMessage:
            {
                const auto* message = static_cast<const SendMidiMessageData*>(data);
                // The message carries its own length, so this payload needs no terminator and may
                // contain zero bytes.
                command.bytes.assign(message->bytes, message->bytes + message->size);
                break;
            }
            case kSetTempo:
                // memcpy reads the value without assuming that the pointer is aligned for a float.
                std::memcpy(&command.tempo, data, sizeof(float));
                break;
            case kSetSyncMode:
                std::memcpy(&command.integer, data, sizeof(std::int32_t));
                break;
            case kSetMidiOutputsEnabled:
            case kSetMidiChannelFilter:
                command.integer = *static_cast<const std::uint8_t*>(data);
                break;
            case kRefreshMidiDevices:
                // This payload has no length of its own: exactly two bytes are read, so the sender
                // must supply both.
                command.bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + 2);
                break;
            case kSetMidiThroughRoutes:
            {
                const auto* routes = static_cast<const MidiThroughRoutesData*>(data);
                // The count is kept next to the routes, so an empty list shows up as 0 with
                // hasData set.
                command.integer = static_cast<std::int32_t>(routes->count);
                for (std::int64_t i = 0; i < routes->count; ++i)
                    command.routes.emplace_back(routes->routes[i].input, routes->routes[i].output);
                break;
            }
            // Other codes are recorded with their code and hasData alone.
            default:
                break;
            }
        commands.push_back(command);
    }

    std::size_t listenerCount() const { return listeners.size(); }

    std::vector<Command> commands;
};

// The bool picks the bundle with one object or with separate component and controller. The script
// is reset after each test, so that one test's commands don't run in the next.
class SideChannelTest : public ::testing::TestWithParam<bool>
{
protected:
    void TearDown() override { NoScript(); }
    Bundle bundle{BundlePath(GetParam())};
};

TEST_P(SideChannelTest, HostFindsTheFacesByDynamicCast)
{
    NoScript();
    Instance instance(bundle);
    ASSERT_TRUE(instance.ok());
    IEditController* controller = instance.controller();
    // A cast sideways, from the controller interface to a class it doesn't derive from. The module
    // is opened with RTLD_LOCAL and may have its own copy of the type information, so the cast has
    // to work across that boundary.
    auto* notifier = dynamic_cast<StandaloneHostNotifier*>(controller);
    auto* listener = dynamic_cast<IStandaloneHostListener*>(controller);
    ASSERT_NE(notifier, nullptr);
    ASSERT_NE(listener, nullptr);
    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    auto* viewNotifier = dynamic_cast<StandaloneHostNotifier*>(view);
    EXPECT_NE(viewNotifier, nullptr);
    EXPECT_NE(dynamic_cast<Veltrix::AAXHostNotifier*>(view), nullptr);
    RecordingHost host;
    notifier->SetStandaloneHost(&host);
    EXPECT_EQ(notifier->GetStandaloneHost(), &host);
    // A missing face on the view is reported above without ending the test, so the pointer is
    // checked before use and the view is still released.
    if (viewNotifier != nullptr)
        viewNotifier->SetStandaloneHost(&host);
    view->release();
}

// Follows one script through its three moments: the handler line runs while the instance is built,
// the host lines when the host is handed over, and the notify:3 lines when the tempo notification
// arrives.
TEST_P(SideChannelTest, ScriptSendsCommandsAndNotificationsAreRecorded)
{
    // Each line names a moment, then an action. %20 stands for a space inside an argument, so
    // "In%20A>Out1" is a route from "In A" to "Out1". The last two lines are wrong on purpose: an
    // unknown action and a line without a separator.
    UseScript("# commands at hand-over\n"
              "host: cmd 3 90 3C 64\n"
              "host: cmd 9 98.5\n"
              "host: cmd 13 In%20A>Out1 In%20A>Out2\n"
              "host: cmd 13\n"
              "host: cmd 7\n"
              "host: cmd 11\n"
              "host: cmd 1 Port%201\n"
              "host: cmd 8 1 0\n"
              "host: cmd 14 3\n"
              "host: cmd 15 null\n"
              "handler: restart 2\n"
              "notify:3: cmd 10 1\n"
              "notify:3: unlisten\n"
              "host: bogus\n"
              "no separator here\n");
    ClearReport();
    Instance instance(bundle);
    ASSERT_TRUE(instance.ok());
    // The Instance constructor sets the component handler, so the restart has been logged by the
    // time it returns.
    ASSERT_FALSE(instance.handler().calls.empty());
    EXPECT_EQ(instance.handler().calls.front().what, "restart");
    EXPECT_EQ(instance.handler().calls.front().id, 2);

    RecordingHost host;
    auto* notifier = dynamic_cast<StandaloneHostNotifier*>(instance.controller());
    auto* listener = dynamic_cast<IStandaloneHostListener*>(instance.controller());
    ASSERT_NE(notifier, nullptr);
    ASSERT_NE(listener, nullptr);
    notifier->SetStandaloneHost(&host);
    // Ten of the host lines are valid commands, and all have arrived when SetStandaloneHost
    // returns.
    ASSERT_EQ(host.commands.size(), 10u);
    EXPECT_EQ(host.commands[0].code, kSendMidiMessage);
    EXPECT_EQ(host.commands[0].bytes, (std::vector<std::uint8_t>{0x90, 0x3C, 0x64}));
    EXPECT_EQ(host.commands[1].code, kSetTempo);
    EXPECT_FLOAT_EQ(host.commands[1].tempo, 98.5f);
    EXPECT_EQ(host.commands[2].code, kSetMidiThroughRoutes);
    EXPECT_EQ(host.commands[2].routes, (std::vector<std::pair<std::string, std::string>>{{"In A", "Out1"}, {"In A", "Out2"}}));
    // Code 13 without routes still sends a payload with a count of 0, while codes 7 and 11 without
    // an argument send a null pointer.
    EXPECT_TRUE(host.commands[3].hasData);
    EXPECT_EQ(host.commands[3].integer, 0);
    EXPECT_EQ(host.commands[4].code, kClearMidiExclusions);
    EXPECT_FALSE(host.commands[4].hasData);
    EXPECT_EQ(host.commands[5].code, kSetMidiClockSource);
    EXPECT_FALSE(host.commands[5].hasData);
    EXPECT_EQ(host.commands[6].text, "Port 1");
    EXPECT_EQ(host.commands[7].bytes, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(host.commands[8].integer, 3);
    EXPECT_EQ(host.commands[9].code, 15);
    EXPECT_FALSE(host.commands[9].hasData);

    host.AddListener(listener);
    // The broadcast runs both notify:3 lines: the command goes out as the eleventh, then the
    // listener takes itself off the host's list from inside the notification.
    TempoChangedData tempo{123.5f, true};
    host.Broadcast(kTempoChanged, &tempo);
    ASSERT_EQ(host.commands.size(), 11u);
    EXPECT_EQ(host.commands[10].code, kSetSyncMode);
    EXPECT_EQ(host.commands[10].integer, 1);
    EXPECT_EQ(host.listenerCount(), 0u); // it removed itself
    host.Broadcast(kTempoChanged, &tempo);
    EXPECT_EQ(host.commands.size(), 11u);
    // Called directly, since the listener is no longer registered. The cast is needed because the
    // payload is passed as a void pointer to non-const data.
    listener->OnHostNotification(kMidiInputEnabled, const_cast<char*>("Keys 1"));
    listener->OnHostNotification(kAudioMidiSettingsClosed, nullptr);

    const long long inst = NewestInstance(GetParam() ? "single" : "controller");
    const auto records = ReadReportFile(ReportPath());
    const auto notifications = FilterReport(records, "notify", inst);
    // The tempo broadcast counts once, because the second one found no listener, and the two
    // direct calls make three.
    ASSERT_EQ(notifications.size(), 3u);
    EXPECT_EQ(notifications[0].integer("kind"), kTempoChanged);
    EXPECT_DOUBLE_EQ(notifications[0].real("tempo"), 123.5);
    EXPECT_EQ(notifications[0].integer("synced"), 1);
    EXPECT_EQ(notifications[1].text("text"), "Keys 1");
    EXPECT_EQ(notifications[2].raw("data"), "null");
    // Ten commands from the hand-over and one from the tempo notification.
    EXPECT_EQ(FilterReport(records, "command", inst).size(), 11u);
    EXPECT_EQ(FilterReport(records, "script-error", inst).size(), 2u);
    const auto hosts = FilterReport(records, "host", inst);
    // The host was handed to the controller once, and no view was created here, so there is one
    // record.
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].raw("target"), "controller");
}

INSTANTIATE_TEST_SUITE_P(Variants, SideChannelTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Single" : "Separate"; });

} // namespace
} // namespace InstrumentTest
