#include "midiports/tests/JackTestClient.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

namespace Veltrix::MidiPorts::Testing {

namespace {

// The port buffers are JACK's shared memory, and this client stands in for another process: the
// hand-over of a buffer between its process callback and the layer's happens inside libjack and
// jackd (futexes by system call), which ThreadSanitizer cannot see. Were these copies instrumented,
// ThreadSanitizer would take every access of the layer to them for a race; even a suppressed race
// is first symbolised, on the real-time thread that hit it, which on the first hit holds the
// layer's process callback for well over 100 ms while JACK runs the graph on without it. So the
// test client touches port buffers only here, uninstrumented, as another process would (byte by
// byte through volatile, so that the compiler cannot turn the loop into an intercepted memcpy).
__attribute__((no_sanitize_thread)) void CopyPortBytes(void* destination, const void* source, std::size_t size)
{
    auto* to = static_cast<volatile std::uint8_t*>(destination);
    const auto* from = static_cast<const volatile std::uint8_t*>(source);
    for (std::size_t i = 0; i < size; ++i)
        to[i] = from[i];
}

} // namespace

JackTestClient::~JackTestClient()
{
    Close();
}

bool JackTestClient::Open(const std::string& name)
{
    jack_status_t status{};
    mClient = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
    if (mClient == nullptr)
        return false;
    mOut = jack_port_register(mClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    mIn = jack_port_register(mClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    mAudio = jack_port_register(mClient, "audio", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(mClient, &JackTestClient::ProcessCallback, this);
    jack_set_xrun_callback(mClient, &JackTestClient::XrunCallback, this);
    return mOut != nullptr && mIn != nullptr && mAudio != nullptr && jack_activate(mClient) == 0;
}

void JackTestClient::Close()
{
    if (mClient == nullptr)
        return;
    jack_deactivate(mClient);
    jack_client_close(mClient);
    mClient = nullptr;
}

std::string JackTestClient::GetOutName() const
{
    return jack_port_name(mOut);
}

std::string JackTestClient::GetInName() const
{
    return jack_port_name(mIn);
}

bool JackTestClient::Schedule(jack_nframes_t frame, const std::vector<std::uint8_t>& bytes)
{
    const Header header{static_cast<std::uint32_t>(bytes.size()), frame, 0.0, 0.0, 0};
    return mSchedule.Write(&header, sizeof header, bytes.data(), bytes.size());
}

int JackTestClient::ProcessCallback(jack_nframes_t frames, void* arg)
{
    static_cast<JackTestClient*>(arg)->Process(frames);
    return 0;
}

int JackTestClient::XrunCallback(void* arg)
{
    static_cast<JackTestClient*>(arg)->mXruns.fetch_add(1);
    return 0;
}

void JackTestClient::Process(jack_nframes_t frames)
{
    timespec entry{};
    clock_gettime(CLOCK_MONOTONIC, &entry);
    const double seenUs = static_cast<double>(entry.tv_sec) * 1.0e6 + static_cast<double>(entry.tv_nsec) * 1.0e-3;
    const jack_nframes_t cycleStart = jack_last_frame_time(mClient);
    // Around a call that came late JACK calls twice for a cycle (see JackCycleTracker): what was
    // played stays in the buffer, what was received already is not received again.
    mCycle.Begin(cycleStart, frames);
    if (!mCycle.IsRepeated())
        PlayScheduled(frames, cycleStart, seenUs);
    void* in = jack_port_get_buffer(mIn, frames);
    const jack_nframes_t count = jack_midi_get_event_count(in);
    for (jack_nframes_t i = mReadMark.FirstUnread(in, mCycle.InputsMayRepeat()); i < count; ++i)
    {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, in, i) != 0 || event.size > kScratchBytes)
            continue;
        CopyPortBytes(mScratch.get(), event.buffer, event.size);
        const Header received{static_cast<std::uint32_t>(event.size), cycleStart + event.time,
                              static_cast<double>(jack_frames_to_time(mClient, cycleStart + event.time)), seenUs,
                              event.time};
        mReceived.Write(&received, sizeof received, mScratch.get(), event.size);
    }
    mReadMark.MarkRead(in);
    mLastProcessed.store(cycleStart);
}

void JackTestClient::PlayScheduled(jack_nframes_t frames, jack_nframes_t cycleStart, double seenUs)
{
    void* audio = jack_port_get_buffer(mAudio, frames);
    std::fill_n(static_cast<float*>(audio), frames, 0.0f);

    void* out = jack_port_get_buffer(mOut, frames);
    jack_midi_clear_buffer(out);
    jack_nframes_t last = 0;
    Header header{};
    while (mSchedule.Peek(&header, sizeof header))
    {
        const std::int32_t due = static_cast<std::int32_t>(header.frame - cycleStart);
        if (due >= static_cast<std::int32_t>(frames))
            break;
        const jack_nframes_t at = due > static_cast<std::int32_t>(last) ? static_cast<jack_nframes_t>(due) : last;
        jack_midi_data_t* destination = jack_midi_event_reserve(out, at, header.size);
        if (destination == nullptr)
            break;
        mSchedule.Peek(mScratch.get(), header.size, sizeof header);
        CopyPortBytes(destination, mScratch.get(), header.size);
        const Header played{header.size, cycleStart + at,
                            static_cast<double>(jack_frames_to_time(mClient, cycleStart + at)), seenUs, at};
        mPlayed.Write(&played, sizeof played, mScratch.get(), header.size);
        mSchedule.Consume(sizeof header + header.size);
        last = at;
    }
}

std::vector<JackTestClient::Event> JackTestClient::Drain(SpscByteRing& ring)
{
    std::vector<Event> events;
    Header header{};
    while (ring.Peek(&header, sizeof header))
    {
        Event event;
        event.bytes.resize(header.size);
        ring.Peek(event.bytes.data(), header.size, sizeof header);
        ring.Consume(sizeof header + header.size);
        event.frame = header.frame;
        event.frameTimeUs = header.frameTimeUs;
        event.cycleSeenUs = header.cycleSeenUs;
        event.cycleOffset = header.cycleOffset;
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<JackTestClient::Event> JackTestClient::TakePlayed()
{
    return Drain(mPlayed);
}

std::vector<JackTestClient::Event> JackTestClient::TakeReceived()
{
    return Drain(mReceived);
}

namespace {

std::vector<JackTestClient::Event> WaitFor(std::vector<JackTestClient::Event>& soFar, std::size_t count, int timeoutMs,
                                           std::vector<JackTestClient::Event> (JackTestClient::*take)(),
                                           JackTestClient& client)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        for (auto& event : (client.*take)())
            soFar.push_back(std::move(event));
        if (soFar.size() >= count || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<JackTestClient::Event> result;
    result.swap(soFar);
    return result;
}

} // namespace

std::vector<JackTestClient::Event> JackTestClient::WaitReceived(std::size_t count, int timeoutMs)
{
    return WaitFor(mReceivedSoFar, count, timeoutMs, &JackTestClient::TakeReceived, *this);
}

std::vector<JackTestClient::Event> JackTestClient::WaitPlayed(std::size_t count, int timeoutMs)
{
    return WaitFor(mPlayedSoFar, count, timeoutMs, &JackTestClient::TakePlayed, *this);
}

} // namespace Veltrix::MidiPorts::Testing
