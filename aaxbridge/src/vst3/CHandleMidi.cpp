/*
 * Translates MIDI in both directions. On input, PushInputMidiEvents walks the packets of a block:
 * notes and poly pressure go into the loader's event list, while the other channel messages become
 * parameter changes for the processor, with the same value pushed to guiValues. On output,
 * OnOutputEvent builds one packet per supported event and posts it to the node set beforehand. Two
 * atomic counters carry controllers that found no mapping over to TakeDeferredLogs, which does the
 * logging.
 */
#include "aaxbridge/src/vst3/CHandleMidi.h"

#include "aaxbridge/src/vst3/CGuiValueQueue.h"

#include "aaxkit/AAX_IMIDINode.h"
#include "aaxkit/AAX_MIDI.h"

#include "basictools/Log.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Adds one automation point to the queue of the given parameter. index first receives the queue's
// position and then the point's; neither is used afterwards. If no queue is handed out, the point
// is dropped.
void AddPoint(ParameterChanges& changes, int32 id, int32 offset, ParamValue value)
{
    int32 index = 0;
    if (IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(id), index))
        queue->addPoint(offset, value, index);
}

// Clamping comes before scaling, so the result stays within 0 to 127 and can't set the status bit
// of a data byte. Halves round up: 0.5 gives 63.5 and so 64.
unsigned char ToSeven(double normalized)
{
    const long value = std::lround(std::clamp(normalized, 0.0, 1.0) * 127.0);
    return static_cast<unsigned char>(value);
}
} // namespace

void CHandleMidi::PushInputMidiEvents(const AAX_CMidiStream* stream, CVST3Loader& loader, CGuiValueQueue& guiValues,
                                      int32 sampleCount)
{
    if (stream == nullptr || stream->mBuffer == nullptr)
        return;
    // The event list can be null. Notes and poly pressure are then dropped, but parameter changes
    // still go through.
    EventList* events = loader.GetInputEvents();
    ParameterChanges& changes = loader.GetInputParameterChanges();
    const int32 lastSample = sampleCount > 0 ? sampleCount - 1 : 0;
    for (std::uint32_t i = 0; i < stream->mBufferSize; ++i)
    {
        const AAX_CMidiPacket& packet = stream->mBuffer[i];
        const unsigned char status = packet.mData[0];
        // Only channel messages pass: a first byte below 0x80 is no status byte, and 0xF0 and
        // above are system messages, which have no channel in the low four bits.
        if (status < 0x80 || status >= 0xF0)
            continue;
        const int16 channel = static_cast<int16>(status & 0x0F);
        // Data bytes are masked: a raw byte indexes 130-entry tables.
        const int data1 = packet.mData[1] & 0x7F;
        const int data2 = packet.mData[2] & 0x7F;
        // The unsigned time stamp is capped before the cast so that it can't turn negative. In a
        // block of 512 samples a stamp of 600 becomes 511; in an empty block every stamp becomes
        // 0.
        const int32 offset = std::min<int32>(static_cast<int32>(std::min<std::uint32_t>(packet.mTimestamp, 0x7FFFFFFF)), lastSample);

        Event event{};
        event.busIndex = 0;
        event.sampleOffset = offset;
        event.ppqPosition = 0;
        event.flags = packet.mIsImmediate ? Event::kIsLive : 0;
        const int32* map = loader.GetMidiMap(channel);

        switch (status & 0xF0)
        {
        case 0x80:
            event.type = Event::kNoteOffEvent;
            // The note id of -1 means that the event carries none, so a note-off is matched to its
            // note by channel and pitch.
            event.noteOff = {channel, static_cast<int16>(data1), data2 / 127.0f, -1, 0.0f};
            if (events != nullptr)
                events->addEvent(event);
            break;
        case 0x90:
            // A velocity of 0 stays a note-on.
            event.type = Event::kNoteOnEvent;
            // The field order differs from noteOff: tuning stands before velocity, and length
            // before the note id.
            event.noteOn = {channel, static_cast<int16>(data1), 0.0f, data2 / 127.0f, 0, -1};
            if (events != nullptr)
                events->addEvent(event);
            break;
        case 0xA0:
            event.type = Event::kPolyPressureEvent;
            event.polyPressure = {channel, static_cast<int16>(data1), data2 / 127.0f, -1};
            if (events != nullptr)
                events->addEvent(event);
            break;
        case 0xB0:
            if (map == nullptr)
            {
                mChannelEmpty.fetch_add(1, std::memory_order_relaxed);
            }
            else if (map[data1] == -1)
            {
                mParamNotDefined.fetch_add(1, std::memory_order_relaxed);
            }
            else
            {
                // The value takes two routes: to the processor with its sample offset, and to the
                // queue for the edit controller without one.
                const ParamValue value = data2 / 127.0;
                AddPoint(changes, map[data1], offset, value);
                guiValues.Push(static_cast<ParamID>(map[data1]), value);
            }
            break;
        case 0xC0:
        {
            const int32 id = loader.GetProgramChangeParameter(channel);
            const int32 steps = loader.GetProgramChangeStepCount(channel);
            // The step count must be positive, as it is the divisor below, and must not be less
            // than the program number, which keeps the value at 1 or under. With 127 steps program
            // 64 gives about 0.504; with 15 steps program 20 is ignored.
            if (id != -1 && steps > 0 && steps >= data1)
            {
                const ParamValue value = static_cast<ParamValue>(data1) / steps;
                loader.QueueMidiChange(static_cast<ParamID>(id), value, offset);
                guiValues.Push(static_cast<ParamID>(id), value);
            }
            break;
        }
        case 0xD0:
            // Channel pressure and pitch bend sit in the map behind the 128 controllers. Unlike a
            // controller, either one is dropped without being counted when it has no mapping.
            if (map != nullptr && map[ControllerNumbers::kAfterTouch] != -1)
            {
                const ParamValue value = data1 / 127.0;
                AddPoint(changes, map[ControllerNumbers::kAfterTouch], offset, value);
                guiValues.Push(static_cast<ParamID>(map[ControllerNumbers::kAfterTouch]), value);
            }
            break;
        case 0xE0:
            if (map != nullptr && map[ControllerNumbers::kPitchBend] != -1)
            {
                // The second data byte holds the upper seven bits. The wheel's centre, bytes 0 and
                // 64, gives 8192 / 16383, slightly above 0.5; both bytes at 127 give exactly 1.
                const ParamValue value = (((data2 << 7) & 0x3FFF) | data1) / 16383.0;
                AddPoint(changes, map[ControllerNumbers::kPitchBend], offset, value);
                guiValues.Push(static_cast<ParamID>(map[ControllerNumbers::kPitchBend]), value);
            }
            break;
        default:
            break;
        }
    }
}

