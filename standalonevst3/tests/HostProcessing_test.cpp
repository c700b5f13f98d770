// Host pieces that need no device: the test table, the output-event bytes, the processing
// format rules and the block path without a plug-in.

#include "standalonevst3/src/Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace Veltrix::Standalone;
using Steinberg::Vst::Event;

// With 100 samples per period, index 25 is the positive peak and index 75 the negative one. A
// length of 0 still yields a table object, only with no samples, so callers can read its size
// without a null check.
TEST(TestTable, SineOfPeriodAtAmplitudePointEight)
{
    const auto table = BuildTestTable(100);
    ASSERT_EQ(table->samples.size(), 100u);
    EXPECT_NEAR(table->samples[0], 0.f, 1e-7f);
    EXPECT_NEAR(table->samples[25], 0.8f, 1e-6f);
    EXPECT_NEAR(table->samples[75], -0.8f, 1e-6f);
    EXPECT_TRUE(BuildTestTable(0)->samples.empty());
}

// The event is zeroed first, so fields that a case doesn't set have known values. The casts match
// the narrow integer fields of the SDK's struct.
Event NoteOn(int channel, int pitch, float velocity)
{
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = static_cast<Steinberg::int16>(channel);
    e.noteOn.pitch = static_cast<Steinberg::int16>(pitch);
    e.noteOn.velocity = velocity;
    return e;
}

// The number field is unsigned because values from 128 up select messages other than control
// changes. In the table below, value2 reaches the output just for 129 and 131.
Event Controller(int number, int channel, int value, int value2)
{
    Event e{};
    e.type = Event::kLegacyMIDICCOutEvent;
    e.midiCCOut.controlNumber = static_cast<Steinberg::uint8>(number);
    e.midiCCOut.channel = static_cast<Steinberg::int8>(channel);
    e.midiCCOut.value = static_cast<Steinberg::int8>(value);
    e.midiCCOut.value2 = static_cast<Steinberg::int8>(value2);
    return e;
}

// An empty byte list means that the event yields no MIDI message.
struct BytesCase
{
    Event event;
    std::vector<std::uint8_t> bytes;
};

// Levels are scaled by 127 and rounded: 0.5 gives 63.5 and so 64, 0.25 gives 31.75 and so 32.
// Channels are clamped to 0 to 15, so 20 becomes 15 and -3 becomes 0, while a pitch is masked to
// seven bits, turning 200 into 72.
TEST(OutputEvents, BecomeMidiBytes)
{
    Event off{};
    off.type = Event::kNoteOffEvent;
    off.noteOff.channel = 20;
    off.noteOff.pitch = 200;
    off.noteOff.velocity = -1.f;
    Event poly{};
    poly.type = Event::kPolyPressureEvent;
    poly.polyPressure.channel = -3;
    poly.polyPressure.pitch = 64;
    poly.polyPressure.pressure = 0.25f;
    const BytesCase cases[] = {
        {NoteOn(3, 60, 1.0f), {0x93, 60, 127}},
        {NoteOn(3, 60, 0.5f), {0x93, 60, 64}},
        {off, {0x8F, 200 & 0x7F, 0}},
        {poly, {0xA0, 64, 32}},
        {Controller(7, 1, 100, 0), {0xB1, 7, 100}},
        {Controller(128, 2, 90, 0), {0xD2, 90}},
        {Controller(129, 0, 0x11, 0x40), {0xE0, 0x11, 0x40}},
        {Controller(131, 4, 60, 33), {0xA4, 60, 33}},
        {Controller(130, 0, 5, 0), {}},
        {Controller(132, 0, 5, 0), {}},
    };
    for (const auto& c : cases)
    {
        std::uint8_t bytes[3] = {};
        const int n = EventToMidiBytes(c.event, bytes);
        // Only the first n bytes count; an n of 0 compares as an empty list.
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + n), c.bytes);
    }
}

// Both a sample rate and a block size above zero are needed before EnterProcessing succeeds. A
// valid format also passes its rate on to the clock, which needs it to turn samples into time.
TEST(Vst3Host, NoDeviceFormatLeavesTheHostNotReady)
{
    Vst3Host host;
    host.SetProcessFormat(0.f, 0);
    EXPECT_FALSE(host.IsReady());
    host.SetProcessFormat(48000.f, 0);
    EXPECT_FALSE(host.IsReady());
    EXPECT_FALSE(host.EnterProcessing());
    host.SetProcessFormat(48000.f, 256);
    EXPECT_TRUE(host.IsReady());
    EXPECT_FLOAT_EQ(host.GetSampleRate(), 48000.f);
    EXPECT_FLOAT_EQ(host.Clock().GetSampleRate(), 48000.f);
    host.StopProcessing();
    EXPECT_FALSE(host.IsReady());
}

// The buffers start with non-zero values, so silence has to be written and not just left there.
// ProcessBlock runs between a successful EnterProcessing and its matching LeaveProcessing.
TEST(Vst3Host, BlocksWithoutAPluginAreSilent)
{
    Vst3Host host;
    host.SetProcessFormat(48000.f, 64);
    std::vector<float> left(64, 0.7f), right(64, -0.3f);
    float* outputs[] = {left.data(), right.data()};
    ASSERT_TRUE(host.EnterProcessing());
    host.ProcessBlock(nullptr, 0, outputs, 2, 64);
    host.LeaveProcessing();
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(left[static_cast<std::size_t>(i)], 0.f);
        EXPECT_EQ(right[static_cast<std::size_t>(i)], 0.f);
    }
}

// The data pointer carries no type, so each command fixes what it must point to: a float for the
// tempo, one byte for the filter and the follow flag, a 32-bit integer for the sync mode.
TEST(Vst3Host, SideChannelCommandsOfTheClock)
{
    using namespace Veltrix::JuceVeltrixLib;
    Vst3Host host;
    float tempo = 97.5f;
    host.HandleHostCommand(kSetTempo, &tempo);
    EXPECT_FLOAT_EQ(host.GetTempo(), 97.5f);
    float bad = NAN;
    host.HandleHostCommand(kSetTempo, &bad);
    EXPECT_FLOAT_EQ(host.GetTempo(), 97.5f);
    std::uint8_t filter = 5;
    host.HandleHostCommand(kSetMidiChannelFilter, &filter);
    EXPECT_EQ(host.GetMidiChannelFilter(), 5);
    std::int32_t mode = 3;
    host.HandleHostCommand(kSetSyncMode, &mode);
    EXPECT_EQ(host.Clock().GetSyncMode(), 3);
    std::uint8_t follow = 0;
    host.HandleHostCommand(kSetFollowMidiTransport, &follow);
    EXPECT_FALSE(host.Clock().GetFollowTransport());
    host.HandleHostCommand(kSetTempo, nullptr); // missing data is ignored
    // An unknown command must simply return, so no expectation follows.
    host.HandleHostCommand(99, nullptr);
}

} // namespace
