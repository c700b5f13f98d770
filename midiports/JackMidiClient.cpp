#include "midiports/JackMidiClient.h"

#include "midiports/JackMidiInput.h"

#include "basictools/Log.h"
#include "basictools/ThreadName.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace Veltrix::MidiPorts {

namespace {

void SetError(std::string* error, std::string text)
{
    if (error != nullptr)
        *error = std::move(text);
}

double MonotonicMicroseconds() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1.0e6 + static_cast<double>(now.tv_nsec) * 1.0e-3;
}

// JACK's microseconds and the monotonic clock of the time stamps may differ by a constant; it is
// measured at each use (two clock reads, no system call beyond the vDSO).
double JackToMonotonicOffsetUs() noexcept
{
    const double jackBefore = static_cast<double>(jack_get_time());
    const double monotonic = MonotonicMicroseconds();
    const double jackAfter = static_cast<double>(jack_get_time());
    return monotonic - 0.5 * (jackBefore + jackAfter);
}

bool IsMidiPort(jack_port_t* port)
{
    const char* type = jack_port_type(port);
    return type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0;
}

} // namespace

std::shared_ptr<JackMidiClient> JackMidiClient::Open(const std::string& clientName, std::string* error)
{
    std::shared_ptr<JackMidiClient> self(new JackMidiClient());
    jack_status_t status{};
    self->mClient = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (self->mClient == nullptr)
    {
        SetError(error, "no JACK server (status " + std::to_string(static_cast<int>(status)) + ")");
        return nullptr;
    }
    if (sem_init(&self->mInputReady, 0, 0) != 0)
    {
        SetError(error, "semaphore: " + std::string(std::strerror(errno)));
        return nullptr;
    }
    self->mSemaphoreValid = true;
    jack_set_process_callback(self->mClient, &JackMidiClient::ProcessCallback, self.get());
    jack_on_info_shutdown(self->mClient, &JackMidiClient::ShutdownCallback, self.get());
    self->mDeliveryThread = std::thread([raw = self.get()] { raw->DeliveryLoop(); });
    if (jack_activate(self->mClient) != 0)
    {
        SetError(error, "cannot activate the JACK client");
        return nullptr; // the destructor stops the thread and closes the client
    }
    return self;
}

JackMidiClient::~JackMidiClient()
{
    if (mClient != nullptr && !IsServerGone())
    {
        // Waits for a running process cycle; afterwards no callback of libjack calls in. A
        // client whose server has gone has no cycle left, and deactivating it would talk to a
        // server that is not there.
        jack_deactivate(mClient);
    }
    if (mDeliveryThread.joinable())
    {
        mStopDelivery.store(true);
        sem_post(&mInputReady);
        mDeliveryThread.join();
    }
    // After its server has gone, libjack's client is a shell whose close crashes in jackd2
    // 1.9.21 (it talks to the vanished server's channels); its memory is left to the process.
    if (mClient != nullptr && !IsServerGone())
        jack_client_close(mClient);
    if (mSemaphoreValid)
        sem_destroy(&mInputReady);
}

std::string JackMidiClient::GetClientName() const
{
    const char* name = jack_get_client_name(mClient);
    return name != nullptr ? std::string(name) : std::string();
}

std::vector<MidiPortInfo> JackMidiClient::ListPorts(bool sources) const
{
    std::vector<MidiPortInfo> result;
    if (IsServerGone())
        return result;
    const char** names = jack_get_ports(mClient, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        sources ? JackPortIsOutput : JackPortIsInput);
    if (names == nullptr)
        return result;
    for (const char** name = names; *name != nullptr; ++name)
    {
        jack_port_t* port = jack_port_by_name(mClient, *name);
        if (port == nullptr || jack_port_is_mine(mClient, port))
            continue;
        result.push_back(MidiPortInfo{*name, *name});
    }
    jack_free(names);
    return result;
}

