// The "MIDI Output" worker's passes and thread, and the readers of the side channel's records.

#include "standalonevst3/src/IStandaloneHost.h"
#include "standalonevst3/src/MidiOutputPass.h"
#include "standalonevst3/src/SideChannelData.h"
#include "standalonevst3/src/WorkerThread.h"

#include <boost/lockfree/spsc_queue.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Veltrix::Standalone;
using Queue = boost::lockfree::spsc_queue<juce::MidiMessage>;

// Both helpers use channel 1. The value rarely matters here, since the tests compare group keys
// and counts, not the data bytes.
juce::MidiMessage Cc(int controller, int value = 1) { return juce::MidiMessage::controllerEvent(1, controller, value); }
juce::MidiMessage Note(int pitch) { return juce::MidiMessage::noteOn(1, pitch, juce::uint8(100)); }

// The keys of what each pass sent, pass by pass.
std::vector<std::vector<int>> RunPasses(Queue& queue)
{
    // Nothing sets this flag, so a pass ends only at its own limit or when the queue is empty.
    std::atomic<bool> stop{false};
    std::vector<std::vector<int>> passes;
    // The loop relies on every pass taking at least one message; a pass that sent nothing while
    // messages waited would spin here forever.
    while (queue.read_available() != 0)
    {
        passes.emplace_back();
        // The queue holds bare messages, so the accessor hands each one through. Its explicit
        // return type keeps it a reference; a deduced one would copy the message.
        SendMidiPass(
            queue, stop, [](const juce::MidiMessage& m) -> const juce::MidiMessage& { return m; },
            [&](const juce::MidiMessage& m) { passes.back().push_back(MidiGroupKey(m)); });
    }
    return passes;
}

TEST(MidiGroup, KeysAndContinuationTable)
{
    EXPECT_EQ(MidiGroupKey(Cc(101)), 101);
    // A controller's key is its number, while other messages use the status byte without its low
    // four bits. Program change on channel 3 is 0xC2 on the wire and gives 0xC0, and the clock
    // byte 0xF8 gives 0xF0.
    EXPECT_EQ(MidiGroupKey(Note(60)), 0x90);
    EXPECT_EQ(MidiGroupKey(juce::MidiMessage::programChange(3, 5)), 0xC0);
    EXPECT_EQ(MidiGroupKey(juce::MidiMessage::midiClock()), 0xF0);
    struct Row { int previous, next; bool continues; };
    // The 192 in these rows is 0xC0, the program change key. Data entry 6 and 38 continue each
    // other in either order but not themselves, and bank select may reach the program change from
    // 0 directly or by way of 32.
    const Row rows[] = {
        {98, 99, true}, {99, 6, true}, {98, 38, true}, {98, 100, false},
        {101, 100, true}, {100, 6, true}, {101, 38, true}, {100, 98, false},
        {6, 38, true}, {38, 6, true}, {6, 6, false}, {38, 38, false}, {6, 101, false},
        {0, 32, true}, {32, 192, true}, {0, 192, true}, {32, 6, false},
        {7, 7, false}, {7, 8, false}, {0x90, 0x90, false}, {192, 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ContinuesMidiGroup(row.previous, row.next), row.continues) << row.previous << " -> " << row.next;
}

TEST(MidiPass, AControllerGroupStartingAtTheTwentiethMessageIsSentWhole)
{
    Queue queue(256);
    // Nineteen notes put controller 101 in the twentieth place. Each of 100, 6 and 38 continues
    // the one before it, so the pass runs on to 23; the note after 38 continues nothing and opens
    // the second pass.
    for (int i = 0; i < 19; ++i)
        queue.push(Note(40 + i));
    for (int controller : {101, 100, 6, 38})
        queue.push(Cc(controller));
    queue.push(Note(90));
    const auto passes = RunPasses(queue);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].size(), 23u); // 19 notes + the whole RPN sequence
    EXPECT_EQ(std::vector<int>(passes[0].end() - 4, passes[0].end()), (std::vector<int>{101, 100, 6, 38}));
    EXPECT_EQ(passes[1], std::vector<int>{0x90});
}

