// The JACK MIDI ports against a real private jackd (dummy driver) and a JACK client of the tests.

#include "midiports/JackCycleTracker.h"
#include "midiports/JackMidiClient.h"
#include "midiports/JackMidiInput.h"
#include "midiports/JackMidiOutput.h"
#include "midiports/JackMidiPortBackend.h"
#include "midiports/MidiPortBackend.h"
#include "midiports/tests/JackTestClient.h"
#include "midiports/tests/MidiRecorder.h"
#include "testsupport/PrivateJackServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace Veltrix::MidiPorts;
using namespace Veltrix::MidiPorts::Testing;
using Veltrix::TestSupport::PrivateJackServer;

namespace {

// A server at 256 frames, 48 kHz that every client of the process reaches by default.
PrivateJackServer::Options DefaultServer()
{
    PrivateJackServer::Options options;
    options.periodFrames = 256;
    options.sampleRate = 48000;
    options.namePrefix = "midiports";
    options.exportAsDefault = true;
    return options;
}

PrivateJackServer* gServer = nullptr;

class JackServerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gServer = new PrivateJackServer(DefaultServer());
        std::string error;
        ASSERT_TRUE(gServer->Start(&error)) << error;
    }
    void TearDown() override
    {
        delete gServer;
        gServer = nullptr;
    }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new JackServerEnvironment);

// What to add to JACK's microseconds to get those of MidiPortTimeNow(), the clock of every time
// stamp: read now, between two readings of JACK's clock.
double JackToTimeStampClockUs()
{
    // The reading taken in the shortest time of three: one preempted between its reads is off by
    // half the time lost (two frames seen in a sanitizer run).
    double offset = 0.0;
    double tightest = 0.0;
    for (int reading = 0; reading < 3; ++reading)
    {
        const double before = static_cast<double>(jack_get_time());
        const double stampClock = MidiPortTimeNow() * 1.0e6;
        const double after = static_cast<double>(jack_get_time());
        if (reading == 0 || after - before < tightest)
        {
            tightest = after - before;
            offset = stampClock - 0.5 * (before + after);
        }
    }
    return offset;
}

std::unique_ptr<MidiPortBackend> MakeJackBackend()
{
    MidiPortBackendOptions options;
    options.jackClientName = "midiports_under_test";
    auto backend = CreateMidiPortBackend(options);
    EXPECT_EQ(backend->GetKind(), MidiPortBackendKind::kJack);
    return backend;
}

// One backend and one test client, the client's "out" feeding an input of the layer and the layer's
// output feeding the client's "in".
class JackMidiPortsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        backend = MakeJackBackend();
        const std::string name = std::string("mptest_")
                                 + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(client.Open(name.substr(0, 60)));
        period = client.GetPeriod();
    }

    std::unique_ptr<MidiPortInput> OpenStartedInput(MidiRecorder& recorder)
    {
        std::string error;
        auto input = backend->OpenInput(client.GetOutName(), recorder, &error);
        EXPECT_NE(input, nullptr) << error;
        if (input)
            input->Start();
        return input;
    }

    std::unique_ptr<MidiPortOutput> OpenOutput()
    {
        std::string error;
        auto output = backend->OpenOutput(client.GetInName(), &error);
        EXPECT_NE(output, nullptr) << error;
        return output;
    }

    // A frame far enough ahead that the client plays it exactly.
    jack_nframes_t Soon() const { return client.Now() + 4 * period; }

    std::unique_ptr<MidiPortBackend> backend;
    JackTestClient client;
    jack_nframes_t period = 0;
};

bool Contains(const std::vector<MidiPortInfo>& list, const std::string& name)
{
    return std::any_of(list.begin(), list.end(), [&](const MidiPortInfo& info) { return info.name == name; });
}

std::vector<std::uint8_t> Sequenced(int sequence)
{
    // Polyphonic pressure carries 14 bits of sequence number in its two data bytes.
    return {0xA0, static_cast<std::uint8_t>((sequence >> 7) & 0x7F), static_cast<std::uint8_t>(sequence & 0x7F)};
}

int SequenceOf(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() == 3 && bytes[0] == 0xA0 ? (bytes[1] << 7) | bytes[2] : -1;
}

std::vector<std::uint8_t> Sysex(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    bytes.front() = 0xF0;
    for (std::size_t i = 1; i + 1 < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 128);
    bytes.back() = 0xF7;
    return bytes;
}

} // namespace

