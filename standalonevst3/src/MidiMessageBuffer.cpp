#include "standalonevst3/src/MidiMessageBuffer.h"

#include "basictools/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Veltrix
{
namespace Standalone
{

std::size_t GetMidiMessageLength(const std::uint8_t* data, std::size_t available)
{
    if (data == nullptr || available == 0)
        return 0;
    const std::uint8_t status = data[0];
    if (status == 0xF0 || status == 0xF7)
    {
        for (std::size_t i = 1; i < available; ++i)
            if (data[i] == 0xF7)
                return i + 1;
        return available;
    }
    if (status == 0xFF)
    {
        const std::size_t maxBytes = std::min<std::size_t>(4, available - 1);
        std::size_t value = 0;
        for (std::size_t i = 0; i < maxBytes; ++i)
        {
            const std::uint8_t c = data[1 + i];
            value = (value << 7) | (c & 0x7F);
            if ((c & 0x80) == 0)
                return std::min(i + 1 + value + 2, available);
        }
        return std::min<std::size_t>(2, available);
    }
    if (status >= 0x80)
    {
        std::size_t length = 1;
        if (status < 0xF0)
            length = (status & 0xE0) == 0xC0 ? 2 : 3;
        else if (status == 0xF1 || status == 0xF3)
            length = 2;
        else if (status == 0xF2)
            length = 3;
        return std::min(length, available);
    }
    return 0;
}

MidiMessageBuffer::MidiMessageBuffer()
{
    for (auto& buffer : mBuffers)
        buffer.bytes.resize(kInitialCapacity);
}

void MidiMessageBuffer::handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message)
{
    AddMessage(message, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(source)));
}

void MidiMessageBuffer::AddMessage(const juce::MidiMessage& message, std::uint64_t source)
{
    AddMessage(message.getRawData(), static_cast<std::size_t>(std::max(0, message.getRawDataSize())),
               message.getTimeStamp(), source);
}

void MidiMessageBuffer::Reset(float sampleRate)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSampleRate.store(sampleRate > 0.f && std::isfinite(sampleRate) ? sampleRate : 44100.f);
    for (auto& buffer : mBuffers)
    {
        buffer.readPos.store(0);
        buffer.writePos.store(0);
        buffer.complete.store(false);
    }
    mReadIndex.store(0);
    mWriteIndex.store(0);
}

std::size_t MidiMessageBuffer::GetCapacity() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCapacity;
}

void MidiMessageBuffer::WriteRecord(Buffer& buffer, std::size_t at, std::int32_t samplePos, double ts,
                                    std::uint64_t source, const std::uint8_t* data, std::uint32_t n)
{
    std::uint8_t* out = buffer.bytes.data() + at;
    std::memcpy(out, &samplePos, 4);
    std::memcpy(out + 4, &ts, 8);
    std::memcpy(out + 12, &source, 8);
    std::memcpy(out + 20, &n, 4);
    if (n > 0)
        std::memcpy(out + kHeaderSize, data, n);
}

bool MidiMessageBuffer::GrowTo(std::size_t needed)
{
    if (needed > kMaxCapacity)
        return false;
    if (mCapacity < needed)
        mCapacity = std::min(kMaxCapacity, std::max(mCapacity * 2, needed));
    return true;
}

