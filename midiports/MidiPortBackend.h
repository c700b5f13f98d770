#pragma once

// The program's MIDI ports: list, open, start, stop, send and receive, on ALSA (through JUCE) or on
// JACK MIDI ports that the program registers itself. Nothing here depends on JUCE.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Veltrix::MidiPorts {

// A MIDI device as the user sees it: its name (shown, stored in the preferences, matched by the
// exclusion lists and MIDI-through routes) and its identifier (what Open* takes). On JACK both are
// the full port name ("client:port") of the other side; on ALSA they are JUCE's device name and
// identifier.
struct MidiPortInfo
{
    std::string name;
    std::string identifier;

    bool operator==(const MidiPortInfo& other) const
    {
        return name == other.name && identifier == other.identifier;
    }
};

// The clock of every time stamp: seconds of the monotonic clock, the clock of
// juce::Time::getMillisecondCounterHiRes() divided by 1000, which is the clock of the I/O
// manager's block start times. Callable from any thread, the real-time one included.
double MidiPortTimeNow() noexcept;

class MidiPortInput;

// Receives the messages of started inputs.
class MidiPortInputCallback
{
public:
    virtual ~MidiPortInputCallback() = default;

    // One complete MIDI message (a short message, or a whole system exclusive message from 0xF0 to
    // 0xF7), first byte 0x80 or above, in the order of arrival per input. Called on the back end's
    // MIDI input thread (never the audio thread), one call at a time per back end. timeStamp is in
    // the clock of MidiPortTimeNow(): on JACK the time of the message's frame in the JACK cycle
    // (the call comes at that time or just after it, never before), on ALSA the time of arrival.
    // Must not stop or destroy its own input.
    virtual void HandleMidiPortMessage(const MidiPortInput& source, const std::uint8_t* data, std::size_t size,
                                       double timeStamp) = 0;
};

// An open MIDI input. Messages are delivered between Start and Stop. Destroying it closes the
// device; no callback runs after Stop or the destructor has returned.
class MidiPortInput
{
public:
    virtual ~MidiPortInput() = default;
    virtual const MidiPortInfo& GetInfo() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() const = 0;
};

// An open MIDI output. Destroying it closes the device.
class MidiPortOutput
{
public:
    virtual ~MidiPortOutput() = default;
    virtual const MidiPortInfo& GetInfo() const = 0;

    // Sends one complete message at once (JACK: in the next process cycle, one period after the call
    // so that the spacing of successive calls is kept to the frame). Called by one thread at a time
    // (the "MIDI Output" worker); never blocks, never waits for the device. False when the message
    // cannot be sent: empty, first byte below 0x80, too long, the queue to the device full, or the
    // device gone.
    virtual bool Send(const std::uint8_t* data, std::size_t size) = 0;

    // Sends one complete message at its time, timeStamp in the clock of MidiPortTimeNow() (the time
    // of its frame in the audio block that made it, or of its arrival for MIDI through). JACK: the
    // message is written at the frame of that time plus a constant latency of one period, or of two
    // periods from the first message that one period came too late for, so that spacing and order
    // are kept exactly: each cycle writes the messages due in it in frame order, whatever order
    // they were sent in. A message that even that latency cannot hold (or whose time lies far
    // ahead) leaves as soon as possible, at the start of the next cycle. Other back ends send at
    // once. Same threads and answers as Send.
    virtual bool SendAt(const std::uint8_t* data, std::size_t size, double timeStamp)
    {
        static_cast<void>(timeStamp);
        return Send(data, size);
    }
};

enum class MidiPortBackendKind
{
    kAlsa, // JUCE's juce::MidiInput / juce::MidiOutput
    kJack  // the program's own JACK MIDI ports
};

// A set of MIDI devices. Inputs and outputs may outlive it (they keep what they need alive).
// Listing and opening run on the message thread or a background task, not on the audio thread.
class MidiPortBackend
{
public:
    virtual ~MidiPortBackend() = default;

    virtual MidiPortBackendKind GetKind() const = 0;
    // "JACK" or "ALSA".
    virtual std::string GetName() const = 0;

    // The devices one can receive from, and send to, in the back end's order.
    virtual std::vector<MidiPortInfo> GetInputs() const = 0;
    virtual std::vector<MidiPortInfo> GetOutputs() const = 0;

    // Opens by identifier; the input starts stopped. nullptr and a reason in *error on failure.
    virtual std::unique_ptr<MidiPortInput> OpenInput(const std::string& identifier, MidiPortInputCallback& callback,
                                                     std::string* error = nullptr) = 0;
    virtual std::unique_ptr<MidiPortOutput> OpenOutput(const std::string& identifier, std::string* error = nullptr) = 0;

    // The time (clock of MidiPortTimeNow, seconds) of the first frame of the audio server's process
    // cycle in progress: the clock of the input time stamps measured in the server's frames, for a
    // block clock that must not drift with the moment its callback happened to run, and from which
    // the block's MIDI output is timed. Callable from the real-time thread (no lock, no allocation).
    // False when the back end has no such cycle (ALSA) or its server has gone.
    virtual bool GetCycleStartTime(double* seconds) const noexcept
    {
        (void)seconds;
        return false;
    }

    // True once the audio server the back end is a client of has gone: nothing it opened works
    // again, and a server that comes back needs a new back end (OpenJackMidiPortBackend).
    virtual bool HasLostItsServer() const { return false; }
};

struct MidiPortBackendOptions
{
    // Name of the audio device type in force ("JACK", "ALSA", ...); "JACK" asks for JACK MIDI.
    std::string audioDeviceType;
    // Name of the program's JACK client (JACK may add a suffix when the name is taken).
    std::string jackClientName = "Sylvandor ZEPHORINS";
    // Tests and diagnostics: never try JACK.
    bool forceAlsa = false;
};

// JACK MIDI when the audio device is JACK or a JACK server runs (the program's client could be
// opened on it, without starting a server), ALSA otherwise. Never nullptr.
std::unique_ptr<MidiPortBackend> CreateMidiPortBackend(const MidiPortBackendOptions& options);

// JACK MIDI only: nullptr (and the reason in *error) when no JACK server answers.
std::unique_ptr<MidiPortBackend> OpenJackMidiPortBackend(const std::string& clientName, std::string* error);

} // namespace Veltrix::MidiPorts