TEST(JackMidiPortFactory, ChoosesJackWhenAServerRunsAndAlsaOtherwise)
{
    {
        auto backend = MakeJackBackend();
        EXPECT_EQ(backend->GetName(), "JACK");
    }
    struct Case
    {
        const char* audioType;
        bool forceAlsa;
        bool serverReachable;
        MidiPortBackendKind expected;
    };
    const Case cases[] = {
        {"JACK", false, true, MidiPortBackendKind::kJack},
        {"ALSA", false, true, MidiPortBackendKind::kJack}, // a JACK server runs
        {"ALSA", true, true, MidiPortBackendKind::kAlsa},
        {"JACK", false, false, MidiPortBackendKind::kAlsa}, // JACK asked for, but no server answers
        {"ALSA", false, false, MidiPortBackendKind::kAlsa},
    };
    for (const Case& c : cases)
    {
        if (!c.serverReachable)
            setenv("JACK_DEFAULT_SERVER", "midiports_no_such_server", 1);
        MidiPortBackendOptions options;
        options.audioDeviceType = c.audioType;
        options.forceAlsa = c.forceAlsa;
        auto backend = CreateMidiPortBackend(options);
        setenv("JACK_DEFAULT_SERVER", gServer->Name().c_str(), 1);
        ASSERT_NE(backend, nullptr);
        EXPECT_EQ(backend->GetKind(), c.expected) << c.audioType << " force=" << c.forceAlsa << " server=" << c.serverReachable;
        EXPECT_EQ(backend->GetName(), c.expected == MidiPortBackendKind::kJack ? "JACK" : "ALSA");
    }
}

TEST_F(JackMidiPortsTest, ListsTheMidiPortsOfOtherClientsByNameAndIdentifier)
{
    const auto inputs = backend->GetInputs();
    const auto outputs = backend->GetOutputs();
    const MidiPortInfo source{client.GetOutName(), client.GetOutName()};
    const MidiPortInfo destination{client.GetInName(), client.GetInName()};
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), source), inputs.end());
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), destination), outputs.end());
    // Directions are not mixed, audio ports are not MIDI devices.
    EXPECT_FALSE(Contains(inputs, client.GetInName()));
    EXPECT_FALSE(Contains(outputs, client.GetOutName()));
    const std::string audio = client.GetOutName().substr(0, client.GetOutName().rfind(':')) + ":audio";
    EXPECT_FALSE(Contains(inputs, audio));

    // The program's own ports never show up as devices.
    MidiRecorder recorder;
    auto input = OpenStartedInput(recorder);
    auto output = OpenOutput();
    auto* jackInput = dynamic_cast<JackMidiInput*>(input.get());
    auto* jackOutput = dynamic_cast<JackMidiOutput*>(output.get());
    ASSERT_NE(jackInput, nullptr);
    ASSERT_NE(jackOutput, nullptr);
    ASSERT_FALSE(jackInput->GetOwnPortName().empty());
    EXPECT_NE(jack_port_by_name(client.GetClient(), jackInput->GetOwnPortName().c_str()), nullptr);
    EXPECT_FALSE(Contains(backend->GetInputs(), jackOutput->GetOwnPortName()));
    EXPECT_FALSE(Contains(backend->GetOutputs(), jackInput->GetOwnPortName()));
    EXPECT_EQ(input->GetInfo(), source);
    EXPECT_EQ(output->GetInfo(), destination);

    // A client that leaves takes its devices with it.
    client.Close();
    EXPECT_FALSE(Contains(backend->GetInputs(), source.name));
    EXPECT_FALSE(Contains(backend->GetOutputs(), destination.name));
}

TEST_F(JackMidiPortsTest, OpeningWhatIsNoMidiDeviceOfThatDirectionFails)
{
    MidiRecorder recorder;
    auto own = OpenOutput();
    const std::string ownPort = dynamic_cast<JackMidiOutput&>(*own).GetOwnPortName();
    const std::string audio = client.GetOutName().substr(0, client.GetOutName().rfind(':')) + ":audio";
    for (const std::string& identifier : {std::string("nosuchclient:port"), std::string(), client.GetInName(), audio, ownPort})
    {
        std::string error;
        EXPECT_EQ(backend->OpenInput(identifier, recorder, &error), nullptr) << identifier;
        EXPECT_FALSE(error.empty()) << identifier;
    }
    for (const std::string& identifier : {std::string("nosuchclient:port"), client.GetOutName(), audio})
    {
        std::string error;
        EXPECT_EQ(backend->OpenOutput(identifier, &error), nullptr) << identifier;
        EXPECT_FALSE(error.empty()) << identifier;
    }
}