void MidiMessageBuffer::AddMessage(const std::uint8_t* data, std::size_t size, double ts, std::uint64_t source)
{
    const std::size_t n = GetMidiMessageLength(data, size);
    const std::size_t recordSize = kHeaderSize + n;

    std::unique_lock<std::mutex> lock(mMutex);
    const std::uint8_t b = mWriteIndex.load(std::memory_order_relaxed);
    Buffer& current = mBuffers[b];

    // The arrival position in samples after the latest block start, clamped before the
    // conversion: a stale or unset block start must not overflow the 32-bit field.
    double position = (ts - mBlockStartMs.load() * 0.001) * mSampleRate.load();
    if (!std::isfinite(position))
        position = 0.0;
    position = std::clamp(position, double(INT_MIN), double(INT_MAX));
    const auto samplePos = static_cast<std::int32_t>(position);

    const std::size_t writePos = current.writePos.load(std::memory_order_relaxed);
    auto drop = [&] {
        const std::uint64_t dropped = mDropped.fetch_add(1) + 1;
        lock.unlock();
        // Powers of two only: a stuck reader must not flood the log.
        if ((dropped & (dropped - 1)) == 0)
            VLOG("midi", kLogWarning, "MIDI input buffer full: " << dropped << " message(s) dropped");
    };

    if (writePos + recordSize <= current.bytes.size())
    {
        WriteRecord(current, writePos, samplePos, ts, source, data, static_cast<std::uint32_t>(n));
        current.writePos.store(writePos + recordSize, std::memory_order_release);
        return;
    }

    const std::uint8_t g = static_cast<std::uint8_t>((b + 1) % 3);
    Buffer& after = mBuffers[(b + 2) % 3];
    if (g == mReadIndex.load(std::memory_order_seq_cst))
    {
        // Keep the reader out of buffer b while it may be resized. The reader reaches b only
        // through `after`, and only when it finds after complete. This side stores the flag and
        // then loads the read index; the reader stores the read index and then loads the flag.
        // Such a store-then-load handshake on two variables holds only with sequentially
        // consistent operations on both sides (release/acquire lets each store wait in its
        // core's store buffer while the load behind it runs, so both could read old values: the
        // index still g here, the flag still true there, and the reader would enter b while it
        // is resized). With seq_cst, at least one side sees the other's store.
        after.complete.store(false, std::memory_order_seq_cst);
        if (g == mReadIndex.load(std::memory_order_seq_cst))
        {
            if (!GrowTo(writePos + recordSize))
            {
                after.complete.store(true, std::memory_order_release);
                drop();
                return;
            }
            if (current.bytes.size() < mCapacity)
                current.bytes.resize(mCapacity);
            after.complete.store(true, std::memory_order_release);
            WriteRecord(current, writePos, samplePos, ts, source, data, static_cast<std::uint32_t>(n));
            current.writePos.store(writePos + recordSize, std::memory_order_release);
            return;
        }
        after.complete.store(true, std::memory_order_release);
        if (!GrowTo(std::min(kMaxCapacity, std::max(mCapacity + recordSize, recordSize))))
        {
            drop();
            return;
        }
    }
    else if (!GrowTo(recordSize))
    {
        drop();
        return;
    }

    Buffer& next = mBuffers[g];
    if (next.bytes.size() < mCapacity)
        next.bytes.resize(mCapacity);
    if (next.bytes.size() < recordSize)
    {
        drop();
        return;
    }
    next.readPos.store(0, std::memory_order_relaxed);
    next.complete.store(false, std::memory_order_relaxed);
    WriteRecord(next, 0, samplePos, ts, source, data, static_cast<std::uint32_t>(n));
    next.writePos.store(recordSize, std::memory_order_release);
    mWriteIndex.store(g, std::memory_order_release);
    current.complete.store(true, std::memory_order_release);
}

float MidiMessageBuffer::BeginBlock(int numSamples, double nowMs)
{
    const double previous = mBlockStartMs.load();
    double elapsed = std::round(mSampleRate.load() * (nowMs - previous) * 0.001);
    if (!std::isfinite(elapsed) || elapsed < 1.0)
        elapsed = 1.0;
    mBlockStartMs.store(nowMs);
    mPlayedFromMs = previous;
    mBlockMs = numSamples > 0 ? 1000.0 * numSamples / mSampleRate.load() : 0.0;
    mTimeScale = elapsed > numSamples ? static_cast<float>(numSamples / elapsed) : 1.f;
    return mTimeScale;
}

} // namespace Standalone
} // namespace Veltrix
