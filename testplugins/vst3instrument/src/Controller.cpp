/*
 * Answers a VST3 host's edit-controller calls from one array of normalized values, mValues,
 * indexed by table position, while a test script drives the host from the other side. Tags from
 * the host pass through indexOf on the way in, and exposedId turns indices back into tags on the
 * way out. Host callbacks, side-channel notifications and editor events become named triggers:
 * runTrigger looks up matching script entries and runAction carries them out through mHandler,
 * mView or the given side channel. initialize loads the script, so triggers fired earlier have no
 * loaded entries to find. Calls and actions leave records in the report, whose order a test can
 * follow.
 */
#include "Controller.h"

#include "EditorView.h"
#include "HostCommand.h"
#include "ModuleIdentity.h"
#include "PeerConnection.h"
#include "Processor.h"
#include "RefCount.h"
#include "ReportFile.h"
#include "StateStream.h"
#include "ValuesMessage.h"
#include "VstText.h"

#include "testplugins/vst3instrument/TestReport.h"

#include "pluginterfaces/vst/ivsthostapplication.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Veltrix
{
namespace TestInstrument
{
Controller::Controller(std::int64_t instance) : mInstance(instance), mHashedIds(ModeSwitch(kModeHashedIds))
{
    // Every value gets its table default here, so getParamNormalized and getState have defined
    // data even before any state arrives.
    for (int i = 0; i < kNumParameters; ++i)
        mValues[i] = kParameters[i].defaultNormalized;
}

// Releases whatever references are still held. terminateController nulls mHandler and mHostContext
// after releasing them, so neither is released twice; it leaves mPeer alone, which makes this the
// last place to drop a connection that is still open.
Controller::~Controller()
{
    if (mReportsDestroy)
        ReportFile::write(ReportLine("destroy", mInstance).word("class", "controller"));
    if (mHandler != nullptr)
        mHandler->release();
    if (mPeer != nullptr)
        mPeer->release();
    if (mHostContext != nullptr)
        mHostContext->release();
}

tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** obj)
{
    if (queryControllerInterface(iid, obj))
        return kResultOk;
    // FUnknown is a base of several of the inherited interfaces, so a direct cast would be
    // ambiguous. Going through IEditController settles it and gives the same pointer on every
    // query, which COM-style identity comparison needs.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginBase::iid))
    {
        addRef();
        *obj = static_cast<IEditController*>(this);
        return kResultOk;
    }
    // The macro returns from the method itself on a match, after adding a reference, so the lines
    // below run only for an unsupported interface.
    QUERY_INTERFACE(iid, obj, IConnectionPoint::iid, IConnectionPoint)
    *obj = nullptr;
    return kNoInterface;
}

// Handles the controller-specific interfaces apart from queryInterface. On a match it adds a
// reference and fills obj; on a miss it leaves obj untouched, so the caller must go on to set it.
bool Controller::queryControllerInterface(const TUID iid, void** obj)
{
    // The face must already be cast to its interface when it gets here. Each base sits at its own
    // offset in the object, and once the pointer is a void* that adjustment can no longer be made.
    auto answer = [&](void* face) {
        addRef();
        *obj = face;
        return true;
    };
    if (FUnknownPrivate::iidEqual(iid, IEditController::iid))
        return answer(static_cast<IEditController*>(this));
    if (FUnknownPrivate::iidEqual(iid, IEditController2::iid))
        return answer(static_cast<IEditController2*>(this));
    if (FUnknownPrivate::iidEqual(iid, IMidiMapping::iid))
        return answer(static_cast<IMidiMapping*>(this));
    if (FUnknownPrivate::iidEqual(iid, IUnitInfo::iid))
        return answer(static_cast<IUnitInfo*>(this));
    return false;
}

// The count starts at 1, so whoever creates the controller already owns a reference and must
// release it without calling addRef first.
uint32 PLUGIN_API Controller::addRef() { return ++mRefCount; }

uint32 PLUGIN_API Controller::release() { return ReleaseReference(mRefCount, this); }

tresult PLUGIN_API Controller::initialize(FUnknown* context) { return initializeController(context); }

tresult PLUGIN_API Controller::terminate() { return terminateController(); }

tresult Controller::initializeController(FUnknown* context)
{
    // A second initialize without a terminate in between is refused, which keeps mHostContext from
    // being overwritten while it still holds a reference. The attempt is recorded either way, with
    // its result.
    const bool ok = !FailSwitch("controller-initialize") && !mInitialized;
    ReportFile::write(ReportLine("initialize", mInstance).text("host", HostName(context)).result(ok));
    if (!ok)
        return kResultFalse;
    mInitialized = true;
    if (context != nullptr)
    {
        context->addRef();
        mHostContext = context;
    }
    mScript.load();
    // Entries filed under the blank trigger are reported as script errors with their line numbers
    // instead of being run.
    for (const TestScript::Entry& entry : mScript.entriesFor(std::string()))
        ReportFile::write(ReportLine("script-error", mInstance).add("line", entry.line).text("text", entry.action));
    return kResultOk;
}

// Undoes initializeController and also drops the component handler. The pointers are nulled after
// release so that the destructor skips them, and clearing mInitialized lets the controller be
// initialized again.
tresult Controller::terminateController()
{
    ReportFile::write(ReportLine("terminate", mInstance));
    if (mHandler != nullptr)
        mHandler->release();
    mHandler = nullptr;
    if (mHostContext != nullptr)
        mHostContext->release();
    mHostContext = nullptr;
    mInitialized = false;
    return kResultOk;
}

bool Controller::readState(IBStream* state, double (&values)[kNumParameters], int32& bytesRead)
{
    // The array starts as a copy of the current values, so an entry that ReadState leaves
    // unwritten keeps its present value instead of holding uninitialized memory.
    for (int i = 0; i < kNumParameters; ++i)
        values[i] = mValues[i];
    return ReadState(state, values, bytesRead);
}

// Copies loaded values into mValues but skips read-only parameters, which keep the controller's
// own value whatever the state says.
void Controller::applyValues(const double (&values)[kNumParameters])
{
    for (int i = 0; i < kNumParameters; ++i)
        if ((kParameters[i].flags & kFlagIsReadOnly) == 0)
            mValues[i] = values[i];
}

// Takes over the component's state. Unlike setState it neither sends values to the processor nor
// asks for a restart, because the data describes what the component already has.
tresult PLUGIN_API Controller::setComponentState(IBStream* state)
{
    // Decoding goes into a local array first, so a failed read leaves mValues unchanged.
    double values[kNumParameters];
    int32 bytes = 0;
    const bool ok = readState(state, values, bytes);
    ReportFile::write(ReportLine("component-state", mInstance).result(ok).add("bytes", bytes));
    if (!ok)
        return kResultFalse;
    applyValues(values);
    return kResultOk;
}

tresult PLUGIN_API Controller::setState(IBStream* state)
{
    double values[kNumParameters];
    int32 bytes = 0;
    const bool ok = readState(state, values, bytes);
    ReportFile::write(ReportLine("state-set", mInstance).word("who", "controller").result(ok).add("bytes", bytes));
    if (!ok)
        return kResultFalse;
    applyValues(values);
    // mValues is sent rather than the local array, since applyValues may have kept some read-only
    // entries. Both steps come after applyValues so that a host calling getParamNormalized from
    // inside restartComponent already gets the new values.
    sendValuesToProcessor(mValues);
    if (mHandler != nullptr)
        mHandler->restartComponent(kParamValuesChanged);
    return kResultOk;
}

tresult PLUGIN_API Controller::getState(IBStream* state)
{
    int32 written = 0;
    // When the fail switch is on, WriteState is not called, so the stream is untouched and the
    // record shows 0 bytes.
    const bool ok = !FailSwitch("controller-get-state") && WriteState(state, mValues, written);
    ReportFile::write(ReportLine("state-get", mInstance).word("who", "controller").result(ok).add("bytes", written));
    return ok ? kResultOk : kResultFalse;
}

// Packs all values into one binary attribute of a message and passes it to the connected peer.
// Without a peer it does nothing.
void Controller::sendValuesToProcessor(const double (&values)[kNumParameters])
{
    if (mPeer == nullptr)
        return;
    IMessage* message = nullptr;
    IHostApplication* app = nullptr;
    // A successful queryInterface hands over a reference, which is released once the host has been
    // asked for a message.
    if (mHostContext != nullptr &&
        mHostContext->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) == kResultOk && app != nullptr)
    {
        TUID cid;
        TUID iid;
        // createInstance takes raw id arrays, one for the class and one for the interface; for a
        // host-made message both are the IMessage id.
        IMessage::iid.toTUID(cid);
        IMessage::iid.toTUID(iid);
        void* created = nullptr;
        if (app->createInstance(cid, iid, &created) == kResultOk)
            message = static_cast<IMessage*>(created);
        app->release();
    }
    // Covers a missing host context, a host without IHostApplication and a failed createInstance:
    // the plug-in's own message class stands in, so the values still go out.
    if (message == nullptr)
        message = new ValuesMessage();
    message->setMessageID(kValuesMessageId);
    // The attribute holds kNumParameters doubles in table order and native memory layout, so the
    // receiver has to read it with the same count and order.
    if (message->getAttributes() != nullptr)
        message->getAttributes()->setBinary(kValuesAttribute, values, sizeof(double) * kNumParameters);
    mPeer->notify(message);
    // Gives up the reference gained by creating the message, whichever of the two ways it was
    // made.
    message->release();
}