std::string JackMidiClient::MakeOwnPortName(const std::string& prefix, const std::string& other, int slot) const
{
    // JACK limits the full name ("client:port"); keep the other side's name readable and unique.
    const std::size_t limit = static_cast<std::size_t>(jack_port_name_size()) - 1;
    const std::size_t clientPart = GetClientName().size() + 1;
    const std::string suffix = " #" + std::to_string(slot + 1);
    std::string name = prefix + other;
    const std::size_t room = limit > clientPart + suffix.size() ? limit - clientPart - suffix.size() : 0;
    if (name.size() > room)
        name.resize(room);
    return name + suffix;
}

int JackMidiClient::OpenInput(const std::string& source, JackMidiInput& owner, std::string* error)
{
    std::lock_guard<std::mutex> lock(mOpenMutex);
    ReleaseRetiredPorts();
    if (IsServerGone())
    {
        SetError(error, "the JACK server has gone");
        return -1;
    }
    jack_port_t* sourcePort = jack_port_by_name(mClient, source.c_str());
    if (sourcePort == nullptr || !IsMidiPort(sourcePort) || (jack_port_flags(sourcePort) & JackPortIsOutput) == 0
        || jack_port_is_mine(mClient, sourcePort))
    {
        SetError(error, "no JACK MIDI source named '" + source + "'");
        return -1;
    }
    int slot = 0;
    while (slot < kMaxPorts && mInputs[static_cast<std::size_t>(slot)].used)
        ++slot;
    if (slot == kMaxPorts)
    {
        SetError(error, "too many MIDI inputs open");
        return -1;
    }
    InputSlot& input = mInputs[static_cast<std::size_t>(slot)];
    jack_port_t* own = jack_port_register(mClient, MakeOwnPortName("in ", source, slot).c_str(), JACK_DEFAULT_MIDI_TYPE,
                                          JackPortIsInput, 0);
    if (own == nullptr)
    {
        SetError(error, "cannot register a JACK MIDI input port");
        return -1;
    }
    const int connected = jack_connect(mClient, source.c_str(), jack_port_name(own));
    if (connected != 0 && connected != EEXIST)
    {
        jack_port_unregister(mClient, own);
        SetError(error, "cannot connect '" + source + "' to the program");
        return -1;
    }
    {
        // A new generation, so that records still in the ring for an earlier user of the slot are
        // dropped; changed under the delivery mutex together with the owner.
        std::lock_guard<std::mutex> delivery(mDeliveryMutex);
        input.generation.store(input.generation.load() + 1);
        input.owner = &owner;
        input.started.store(false);
    }
    input.used = true;
    input.port.store(own);
    VLOG("midi", kLogInfo, "JACK MIDI input " << jack_port_name(own) << " <- " << source);
    return slot;
}

void JackMidiClient::SetInputStarted(int slot, bool started)
{
    if (slot < 0 || slot >= kMaxPorts)
        return;
    InputSlot& input = mInputs[static_cast<std::size_t>(slot)];
    if (!started)
        input.started.store(false); // the delivery thread now skips this input without the mutex
    // Taking the mutex waits for a callback in progress.
    std::lock_guard<std::mutex> delivery(mDeliveryMutex);
    input.started.store(started);
}

void JackMidiClient::CloseInput(int slot)
{
    if (slot < 0 || slot >= kMaxPorts)
        return;
    std::lock_guard<std::mutex> lock(mOpenMutex);
    InputSlot& input = mInputs[static_cast<std::size_t>(slot)];
    if (!input.used || IsRetired(slot, true))
        return;
    input.started.store(false);
    jack_port_t* own = input.port.exchange(nullptr);
    std::uint64_t stalledEpoch = 0;
    const bool cyclePassed = WaitForProcessCycle(&stalledEpoch);
    {
        std::lock_guard<std::mutex> delivery(mDeliveryMutex);
        input.owner = nullptr;
    }
    if (!cyclePassed)
    {
        RetirePort(own, stalledEpoch, slot, true);
        return;
    }
    if (own != nullptr && !IsServerGone())
        jack_port_unregister(mClient, own);
    input.used = false;
    ReleaseRetiredPorts();
}

