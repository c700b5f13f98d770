#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace Veltrix
{
namespace Standalone
{

// Group key of a MIDI message: the controller number of a control change, otherwise the status
// byte with its channel bits cleared (0x80 to 0xF0); -1 for an empty message.
int MidiGroupKey(const juce::MidiMessage& message);

// Whether a message of key `next` belongs to the controller sequence that `previous` started, so
// that an RPN/NRPN number with its data entry, or a bank select with its program change, is never
// split between two passes of the "MIDI Output" worker.
bool ContinuesMidiGroup(int previous, int next);

// How many messages a pass sends at least before it only finishes the current group.
inline constexpr int kMidiMessagesPerPass = 20;

// One pass over a single-consumer queue (the worker is its only consumer): up to 20 messages, then
// the rest of the controller group the last one belongs to. messageOf(element) gives the message of
// a queue element; send(element) sends it. Answers how many elements were sent.
template <class Queue, class MessageOf, class Send>
int SendMidiPass(Queue& queue, const std::atomic<bool>& stop, MessageOf&& messageOf, Send&& send)
{
    int sent = 0;
    int key = -1;
    while (sent < kMidiMessagesPerPass && !stop.load(std::memory_order_relaxed) && queue.read_available() != 0)
    {
        const auto& element = queue.front();
        key = MidiGroupKey(messageOf(element));
        send(element);
        queue.pop();
        ++sent;
    }
    while (sent > 0 && !stop.load(std::memory_order_relaxed) && queue.read_available() != 0)
    {
        const auto& element = queue.front();
        const int next = MidiGroupKey(messageOf(element));
        if (!ContinuesMidiGroup(key, next))
            break;
        send(element);
        queue.pop();
        key = next;
        ++sent;
    }
    return sent;
}

} // namespace Standalone
} // namespace Veltrix
