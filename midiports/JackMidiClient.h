#pragma once

#include "midiports/JackCycleTracker.h"
#include "midiports/JackMidiReadMark.h"
#include "midiports/MidiPortBackend.h"
#include "midiports/SpscByteRing.h"

#include <jack/jack.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Veltrix::MidiPorts {

class JackMidiInput;

// The program's JACK client. It registers one JACK MIDI port per opened device and connects it to
// the device's port. Its process callback moves incoming events into a ring read by the "JACK MIDI
// In" thread (which calls the inputs' callbacks) and writes the outputs' rings into their port
// buffers; it never locks, allocates, logs or waits.
//
// Threads: open, close, start and stop on the caller's thread (message thread or background task),
// serialised by mOpenMutex; Send on the sender's thread (one per output at a time); the process and
// shutdown callbacks on libjack's threads; delivery on mDeliveryThread.
class JackMidiClient
{
public:
    static constexpr int kMaxPorts = 64;
    static constexpr std::size_t kInputRingBytes = 256 * 1024;
    static constexpr std::size_t kOutputRingBytes = 64 * 1024;

    // Opens and activates the client without starting a server. nullptr when no server answers.
    static std::shared_ptr<JackMidiClient> Open(const std::string& clientName, std::string* error);
    ~JackMidiClient();

    JackMidiClient(const JackMidiClient&) = delete;
    JackMidiClient& operator=(const JackMidiClient&) = delete;

    std::string GetClientName() const;
    bool IsServerGone() const { return mServerGone.load(); }

    // The monotonic time (seconds) of the first frame of the server's cycle in progress, on the same
    // clock and by the same conversion as the input time stamps. Any thread, the real-time ones
    // included: it reads the server's frame timer, which is shared by every client of the server.
    bool GetCycleStartTime(double* seconds) const noexcept;

    // MIDI ports of the other clients: sources (ports that send) or destinations (ports that receive).
    std::vector<MidiPortInfo> ListPorts(bool sources) const;

    // Registers an input port, connects the source to it; returns its slot, or -1 with *error.
    int OpenInput(const std::string& source, JackMidiInput& owner, std::string* error);
    // Returns after any callback of that input in progress has returned.
    void SetInputStarted(int slot, bool started);
    void CloseInput(int slot);

    int OpenOutput(const std::string& destination, std::string* error);
    // Written one period after the call.
    bool Send(int slot, const std::uint8_t* data, std::size_t size);
    // Written at the frame of timeStamp (the clock of MidiPortTimeNow()) plus the output's latency:
    // one period, or two from the first message that one period came too late for.
    bool SendAt(int slot, const std::uint8_t* data, std::size_t size, double timeStamp);
    // The latency in periods an output holds its timed messages at now (1 or 2; 0 when closed).
    int GetOutputLatencyPeriods(int slot) const;
    void CloseOutput(int slot);

    // Full JACK name of the port registered for a slot (empty when closed).
    std::string GetOwnPortName(int slot, bool input) const;
    // Messages lost because a ring or a port buffer was full, or never fitted a port buffer.
    std::uint64_t GetDroppedInputCount() const { return mDroppedInput.load(); }
    std::uint64_t GetDroppedOutputCount() const { return mDroppedOutput.load(); }

    // Tests: a function the process thread calls inside every cycle (to hold a cycle up), and the
    // bound of a close's wait for the cycle in progress. Set before the cycles they should affect.
    void SetCycleHookForTesting(void (*hook)(void*), void* arg);
    void SetCycleWaitTimeoutForTesting(std::chrono::milliseconds timeout) { mCycleWaitTimeout.store(timeout); }

private:
    JackMidiClient() = default;

    static int ProcessCallback(jack_nframes_t frames, void* arg);
    static void ShutdownCallback(jack_status_t code, const char* reason, void* arg);
    void Process(jack_nframes_t frames);
    // The cycle's first frame and its time in JACK microseconds.
    void CycleTimes(jack_nframes_t frames, jack_nframes_t* cycleStart, jack_time_t* currentUs, jack_time_t* nextUs) const;
    // Skips what a call that may see the buffers of the call before (see JackCycleTracker) read already.
    void ReadInputs(jack_nframes_t frames, double cycleStartUs, double usPerFrame, bool mayRepeat);
    // clearOnly: empties the port buffers and leaves the rings to the next call. afterHoldBack: the
    // call before did so; what it held back is late through no sender's fault.
    void WriteOutputs(jack_nframes_t frames, jack_nframes_t cycleStart, bool clearOnly, bool afterHoldBack);
    void DeliveryLoop();
    // Delivery thread: sleeps until the monotonic clock reaches timeStamp (seconds).
    void WaitUntil(double timeStamp) const;
    // After a port was taken out of its slot: waits (bounded) until no process cycle can still be
    // using it. False when a cycle was still inside after the bound; *stalledEpoch is then its epoch.
    bool WaitForProcessCycle(std::uint64_t* stalledEpoch) const;
    // A port taken out of its slot while a stalled cycle may still use it (its buffer, and for an
    // output the slot's ring): it stays registered and its slot in use until that cycle has ended.
    // Under mOpenMutex; also frees what is due.
    void RetirePort(jack_port_t* port, std::uint64_t stalledEpoch, int slot, bool input);
    void ReleaseRetiredPorts();
    bool IsRetired(int slot, bool input) const;
    std::string MakeOwnPortName(const std::string& prefix, const std::string& other, int slot) const;

