#pragma once

#include "midiports/JackCycleTracker.h"
#include "midiports/JackMidiReadMark.h"
#include "midiports/SpscByteRing.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Veltrix::MidiPorts::Testing {

// The tests' own JACK client: a MIDI output port "out" that plays scheduled events at exact frames,
// a MIDI input port "in" that records what arrives with its frame, and an audio port that no MIDI
// listing may show. Its process callback only uses lock-free rings.
class JackTestClient
{
public:
    struct Event
    {
        std::vector<std::uint8_t> bytes;
        jack_nframes_t frame = 0; // absolute JACK frame of the event
        double frameTimeUs = 0.0; // jack_frames_to_time of that frame
        // The monotonic clock (us) when this client's process callback began the event's cycle,
        // and the event's frame in that cycle: a reading independent of JACK's clock.
        double cycleSeenUs = 0.0;
        jack_nframes_t cycleOffset = 0;
    };

    JackTestClient() = default;
    ~JackTestClient();
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    bool Open(const std::string& name);
    void Close();

    std::string GetOutName() const;
    std::string GetInName() const;
    jack_client_t* GetClient() const { return mClient; }
    jack_nframes_t GetPeriod() const { return jack_get_buffer_size(mClient); }
    jack_nframes_t Now() const { return jack_frame_time(mClient); }

    // Plays bytes at an absolute frame (as soon as possible when that frame has passed).
    bool Schedule(jack_nframes_t frame, const std::vector<std::uint8_t>& bytes);
    // Events played so far / received so far, oldest first (each returned once).
    std::vector<Event> TakePlayed();
    std::vector<Event> TakeReceived();
    // Waits until `count` events have been received in total (or the timeout passed).
    std::vector<Event> WaitReceived(std::size_t count, int timeoutMs);
    std::vector<Event> WaitPlayed(std::size_t count, int timeoutMs);

    // Cycles the server reported as overrun (a client that did not finish in time) since Open: in
    // such a cycle JACK itself may replay or drop port buffers, whatever the clients did.
    int XrunCount() const { return mXruns.load(); }
    // The first frame of the last cycle this client's process callback has run for (the clients
    // before it in the graph, a sender to its "in", have run for it too); false before any.
    bool LastProcessedCycle(jack_nframes_t* cycleStart) const
    {
        const std::uint64_t last = mLastProcessed.load();
        *cycleStart = static_cast<jack_nframes_t>(last);
        return last != kNoCycle;
    }


private:
    static int ProcessCallback(jack_nframes_t frames, void* arg);
    static int XrunCallback(void* arg);
    void Process(jack_nframes_t frames);
    void PlayScheduled(jack_nframes_t frames, jack_nframes_t cycleStart, double seenUs);
    static std::vector<Event> Drain(SpscByteRing& ring);

    struct Header
    {
        std::uint32_t size;
        jack_nframes_t frame;
        double frameTimeUs;
        double cycleSeenUs;
        jack_nframes_t cycleOffset;
    };

    // Larger than any event of a port buffer and than any scheduled message.
    static constexpr std::size_t kScratchBytes = 1 << 20;

    jack_client_t* mClient = nullptr;
    jack_port_t* mOut = nullptr;
    jack_port_t* mIn = nullptr;
    jack_port_t* mAudio = nullptr;
    SpscByteRing mSchedule{1 << 20}; // test thread -> process thread
    SpscByteRing mPlayed{1 << 20};   // process thread -> test thread
    SpscByteRing mReceived{1 << 20}; // process thread -> test thread
    // Process thread only: a message on its way between a ring and a port buffer.
    std::unique_ptr<std::uint8_t[]> mScratch{new std::uint8_t[kScratchBytes]};
    std::vector<Event> mReceivedSoFar; // test thread only
    std::vector<Event> mPlayedSoFar;   // test thread only
    std::atomic<int> mXruns{0};        // libjack's notification thread writes
    static constexpr std::uint64_t kNoCycle = ~std::uint64_t{0};
    std::atomic<std::uint64_t> mLastProcessed{kNoCycle}; // process thread writes
    JackCycleTracker mCycle;           // process thread only
    JackMidiReadMark mReadMark;        // process thread only
};

} // namespace Veltrix::MidiPorts::Testing