int32 PLUGIN_API Controller::getParameterCount() { return kNumParameters; }

// Takes a position in the table, not a parameter id; the id to use in later calls is what this
// puts in info.id.
tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    if (paramIndex < 0 || paramIndex >= kNumParameters)
        return kInvalidArgument;
    const ParameterDescription& p = kParameters[paramIndex];
    info = ParameterInfo();
    // exposedId expects an index, so each id in the table must equal its row number. indexOf
    // results are used to index kParameters and mValues on the same footing.
    info.id = exposedId(p.id);
    // A title set by the script's "title" action replaces the table name; an empty entry means no
    // override.
    ToString128(info.title, mTitles[paramIndex].empty() ? p.name : mTitles[paramIndex]);
    ToString128(info.shortTitle, p.shortName);
    ToString128(info.units, "");
    info.stepCount = p.stepCount;
    info.defaultNormalizedValue = p.defaultNormalized;
    info.unitId = p.unitId;
    info.flags = p.flags;
    return kResultOk;
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string)
{
    // An unknown tag comes back as kNumParameters, which IsParameterId turns down, so the arrays
    // are not indexed with it.
    const std::uint32_t id = indexOf(tag);
    if (!IsParameterId(id) || string == nullptr)
        return kInvalidArgument;
    char text[64];
    // Normalized 0 to 1 spreads over kNumPrograms - 1 steps and is shown counting from 1. With 5
    // programs, 0.5 gives lround(0.5 * 4) + 1, so "Program 3".
    if (id == kParamProgram)
        std::snprintf(text, sizeof text, "Program %d", static_cast<int>(std::lround(valueNormalized * (kNumPrograms - 1))) + 1);
    else if (id == kParamBypass)
        std::snprintf(text, sizeof text, "%s", valueNormalized >= 0.5 ? "On" : "Off");
    else
        std::snprintf(text, sizeof text, "%.3f", valueNormalized);
    ToString128(string, text);
    return kResultOk;
}

