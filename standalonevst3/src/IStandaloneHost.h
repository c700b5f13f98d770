#pragma once
// The side channel between the standalone host and the instrument's edit controller and editor.
//
// The host implements IStandaloneHost; the instrument's edit controller (and its editor view)
// derive from StandaloneHostNotifier to be handed the host, and the controller derives from
// IStandaloneHostListener to receive the host's notifications. The host finds both by dynamic_cast
// on the objects it got through the VST3 interfaces.
//
// This header is included by both sides of the module boundary, so:
// - the vtables are fixed by the declaration order below (the instrument calls through them);
// - every class is header-only with no key function: its type information is emitted wherever it
//   is used, as vague-linkage data. libstdc++ compares such type_info objects by their mangled
//   name (not by address), so a dynamic_cast in the host finds the instrument's bases even when
//   the module is loaded with RTLD_LOCAL and keeps all its symbols local;
// - the classes have default visibility, so a module built with -fvisibility=hidden does not
//   mark their type information hidden (a module may still keep its dynamic symbol table to its
//   entry points with a version script; the comparison by name does not need the symbols);
// - the classes must never be declared inside an anonymous namespace (such names compare by
//   address only).
// Data records passed through `void*` are laid out below; the pointer is only valid during the
// call that carries it.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#ifndef VELTRIX_SIDE_CHANNEL_EXPORT
#if defined(__GNUC__)
#define VELTRIX_SIDE_CHANNEL_EXPORT __attribute__((visibility("default")))
#else
#define VELTRIX_SIDE_CHANNEL_EXPORT
#endif
#endif

namespace Veltrix
{
namespace JuceVeltrixLib
{

// Commands the instrument sends with IStandaloneHost::HandleHostCommand (data in brackets).
enum StandaloneHostCommand : std::int32_t
{
    kOpenAudioMidiSettings = 0, // none; returns when the settings dialog has closed
    kEnableMidiInput = 1,       // device name, zero-terminated
    kOpenMidiOutput = 2,        // device name, zero-terminated
    kSendMidiMessage = 3,       // SendMidiMessageData
    kSetMidiOutputsEnabled = 4, // one byte, 0 or 1
    kExcludeMidiInput = 5,      // device name, zero-terminated
    kExcludeMidiOutput = 6,     // device name, zero-terminated
    kClearMidiExclusions = 7,   // none
    kRefreshMidiDevices = 8,    // two bytes: refresh inputs, refresh outputs (0 or 1 each)
    kSetTempo = 9,              // 32-bit float, beats per minute
    kSetSyncMode = 10,          // signed 32-bit integer, 0 to 4
    kSetMidiClockSource = 11,   // device name, zero-terminated, or null for none
    kSetFollowMidiTransport = 12, // one byte, 0 or 1
    kSetMidiThroughRoutes = 13, // MidiThroughRoutesData
    kSetMidiChannelFilter = 14  // one unsigned byte: 0 all channels, n for MIDI channel n (1-16)
};

// Notifications the host sends to IStandaloneHostListener::OnHostNotification.
enum StandaloneHostNotification : std::int32_t
{
    kMidiInputEnabled = 0,        // device name, zero-terminated
    kMidiInputDisabled = 1,       // device name, zero-terminated
    kEnableRemoteControl = 2,     // the empty text (one zero byte)
    kTempoChanged = 3,            // TempoChangedData
    kAudioMidiSettingsClosed = 4  // null
};

// Data of kSendMidiMessage: the message's bytes, copied by the host.
struct SendMidiMessageData
{
    std::int64_t size;
    const std::uint8_t* bytes;
};
static_assert(sizeof(SendMidiMessageData) == 16, "record crosses the module boundary");

// One route of kSetMidiThroughRoutes: 512 bytes, two zero-terminated device names.
struct MidiThroughRoute
{
    char input[256];
    char output[256];
};
static_assert(sizeof(MidiThroughRoute) == 512, "record crosses the module boundary");

// Data of kSetMidiThroughRoutes: count routes; a count of 0 removes every route.
struct MidiThroughRoutesData
{
    std::int64_t count;
    const MidiThroughRoute* routes;
};
static_assert(sizeof(MidiThroughRoutesData) == 16, "record crosses the module boundary");

// Data of kTempoChanged: 8 bytes, tempo at offset 0, synced flag (0 or 1) at offset 4.
struct TempoChangedData
{
    float tempo;
    bool synced;
};
static_assert(sizeof(TempoChangedData) == 8, "record crosses the module boundary");
static_assert(offsetof(TempoChangedData, synced) == 4, "record crosses the module boundary");

class IStandaloneHostListener;

// Implemented by the host. Listeners are kept ordered by pointer value, each at most once; the
// set is used on the message thread only and takes no lock.
class VELTRIX_SIDE_CHANNEL_EXPORT IStandaloneHost
{
public:
    virtual ~IStandaloneHost() {}

    virtual void AddListener(IStandaloneHostListener* listener) { listeners.insert(listener); }
    virtual void RemoveListener(IStandaloneHostListener* listener) { listeners.erase(listener); }

    virtual void NotifyMidiInputEnabled(const std::string& deviceName)
    {
        Broadcast(kMidiInputEnabled, const_cast<char*>(deviceName.c_str()));
    }
    virtual void NotifyMidiInputDisabled(const std::string& deviceName)
    {
        Broadcast(kMidiInputDisabled, const_cast<char*>(deviceName.c_str()));
    }

    // The command table is the host's; unknown codes are ignored.
    virtual void HandleHostCommand(std::int32_t command, void* data) = 0;

    // Calls every listener in the set's order; data is valid only during the call.
    virtual void Broadcast(std::int32_t notification, void* data);

protected:
    std::set<IStandaloneHostListener*> listeners;
};

// Implemented by the instrument's edit controller (and by whoever else wants the notifications).
class VELTRIX_SIDE_CHANNEL_EXPORT IStandaloneHostListener
{
public:
    virtual ~IStandaloneHostListener() {}
    virtual void OnHostNotification(std::int32_t notification, void* data) = 0;
};

// Implemented by the instrument's edit controller and editor view: the host hands itself over.
// The default keeps the pointer; an instrument may override to react (call the base then).
class VELTRIX_SIDE_CHANNEL_EXPORT StandaloneHostNotifier
{
public:
    virtual ~StandaloneHostNotifier() {}
    virtual void SetStandaloneHost(IStandaloneHost* host) { mStandaloneHost = host; }

    IStandaloneHost* GetStandaloneHost() const { return mStandaloneHost; }

protected:
    // Written by the host's SetStandaloneHost call on the message thread; read on that thread.
    IStandaloneHost* mStandaloneHost = nullptr;
};

inline void IStandaloneHost::Broadcast(std::int32_t notification, void* data)
{
    // A listener may remove itself (or another one) while it is notified: walk a copy and skip
    // the listeners that left the set meanwhile.
    const std::set<IStandaloneHostListener*> current = listeners;
    for (IStandaloneHostListener* listener : current)
        if (listeners.count(listener) != 0)
            listener->OnHostNotification(notification, data);
}

} // namespace JuceVeltrixLib
} // namespace Veltrix
