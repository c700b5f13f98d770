// The MIDI side of the I/O manager: inputs, outputs, exclusions, the clock-source input, MIDI
// through and the "MIDI Output" worker's passes.

#include "standalonevst3/src/HostIOManager.h"

#include "standalonevst3/src/MidiInputSlot.h"
#include "standalonevst3/src/MidiOutputPass.h"
#include "standalonevst3/src/Vst3Host.h"

#include "basictools/Log.h"

#include <algorithm>
#include <cstring>

namespace Veltrix
{
namespace Standalone
{

namespace
{

// Exact, case-sensitive comparison by linear search; an empty list contains nothing.
bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// Without a port back end the list is empty, so callers that loop over it need no null check of
// their own.
std::vector<MidiPorts::MidiPortInfo> HostIOManager::GetMidiInputs() const
{
    return mMidiPorts ? mMidiPorts->GetInputs() : std::vector<MidiPorts::MidiPortInfo>{};
}

std::vector<MidiPorts::MidiPortInfo> HostIOManager::GetMidiOutputs() const
{
    return mMidiPorts ? mMidiPorts->GetOutputs() : std::vector<MidiPorts::MidiPortInfo>{};
}

// The returned pointer stays valid while the slot is in mMidiInputs: the vector holds owning
// pointers, so its growth does not move the slots, but erasing the entry destroys the one pointed
// to.
MidiInputSlot* HostIOManager::FindOpenInput(const std::string& identifier) const
{
    for (const auto& slot : mMidiInputs)
        if (slot->GetInfo().identifier == identifier)
            return slot.get();
    return nullptr;
}

bool HostIOManager::IsMidiInputEnabled(const std::string& identifier) const
{
    return FindOpenInput(identifier) != nullptr;
}

// An empty stored name means that no clock source is chosen, so it must not match an input whose
// own name is empty.
bool HostIOManager::IsClockSourceName(const std::string& name) const
{
    return mClockSourceName[0] != '\0' && name == mClockSourceName;
}

// Returns true in both directions, also when the port could not be opened; IsMidiInputEnabled
// tells whether a slot is really open. With notify set, the host is told in either case.
bool HostIOManager::SetMidiInputEnabled(const MidiPorts::MidiPortInfo& device, bool enable, bool notify)
{
    if (enable)
    {
        // Opening an open input again changes nothing: each input has one callback, so no message
        // is delivered twice. The callback takes the clock-source role when the name says so.
        MidiInputSlot* slot = FindOpenInput(device.identifier);
        if (slot == nullptr && mMidiPorts)
        {
            auto created = std::make_unique<MidiInputSlot>(*this, device);
            std::string error;
            if (created->Open(*mMidiPorts, &error))
            {
                // The raw pointer is taken before ownership moves into the vector, because created
                // is null afterwards and the role is still to be set below.
                slot = created.get();
                mMidiInputs.push_back(std::move(created));
            }
            else
                VLOG("midi", kLogWarning, "MIDI input '" << device.name << "' not opened: " << error);
        }
        if (slot != nullptr)
            slot->SetClockSource(IsClockSourceName(device.name));
        // The identifier is recorded even when the open failed, so ReopenMidiPortsOnNewServer
        // tries that input again on the next server.
        mEnabledMidiInputIds.push_back(device.identifier);
        VLOG("init", kLogDebug, "HOST MIDI device ENABLE:  " << device.name << " (" << device.identifier << ")");
        if (notify && mHost != nullptr)
            mHost->NotifyMidiInputEnabled(device.name);
    }
    else
    {
        // Disabling an input that has no open slot closes nothing, but is still logged and, if
        // asked for, notified.
        auto found = std::find_if(mMidiInputs.begin(), mMidiInputs.end(),
                                  [&](const auto& slot) { return slot->GetInfo().identifier == device.identifier; });
        if (found != mMidiInputs.end())
        {
            (*found)->Close();
            mMidiInputs.erase(found);
        }
        VLOG("init", kLogDebug, "HOST MIDI device DISABLE:  " << device.name);
        if (notify && mHost != nullptr)
            mHost->NotifyMidiInputDisabled(device.name);
    }
    return true;
}

// Resolves the name to a listed port and leaves the work to SetMidiInputEnabled. When several
// inputs share the name, the first one listed is taken.
bool HostIOManager::SetMidiInputEnabledByName(const std::string& name, bool enable, bool notify, bool reopen)
{
    // The opposite state is set first, silently and with reopen off, so the recursion ends after
    // one level. Enabling with reopen thus closes the port and opens it afresh, and the host hears
    // at most of the final state.
    if (reopen)
        SetMidiInputEnabledByName(name, !enable, false, false);
    // The port layer closes a port when its input is destroyed: there is no collector to clean up.

    const std::vector<MidiPorts::MidiPortInfo> devices = GetMidiInputs();
    const auto device = name.empty() ? devices.end()
                                     : std::find_if(devices.begin(), devices.end(),
                                                    [&](const auto& info) { return info.name == name; });
    if (device != devices.end())
        return SetMidiInputEnabled(*device, enable, notify);

    // No input of that name (the empty name matches none): nothing is registered.
    if (enable)
    {
        VLOG("init", kLogDebug, "HOST MIDI device ENABLE:  " << name);
        if (notify && mHost != nullptr)
            mHost->NotifyMidiInputEnabled(name);
    }
    else
    {
        VLOG("init", kLogDebug, "HOST MIDI device DISABLE:  " << name);
        if (notify && mHost != nullptr)
            mHost->NotifyMidiInputDisabled(name);
    }
    return true;
}

// Leaves mEnabledMidiInputIds as it is, so a caller that wants the list emptied as well, like
// ReopenMidiPortsOnNewServer, clears it itself.
void HostIOManager::CloseMidiInputs()
{
    for (auto& slot : mMidiInputs)
        slot->Close();
    mMidiInputs.clear();
}

// Replaces the back end after its server has gone and restores the ports that were in use. The new
// client is opened before anything old is touched, so a failed attempt leaves the state as it was
// and can be repeated.
void HostIOManager::ReopenMidiPortsOnNewServer()
{
    if (!mMidiPorts || !mMidiPorts->HasLostItsServer())
        return;
    std::string error;
    // The constructor's client name (the default one).
    auto replacement = MidiPorts::OpenJackMidiPortBackend(MidiPorts::MidiPortBackendOptions{}.jackClientName, &error);
    if (!replacement)
        return; // no server yet: the next attempt tries again

    // Everything opened on the old client is closed before the client goes with its back end.
    const std::vector<std::string> inputs = std::move(mEnabledMidiInputIds);
    // A moved-from vector has no guaranteed content. It must be empty here because
    // SetMidiInputEnabled appends each restored identifier again.
    mEnabledMidiInputIds.clear();
    CloseMidiInputs();
    std::vector<MidiPorts::MidiPortInfo> outputs;
    {
        // The worker walks mMidiOutputs under this mutex, so the outputs may be destroyed only
        // while it is held. The port infos are copied first, since they are needed after the
        // objects are gone. The scope ends the lock before the second one below; the mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(mMidiOutputsMutex);
        for (const auto& output : mMidiOutputs)
            outputs.push_back(output->GetInfo());
        mMidiOutputs.clear();
    }
    mMidiPorts = std::move(replacement);

    const std::vector<MidiPorts::MidiPortInfo> sources = GetMidiInputs();
    for (const std::string& identifier : inputs)
    {
        // Only ports the new server also lists are restored, matched by identifier and without
        // notifying the host.
        const auto source = std::find_if(sources.begin(), sources.end(),
                                         [&](const auto& info) { return info.identifier == identifier; });
        if (source != sources.end())
            SetMidiInputEnabled(*source, true, false);
        else
            VLOG("midi", kLogWarning, "MIDI input '" << identifier << "' is not on the new server: left closed");
    }
    // Outputs switched off in the meantime stay closed, even if some were open on the old server.
    if (outputs.empty() || !mMidiOutputsEnabled.load())
        return;
    const std::vector<MidiPorts::MidiPortInfo> destinations = GetMidiOutputs();
    std::lock_guard<std::mutex> lock(mMidiOutputsMutex);
    for (const auto& output : outputs)
        if (std::find(destinations.begin(), destinations.end(), output) != destinations.end())
            OpenListedMidiOutput(output);
        else
            VLOG("midi", kLogWarning, "MIDI output '" << output.name << "' is not on the new server: left closed");
}

// Opens nothing by itself: the exclusions are consulted when ports are opened, so the effect shows
// at the next refresh or open.
void HostIOManager::ClearMidiExclusions()
{
    mExcludedMidiInputs.clear();
    mExcludedMidiOutputs.clear();
}

// Brings the open ports in line with what the back end lists now: ports that vanished are closed
// first, then the listed ones are opened unless excluded. An exclusion only prevents opening; it
// does not close a port that is already open.
void HostIOManager::RefreshMidiDevices(bool inputs, bool outputs)
{
    if (inputs)
    {
        const std::vector<MidiPorts::MidiPortInfo> devices = GetMidiInputs();
        auto listed = [&devices](const std::string& identifier) {
            return std::any_of(devices.begin(), devices.end(),
                               [&](const auto& info) { return info.identifier == identifier; });
        };
        for (auto it = mEnabledMidiInputIds.begin(); it != mEnabledMidiInputIds.end();)
        {
            if (listed(*it))
            {
                ++it;
                continue;
            }
            auto found = std::find_if(mMidiInputs.begin(), mMidiInputs.end(),
                                      [&](const auto& slot) { return slot->GetInfo().identifier == *it; });
            if (found != mMidiInputs.end())
            {
                (*found)->Close();
                mMidiInputs.erase(found);
            }
            // erase returns the entry after the removed one, which is why this path does not
            // advance the iterator itself.
            it = mEnabledMidiInputIds.erase(it);
        }
        for (const auto& device : devices)
        {
            if (Contains(mExcludedMidiInputs, device.name))
                continue;
            VLOG("midi", kLogNotice, "[standalone] Opening MIDI input '" << device.name << "'");
            // The host is not notified of inputs opened by a refresh.
            SetMidiInputEnabled(device, true, false);
        }
    }

    if (outputs && mMidiOutputsEnabled.load())
    {
        const std::vector<MidiPorts::MidiPortInfo> devices = GetMidiOutputs();
        // The list is fetched before the lock is taken, so the worker is not kept from sending
        // while the back end is queried.
        std::lock_guard<std::mutex> lock(mMidiOutputsMutex);
        mMidiOutputs.erase(std::remove_if(mMidiOutputs.begin(), mMidiOutputs.end(),
                                          [&](const auto& output) {
                                              return std::none_of(devices.begin(), devices.end(), [&](const auto& info) {
                                                  return info.identifier == output->GetInfo().identifier;
                                              });
                                          }),
                           mMidiOutputs.end());
        // Outputs that survived the removal above are offered again, but OpenListedMidiOutput
        // skips those already open.
        for (const auto& device : devices)
            OpenListedMidiOutput(device);
    }
}

// Opens the first output of that name that can be opened. If two ports are called "Synth" and the
// first is already open, the second is opened; if both are open, the answer is false.
bool HostIOManager::OpenMidiOutput(const std::string& name)
{
    if (!mMidiOutputsEnabled.load() || !mMidiPorts)
        return false;
    const std::vector<MidiPorts::MidiPortInfo> devices = GetMidiOutputs();
    std::lock_guard<std::mutex> lock(mMidiOutputsMutex);
    for (const auto& device : devices)
        if (device.name == name && OpenListedMidiOutput(device))
            return true;
    return false;
}

// The caller must hold mMidiOutputsMutex, since the list is both searched and extended here. It
// must also have a back end: a device taken from GetMidiOutputs implies one. False covers an
// excluded, an already open and a failed output alike.
bool HostIOManager::OpenListedMidiOutput(const MidiPorts::MidiPortInfo& device)
{
    if (Contains(mExcludedMidiOutputs, device.name)
        || FindMidiOutput(device.identifier.data(), device.identifier.size(), mMidiOutputs))
        return false;
    VLOG("midi", kLogNotice,
         "[standalone] Opening MIDI output '" << device.name << "' (identifier:'" << device.identifier << "')");
    std::string error;
    if (auto output = mMidiPorts->OpenOutput(device.identifier, &error))
    {
        mMidiOutputs.push_back(std::move(output));
        return true;
    }
    VLOG("midi", kLogWarning, "MIDI output '" << device.name << "' not opened: " << error);
    return false;
}

// The identifier is given by pointer and length and needs no terminating zero. The list is passed
// in and not locked here, so a caller handing over mMidiOutputs holds its mutex.
bool HostIOManager::FindMidiOutput(const char* identifier, std::size_t length,
                                   const std::vector<std::unique_ptr<MidiPorts::MidiPortOutput>>& outputs)
{
    const std::string wanted(identifier, length);
    return std::any_of(outputs.begin(), outputs.end(),
                       [&](const auto& output) { return output->GetInfo().identifier == wanted; });
}

// Names are copied under the lock, so the result stays usable after the outputs themselves are
// closed.
std::vector<std::string> HostIOManager::GetOpenMidiOutputNames()
{
    std::lock_guard<std::mutex> lock(mMidiOutputsMutex);
    std::vector<std::string> names;
    for (const auto& output : mMidiOutputs)
        names.push_back(output->GetInfo().name);
    return names;
}

// The name needs no terminating zero, but length bytes must be readable; a null name counts as
// empty and clears the clock source.
void HostIOManager::SetMidiClockSource(const char* name, std::size_t length)
{
    if (name == nullptr)
        length = 0;
    // One byte is reserved for the terminator, so a longer name is cut to fit the fixed array.
    const std::size_t kept = std::min<std::size_t>(length, sizeof(mClockSourceName) - 1);
    // The length is compared first, so the bytes are compared only for equal lengths. Going from
    // "Key" to "Keys" is a change by 4 != 3 alone.
    const bool changed = length != std::strlen(mClockSourceName) || std::memcmp(name == nullptr ? "" : name, mClockSourceName, kept) != 0;
    if (kept > 0)
        std::memcpy(mClockSourceName, name, kept);
    mClockSourceName[kept] = '\0';

    // The clock-source role goes to the inputs of that name, and leaves every other input: an
    // input that was the clock source before stops marking the clock source.
    if (changed || kept == 0)
        for (const auto& slot : mMidiInputs)
            slot->SetClockSource(IsClockSourceName(slot->GetInfo().name)
                                 && Contains(mEnabledMidiInputIds, slot->GetInfo().identifier));
    if (kept == 0)
        mClockSourceId.store(0);
}

// Empties both queues without sending. SetMidiOutputsEnabled calls it with the worker stopped, so
// the worker is not taking messages from the same queues meanwhile.
void HostIOManager::DiscardMidiQueues()
{
    if (mMidiOutQueue)
        mMidiOutQueue->consume_all([](const juce::MidiMessage&) {});
    if (mMidiThroughQueue)
        mMidiThroughQueue->consume_all([](const std::pair<std::string, juce::MidiMessage>&) {});
}

// Switching on creates the queues and starts the worker but opens no port; RefreshMidiDevices or
// OpenMidiOutput does that afterwards. Switching off closes every output. Asking for the state
// already in force changes nothing.
void HostIOManager::SetMidiOutputsEnabled(bool on)
{
    if (on && !mMidiOutputsEnabled.load())
    {
        // The queues are created once and kept when the outputs go off, so the pushing methods and
        // the worker may use them without a null check once the outputs have been on.
        if (!mMidiOutQueue)
            mMidiOutQueue = std::make_unique<MidiOutQueue>(kMidiQueueSize);
        if (!mMidiThroughQueue)
            mMidiThroughQueue = std::make_unique<MidiThroughQueue>(kMidiQueueSize);
        WorkerThread::Stop();
        // A message pushed while the outputs were being switched off must not leave now.
        DiscardMidiQueues();
        WorkerThread::Start("MIDI Output"); // std::system_error when no thread can be started
        // Set last: if the thread cannot be started, the exception leaves the outputs off. The
        // release store pairs with the acquire loads in the pushing methods, so a thread that sees
        // true also sees the queues.
        mMidiOutputsEnabled.store(true, std::memory_order_release);
        return;
    }
    // The old value tells whether the outputs were on.
    const bool wasOn = mMidiOutputsEnabled.exchange(on);
    if (wasOn && !on)
    {
        // The flag is already off, so new pushes are refused while the worker stops. The stop
        // comes before the lock because WorkerPass takes the same mutex: waiting for a pass while
        // holding it could block forever.
        WorkerThread::Stop();
        std::lock_guard<std::mutex> lock(mMidiOutputsMutex);
        mMidiOutputs.clear();
        DiscardMidiQueues();
    }
}

double HostIOManager::GetMidiOutputTime(int sampleOffset) const
{
    // With a block time of 2.0 and a rate of 48000 Hz, offset 480 adds 0.01 and gives 2.01.
    return mMidiOutBlockTime + static_cast<double>(sampleOffset) * mSecondsPerSample.load(std::memory_order_relaxed);
}

void HostIOManager::QueueMidiOutput(juce::MidiMessage message)
{
    if (!mMidiOutputsEnabled.load(std::memory_order_acquire))
        return;
    // A message that does not fit in the queue is dropped. The pending flag is raised only after a
    // successful push, so it does not announce work that is not there.
    if (mMidiOutQueue->push(message))
        mMidiPending.store(true, std::memory_order_release);
}

// The argument is exchanged, not copied: on return it holds the previous routes.
void HostIOManager::SetMidiThroughRoutes(MidiThroughRoutes& routes)
{
    // The text is built only when it would be logged, and before the lock, so incoming MIDI does
    // not wait for it. A route reads like "  Keys -> Synth, Drums".
    if (CLog::GetInstance()->IsEnabled("midi", kLogNotice))
    {
        std::string text = "Set MIDI Through:\n";
        for (const auto& [input, outputs] : routes)
        {
            text += "  " + input + " -> ";
            for (std::size_t i = 0; i < outputs.size(); ++i)
                text += (i > 0 ? ", " : "") + outputs[i];
            text += "\n";
        }
        VLOG("midi", kLogNotice, text);
    }
    {
        std::lock_guard<std::mutex> lock(mMidiThroughMutex);
        std::swap(routes, mMidiThroughRoutes);
    }
    mMidiThroughActive.store(!mMidiThroughRoutes.empty());
    // The previous routes are destroyed by the caller, outside the lock.
}

void HostIOManager::PushMidiThrough(const std::string& inputName, const juce::MidiMessage& message)
{
    // The active flag spares the mutex and the lookup while no routes are set.
    if (!mMidiOutputsEnabled.load(std::memory_order_acquire) || !mMidiThroughActive.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mMidiThroughMutex);
    const auto route = mMidiThroughRoutes.find(inputName);
    if (route == mMidiThroughRoutes.end())
        return;
    bool pushed = false;
    // The push stands left of the || on purpose: the other way round, the first success would
    // short-circuit and later outputs would get no message.
    for (const std::string& output : route->second)
        pushed = mMidiThroughQueue->push(std::make_pair(output, message)) || pushed;
    if (pushed)
        mMidiPending.store(true, std::memory_order_release);
}

// Takes one complete message from an input, buffers it for the plug-in and, where a route exists,
// passes it through to the outputs.
void HostIOManager::HandleMidiInput(std::uint64_t source, const std::string& name, const std::uint8_t* data,
                                    std::size_t size, double timeStamp)
{
    if (data == nullptr || size == 0)
        return;
    // Song select and tune request are not buffered; they only go through.
    if (data[0] != 0xF3 && data[0] != 0xF6)
        mMidiBuffer.AddMessage(data, size, timeStamp, source);
    // PushMidiThrough makes the same test, but testing here first avoids building a
    // juce::MidiMessage that nobody wants.
    if (mMidiOutputsEnabled.load(std::memory_order_acquire) && mMidiThroughActive.load(std::memory_order_acquire))
        PushMidiThrough(name, juce::MidiMessage(data, static_cast<int>(size), timeStamp));
}

// A queue that has not been created yet counts as empty.
bool HostIOManager::WorkerHasWork()
{
    return (mMidiOutQueue && mMidiOutQueue->read_available() != 0)
           || (mMidiThroughQueue && mMidiThroughQueue->read_available() != 0);
}

void HostIOManager::WorkerPass()
{
    // Held for both passes, so no output can be closed or added while messages are being sent. The
    // plug-in's own messages go before those passed through.
    std::lock_guard<std::mutex> lock(mMidiOutputsMutex);
    SendQueuedMidiOutput();
    SendQueuedMidiThrough();
}

void HostIOManager::SendQueuedMidiOutput()
{
    // The first lambda names its return type as a reference; without it each message would be
    // copied. Each message goes to every open output at its own time stamp.
    SendMidiPass(
        *mMidiOutQueue, StopFlag(), [](const juce::MidiMessage& message) -> const juce::MidiMessage& { return message; },
        [this](const juce::MidiMessage& message) {
            for (const auto& output : mMidiOutputs)
                output->SendAt(message.getRawData(), static_cast<std::size_t>(message.getRawDataSize()),
                               message.getTimeStamp());
        });
}

void HostIOManager::SendQueuedMidiThrough()
{
    using Pair = std::pair<std::string, juce::MidiMessage>;
    // A message through is timed as if it had been made in the block after its arrival (the one
    // that hands it to the plug-in), so that it leaves with the instrument's echo of it.
    const double delay = mBlockSeconds.load(std::memory_order_relaxed);
    // A pair goes to each open output bearing its name, and to none if that output has been closed
    // since. With a block of 0.01 s, a message that arrived at 5.00 is sent for 5.01.
    SendMidiPass(
        *mMidiThroughQueue, StopFlag(), [](const Pair& pair) -> const juce::MidiMessage& { return pair.second; },
        [this, delay](const Pair& pair) {
            for (const auto& output : mMidiOutputs)
                if (output->GetInfo().name == pair.first)
                    output->SendAt(pair.second.getRawData(), static_cast<std::size_t>(pair.second.getRawDataSize()),
                                   pair.second.getTimeStamp() + delay);
        });
}

} // namespace Standalone
} // namespace Veltrix