// Reverses getParamStringByValue. Text that lacks the special wording of a program or bypass
// parameter falls through to plain number parsing, so "0.25" is accepted for those too.
tresult PLUGIN_API Controller::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized)
{
    const std::uint32_t id = indexOf(tag);
    if (!IsParameterId(id) || string == nullptr)
        return kInvalidArgument;
    const std::string text = FromString128(string);
    if (id == kParamProgram && text.compare(0, 8, "Program ") == 0)
    {
        // Skips the 8 characters of "Program " and maps the 1-based number back: with 5 programs,
        // "Program 3" gives (3 - 1) / 4 = 0.5.
        valueNormalized = (std::atoi(text.c_str() + 8) - 1) / static_cast<double>(kNumPrograms - 1);
        return kResultOk;
    }
    if (id == kParamBypass && (text == "On" || text == "Off"))
    {
        valueNormalized = text == "On" ? 1.0 : 0.0;
        return kResultOk;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod leaves end at the start when it finds no number, which is the failure case. Text
    // after a number is ignored, so "0.5 x" gives 0.5.
    if (end == text.c_str())
        return kResultFalse;
    valueNormalized = value;
    return kResultOk;
}

ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized)
{
    const std::uint32_t id = indexOf(tag);
    // A stepped parameter has stepCount + 1 plain values, 0 to stepCount. With stepCount 4, 0.6
    // becomes lround(2.4) = 2, and plainParamToNormalized turns 2 into 0.5. Continuous parameters
    // and unknown tags pass through unchanged.
    if (IsParameterId(id) && kParameters[id].stepCount > 0)
        return std::lround(valueNormalized * kParameters[id].stepCount);
    return valueNormalized;
}

