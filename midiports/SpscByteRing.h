#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace Veltrix::MidiPorts {

// A single-producer single-consumer ring of bytes, lock-free and wait-free on both sides.
// The storage is allocated once by the constructor, so the real-time side (producer or consumer)
// never allocates. Records are written whole or not at all; the consumer peeks a record's header
// before it decides to take it, which lets the JACK process callback leave a message for a later
// cycle without a "pending" copy.
class SpscByteRing
{
public:
    // capacity: rounded up to a power of two, at least 16 bytes.
    explicit SpscByteRing(std::size_t capacity)
    {
        std::size_t size = 16;
        while (size < capacity)
            size <<= 1;
        mSize = size;
        mMask = size - 1;
        mData.reset(new std::uint8_t[size]);
    }

    SpscByteRing(const SpscByteRing&) = delete;
    SpscByteRing& operator=(const SpscByteRing&) = delete;

    std::size_t Capacity() const noexcept { return mSize; }

    // Producer: writes header and payload as one record. False (and nothing written) when the
    // free space is too small.
    bool Write(const void* header, std::size_t headerSize, const void* payload, std::size_t payloadSize) noexcept
    {
        const std::size_t write = mWrite.load(std::memory_order_relaxed);
        const std::size_t read = mRead.load(std::memory_order_acquire);
        if (mSize - (write - read) < headerSize + payloadSize)
            return false;
        CopyIn(write, header, headerSize);
        CopyIn(write + headerSize, payload, payloadSize);
        mWrite.store(write + headerSize + payloadSize, std::memory_order_release);
        return true;
    }

    // Consumer: bytes that can be read now.
    std::size_t Readable() const noexcept
    {
        return mWrite.load(std::memory_order_acquire) - mRead.load(std::memory_order_relaxed);
    }

    // Consumer: copies size bytes starting offset bytes after the read position, without taking
    // them. False when fewer bytes are readable.
    bool Peek(void* destination, std::size_t size, std::size_t offset = 0) const noexcept
    {
        if (Readable() < offset + size)
            return false;
        CopyOut(mRead.load(std::memory_order_relaxed) + offset, destination, size);
        return true;
    }

    // Consumer: overwrites size bytes offset bytes after the read position, in what is readable and
    // not taken yet (the producer never touches it again). False when fewer bytes are readable.
    bool Overwrite(const void* source, std::size_t size, std::size_t offset) noexcept
    {
        if (Readable() < offset + size)
            return false;
        CopyIn(mRead.load(std::memory_order_relaxed) + offset, source, size);
        return true;
    }

    // Consumer: drops size bytes (at most what is readable).
    void Consume(std::size_t size) noexcept
    {
        const std::size_t readable = Readable();
        if (size > readable)
            size = readable;
        mRead.store(mRead.load(std::memory_order_relaxed) + size, std::memory_order_release);
    }

    // Consumer (or any thread while neither side runs): forgets everything written.
    void Clear() noexcept { mRead.store(mWrite.load(std::memory_order_acquire), std::memory_order_release); }

private:
    void CopyIn(std::size_t position, const void* source, std::size_t size) noexcept
    {
        if (size == 0)
            return;
        const std::size_t start = position & mMask;
        const std::size_t first = size < mSize - start ? size : mSize - start;
        std::memcpy(mData.get() + start, source, first);
        std::memcpy(mData.get(), static_cast<const std::uint8_t*>(source) + first, size - first);
    }

    void CopyOut(std::size_t position, void* destination, std::size_t size) const noexcept
    {
        if (size == 0)
            return;
        const std::size_t start = position & mMask;
        const std::size_t first = size < mSize - start ? size : mSize - start;
        std::memcpy(destination, mData.get() + start, first);
        std::memcpy(static_cast<std::uint8_t*>(destination) + first, mData.get(), size - first);
    }

    std::size_t mSize = 0;
    std::size_t mMask = 0;
    std::unique_ptr<std::uint8_t[]> mData;
    // Positions count bytes since construction (they wrap with size_t, which the mask absorbs).
    std::atomic<std::size_t> mWrite{0}; // written by the producer only
    std::atomic<std::size_t> mRead{0};  // written by the consumer only
};

} // namespace Veltrix::MidiPorts