TEST_F(JackMidiPortsTest, InputTimeStampsAreTheFramesOfTheEventsOnTheHighResolutionClock)
{
    MidiRecorder recorder;
    auto input = OpenStartedInput(recorder);
    const jack_nframes_t start = Soon();
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(client.Schedule(start + static_cast<jack_nframes_t>(i) * 37, Sequenced(i)));
    const auto played = client.WaitPlayed(kCount, 3000);
    const auto received = recorder.Wait(kCount, 3000);
    {
        auto& jack = dynamic_cast<JackMidiPortBackend&>(*backend).GetClient();
        EXPECT_FALSE(jack.IsServerGone());
        EXPECT_EQ(jack.GetDroppedInputCount(), 0u);
    }
    ASSERT_EQ(played.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    const double now = MidiPortTimeNow();
    const double rate = static_cast<double>(jack_get_sample_rate(client.GetClient()));
    for (int i = 0; i < kCount; ++i)
    {
        ASSERT_EQ(SequenceOf(received[i].bytes), i);
        EXPECT_EQ(played[i].frame, start + static_cast<jack_nframes_t>(i) * 37);
        // On the monotonic clock, read by the test's own client when it began the cycle that
        // played the message: the cycle began at most that reading, and not long before it (the
        // client's wake-up after the cycle's start, late on a loaded machine).
        const double seen = played[i].cycleSeenUs * 1.0e-6 + played[i].cycleOffset / rate;
        EXPECT_LE(received[i].timeStamp, seen + 100.0e-6) << i;
        EXPECT_GE(received[i].timeStamp, seen - 20.0e-3) << i;
        EXPECT_LT(received[i].timeStamp, now);
        EXPECT_GT(received[i].timeStamp, now - 1.0);
        if (i > 0 && played[i].frame / period == played[i - 1].frame / period)
        {
            // Same cycle: the spacing is the frame spacing at the cycle's measured rate.
            const double spacing = received[i].timeStamp - received[i - 1].timeStamp;
            EXPECT_NEAR(spacing, 37.0 / 48000.0, 37.0 / 48000.0 * 0.05) << i;
        }
    }
}

TEST_F(JackMidiPortsTest, ShortAndSystemExclusiveMessagesPassWholeBothWays)
{
    MidiRecorder recorder;
    auto input = OpenStartedInput(recorder);
    auto output = OpenOutput();
    const std::vector<std::vector<std::uint8_t>> messages = {
        {0x90, 60, 100},                  // note on
        {0x80, 60, 0},                    // note off
        {0xB3, 7, 99},                    // control change
        {0xC5, 12},                       // program change
        {0xD1, 64},                       // channel pressure
        {0xE0, 0x00, 0x40},               // pitch bend
        {0xF2, 0x10, 0x02},               // song position
        {0xF8},                           // clock
        {0xFA},                           // start
        {0xFF},                           // system reset
        {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, // general MIDI on
        Sysex(300),
        Sysex(3000),
    };
    for (const auto& message : messages)
    {
        const std::size_t before = recorder.count.load();
        ASSERT_TRUE(client.Schedule(Soon(), message));
        const auto received = recorder.Wait(before + 1, 2000);
        ASSERT_EQ(received.size(), before + 1) << "size " << message.size();
        EXPECT_EQ(received.back().bytes, message);
        EXPECT_EQ(received.back().source, client.GetOutName());

        ASSERT_TRUE(output->Send(message.data(), message.size()));
        const auto arrived = client.WaitReceived(1, 2000);
        ASSERT_EQ(arrived.size(), 1u) << "size " << message.size();
        EXPECT_EQ(arrived.front().bytes, message);
    }
}

TEST_F(JackMidiPortsTest, WhatIsNotAMessageIsNeitherDeliveredNorSent)
{
    MidiRecorder recorder;
    auto input = OpenStartedInput(recorder);
    auto output = OpenOutput();
    // A data byte first (running status is not allowed on JACK), then a marker.
    const jack_nframes_t at = Soon();
    ASSERT_TRUE(client.Schedule(at, {0x40, 0x7F}));
    ASSERT_TRUE(client.Schedule(at + 1, Sequenced(7)));
    const auto received = recorder.Wait(1, 2000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(recorder.Take().size(), 1u);
    EXPECT_EQ(SequenceOf(received.front().bytes), 7);

    const std::uint8_t data[] = {0x40, 0x7F};
    EXPECT_FALSE(output->Send(data, 2));
    EXPECT_FALSE(output->Send(data, 0));
    EXPECT_FALSE(output->Send(nullptr, 3));
    const auto tooLong = Sysex(JackMidiClient::kOutputRingBytes);
    EXPECT_FALSE(output->Send(tooLong.data(), tooLong.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(client.TakeReceived().empty());
}

TEST_F(JackMidiPortsTest, AThousandMessagesPerSecondArriveInOrderWithNoneLost)
{
    MidiRecorder recorder;
    auto input = OpenStartedInput(recorder);
    // A second client receives, so that no feedback loop (which JACK breaks with a cycle of delay)
    // stands between the layer's output and its receiver.
    JackTestClient sink;
    ASSERT_TRUE(sink.Open("mptest_sink"));
    std::string error;
    auto output = backend->OpenOutput(sink.GetInName(), &error);
    ASSERT_NE(output, nullptr) << error;
    constexpr int kCount = 2000;

    // In: one message every 48 frames (1 ms at 48 kHz).
    const jack_nframes_t start = Soon();
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(client.Schedule(start + static_cast<jack_nframes_t>(i) * 48, Sequenced(i)));
    // Out: one Send a millisecond from a thread, as the "MIDI Output" worker would.
    std::vector<jack_nframes_t> sendFrames(kCount);
    std::thread sender([&] {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < kCount; ++i)
        {
            std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(1);
            const auto bytes = Sequenced(i);
            sendFrames[static_cast<std::size_t>(i)] = sink.Now();
            EXPECT_TRUE(output->Send(bytes.data(), bytes.size()));
        }
    });
    sender.join();
    const auto received = recorder.Wait(kCount, 5000);
    const auto arrived = sink.WaitReceived(kCount, 5000);
    auto& jack = dynamic_cast<JackMidiPortBackend&>(*backend).GetClient();
    EXPECT_EQ(jack.GetDroppedInputCount(), 0u);
    EXPECT_EQ(jack.GetDroppedOutputCount(), 0u);
    const auto played = client.WaitPlayed(kCount, 1000);
    ASSERT_EQ(played.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    ASSERT_EQ(arrived.size(), static_cast<std::size_t>(kCount));
    int onTime = 0;
    int apart = 0;      // pairs of messages played at different frames
    int stampedApart = 0;
    for (int i = 0; i < kCount; ++i)
    {
        ASSERT_EQ(SequenceOf(received[static_cast<std::size_t>(i)].bytes), i);
        ASSERT_EQ(SequenceOf(arrived[static_cast<std::size_t>(i)].bytes), i);
        if (i > 0)
        {
            // Messages of one frame share a time stamp; that happens only when the test client's
            // cycle came late (a slowed build) and it played the overdue ones together. A stamp
            // never goes back; around a late cycle of the layer's own a message may keep the one
            // of the message before.
            const auto previous = static_cast<std::size_t>(i) - 1;
            const double stamp = received[static_cast<std::size_t>(i)].timeStamp;
            const double previousStamp = received[previous].timeStamp;
            EXPECT_GE(stamp, previousStamp) << i;
            if (played[static_cast<std::size_t>(i)].frame != played[previous].frame)
            {
                ++apart;
                stampedApart += stamp > previousStamp ? 1 : 0;
            }
            else
            {
                EXPECT_EQ(stamp, previousStamp) << i;
            }
        }
        // Each message leaves one period after its Send, to the frame, unless its cycle came late.
        const auto latency = static_cast<std::int32_t>(arrived[static_cast<std::size_t>(i)].frame - sendFrames[static_cast<std::size_t>(i)]);
        EXPECT_GE(latency, 0) << i;
        EXPECT_LE(latency, static_cast<std::int32_t>(3 * period)) << i;
        if (std::abs(latency - static_cast<std::int32_t>(period)) <= 3)
            ++onTime;
    }
    EXPECT_GE(stampedApart, apart * 95 / 100) << "of " << apart << " messages played a frame apart";
    EXPECT_GE(onTime, kCount * 9 / 10);
    if (onTime < kCount * 9 / 10)
        for (int i = 0; i < 20; ++i)
            std::printf("latency %d: %d frames\n", i,
                        static_cast<int>(arrived[static_cast<std::size_t>(i)].frame - sendFrames[static_cast<std::size_t>(i)]));
}

// Timed sends, made the way the "MIDI Output" worker makes them: in bursts, each message stamped with
// the time of its own frame. Whatever the moment of each burst, every message must arrive at its
// frame plus the output's latency, so that the spacing is the frames' own.
struct TimedCase
{
    const char* name;
    // When the sender sends a message: false, early in the cycle of its frame (one period of
    // latency holds it); true, in the cycle after (one period has passed, two hold it).
    bool inTheNextCycle;
    // The latency every message must show (a switch from one to two is allowed once, and only when
    // one is asked for).
    int latencyPeriods;
};

class JackMidiTimedOutputTest : public JackMidiPortsTest, public ::testing::WithParamInterface<TimedCase>
{
};

TEST_P(JackMidiTimedOutputTest, MessagesLeaveAtTheirFramePlusAConstantLatency)
{
    const TimedCase& c = GetParam();
    JackTestClient sink;
    ASSERT_TRUE(sink.Open("mptest_timed_sink"));
    std::string error;
    auto output = backend->OpenOutput(sink.GetInName(), &error);
    ASSERT_NE(output, nullptr) << error;
    auto& jack = dynamic_cast<JackMidiPortBackend&>(*backend).GetClient();

    constexpr int kCount = 300;
    constexpr jack_nframes_t kSpacing = 37; // never a divisor of the period: every offset is met
    const jack_nframes_t start = sink.Now() + 2 * period;
    std::vector<jack_nframes_t> frames(kCount);
    for (int i = 0; i < kCount; ++i)
        frames[static_cast<std::size_t>(i)] = start + static_cast<jack_nframes_t>(i) * kSpacing;
    std::thread sender([&] {
        int next = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (next < kCount && std::chrono::steady_clock::now() < deadline)
        {
            // A burst: every message whose moment has come, stamped with its frame's time.
            const jack_nframes_t cycle = jack_last_frame_time(sink.GetClient());
            const jack_nframes_t now = sink.Now();
            // For two periods, once the cycle's process callbacks have run (the sink's, after the
            // layer's: a loaded machine may run them late in the cycle); for one, early enough in
            // the cycle that the next cycle's have not.
            jack_nframes_t processed = 0;
            if (c.inTheNextCycle ? !(sink.LastProcessedCycle(&processed) && processed == cycle)
                                 : now - cycle >= period / 2)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                continue;
            }
            const double offsetUs = JackToTimeStampClockUs();
            // As the worker sends a block's messages: those of the cycle under way (one period
            // holds them), or those of the cycle before (it takes two).
            auto due = [&](jack_nframes_t frame) {
                return c.inTheNextCycle ? static_cast<std::int32_t>(cycle - frame) > 0
                                        : static_cast<std::int32_t>(cycle + period - frame) > 0;
            };
            while (next < kCount && due(frames[static_cast<std::size_t>(next)]))
            {
                const double time =
                    (static_cast<double>(jack_frames_to_time(sink.GetClient(), frames[static_cast<std::size_t>(next)]))
                     + offsetUs) * 1.0e-6;
                const auto bytes = Sequenced(next);
                EXPECT_TRUE(output->SendAt(bytes.data(), bytes.size(), time));
                ++next;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(700));
        }
    });
    sender.join();
    const auto arrived = sink.WaitReceived(kCount, 5000);
    EXPECT_EQ(jack.GetDroppedOutputCount(), 0u);
    ASSERT_EQ(arrived.size(), static_cast<std::size_t>(kCount)) << c.name;

    int switches = 0;
    int atOnePeriod = 0;
    std::int32_t previousLatency = 0;
    for (int i = 0; i < kCount; ++i)
    {
        const auto& event = arrived[static_cast<std::size_t>(i)];
        ASSERT_EQ(SequenceOf(event.bytes), i) << c.name << ": in order";
        const auto latency = static_cast<std::int32_t>(event.frame - frames[static_cast<std::size_t>(i)]);
        const std::int32_t one = static_cast<std::int32_t>(period);
        const bool atOne = std::abs(latency - one) <= 1;
        const bool atTwo = std::abs(latency - 2 * one) <= 1;
        const bool expected = c.latencyPeriods == 2 ? atTwo : atOne || atTwo;
        atOnePeriod += atOne ? 1 : 0;
        EXPECT_TRUE(expected) << c.name << ", message " << i << ": " << latency << " frames";
        if (i > 0 && std::abs(latency - previousLatency) > 1)
        {
            ++switches;
            EXPECT_GT(latency, previousLatency) << c.name << ": the latency only ever grows, once";
        }
        previousLatency = latency;
    }
    EXPECT_LE(switches, c.latencyPeriods == 2 ? 0 : 1) << c.name;
    if (c.latencyPeriods == 1)
    {
        // Held by one period, the latency stays at one (a switch needs a sender stalled for half
        // a period).
        EXPECT_GE(atOnePeriod, kCount / 2) << c.name;
    }
    if (c.latencyPeriods == 2)
    {
        EXPECT_EQ(jack.GetOutputLatencyPeriods(0), 2) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, JackMidiTimedOutputTest,
    ::testing::Values(TimedCase{"sent in the cycle of their frame", false, 1},
                      TimedCase{"sent in the cycle after their frame", true, 2}),
    [](const ::testing::TestParamInfo<TimedCase>& info) { return info.param.latencyPeriods == 1 ? "OnePeriod" : "TwoPeriods"; });

TEST_F(JackMidiPortsTest, InputsStartStoppedAndDeliverNothingAfterStopOrClose)
{
    MidiRecorder recorder;
    std::string error;
    auto input = backend->OpenInput(client.GetOutName(), recorder, &error);
    ASSERT_NE(input, nullptr) << error;
    EXPECT_FALSE(input->IsStarted());
    // Steady traffic for the whole test: one message every 5 ms for 6 s, far longer than the
    // test needs even when each of its waits runs up to its bound on a loaded machine.
    const jack_nframes_t start = Soon();
    for (int i = 0; i < 1200; ++i)
        ASSERT_TRUE(client.Schedule(start + static_cast<jack_nframes_t>(i) * 240, Sequenced(i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(recorder.count.load(), 0u);

    input->Start();
    EXPECT_TRUE(input->IsStarted());
    recorder.Wait(10, 2000);
    input->Stop();
    EXPECT_FALSE(input->IsStarted());
    const std::size_t atStop = recorder.count.load();
    EXPECT_GE(atStop, 10u);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(recorder.count.load(), atStop);

    input->Start();
    recorder.Wait(atStop + 10, 2000);
    input.reset();
    const std::size_t atClose = recorder.count.load();
    EXPECT_GE(atClose, atStop + 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(recorder.count.load(), atClose);
    // Whatever was delivered stays in order.
    const auto received = recorder.Take();
    for (std::size_t i = 1; i < received.size(); ++i)
        EXPECT_LT(SequenceOf(received[i - 1].bytes), SequenceOf(received[i].bytes));
}

TEST_F(JackMidiPortsTest, StopAndCloseWaitForTheCallbackInProgress)
{
    for (bool close : {false, true})
    {
        MidiRecorder recorder;
        recorder.sleepMs.store(100);
        auto input = OpenStartedInput(recorder);
        ASSERT_TRUE(client.Schedule(Soon(), Sequenced(1)));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!recorder.inCallback.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(recorder.inCallback.load());
        if (close)
            input.reset();
        else
            input->Stop();
        EXPECT_FALSE(recorder.inCallback.load()) << (close ? "close" : "stop");
        EXPECT_EQ(recorder.count.load(), 1u);
    }
}

TEST_F(JackMidiPortsTest, ReopenedPortsWorkAgainAndDeliverEachMessageOnce)
{
    for (int round = 0; round < 5; ++round)
    {
        // A slow receiver leaves messages queued when its input closes ...
        MidiRecorder closing;
        closing.sleepMs.store(40);
        auto input = OpenStartedInput(closing);
        const jack_nframes_t at = Soon();
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(client.Schedule(at + static_cast<jack_nframes_t>(i), Sequenced(1000 + i)));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!closing.inCallback.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        input.reset();
        EXPECT_LT(closing.count.load(), 5u) << round;

        // ... and the input opened next on the same device gets none of them, only its own traffic.
        MidiRecorder reopened;
        input = OpenStartedInput(reopened);
        auto output = OpenOutput();
        ASSERT_TRUE(input && output);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_EQ(reopened.count.load(), 0u) << round;
        ASSERT_TRUE(client.Schedule(Soon(), Sequenced(round)));
        const auto received = reopened.Wait(1, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(reopened.Take().size(), 1u) << round;
        EXPECT_EQ(SequenceOf(received.back().bytes), round);

        const auto bytes = Sequenced(100 + round);
        ASSERT_TRUE(output->Send(bytes.data(), bytes.size()));
        const auto arrived = client.WaitReceived(1, 2000);
        ASSERT_EQ(arrived.size(), 1u) << round;
        EXPECT_EQ(SequenceOf(arrived.front().bytes), 100 + round);
    }
    // Closing took the program's ports away.
    auto& jack = dynamic_cast<JackMidiPortBackend&>(*backend).GetClient();
    const std::string pattern = jack.GetClientName() + ":.*";
    const char** own = jack_get_ports(client.GetClient(), pattern.c_str(), nullptr, 0);
    EXPECT_EQ(own, nullptr);
    if (own)
        jack_free(own);
}

TEST_F(JackMidiPortsTest, TwoInputsOnTwoSourcesAreTellApartByTheirIdentifiers)
{
    JackTestClient other;
    ASSERT_TRUE(other.Open("mptest_second_source"));
    MidiRecorder recorder;
    auto a = OpenStartedInput(recorder);
    std::string error;
    auto b = backend->OpenInput(other.GetOutName(), recorder, &error);
    ASSERT_NE(b, nullptr) << error;
    b->Start();
    ASSERT_TRUE(client.Schedule(Soon(), Sequenced(1)));
    ASSERT_TRUE(other.Schedule(other.Now() + 4 * period, Sequenced(2)));
    const auto received = recorder.Wait(2, 2000);
    ASSERT_EQ(received.size(), 2u);
    for (const auto& message : received)
        EXPECT_EQ(message.source, SequenceOf(message.bytes) == 1 ? client.GetOutName() : other.GetOutName());
}

TEST(JackMidiPortServerLoss, PortsFailCleanlyWhenTheServerGoes)
{
    const std::string previous = gServer->Name();
    PrivateJackServer server(DefaultServer());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error; // points JACK_DEFAULT_SERVER at it
    {
        auto backend = MakeJackBackend();
        JackTestClient client;
        ASSERT_TRUE(client.Open("mptest_server_loss"));
        MidiRecorder recorder;
        auto input = backend->OpenInput(client.GetOutName(), recorder, &error);
        auto output = backend->OpenOutput(client.GetInName(), &error);
        ASSERT_TRUE(input && output) << error;
        input->Start();

        server.Stop();
        auto& jack = dynamic_cast<JackMidiPortBackend&>(*backend).GetClient();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!jack.IsServerGone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(jack.IsServerGone());
        const auto bytes = Sequenced(1);
        EXPECT_FALSE(output->Send(bytes.data(), bytes.size()));
        EXPECT_TRUE(backend->GetInputs().empty());
        EXPECT_EQ(backend->OpenOutput("anything:in", &error), nullptr);
        const auto before = std::chrono::steady_clock::now();
        input.reset();
        output.reset();
        backend.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    }
    setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
}

namespace {

// Holds the process cycle of a client up while `hold` is set (the hook runs inside the cycle).
struct CycleStall
{
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
    std::atomic<int> cycles{0};
    static void Hook(void* arg)
    {
        auto* self = static_cast<CycleStall*>(arg);
        while (self->hold.load())
        {
            self->inside.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        self->inside.store(false);
        self->cycles.fetch_add(1);
    }
};

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// A port closed while a process cycle does not end (the wait for it gives up) may still be in that
// cycle's hands: it stays registered and its slot (and ring) is not handed out again until the
// cycle has ended; then the next open or close frees both.
TEST_F(JackMidiPortsTest, APortClosedDuringAStalledCycleIsKeptUntilTheCycleEnds)
{
    CycleStall stall;
    std::string error;
    auto jack = JackMidiClient::Open("mptest_stalled_cycle", &error);
    ASSERT_NE(jack, nullptr) << error;
    jack->SetCycleWaitTimeoutForTesting(std::chrono::milliseconds(20));
    jack->SetCycleHookForTesting(&CycleStall::Hook, &stall);
    const int first = jack->OpenOutput(client.GetInName(), &error);
    ASSERT_GE(first, 0) << error;
    const std::string name = jack->GetOwnPortName(first, false);
    ASSERT_FALSE(name.empty());

    stall.hold.store(true);
    ASSERT_TRUE(WaitFor([&] { return stall.inside.load(); }, 5000)) << "no process cycle";
    jack->CloseOutput(first);
    EXPECT_NE(jack_port_by_name(client.GetClient(), name.c_str()), nullptr)
        << "the port was unregistered under the cycle that may still use it";
    const int second = jack->OpenOutput(client.GetInName(), &error);
    ASSERT_GE(second, 0) << error;
    EXPECT_NE(second, first) << "the slot's ring was handed out while the stalled cycle may read it";

    stall.hold.store(false);
    const int cycles = stall.cycles.load();
    ASSERT_TRUE(WaitFor([&] { return stall.cycles.load() > cycles + 1; }, 5000));
    jack->CloseOutput(second);
    EXPECT_TRUE(WaitFor([&] { return jack_port_by_name(client.GetClient(), name.c_str()) == nullptr; }, 2000))
        << "the kept port was never released";
    EXPECT_EQ(jack->OpenOutput(client.GetInName(), &error), first) << "the kept slot was never freed";

    jack->SetCycleHookForTesting(nullptr, nullptr);
    jack.reset();
}

namespace {

// MIDI through as the program makes it: each message an input delivers is sent on at its time
// stamp plus one period (the block after its arrival). Counts what it was handed, by sequence.
class Through : public MidiPortInputCallback
{
public:
    Through(MidiPortOutput& output, double delay, int count) : delivered(count, 0), mOutput(output), mDelay(delay) {}
    void HandleMidiPortMessage(const MidiPortInput&, const std::uint8_t* data, std::size_t size,
                               double timeStamp) override
    {
        if (!mOutput.SendAt(data, size, timeStamp + mDelay))
            failed.fetch_add(1);
        const int i = size == 3 ? SequenceOf({data[0], data[1], data[2]}) : -1;
        if (i >= 0 && i < static_cast<int>(delivered.size()))
            ++delivered[static_cast<std::size_t>(i)];
    }
    std::atomic<int> failed{0};
    std::vector<int> delivered; // input thread; read once the input is closed

private:
    MidiPortOutput& mOutput;
    const double mDelay;
};

} // namespace

// The calls JACK makes around a cycle held up beyond its period (as seen from a stalled client),
// periods of 256 frames: what each call is to the client.
TEST(JackCycleTracker, TellsRepeatedAndLateCallsApart)
{
    struct Call
    {
        jack_nframes_t cycleStart;
        bool repeated;
        bool cameLate;
        bool inputsMayRepeat;
    };
    const std::vector<std::vector<Call>> sequences = {
        // On time, one cycle after the other.
        {{1024, false, false, false}, {1280, false, false, false}, {1536, false, false, false}},
        // Late, then the same cycle again.
        {{1024, false, false, false}, {3840, false, true, false}, {3840, true, false, true}, {4096, false, false, false}},
        // Late, then the next cycle before its senders ran (stale inputs), then after.
        {{1024, false, false, false}, {3840, false, true, false}, {4096, false, false, true}, {4096, true, false, true},
         {4352, false, false, false}},
        // Late, then its cycle twice more.
        {{1024, false, false, false}, {3840, false, true, false}, {3840, true, false, true}, {3840, true, false, true}},
        // Late every time.
        {{1024, false, false, false}, {1792, false, true, false}, {2560, false, true, true}, {3328, false, true, true}},
    };
    for (std::size_t s = 0; s < sequences.size(); ++s)
    {
        JackCycleTracker tracker;
        for (std::size_t c = 0; c < sequences[s].size(); ++c)
        {
            const Call& call = sequences[s][c];
            tracker.Begin(call.cycleStart, 256);
            EXPECT_EQ(tracker.IsRepeated(), call.repeated) << "sequence " << s << ", call " << c;
            EXPECT_EQ(tracker.CameLate(), call.cameLate) << "sequence " << s << ", call " << c;
            EXPECT_EQ(tracker.InputsMayRepeat(), call.inputsMayRepeat) << "sequence " << s << ", call " << c;
        }
    }
}

// Around a cycle held up beyond its period (a loaded machine) JACK calls twice, or three times,
// for one cycle, with input buffers still as the call before read them, or already written for
// the cycle after the one its times say: no input message may be delivered twice or stamped
// before the one it followed, and nothing the client writes to its outputs may be cleared away
// or written where the clients it feeds have run already. MIDI through passes each message the
// input delivered on once, in order; JACK loses those of the cycles it ran without the client.
TEST_F(JackMidiPortsTest, ThroughPassesEachMessageOnceAndInOrderAcrossALateCycle)
{
    JackTestClient sink;
    ASSERT_TRUE(sink.Open("mptest_through_sink"));
    std::string error;
    auto output = backend->OpenOutput(sink.GetInName(), &error);
    ASSERT_NE(output, nullptr) << error;
    auto& jack = dynamic_cast<JackMidiPortBackend&>(*backend).GetClient();
    const double rate = static_cast<double>(jack_get_sample_rate(client.GetClient()));
    constexpr int kCount = 3000; // 1.5 s, 24 frames apart
    constexpr jack_nframes_t kSpacing = 24;
    Through through(*output, period / rate, kCount);
    auto input = backend->OpenInput(client.GetOutName(), through, &error);
    ASSERT_NE(input, nullptr) << error;
    input->Start();

    const jack_nframes_t start = Soon();
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(client.Schedule(start + static_cast<jack_nframes_t>(i) * kSpacing, Sequenced(i)));
    // The program's cycle held up for 60 ms, twice.
    CycleStall stall;
    jack.SetCycleHookForTesting(&CycleStall::Hook, &stall);
    for (const int at : {kCount / 3, 2 * kCount / 3})
    {
        const jack_nframes_t frame = start + static_cast<jack_nframes_t>(at) * kSpacing;
        ASSERT_TRUE(WaitFor([&] { return static_cast<std::int32_t>(client.Now() - frame) >= 0; }, 10000));
        stall.hold.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        stall.hold.store(false);
    }
    std::vector<JackTestClient::Event> arrived;
    WaitFor([&] {
        for (auto& event : sink.TakeReceived())
            arrived.push_back(std::move(event));
        return !arrived.empty() && SequenceOf(arrived.back().bytes) == kCount - 1;
    }, 10000);
    jack.SetCycleHookForTesting(nullptr, nullptr);
    input.reset();
    EXPECT_EQ(through.failed.load(), 0);

    int previous = -1;
    int steady = 0;
    std::vector<bool> passed(kCount, false);
    for (std::size_t k = 0; k < arrived.size(); ++k)
    {
        const int i = SequenceOf(arrived[k].bytes);
        ASSERT_TRUE(i > previous && i < kCount) << "message " << i << " after " << previous << " (arrival " << k << ")";
        passed[static_cast<std::size_t>(i)] = true;
        if (k > 0 && i == previous + 1 && arrived[k].frame - arrived[k - 1].frame == kSpacing)
            ++steady;
        previous = i;
    }
    int delivered = 0;
    for (int i = 0; i < kCount; ++i)
    {
        const int times = through.delivered[static_cast<std::size_t>(i)];
        delivered += times > 0 ? 1 : 0;
        EXPECT_LE(times, 1) << "message " << i << " delivered " << times << " times";
        EXPECT_TRUE(times == 0 || passed[static_cast<std::size_t>(i)]) << "message " << i << " was lost on the way out";
    }
    EXPECT_GE(delivered, kCount * 8 / 10);
    // Only the few periods around each held-up cycle lose the spacing.
    EXPECT_GE(steady, static_cast<int>(arrived.size()) * 9 / 10) << "pairs of messages that kept their spacing";
}