TEST(MidiPass, BankSelectTakesItsProgramChangeAlongAndRepeatedDataEntryDoesNot)
{
    Queue queue(256);
    // Here controller 0 is message 19, controller 32 is message 20 and the program change is
    // message 21, which still belongs to the group. The last note is left for the next pass.
    for (int i = 0; i < 18; ++i)
        queue.push(Note(40 + i));
    queue.push(Cc(0));
    queue.push(Cc(32));
    queue.push(juce::MidiMessage::programChange(1, 7));
    queue.push(Note(1));
    auto passes = RunPasses(queue);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].back(), 0xC0);
    EXPECT_EQ(passes[0].size(), 21u);

    // The first data entry is the twentieth message. The second has the same key, which does not
    // continue a group, so it waits for a pass of its own.
    for (int i = 0; i < 19; ++i)
        queue.push(Note(40 + i));
    queue.push(Cc(6));
    queue.push(Cc(6));
    passes = RunPasses(queue);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].size(), 20u);
    EXPECT_EQ(passes[1], std::vector<int>{6});
}

TEST(MidiPass, AFullQueueDropsTheNextMessageAndTheRestLeaveInLaterPasses)
{
    Queue queue(256);
    int accepted = 0;
    // The modulo keeps the pitch within 0 to 127 while the count runs one past the capacity of
    // 256.
    for (int i = 0; i < 257; ++i)
        accepted += queue.push(Note(i % 128)) ? 1 : 0;
    EXPECT_EQ(accepted, 256);
    const auto passes = RunPasses(queue);
    std::size_t total = 0;
    for (const auto& pass : passes)
    {
        // Notes never extend a pass, so 20 is a hard bound here, and 256 messages need at least 13
        // passes.
        EXPECT_LE(pass.size(), 20u);
        total += pass.size();
    }
    EXPECT_EQ(total, 256u);
}

TEST(MidiPass, AStopLeavesTheQueueAlone)
{
    Queue queue(256);
    queue.push(Note(1));
    // The flag is set before the pass begins, so not even the first message may be popped.
    std::atomic<bool> stop{true};
    int sent = SendMidiPass(queue, stop, [](const juce::MidiMessage& m) -> const juce::MidiMessage& { return m; },
                            [](const juce::MidiMessage&) {});
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(queue.read_available(), 1u);
}

// A worker owner that counts its passes.
class CountingOwner : public Veltrix::WorkerThread<CountingOwner>
{
public:
    // The worker calls back into this class, so it has to be joined before these members are
    // destroyed; the base destructor would run too late for that.
    ~CountingOwner() override { Stop(); }
    bool WorkerHasWork() { return pending.load() > 0; }
    void WorkerPass()
    {
        // Linux shows a thread's name in this file, so the name is read from the kernel by the
        // thread that carries it.
        std::ifstream comm("/proc/self/task/" + std::to_string(::gettid()) + "/comm");
        std::getline(comm, threadName);
        // Pending goes down before passes goes up, so once the test sees five passes no work is
        // left that could start a sixth.
        pending.fetch_sub(1);
        passes.fetch_add(1);
    }
    std::atomic<int> pending{0};
    std::atomic<int> passes{0};
    std::string threadName; // worker writes, test reads after Stop
};