ParamValue PLUGIN_API Controller::plainParamToNormalized(ParamID tag, ParamValue plainValue)
{
    const std::uint32_t id = indexOf(tag);
    if (IsParameterId(id) && kParameters[id].stepCount > 0)
        return plainValue / kParameters[id].stepCount;
    return plainValue;
}

ParamValue PLUGIN_API Controller::getParamNormalized(ParamID tag)
{
    const std::uint32_t id = indexOf(tag);
    return IsParameterId(id) ? mValues[id] : 0.0;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID tag, ParamValue value)
{
    const std::uint32_t id = indexOf(tag);
    // NaN has to be refused before the clamp, because std::max(0.0, value) would quietly turn it
    // into 0.0.
    if (!IsParameterId(id) || std::isnan(value))
        return kInvalidArgument;
    value = std::min(1.0, std::max(0.0, value));
    // Only a real change is stored and recorded, so a host repeating the same value adds no lines
    // to the report. Read-only parameters are accepted here, unlike in applyValues.
    if (mValues[id] != value)
    {
        mValues[id] = value;
        ReportFile::write(ReportLine("param-set", mInstance).add("id", id).real("value", value));
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::setComponentHandler(IComponentHandler* handler)
{
    // The new handler gains its reference before the old one loses its own, so passing the same
    // handler again cannot drop its count to zero in between.
    if (handler != nullptr)
        handler->addRef();
    if (mHandler != nullptr)
        mHandler->release();
    mHandler = handler;
    ReportFile::write(ReportLine("handler", mInstance).add("present", handler != nullptr ? 1 : 0));
    // Runs after mHandler is stored, so that "restart" and "edit" actions under this trigger find
    // the new handler.
    if (handler != nullptr)
        runTrigger("handler", mStandaloneHost);
    return kResultOk;
}

IPlugView* PLUGIN_API Controller::createView(FIDString name)
{
    if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0 || FailSwitch("view"))
        return nullptr;
    EditorView* view = new EditorView(*this);
    // Remembered without a reference, so a "resize" action has a target even before the view is
    // attached. The caller receives the view; viewDestroyed clears this pointer.
    mView = view;
    ReportFile::write(ReportLine("view-create", view->instanceNumber()).add("owner", mInstance));
    return view;
}

tresult PLUGIN_API Controller::setKnobMode(KnobMode) { return kResultOk; }

tresult PLUGIN_API Controller::openHelp(TBool) { return kResultFalse; }

tresult PLUGIN_API Controller::openAboutBox(TBool onlyCheck)
{
    ReportFile::write(ReportLine("about", mInstance).add("check", onlyCheck ? 1 : 0));
    return kResultOk;
}

tresult PLUGIN_API Controller::getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                           ParamID& id)
{
    if (busIndex != 0 || channel < 0 || channel > 15)
        return kResultFalse;
    // The first matching table row wins, and the mapping is the same on all 16 channels. With no
    // match, id is left as the caller passed it.
    for (const MidiAssignment& assignment : kMidiAssignments)
        if (assignment.controller == midiControllerNumber)
        {
            id = exposedId(assignment.parameter);
            return kResultTrue;
        }
    return kResultFalse;
}

int32 PLUGIN_API Controller::getUnitCount() { return 2; }

tresult PLUGIN_API Controller::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    // Two units exist: index 0 is the root without programs, index 1 is its child, which carries
    // the program list.
    if (unitIndex < 0 || unitIndex > 1)
        return kInvalidArgument;
    info = UnitInfo();
    if (unitIndex == 0)
    {
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        info.programListId = kNoProgramListId;
        ToString128(info.name, "Root");
    }
    else
    {
        info.id = kSoundUnitId;
        info.parentUnitId = kRootUnitId;
        info.programListId = kProgramListId;
        ToString128(info.name, "Sound");
    }
    return kResultOk;
}

int32 PLUGIN_API Controller::getProgramListCount() { return 1; }

tresult PLUGIN_API Controller::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    if (listIndex != 0)
        return kInvalidArgument;
    info = ProgramListInfo();
    info.id = kProgramListId;
    info.programCount = kNumPrograms;
    ToString128(info.name, "Factory");
    return kResultOk;
}

tresult PLUGIN_API Controller::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    if (listId != kProgramListId || programIndex < 0 || programIndex >= kNumPrograms || name == nullptr)
        return kInvalidArgument;
    // Names count from 1 while indices count from 0, matching the text getParamStringByValue
    // shows: index 0 is "Program 1".
    ToString128(name, "Program " + std::to_string(programIndex + 1));
    return kResultOk;
}