    struct InputRecord
    {
        std::uint32_t slot;
        std::uint32_t generation;
        std::uint32_t size;
        std::uint32_t reserved;
        double timeStamp;
    };
    struct OutputRecord
    {
        std::uint32_t size;
        std::uint32_t frame; // JACK frame: of the call to Send, or of SendAt's time stamp
        std::uint32_t timed; // kUntimed, kTimed, or kWritten once a cycle has taken it out of turn
    };
    static constexpr std::uint32_t kUntimed = 0; // written at frame + one period
    static constexpr std::uint32_t kTimed = 1;   // written at frame + the output's latency
    static constexpr std::uint32_t kWritten = 2; // in a port buffer already; consumed when it reaches the head
    // Messages one cycle writes to a port at most; the rest wait for the next cycle.
    static constexpr int kMaxEventsPerCycle = 256;
    // Where WriteOutputs puts a timed message: its frame plus the latency, raised once to two
    // periods when one is too late (and mayRaise). Process thread.
    static std::int64_t TimedDue(std::int64_t frameFromCycle, std::int64_t period, std::atomic<std::uint32_t>& latency,
                                 bool mayRaise);

    struct InputSlot
    {
        std::atomic<jack_port_t*> port{nullptr};   // written under mOpenMutex, read by the process thread
        std::atomic<std::uint32_t> generation{0};  // written under mOpenMutex, read by the process thread
        JackMidiInput* owner = nullptr;            // guarded by mDeliveryMutex
        // Written by the owner's thread (set under mDeliveryMutex, cleared before taking it, so that
        // a busy delivery thread cannot hold Stop off), read by the delivery thread.
        std::atomic<bool> started{false};
        bool used = false;                         // guarded by mOpenMutex
    };
    struct OutputSlot
    {
        std::atomic<jack_port_t*> port{nullptr};   // written under mOpenMutex, read by the process thread
        std::unique_ptr<SpscByteRing> ring;        // created under mOpenMutex before the port is published
        // Periods of latency of timed messages (1 or 2): set to 1 under mOpenMutex before the port
        // is published, raised by the process thread.
        std::atomic<std::uint32_t> latencyPeriods{1};
        bool used = false;                         // guarded by mOpenMutex
    };

    jack_client_t* mClient = nullptr;              // set once by Open
    std::atomic<bool> mServerGone{false};          // written by libjack's shutdown thread
    std::atomic<std::uint64_t> mProcessEpoch{0};   // written by the process thread: odd inside a cycle
    JackCycleTracker mCycle;                       // process thread only
    bool mOutputsHeldBack = false;                 // process thread only: the last call left the rings
    struct InputReadMark
    {
        JackMidiReadMark mark;
        double lastTimeStamp = 0.0;   // of the last message read
        std::uint32_t generation = 0; // of the port the mark was taken from
    };
    std::array<InputReadMark, kMaxPorts> mInputReadMarks; // process thread only
    std::atomic<std::uint64_t> mDroppedInput{0};   // written by the process thread
    std::atomic<std::uint64_t> mDroppedOutput{0};  // written by the process thread and senders

    mutable std::mutex mOpenMutex;
    std::array<InputSlot, kMaxPorts> mInputs;
    std::array<OutputSlot, kMaxPorts> mOutputs;
    struct RetiredPort
    {
        jack_port_t* port;
        std::uint64_t epoch; // of the cycle that was still inside when the port was closed
        int slot;
        bool input;
    };
    std::vector<RetiredPort> mRetiredPorts;        // guarded by mOpenMutex
    std::atomic<std::chrono::milliseconds> mCycleWaitTimeout{std::chrono::milliseconds(500)};
    std::atomic<void (*)(void*)> mCycleHook{nullptr}; // tests; read by the process thread
    std::atomic<void*> mCycleHookArg{nullptr};

    // Process thread to delivery thread.
    SpscByteRing mInputRing{kInputRingBytes};
    sem_t mInputReady{};                           // posted by the process thread and by the destructor
    bool mSemaphoreValid = false;
    std::atomic<bool> mStopDelivery{false};        // written by the destructor
    std::mutex mDeliveryMutex;
    std::thread mDeliveryThread;
};

} // namespace Veltrix::MidiPorts
