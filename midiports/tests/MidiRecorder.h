/*
 * Keeps a copy of each MIDI message an input hands over, for a test thread to poll. The delivering
 * thread appends under the mutex and then raises count; Wait watches count and returns a snapshot
 * through Take.
 */
#pragma once

#include "midiports/MidiPortBackend.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Veltrix::MidiPorts::Testing {

// Records what an input delivers, with the thread-safety checks the tests need.
class MidiRecorder : public MidiPortInputCallback
{
public:
    struct Message
    {
        std::string source;
        std::vector<std::uint8_t> bytes;
        double timeStamp = 0.0;
    };

    void HandleMidiPortMessage(const MidiPortInput& source, const std::uint8_t* data, std::size_t size,
                               double timeStamp) override
    {
        inCallback.store(true);
        // Sleeps before taking the lock, so a stretched callback does not block Take.
        if (const int ms = sleepMs.load(); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mMessages.push_back(Message{source.GetInfo().identifier, std::vector<std::uint8_t>(data, data + size),
                                        timeStamp});
        }
        // Raised after the message is stored, so a reader that sees count at n finds at least n
        // messages.
        count.fetch_add(1);
        inCallback.store(false);
    }

    // n is the total since construction: with 3 recorded, Wait(4, ...) waits for one more. On
    // timeout it returns what there is.
    std::vector<Message> Wait(std::size_t n, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (count.load() < n && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Take();
    }

    // Copies without removing, so later calls return the earlier messages again.
    std::vector<Message> Take()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mMessages;
    }

    std::atomic<std::size_t> count{0};
    std::atomic<int> sleepMs{0};
    std::atomic<bool> inCallback{false};

private:
    std::mutex mMutex;
    std::vector<Message> mMessages;
};

} // namespace Veltrix::MidiPorts::Testing