void CHandleMidi::OnOutputEvent(const Event& event, int32 blockOffset)
{
    if (mOutputNode == nullptr)
        return;
    AAX_CMidiPacket packet;
    // A negative sum is raised to 0, since the cast to unsigned would turn it into a huge time
    // stamp.
    packet.mTimestamp = static_cast<std::uint32_t>(std::max(0, event.sampleOffset + blockOffset));
    packet.mIsImmediate = false;
    switch (event.type)
    {
    case Event::kNoteOnEvent:
        packet.mData[0] = static_cast<unsigned char>(0x90 | (event.noteOn.channel & 0x0F));
        packet.mData[1] = static_cast<unsigned char>(event.noteOn.pitch & 0x7F);
        packet.mData[2] = ToSeven(event.noteOn.velocity);
        packet.mLength = 3;
        break;
    case Event::kNoteOffEvent:
        packet.mData[0] = static_cast<unsigned char>(0x80 | (event.noteOff.channel & 0x0F));
        packet.mData[1] = static_cast<unsigned char>(event.noteOff.pitch & 0x7F);
        packet.mData[2] = ToSeven(event.noteOff.velocity);
        packet.mLength = 3;
        break;
    case Event::kPolyPressureEvent:
        packet.mData[0] = static_cast<unsigned char>(0xA0 | (event.polyPressure.channel & 0x0F));
        packet.mData[1] = static_cast<unsigned char>(event.polyPressure.pitch & 0x7F);
        packet.mData[2] = ToSeven(event.polyPressure.pressure);
        packet.mLength = 3;
        break;
    case Event::kLegacyMIDICCOutEvent:
    {
        const LegacyMIDICCOutEvent& cc = event.midiCCOut;
        const unsigned char channel = static_cast<unsigned char>(cc.channel & 0x0F);
        const unsigned char value = static_cast<unsigned char>(cc.value & 0x7F);
        // Control numbers below 128 are real controllers. The ones above stand for other message
        // types, each of which needs its own status byte and length.
        if (cc.controlNumber < 128)
        {
            packet.mData[0] = static_cast<unsigned char>(0xB0 | channel);
            packet.mData[1] = cc.controlNumber;
            packet.mData[2] = value;
            packet.mLength = 3;
        }
        else if (cc.controlNumber == ControllerNumbers::kAfterTouch)
        {
            packet.mData[0] = static_cast<unsigned char>(0xD0 | channel);
            packet.mData[1] = value;
            packet.mLength = 2;
        }
        else if (cc.controlNumber == ControllerNumbers::kPitchBend)
        {
            packet.mData[0] = static_cast<unsigned char>(0xE0 | channel);
            packet.mData[1] = value;
            // value holds the lower seven bits of the bend and value2 the upper seven, the same
            // byte order that the input side reads.
            packet.mData[2] = static_cast<unsigned char>(cc.value2 & 0x7F);
            packet.mLength = 3;
        }
        else if (cc.controlNumber == ControllerNumbers::kCtrlProgramChange)
        {
            packet.mData[0] = static_cast<unsigned char>(0xC0 | channel);
            packet.mData[1] = value;
            packet.mLength = 2;
        }
        else
        {
            // Leaving here skips the post at the end, so a packet that was never filled in is not
            // sent.
            return;
        }
        break;
    }
    default:
        return;
    }
    mOutputNode->PostMIDIPacket(&packet);
}

void CHandleMidi::TakeDeferredLogs()
{
    // exchange reads and clears in one step, so an increment arriving meanwhile counts for the
    // next call. However high the count, one line is logged. Relaxed order is enough because the
    // counters guard no other data.
    if (mParamNotDefined.exchange(0, std::memory_order_relaxed) != 0)
        VLOG("midi", kLogWarning, "CHandleMidi::PushInputMidiEvents Param not define");
    if (mChannelEmpty.exchange(0, std::memory_order_relaxed) != 0)
        VLOG("midi", kLogError, "CHandleMidi::PushInputMidiEvents Input Controller Event - channel empty");
}