tresult PLUGIN_API Controller::getProgramInfo(ProgramListID, int32, Vst::CString, String128) { return kNotImplemented; }

tresult PLUGIN_API Controller::hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }

tresult PLUGIN_API Controller::getProgramPitchName(ProgramListID, int32, int16, String128) { return kResultFalse; }

// The selection is not tracked: selectUnit accepts any unit and this still answers with the root.
UnitID PLUGIN_API Controller::getSelectedUnit() { return kRootUnitId; }

tresult PLUGIN_API Controller::selectUnit(UnitID) { return kResultOk; }

tresult PLUGIN_API Controller::getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId)
{
    // All 16 channels of the first event input belong to the Sound unit; any other bus has no
    // unit.
    if (type != kEvent || dir != kInput || busIndex != 0 || channel < 0 || channel > 15)
        return kResultFalse;
    unitId = kSoundUnitId;
    return kResultOk;
}

tresult PLUGIN_API Controller::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

tresult PLUGIN_API Controller::connect(IConnectionPoint* other) { return ConnectPeer(mPeer, other, mInstance); }

tresult PLUGIN_API Controller::disconnect(IConnectionPoint* other) { return DisconnectPeer(mPeer, other, mInstance); }

// Values travel from controller to processor only, so incoming messages are declined.
tresult PLUGIN_API Controller::notify(IMessage*) { return kResultFalse; }

void Controller::SetStandaloneHost(JuceVeltrixLib::IStandaloneHost* host)
{
    StandaloneHostNotifier::SetStandaloneHost(host);
    ReportFile::write(ReportLine("host", mInstance).word("target", "controller").add("present", host != nullptr ? 1 : 0));
    // Losing the side channel is recorded but fires no trigger; actions run only when a host
    // arrives, and they use that host directly.
    if (host != nullptr)
        runTrigger("host", host);
}

void Controller::OnHostNotification(std::int32_t notification, void* data)
{
    ReportLine line("notify", mInstance);
    line.add("kind", notification);
    // The notification decides what data points to, so the cast is made per kind and only after a
    // null check. Unlisted kinds are logged as "set" or "null" without being dereferenced.
    switch (notification)
    {
    case JuceVeltrixLib::kMidiInputEnabled:
    case JuceVeltrixLib::kMidiInputDisabled:
    case JuceVeltrixLib::kEnableRemoteControl:
        if (data != nullptr)
            line.text("text", static_cast<const char*>(data));
        else
            line.word("data", "null");
        break;
    case JuceVeltrixLib::kTempoChanged:
        if (data != nullptr)
        {
            const auto* tempo = static_cast<const JuceVeltrixLib::TempoChangedData*>(data);
            line.real("tempo", tempo->tempo).add("synced", tempo->synced ? 1 : 0);
        }
        else
            line.word("data", "null");
        break;
    default:
        line.word("data", data != nullptr ? "set" : "null");
        break;
    }
    // Written before the trigger runs, so in the report a notification precedes the actions it
    // causes. Notification 3 fires the trigger "notify:3".
    ReportFile::write(line);
    runTrigger("notify:" + std::to_string(notification), mStandaloneHost);
}

void Controller::viewHostSet(EditorView& view, JuceVeltrixLib::IStandaloneHost* host)
{
    ReportFile::write(ReportLine("host", view.instanceNumber()).word("target", "view").add("present", host != nullptr ? 1 : 0));
    if (host != nullptr)
        runTrigger("view-host", host);
}

void Controller::viewAttached(EditorView& view)
{
    mView = &view;
    // The view's own side channel takes precedence; the controller's is the fallback, and may
    // itself be null, which runAction reports for actions that need it.
    runTrigger("attached", view.GetStandaloneHost() != nullptr ? view.GetStandaloneHost() : mStandaloneHost);
}

// Runs the entries for this tick, such as "timer:5" for tick 5, then those newly delivered by
// polling the script. Returns whether any action ran. The ticking view also becomes the target for
// "resize".
bool Controller::viewTick(EditorView& view, int tick)
{
    JuceVeltrixLib::IStandaloneHost* host = view.GetStandaloneHost() != nullptr ? view.GetStandaloneHost() : mStandaloneHost;
    mView = &view;
    bool ran = runTrigger("timer:" + std::to_string(tick), host);
    for (const TestScript::Entry& entry : mScript.newPollEntries())
    {
        runAction(entry, host);
        ran = true;
    }
    return ran;
}