int JackMidiClient::OpenOutput(const std::string& destination, std::string* error)
{
    std::lock_guard<std::mutex> lock(mOpenMutex);
    ReleaseRetiredPorts();
    if (IsServerGone())
    {
        SetError(error, "the JACK server has gone");
        return -1;
    }
    jack_port_t* destinationPort = jack_port_by_name(mClient, destination.c_str());
    if (destinationPort == nullptr || !IsMidiPort(destinationPort)
        || (jack_port_flags(destinationPort) & JackPortIsInput) == 0 || jack_port_is_mine(mClient, destinationPort))
    {
        SetError(error, "no JACK MIDI destination named '" + destination + "'");
        return -1;
    }
    int slot = 0;
    while (slot < kMaxPorts && mOutputs[static_cast<std::size_t>(slot)].used)
        ++slot;
    if (slot == kMaxPorts)
    {
        SetError(error, "too many MIDI outputs open");
        return -1;
    }
    OutputSlot& output = mOutputs[static_cast<std::size_t>(slot)];
    jack_port_t* own = jack_port_register(mClient, MakeOwnPortName("out ", destination, slot).c_str(),
                                          JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (own == nullptr)
    {
        SetError(error, "cannot register a JACK MIDI output port");
        return -1;
    }
    const int connected = jack_connect(mClient, jack_port_name(own), destination.c_str());
    if (connected != 0 && connected != EEXIST)
    {
        jack_port_unregister(mClient, own);
        SetError(error, "cannot connect the program to '" + destination + "'");
        return -1;
    }
    if (!output.ring)
        output.ring = std::make_unique<SpscByteRing>(kOutputRingBytes);
    output.ring->Clear(); // no process cycle reads it while the slot has no port
    output.latencyPeriods.store(1);
    output.used = true;
    output.port.store(own);
    VLOG("midi", kLogInfo, "JACK MIDI output " << jack_port_name(own) << " -> " << destination);
    return slot;
}

bool JackMidiClient::Send(int slot, const std::uint8_t* data, std::size_t size)
{
    return SendAt(slot, data, size, -1.0);
}

bool JackMidiClient::SendAt(int slot, const std::uint8_t* data, std::size_t size, double timeStamp)
{
    if (slot < 0 || slot >= kMaxPorts || data == nullptr || size == 0 || data[0] < 0x80 || IsServerGone())
        return false;
    OutputSlot& output = mOutputs[static_cast<std::size_t>(slot)];
    if (output.port.load() == nullptr || size > kOutputRingBytes / 2)
        return false;
    OutputRecord header{static_cast<std::uint32_t>(size), jack_frame_time(mClient), kUntimed};
    jack_nframes_t cycleStart = 0;
    jack_time_t currentUs = 0;
    jack_time_t nextUs = 0;
    const bool stamped = timeStamp >= 0.0 && std::isfinite(timeStamp);
    const jack_nframes_t period = stamped ? jack_get_buffer_size(mClient) : 0;
    if (period > 0)
        CycleTimes(period, &cycleStart, &currentUs, &nextUs);
    if (period > 0 && nextUs > currentUs)
    {
        // The frame of the time stamp, by the same cycle times that stamped the inputs: a message
        // of MIDI through gets back the frame it came in at.
        const double usPerFrame = static_cast<double>(nextUs - currentUs) / static_cast<double>(period);
        const double fromCycle =
            (timeStamp * 1.0e6 - JackToMonotonicOffsetUs() - static_cast<double>(currentUs)) / usPerFrame;
        if (std::fabs(fromCycle) < 1.0e9)
        {
            header.frame = cycleStart + static_cast<jack_nframes_t>(static_cast<std::int32_t>(std::llround(fromCycle)));
            header.timed = kTimed;
        }
    }
    if (output.ring->Write(&header, sizeof header, data, size))
        return true;
    mDroppedOutput.fetch_add(1);
    return false;
}

int JackMidiClient::GetOutputLatencyPeriods(int slot) const
{
    if (slot < 0 || slot >= kMaxPorts)
        return 0;
    const OutputSlot& output = mOutputs[static_cast<std::size_t>(slot)];
    return output.port.load() != nullptr ? static_cast<int>(output.latencyPeriods.load()) : 0;
}

void JackMidiClient::CloseOutput(int slot)
{
    if (slot < 0 || slot >= kMaxPorts)
        return;
    std::lock_guard<std::mutex> lock(mOpenMutex);
    OutputSlot& output = mOutputs[static_cast<std::size_t>(slot)];
    if (!output.used || IsRetired(slot, false))
        return;
    jack_port_t* own = output.port.exchange(nullptr);
    std::uint64_t stalledEpoch = 0;
    if (!WaitForProcessCycle(&stalledEpoch))
    {
        RetirePort(own, stalledEpoch, slot, false);
        return;
    }
    if (own != nullptr && !IsServerGone())
        jack_port_unregister(mClient, own);
    output.used = false;
    ReleaseRetiredPorts();
}

std::string JackMidiClient::GetOwnPortName(int slot, bool input) const
{
    if (slot < 0 || slot >= kMaxPorts)
        return {};
    std::lock_guard<std::mutex> lock(mOpenMutex);
    jack_port_t* port = input ? mInputs[static_cast<std::size_t>(slot)].port.load()
                              : mOutputs[static_cast<std::size_t>(slot)].port.load();
    return port != nullptr ? std::string(jack_port_name(port)) : std::string();
}

bool JackMidiClient::WaitForProcessCycle(std::uint64_t* stalledEpoch) const
{
    // The process thread makes the epoch odd before it loads any port and even after its last use.
    // A port taken out of its slot before an even epoch was read is invisible to later cycles.
    const std::uint64_t epoch = mProcessEpoch.load();
    if ((epoch & 1u) == 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + mCycleWaitTimeout.load();
    while (mProcessEpoch.load() == epoch && !IsServerGone())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            *stalledEpoch = epoch;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

void JackMidiClient::RetirePort(jack_port_t* port, std::uint64_t stalledEpoch, int slot, bool input)
{
    VLOG("midi", kLogWarning, "JACK MIDI " << (input ? "input" : "output") << " #" << slot + 1
                                           << " closed during a process cycle that does not end: its port is kept "
                                              "until the cycle has ended");
    mRetiredPorts.push_back(RetiredPort{port, stalledEpoch, slot, input});
}

bool JackMidiClient::IsRetired(int slot, bool input) const
{
    return std::any_of(mRetiredPorts.begin(), mRetiredPorts.end(),
                       [&](const RetiredPort& retired) { return retired.slot == slot && retired.input == input; });
}

void JackMidiClient::ReleaseRetiredPorts()
{
    // A retired port is free once the cycle that held it has ended: later cycles never see it.
    const std::uint64_t epoch = mProcessEpoch.load();
    for (auto it = mRetiredPorts.begin(); it != mRetiredPorts.end();)
    {
        if (epoch == it->epoch && !IsServerGone())
        {
            ++it;
            continue;
        }
        if (it->port != nullptr && !IsServerGone())
            jack_port_unregister(mClient, it->port);
        if (it->input)
            mInputs[static_cast<std::size_t>(it->slot)].used = false;
        else
            mOutputs[static_cast<std::size_t>(it->slot)].used = false;
        it = mRetiredPorts.erase(it);
    }
}

void JackMidiClient::SetCycleHookForTesting(void (*hook)(void*), void* arg)
{
    mCycleHookArg.store(arg);
    mCycleHook.store(hook);
}

int JackMidiClient::ProcessCallback(jack_nframes_t frames, void* arg)
{
    static_cast<JackMidiClient*>(arg)->Process(frames);
    return 0;
}

void JackMidiClient::ShutdownCallback(jack_status_t, const char*, void* arg)
{
    auto* self = static_cast<JackMidiClient*>(arg);
    self->mServerGone.store(true);
    sem_post(&self->mInputReady);
}

void JackMidiClient::CycleTimes(jack_nframes_t frames, jack_nframes_t* cycleStart, jack_time_t* currentUs,
                                jack_time_t* nextUs) const
{
    float periodUs = 0.0f;
    if (jack_get_cycle_times(mClient, cycleStart, currentUs, nextUs, &periodUs) != 0)
    {
        *cycleStart = jack_last_frame_time(mClient);
        *currentUs = jack_frames_to_time(mClient, *cycleStart);
        *nextUs = jack_frames_to_time(mClient, *cycleStart + frames);
    }
}

bool JackMidiClient::GetCycleStartTime(double* seconds) const noexcept
{
    if (seconds == nullptr || mClient == nullptr || IsServerGone())
        return false;
    jack_nframes_t cycleStart = 0;
    jack_time_t currentUs = 0;
    jack_time_t nextUs = 0;
    CycleTimes(jack_get_buffer_size(mClient), &cycleStart, &currentUs, &nextUs);
    if (currentUs == 0)
        return false;
    *seconds = (static_cast<double>(currentUs) + JackToMonotonicOffsetUs()) * 1.0e-6;
    return true;
}

void JackMidiClient::Process(jack_nframes_t frames)
{
    mProcessEpoch.fetch_add(1);
    if (auto hook = mCycleHook.load(std::memory_order_acquire))
        hook(mCycleHookArg.load(std::memory_order_relaxed));
    jack_nframes_t cycleStart = 0;
    jack_time_t currentUs = 0;
    jack_time_t nextUs = 0;
    CycleTimes(frames, &cycleStart, &currentUs, &nextUs);
    mCycle.Begin(cycleStart, frames);
    const double clockOffsetUs = JackToMonotonicOffsetUs();
    // The cycle's measured rate; right after a start or an overload JACK's estimate can be far off,
    // and then the nominal rate is the better guess.
    const jack_nframes_t sampleRate = jack_get_sample_rate(mClient);
    const double nominalUsPerFrame = sampleRate > 0 ? 1.0e6 / static_cast<double>(sampleRate) : 0.0;
    double usPerFrame = frames > 0 && nextUs > currentUs
                            ? static_cast<double>(nextUs - currentUs) / static_cast<double>(frames)
                            : nominalUsPerFrame;
    if (usPerFrame < 0.5 * nominalUsPerFrame || usPerFrame > 1.5 * nominalUsPerFrame)
        usPerFrame = nominalUsPerFrame;
    ReadInputs(frames, static_cast<double>(currentUs) + clockOffsetUs, usPerFrame, mCycle.InputsMayRepeat());
    // A second call for a cycle (see JackCycleTracker) leaves the outputs as the first wrote them:
    // cleared, what that call took from the rings would be lost. A call that came late clears them
    // and leaves the rings to the next call: the clients they feed may have run for its cycle
    // already, and what it wrote would never be read (a note-off lost hangs a note); left as they
    // were, the last cycle's messages would be read twice. Never two calls in a row, so that a
    // client that is always late still sends.
    const bool holdBack = mCycle.CameLate() && !mOutputsHeldBack;
    if (!mCycle.IsRepeated())
    {
        WriteOutputs(frames, cycleStart, holdBack, mOutputsHeldBack);
        mOutputsHeldBack = holdBack;
    }
    mProcessEpoch.fetch_add(1);
}

void JackMidiClient::ReadInputs(jack_nframes_t frames, double cycleStartUs, double usPerFrame, bool mayRepeat)
{
    bool wrote = false;
    for (InputSlot& input : mInputs)
    {
        jack_port_t* port = input.port.load();
        if (port == nullptr)
            continue;
        void* buffer = jack_port_get_buffer(port, frames);
        if (buffer == nullptr)
            continue;
        const std::uint32_t generation = input.generation.load();
        const std::uint32_t slot = static_cast<std::uint32_t>(&input - mInputs.data());
        InputReadMark& readMark = mInputReadMarks[slot];
        if (readMark.generation != generation)
        {
            readMark.mark.Reset();
            readMark.lastTimeStamp = 0.0;
            readMark.generation = generation;
        }
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        for (jack_nframes_t i = readMark.mark.FirstUnread(buffer, mayRepeat); i < count; ++i)
        {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.buffer == nullptr)
                continue;
            // JACK carries complete messages without running status: a data byte first is not MIDI.
            if (event.buffer[0] < 0x80)
                continue;
            // Never earlier than the message before: around a late call JACK's cycle times can lag
            // the cycle its senders wrote for, and a message stamped before the one it followed
            // would be played, or passed through, before it.
            const double timeStamp =
                std::max((cycleStartUs + static_cast<double>(event.time) * usPerFrame) * 1.0e-6, readMark.lastTimeStamp);
            readMark.lastTimeStamp = timeStamp;
            const InputRecord record{slot, generation, static_cast<std::uint32_t>(event.size), 0, timeStamp};
            if (mInputRing.Write(&record, sizeof record, event.buffer, event.size))
                wrote = true;
            else
                mDroppedInput.fetch_add(1, std::memory_order_relaxed);
        }
        readMark.mark.MarkRead(buffer);
    }
    if (wrote)
        sem_post(&mInputReady);
}

std::int64_t JackMidiClient::TimedDue(std::int64_t frameFromCycle, std::int64_t period,
                                      std::atomic<std::uint32_t>& latency, bool mayRaise)
{
    std::int64_t due = frameFromCycle + static_cast<std::int64_t>(latency.load(std::memory_order_relaxed)) * period;
    if (mayRaise && due < 0 && due + period >= 0 && latency.load(std::memory_order_relaxed) == 1)
    {
        // One period came too late, two hold it: from now on every timed message of this output
        // keeps two, so that the spacing stays exact after this one too.
        latency.store(2, std::memory_order_relaxed);
        due += period;
    }
    return due;
}

void JackMidiClient::WriteOutputs(jack_nframes_t frames, jack_nframes_t cycleStart, bool clearOnly, bool afterHoldBack)
{
    // One message of this cycle: where it goes and where it lies in the ring.
    struct Due
    {
        std::int64_t frame;
        std::size_t offset;
        std::uint32_t size;
    };
    Due due[kMaxEventsPerCycle];
    const std::int64_t period = static_cast<std::int64_t>(frames);
    for (OutputSlot& output : mOutputs)
    {
        jack_port_t* port = output.port.load();
        if (port == nullptr)
            continue;
        void* buffer = jack_port_get_buffer(port, frames);
        if (buffer == nullptr)
            continue;
        jack_midi_clear_buffer(buffer);
        if (clearOnly)
            continue;
        SpscByteRing& ring = *output.ring;

        // The messages that belong to this cycle, wherever they lie in the ring: the "MIDI Output"
        // worker sends the instrument's messages and those of MIDI through one queue after the
        // other, so a message of this cycle may follow one of the next.
        int count = 0;
        int scanned = 0; // bounded: a flood of messages for later cycles costs no more
        std::size_t offset = 0;
        OutputRecord header{};
        while (count < kMaxEventsPerCycle && scanned++ < 4 * kMaxEventsPerCycle && ring.Peek(&header, sizeof header, offset)
               && ring.Readable() >= offset + sizeof header + header.size)
        {
            const std::size_t record = offset;
            offset += sizeof header + header.size;
            if (header.timed == kWritten)
                continue;
            const std::int64_t fromCycle = static_cast<std::int32_t>(header.frame - cycleStart);
            // Untimed: one period after the send, so that successive sends keep their spacing.
            // Timed: the time stamp's frame plus the output's latency.
            std::int64_t at = header.timed == kTimed ? TimedDue(fromCycle, period, output.latencyPeriods, !afterHoldBack)
                                                     : fromCycle + period;
            // How far ahead a message may lie and still wait for its cycle; beyond, its frame is
            // not to be trusted (a clock that jumped) and it leaves now, as a late one does.
            const std::int64_t waitLimit =
                header.timed == kTimed
                    ? static_cast<std::int64_t>(output.latencyPeriods.load(std::memory_order_relaxed) + 2) * period
                    : 2 * period;
            if (at >= period && at < waitLimit)
                continue; // a later cycle's
            if (at < 0 || at >= period)
                at = 0;
            // In frame order; messages of one frame in the order they were sent.
            int place = count;
            while (place > 0 && due[place - 1].frame > at)
            {
                due[place] = due[place - 1];
                --place;
            }
            due[place] = Due{at, record, header.size};
            ++count;
        }

        const std::uint32_t written = kWritten;
        for (int i = 0; i < count; ++i)
        {
            jack_midi_data_t* destination =
                jack_midi_event_reserve(buffer, static_cast<jack_nframes_t>(due[i].frame), due[i].size);
            if (destination == nullptr)
            {
                if (i > 0)
                    break; // the port buffer is full: the rest waits for the next cycle
                // Does not fit an empty port buffer: it never will.
                mDroppedOutput.fetch_add(1, std::memory_order_relaxed);
            }
            else
            {
                ring.Peek(destination, due[i].size, due[i].offset + sizeof header);
            }
            ring.Overwrite(&written, sizeof written, due[i].offset + offsetof(OutputRecord, timed));
        }
        // Written messages leave the ring once every message before them has.
        while (ring.Peek(&header, sizeof header) && header.timed == kWritten)
            ring.Consume(sizeof header + header.size);
    }
}

void JackMidiClient::WaitUntil(double timeStamp) const
{
    // Bounded: a time stamp can lie at most about one period ahead; a wrong one never stalls.
    const double wait = timeStamp - MidiPortTimeNow();
    if (wait <= 0.0 || mStopDelivery.load())
        return;
    const double bounded = wait < 0.02 ? wait : 0.02;
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long long ns = static_cast<long long>(until.tv_nsec) + static_cast<long long>(bounded * 1.0e9);
    until.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    until.tv_nsec = static_cast<long>(ns % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
    {
    }
}

void JackMidiClient::DeliveryLoop()
{
    SetCurrentThreadName("JACK MIDI In");
    std::vector<std::uint8_t> bytes(1024);
    for (;;)
    {
        while (sem_wait(&mInputReady) != 0 && errno == EINTR)
        {
        }
        if (mStopDelivery.load())
            return;
        InputRecord record{};
        while (mInputRing.Peek(&record, sizeof record))
        {
            if (bytes.size() < record.size)
                bytes.resize(record.size);
            mInputRing.Peek(bytes.data(), record.size, sizeof record);
            mInputRing.Consume(sizeof record + record.size);
            // A message of the current cycle is stamped with its frame's time, up to a period ahead:
            // hand it over no earlier, as a device would, so that its time stamp is never in the
            // future of its receiver (whose block clock runs on the same monotonic clock).
            if (record.slot >= static_cast<std::uint32_t>(kMaxPorts))
                continue;
            InputSlot& input = mInputs[record.slot];
            if (!input.started.load())
                continue;
            WaitUntil(record.timeStamp);
            std::lock_guard<std::mutex> delivery(mDeliveryMutex);
            if (input.owner != nullptr && input.started.load() && input.generation.load() == record.generation)
                input.owner->Deliver(bytes.data(), record.size, record.timeStamp);
        }
    }
}

} // namespace Veltrix::MidiPorts