TEST(WorkerThread, NamedThreadRunsPassesWhileThereIsWorkAndStopsOnRequest)
{
    CountingOwner owner;
    owner.Start("MIDI Output");
    owner.Start("MIDI Output"); // a second start joins the first worker before it starts anew
    EXPECT_TRUE(owner.IsRunning());
    // The work is stored before the notification, so the woken worker finds it.
    owner.pending.store(5);
    owner.Notify();
    // Waits at most about one second (200 times 5 ms), so a worker that never runs fails the
    // checks below and does not hang the test.
    for (int i = 0; i < 200 && owner.passes.load() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    owner.Stop();
    EXPECT_FALSE(owner.IsRunning());
    EXPECT_EQ(owner.passes.load(), 5);
    EXPECT_EQ(owner.threadName, "MIDI Output");
}

TEST(SideChannelData, DeviceNamesAreBoundedAndNullIsRefused)
{
    std::string name;
    EXPECT_FALSE(ReadDeviceName(nullptr, name));
    EXPECT_TRUE(ReadDeviceName("e2e:out", name));
    EXPECT_EQ(name, "e2e:out");
    std::vector<char> unterminated(300, 'x');
    EXPECT_FALSE(ReadDeviceName(unterminated.data(), name));
    // A zero at index 255 leaves 255 characters, which with their terminator fill 256 bytes.
    unterminated[255] = '\0';
    EXPECT_TRUE(ReadDeviceName(unterminated.data(), name));
    EXPECT_EQ(name.size(), 255u);
}

TEST(SideChannelData, SendMidiMessageAcceptsOneTo65536BytesWithBytes)
{
    const std::uint8_t bytes[3] = {0x90, 0x3C, 0x64};
    struct Row { std::int64_t size; const std::uint8_t* data; bool ok; };
    // The array holds three bytes whatever size a row claims, so the 65536 row is sound only while
    // the reader checks size and pointer without reading the data.
    const Row rows[] = {{3, bytes, true}, {1, bytes, true}, {65536, bytes, true}, {0, bytes, false},
                        {-1, bytes, false}, {65537, bytes, false}, {3, nullptr, false},
                        {std::int64_t(1) << 40, bytes, false}};
    for (const Row& row : rows)
    {
        Veltrix::JuceVeltrixLib::SendMidiMessageData record{row.size, row.data};
        const std::uint8_t* out = nullptr;
        std::size_t size = 0;
        EXPECT_EQ(ReadSendMidiMessage(&record, out, size), row.ok) << row.size;
        if (row.ok)
        {
            EXPECT_EQ(size, static_cast<std::size_t>(row.size));
        }
    }
    const std::uint8_t* out = nullptr;
    std::size_t size = 0;
    EXPECT_FALSE(ReadSendMidiMessage(nullptr, out, size));
}

TEST(SideChannelData, RoutesKeepOrderAndDuplicatesAndBoundEveryName)
{
    using Veltrix::JuceVeltrixLib::MidiThroughRoute;
    std::vector<MidiThroughRoute> records(3);
    std::memset(records.data(), 0, records.size() * sizeof(MidiThroughRoute));
    std::strcpy(records[0].input, "in");
    std::strcpy(records[0].output, "X");
    std::strcpy(records[1].input, "in");
    std::strcpy(records[1].output, "Y");
    std::memset(records[2].input, 'a', sizeof records[2].input); // no zero in the field
    std::strcpy(records[2].output, "X");
    Veltrix::JuceVeltrixLib::MidiThroughRoutesData data{3, records.data()};
    MidiThroughRoutes routes;
    ASSERT_TRUE(ReadMidiThroughRoutes(&data, routes));
    // The size is checked before the lookups below, because indexing the map with a missing key
    // would add an entry. Three records give two inputs, as "in" occurs twice.
    EXPECT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes["in"], (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(routes[std::string(256, 'a')], std::vector<std::string>{"X"});

    data = {-5, nullptr};
    // An old entry shows that a successful read replaces the contents and does not add to them.
    routes["stale"] = {"Z"};
    ASSERT_TRUE(ReadMidiThroughRoutes(&data, routes)); // a negative count is 0: no routes
    EXPECT_TRUE(routes.empty());
    data = {2, nullptr};
    EXPECT_FALSE(ReadMidiThroughRoutes(&data, routes));
    // Only three records stand behind this count, so it has to be refused before any record is
    // read.
    data = {kMaxMidiThroughRoutes + 1, records.data()};
    EXPECT_FALSE(ReadMidiThroughRoutes(&data, routes));
    EXPECT_FALSE(ReadMidiThroughRoutes(nullptr, routes));
}

TEST(SideChannel, ABroadcastSurvivesListenersThatLeaveOrJoin)
{
    using namespace Veltrix::JuceVeltrixLib;
    struct Host : IStandaloneHost
    {
        void HandleHostCommand(std::int32_t, void*) override {}
    } host;
    struct Listener : IStandaloneHostListener
    {
        IStandaloneHost* host = nullptr;
        IStandaloneHostListener* other = nullptr;
        int calls = 0;
        void OnHostNotification(std::int32_t, void*) override
        {
            ++calls;
            host->RemoveListener(this);
            if (other != nullptr)
                host->RemoveListener(other);
        }
    };
    Listener a, b;
    a.host = b.host = &host;
    // Each listener removes itself and the other, so the outcome is the same whichever is called
    // first.
    a.other = &b;
    b.other = &a;
    host.AddListener(&a);
    host.AddListener(&b);
    // The second registration of the same listener must not earn it another call after it has
    // removed itself.
    host.AddListener(&a);
    host.Broadcast(kTempoChanged, nullptr);
    // The first one called removes both: the second is not called any more.
    EXPECT_EQ(a.calls + b.calls, 1);
}

} // namespace