void Controller::viewDestroyed(EditorView& view)
{
    // A newer view may have taken the slot since, so only the view that is still registered clears
    // it.
    if (mView == &view)
        mView = nullptr;
}

bool Controller::runTrigger(const std::string& trigger, JuceVeltrixLib::IStandaloneHost* host)
{
    // Held in a local vector, so an action that makes the host call back and fire another trigger
    // does not disturb this loop.
    const std::vector<TestScript::Entry> entries = mScript.entriesFor(trigger);
    for (const TestScript::Entry& entry : entries)
        runAction(entry, host);
    return !entries.empty();
}

// Carries out one script line: the first word picks the action and the rest are its arguments.
// Branches leave a reason in error when they can't proceed, and the end of the method turns it
// into a single script-error record with the line number.
void Controller::runAction(const TestScript::Entry& entry, JuceVeltrixLib::IStandaloneHost* host)
{
    // Recorded before the action is attempted, so its effects follow it in the report and a
    // failing action is still visible.
    ReportFile::write(ReportLine("action", mInstance).text("trigger", entry.trigger).text("text", entry.action));
    std::istringstream in(entry.action);
    std::string verb;
    in >> verb;
    // "edit 3 0.25" splits into the verb "edit" and the rest " 3 0.25". "cmd" passes the rest on
    // whole, while the other verbs read numbers or words from it.
    std::string rest;
    std::getline(in, rest);
    std::istringstream args(rest);
    std::string error;
    if (verb == "cmd")
    {
        if (host == nullptr)
            error = "no side channel";
        else
        {
            std::int32_t code = -1;
            ReportLine line("command", mInstance);
            // The command record with its code is written only on success; otherwise any reason
            // placed in error is reported at the end.
            if (SendHostCommand(*host, rest, code, error))
                ReportFile::write(line.add("code", code).text("trigger", entry.trigger));
        }
    }
    else if (verb == "restart")
    {
        int32 flags = 0;
        // A missing or unreadable number leaves flags at 0, and the restart request is still made.
        args >> flags;
        if (mHandler == nullptr)
            error = "no component handler";
        else
        {
            const tresult result = mHandler->restartComponent(flags);
            ReportFile::write(ReportLine("restart", mInstance).add("flags", flags).add("result", result));
        }
    }
    else if (verb == "edit")
    {
        uint32 id = 0;
        double value = 0.0;
        if (!(args >> id >> value) || !IsParameterId(id))
            error = "edit needs an id and a value";
        else if (mHandler == nullptr)
            error = "no component handler";
        else
        {
            // The script names the parameter by index; the host knows it by its id.
            const ParamID tag = exposedId(id);
            // Stored before the host is told, so the value passed to performEdit is the clamped
            // one: "edit 0 1.5" sends 1.0. The begin, perform, end sequence is how VST3 marks one
            // complete user gesture.
            setParamNormalized(tag, value);
            mHandler->beginEdit(tag);
            mHandler->performEdit(tag, mValues[id]);
            mHandler->endEdit(tag);
        }
    }
    else if (verb == "resize")
    {
        int width = 0;
        int height = 0;
        if (!(args >> width >> height))
            error = "resize needs a width and a height";
        else if (mView == nullptr)
            error = "no editor view";
        else
            mView->requestResize(width, height);
    }
    else if (verb == "unlisten")
    {
        if (host == nullptr)
            error = "no side channel";
        else
            host->RemoveListener(this);
    }
    else if (verb == "title")
    {
        uint32 id = 0;
        std::string text;
        // The text is read up to the next blank, so a title containing spaces has to be written in
        // the encoded form DecodeReportText understands. It shows up when the host next calls
        // getParameterInfo; this action does not itself ask the host to re-read.
        if (!(args >> id >> text) || !IsParameterId(id))
            error = "title needs an id and a text";
        else
            mTitles[id] = DecodeReportText(text);
    }
    else if (verb == "latency")
    {
        uint32 samples = 0;
        if (!(args >> samples))
            error = "latency needs a sample count";
        else
            Processor::setModuleLatency(samples);
    }
    else
        error = "unknown action";
    if (!error.empty())
        ReportFile::write(ReportLine("script-error", mInstance).add("line", entry.line).text("text", error));
}

} // namespace TestInstrument
} // namespace Veltrix
