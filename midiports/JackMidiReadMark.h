#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <cstddef>
#include <cstdint>

namespace Veltrix::MidiPorts {

// What an input buffer held when it was last read. A call whose buffer may still hold that (see
// JackCycleTracker::InputsMayRepeat) skips those events when the buffer still begins with them
// (read twice, each message would arrive twice), and reads what a sender that came late has put
// there since. A sender that wrote the very same events at the same frames in two cycles, one of
// them that call's, loses that call's. Process thread only.
class JackMidiReadMark
{
public:
    // The first event of the buffer not read yet.
    jack_nframes_t FirstUnread(void* buffer, bool mayRepeat) const noexcept
    {
        if (!mayRepeat || mCount == 0 || mCount > jack_midi_get_event_count(buffer)
            || Digest(buffer, mCount) != mDigest)
            return 0;
        return mCount;
    }
    // After the call has read the whole buffer.
    void MarkRead(void* buffer) noexcept
    {
        mCount = jack_midi_get_event_count(buffer);
        mDigest = Digest(buffer, mCount);
    }
    void Reset() noexcept { mCount = 0; }

private:
    // FNV-1a over each event's frame, size and bytes. The bytes lie in JACK's shared port memory,
    // handed over between clients inside libjack and the server where ThreadSanitizer cannot see:
    // read uninstrumented, as a client in another process would.
    __attribute__((no_sanitize("thread"))) static std::uint64_t Digest(void* buffer, jack_nframes_t count) noexcept
    {
        std::uint64_t hash = 14695981039346656037ull;
        const auto add = [&hash](std::uint64_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
        for (jack_nframes_t i = 0; i < count; ++i)
        {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0)
                continue;
            for (int shift = 0; shift < 32; shift += 8)
                add((event.time >> shift) & 0xff);
            for (int shift = 0; shift < 32; shift += 8)
                add((event.size >> shift) & 0xff);
            const volatile jack_midi_data_t* bytes = event.buffer;
            for (std::size_t b = 0; b < event.size; ++b)
                add(bytes[b]);
        }
        return hash;
    }

    jack_nframes_t mCount = 0;
    std::uint64_t mDigest = 0;
};

} // namespace Veltrix::MidiPorts
