/*
 * Runs the instrument's processor and controller for the standalone host. On the audio side it
 * fills the process context from the host's clock and passes output events on to be sent as MIDI.
 * On the message thread the timer applies postponed bus changes, lets the base wrapper do its
 * transfers and broadcasts tempo changes. The controller's state lives in one file under the
 * preferences folder, and LoadState has to run before SaveState, which otherwise refuses to write.
 */
#include "standalonevst3/src/Vst3Plugin.h"

#include "standalonevst3/src/IStandaloneHost.h"
#include "standalonevst3/src/StandaloneNames.h"
#include "standalonevst3/src/StateFile.h"
#include "standalonevst3/src/Vst3Host.h"
#include "standalonevst3/src/Vst3PluginEditor.h"

#include "basictools/Log.h"

#include "pluginterfaces/base/ustring.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Veltrix
{
namespace Standalone
{

using namespace Steinberg;
using namespace Steinberg::Vst;

Vst3Plugin::Vst3Plugin(SVST3Config& config, Vst3Host* host) : VBaseWrapper(config), mHost(host)
{
}

Vst3Plugin::~Vst3Plugin()
{
    // The editor wrapper goes before the SDK wrapper's own tear-down.
    setEditor(nullptr);
}

bool Vst3Plugin::init()
{
    const bool result = BaseWrapper::init();
    if (mController)
    {
        // owned adopts the reference that new created instead of adding another, so the local
        // pointer gives it up at the end of this block.
        IPtr<Vst3PluginEditor> editor = owned(new Vst3PluginEditor(mController));
        setEditor(editor);
    }
    return result;
}

tresult PLUGIN_API Vst3Plugin::getName(String128 name)
{
    UString128(Names::kHostName).copyTo(name, 128);
    return kResultOk;
}

void Vst3Plugin::setupProcessTimeInfo()
{
    HostClock& clock = mHost->Clock();
    const int32 samples = mProcessData.numSamples; // the piece being processed
    mProcessContext.sampleRate = mHost->GetSampleRate();
    mProcessContext.projectTimeSamples = 0;
    mProcessContext.tempo = clock.GetTempo();
    mProcessContext.state = ProcessContext::kTempoValid;
    if (clock.IsPlaying())
    {
        mProcessContext.state =
            ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid | ProcessContext::kPlaying;
        // The position is read before the clock advances, so the context carries the time of the
        // piece's first sample. With pieces of 256 samples, the second starts where the first
        // one's 256 ended.
        mProcessContext.projectTimeMusic = clock.GetMusicalPosition();
        clock.AdvancePosition(samples);
    }
    else
    {
        mProcessContext.projectTimeMusic = 0;
        mProcessContext.projectTimeSamples = 0;
    }
    mProcessData.processContext = &mProcessContext;
}

void Vst3Plugin::processOutputEvents()
{
    if (mOutputEvents)
        mHost->SendPluginEventsToMidi(mOutputEvents);
}

tresult PLUGIN_API Vst3Plugin::performEdit(ParamID id, ParamValue value)
{
    // The edit is only queued here. Offset 0 places it at the start of the block that picks it up.
    mInputTransfer.addChange(id, value, 0);
    return kResultOk;
}

void Vst3Plugin::_ioChanged()
{
    // Without a message manager there is no JUCE device either: the caller drives every set-up.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && !messages->isThisTheMessageThread())
    {
        // Several requests before the next tick collapse into this one flag and are served by a
        // single change.
        mIoChangePending.store(true);
        return;
    }
    // The qualified call reaches the base version; an unqualified one would re-enter this
    // override.
    mHost->ChangePluginIo([this] { BaseWrapper::_ioChanged(); });
}

void Vst3Plugin::onTimer(Timer* timer)
{
    // The flag is cleared before the change runs, so a request arriving meanwhile sets it again
    // and is served on the next tick.
    if (mIoChangePending.exchange(false))
        _ioChanged();
    BaseWrapper::onTimer(timer); // output and GUI transfer queues into the controller
    HostClock& clock = mHost->Clock();
    clock.CheckClockTimeout();
    const float tempo = clock.GetTempo();
    const bool synced = clock.IsSynced();
    // Only a difference from the last broadcast goes out. The remembered values start at 0 and
    // false, so a tempo of 120 is announced on the first tick and then not again until tempo or
    // sync changes.
    if (tempo == mLastTempo && synced == mLastSynced)
        return;
    mLastTempo = tempo;
    mLastSynced = synced;
    JuceVeltrixLib::TempoChangedData data{tempo, synced};
    mHost->Broadcast(JuceVeltrixLib::kTempoChanged, &data);
}

std::string Vst3Plugin::StateFilePath() const
{
    return mHost->GetPreferencesFolder() + Names::kControllerStateFile;
}

bool Vst3Plugin::LoadState()
{
    // Set before the file is looked at, so a first start without a file can still save at exit.
    mStateLoaded = true;
    const std::string path = StateFilePath();
    // This descriptor only probes whether the file opens. O_NONBLOCK keeps the call from waiting
    // on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        VLOG_SITE("init", kLogNotice, "No states files recorded");
        return true;
    }
    ::close(fd);
    MemoryStream stream;
    if (ReadStateFile(path, stream) && mController)
    {
        const bool accepted = kResultOk == mController->setState(&stream);
        CLog::GetInstance()->Check(accepted, "Steinberg::kResultOk== mController->setState(&stream_c)", __LINE__,
                                   VELTRIX_LOG_BASEFILE, "init");
        mStateRejected = !accepted;
    }
    return true;
}

bool Vst3Plugin::SaveState()
{
    if (!mController)
        return false;
    // A run that never gave the controller its saved state must not replace that state.
    if (!mStateLoaded)
        return false;
    const std::string path = StateFilePath();
    VLOG_SITE("exit", kLogNotice, "ControllerStateFile = " << path);

    // This has to precede the write below, which goes to the same path.
    if (mStateRejected)
    {
        // The controller refused it (a newer format, say): keep it for the user, beside the
        // copies kept by earlier runs.
        const std::string kept = KeepRejectedCopy(path, Names::kRejectedStateSuffix);
        if (kept.empty())
            VLOG_SITE("exit", kLogError, "The rejected state " << path << " cannot be kept: " << std::strerror(errno));
        else
            VLOG_SITE("exit", kLogNotice, "Rejected state kept as " << kept);
    }

    MemoryStream stream;
    bool ok = mController->getState(&stream) == kResultOk;
    // Remembered apart from ok, which a failed write also turns false; the two failures are
    // treated differently below.
    const bool stateFailed = !ok;
    if (ok)
        ok = WriteStateFile(stream, path);
    if (ok)
    {
        VLOG_SITE("exit", kLogNotice, "save succeeded");
        return true;
    }
    VLOG_SITE("exit", kLogError, "save failed");
    if (stateFailed)
    {
        // No state to keep: the next start must not find a stale one. A failed write leaves
        // the previous file as it was.
        struct stat info {};
        // lstat does not follow a symbolic link, so the link itself is removed and not its target.
        if (::lstat(path.c_str(), &info) == 0)
        {
            if (S_ISDIR(info.st_mode))
                ::rmdir(path.c_str());
            else
                ::unlink(path.c_str());
        }
    }
    return false;
}

} // namespace Standalone
} // namespace Veltrix
