#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace Veltrix
{
namespace Standalone
{

// The length of a MIDI message by its first byte, at most `available` bytes (0 for a data byte).
std::size_t GetMidiMessageLength(const std::uint8_t* data, std::size_t available);

// Triple-buffered MIDI input: MIDI input threads (and the side channel) append time-stamped
// records under a mutex; the audio thread drains them once per block without locking.
//
// A record is a 24-byte header (sample position int32, time stamp double seconds, source uint64,
// message length uint32; native order, unaligned) followed by the message bytes. The length is
// stored so that the reader never recomputes it: truncated, empty or System Reset messages
// cannot desynchronise it.
//
// Threads: writers and Reset serialise on mMutex; the reader (audio thread) only advances read
// positions and the read index. Positions, indices and complete flags are atomics: the writer
// stores the bytes, then publishes the write position (release); a buffer switch publishes the
// new buffer, then the write index, then the old buffer's complete flag. The read index and the
// complete flags take part in a store-then-load handshake (the writer's guard while it resizes a
// buffer): those stores and loads are sequentially consistent on both sides.
class MidiMessageBuffer : public juce::MidiInputCallback
{
public:
    static constexpr std::size_t kHeaderSize = 24;
    static constexpr std::size_t kInitialCapacity = 768;
    // Past this size a buffer never grows: when no block drains the buffer, further messages are
    // dropped and counted.
    static constexpr std::size_t kMaxCapacity = 1u << 20;

    struct Record
    {
        std::int32_t samplePosition;
        double timeStamp;
        std::uint64_t source;
        const std::uint8_t* data;
        std::uint32_t size;
    };

    MidiMessageBuffer();
    ~MidiMessageBuffer() override = default;

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}

    // Any writer thread. The time stamp is in seconds on the MIDI input clock.
    void AddMessage(const juce::MidiMessage& message, std::uint64_t source);
    void AddMessage(const std::uint8_t* data, std::size_t size, double timeStampSeconds, std::uint64_t source);

    // Empties every buffer (device start). Any thread but the audio thread.
    void Reset(float sampleRate);

    // --- audio thread ---
    // Starts a block at nowMs (the high-resolution millisecond clock); answers the time scale
    // that maps recorded sample positions into the block.
    float BeginBlock(int numSamples, double nowMs);
    // Hands every record written before the call to handler(record, sampleOffset), in order, up to
    // the first one stamped at or after this block's start (by less than one block): a writer may
    // run before the block that its message belongs to has begun, and that message and every later
    // one wait for the next block, so that neither order nor spacing depends on which thread ran
    // first. A record's offset is taken from its time stamp against the start of the previous
    // block (the span this block plays), not from the position measured when it was written.
    template <class Handler>
    void Drain(int numSamples, Handler&& handler);

    // Messages refused because every buffer had reached the cap (any thread).
    std::uint64_t GetDroppedCount() const { return mDropped.load(); }
    std::size_t GetCapacity() const;
    float GetSampleRate() const { return mSampleRate.load(); }
    double GetBlockStartTime() const { return mBlockStartMs.load(); }
    void SetBlockStartTime(double ms) { mBlockStartMs.store(ms); }

private:
    struct Buffer
    {
        std::vector<std::uint8_t> bytes;
        std::atomic<std::size_t> readPos{0};
        std::atomic<std::size_t> writePos{0};
        std::atomic<bool> complete{false};
    };

    void WriteRecord(Buffer& buffer, std::size_t at, std::int32_t samplePos, double ts, std::uint64_t source,
                     const std::uint8_t* data, std::uint32_t n);
    bool GrowTo(std::size_t needed);

    std::atomic<float> mSampleRate{44100.f};  // Reset (under mMutex); read by writers and the reader
    Buffer mBuffers[3];
    std::atomic<std::uint8_t> mReadIndex{0};  // reader advances; Reset (under mMutex) clears
    std::atomic<std::uint8_t> mWriteIndex{0}; // writers (under mMutex)
    std::size_t mCapacity = kInitialCapacity; // writers (under mMutex)
    float mTimeScale = 1.f;                   // audio thread only
    double mPlayedFromMs = 0.0;               // audio thread only: the previous block's start
    double mBlockMs = 0.0;                    // audio thread only: this block's length in ms
    std::atomic<double> mBlockStartMs{0.0};   // audio thread writes; writers read
    std::atomic<std::uint64_t> mDropped{0};   // writers
    mutable std::mutex mMutex;
};

template <class Handler>
void MidiMessageBuffer::Drain(int numSamples, Handler&& handler)
{
    const std::uint8_t snapIndex = mWriteIndex.load(std::memory_order_acquire);
    const std::size_t snapPos = mBuffers[snapIndex].writePos.load(std::memory_order_acquire);
    const int last = numSamples > 0 ? numSamples - 1 : 0;
    const double blockStartMs = mBlockStartMs.load(std::memory_order_relaxed);
    const double rate = static_cast<double>(mSampleRate.load(std::memory_order_relaxed));

    // Each pass either reads a record or moves to the next buffer; three empty moves in a row mean
    // nothing is left, so the loop always ends.
    int emptyMoves = 0;
    while (emptyMoves < 3)
    {
        const std::uint8_t r = mReadIndex.load(std::memory_order_relaxed);
        Buffer& buffer = mBuffers[r];
        // Sequentially consistent with the stores of the read index below: the writer's resize
        // guard is a store-then-load handshake on the flag and the index (see AddMessage).
        const bool complete = buffer.complete.load(std::memory_order_seq_cst);
        const std::size_t writePos = buffer.writePos.load(std::memory_order_acquire);
        const std::size_t readPos = buffer.readPos.load(std::memory_order_relaxed);
        if ((r == snapIndex && readPos == snapPos) || (readPos >= writePos && !complete))
            break;
        if (readPos >= writePos)
        {
            mReadIndex.store(static_cast<std::uint8_t>((r + 1) % 3), std::memory_order_seq_cst);
            ++emptyMoves;
            continue;
        }
        emptyMoves = 0;

        Record record{};
        const std::uint8_t* at = buffer.bytes.data() + readPos;
        std::memcpy(&record.samplePosition, at, 4);
        std::memcpy(&record.timeStamp, at + 4, 8);
        std::memcpy(&record.source, at + 12, 8);
        std::memcpy(&record.size, at + 20, 4);
        std::size_t next = readPos + kHeaderSize + record.size;
        if (next > writePos)
        {
            // Cannot happen with records written by AddMessage; never read past the data.
            buffer.readPos.store(writePos, std::memory_order_release);
            continue;
        }
        record.data = at + kHeaderSize;

        const double stampMs = record.timeStamp * 1000.0;
        const double ahead = stampMs - blockStartMs;
        if (ahead >= 0.0 && ahead < mBlockMs)
            break;
        double position = (stampMs - mPlayedFromMs) * 0.001 * rate;
        if (!std::isfinite(position))
            position = 0.0;
        double offset = position * mTimeScale;
        int sampleOffset = offset <= 0.0 ? 0 : (offset >= last ? last : static_cast<int>(offset));
        handler(record, sampleOffset);

        buffer.readPos.store(next, std::memory_order_release);
        if (next >= writePos && complete)
            mReadIndex.store(static_cast<std::uint8_t>((r + 1) % 3), std::memory_order_seq_cst);
    }
}

} // namespace Standalone
} // namespace Veltrix
