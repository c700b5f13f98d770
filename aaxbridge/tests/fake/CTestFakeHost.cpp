/*
 * Plays a plug-in scripted by a text file: the constructor reads key=value lines, and later calls
 * answer from them, throw where told to, and append to a journal that tests can read. Parameter
 * values live twice, in mParameters for the control side and in mProcessorValues for audio.
 * Changes cross from one to the other through a ring that PushChange fills and Process empties at
 * the start of a block. Init starts a run loop timer that Quit must stop, and CloseGUI undoes the
 * window and the open edit that CreateGUI leaves behind.
 */
#include "CTestFakeHost.h"

#include "AAXBridge_Context.h"
#include "AAXBridge_Parameters.h"
#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_IController.h"
#include "aaxkit/AAX_IMIDINode.h"
#include "aaxkit/AAX_IViewContainer.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace
{
// Carriage returns count as blanks, so files with CRLF line ends parse the same. Text of blanks
// only gives an empty string.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
} // namespace

// The constructing thread is remembered as the one on which timer calls are expected. Lines
// without '=' and unknown keys are skipped. A repeated key replaces the earlier value, except
// param and retitle, which accumulate in file order. Malformed numbers throw out of the
// constructor.
CTestFakeHost::CTestFakeHost(AAXBridge_Parameters* owner, const std::string& path)
{
    mOwner = owner;
    mInstanceThread = std::this_thread::get_id();
    std::ifstream file(path);
    std::string line;
    std::string journal;
    while (std::getline(file, line))
    {
        // Only the first '=' splits the line, so a value may contain more of them.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        // The uid is read as 64 bits with the base taken from its prefix, so 0xFFFFFFFF is
        // accepted and becomes -1 in the cast to 32 bits.
        if (key == "vendor")
            mVendor = value;
        else if (key == "version")
            mVersion = value;
        else if (key == "uid")
            mUniqueID = static_cast<std::int32_t>(std::stoll(value, nullptr, 0));
        else if (key == "bypass")
            mBypassID = std::stoi(value);
        else if (key == "journal")
            journal = value;
        else if (key == "throw")
            mThrowIn = value;
        else if (key == "edit")
            mEditScript = value;
        else if (key == "notes")
            mNotes = value == "1";
        else if (key == "view")
        {
            // "640x480" gives 640 by 480. Without an 'x', npos + 1 wraps to 0 and both sides read
            // the whole text, so "300" gives 300 by 300.
            const auto x = value.find('x');
            mViewWidth = std::stof(value.substr(0, x));
            mViewHeight = std::stof(value.substr(x + 1));
        }
        else if (key == "param")
        {
            // "Gain|1|a" is a parameter named Gain with value 1 that can be automated; an 'r'
            // among the flags hides it. Missing fields stay empty, which means value 0, not
            // automatable and exposed.
            Parameter parameter;
            std::istringstream fields(value);
            std::string valueText, flags;
            std::getline(fields, parameter.name, '|');
            std::getline(fields, valueText, '|');
            std::getline(fields, flags, '|');
            parameter.value = valueText.empty() ? 0.0 : std::stod(valueText);
            parameter.automatable = flags.find('a') != std::string::npos;
            parameter.exposed = flags.find('r') == std::string::npos;
            mParameters.push_back(parameter);
        }
        else if (key == "retitle")
        {
            // The fields are index, new name and flags. They are only stored here; SetOfflineMode
            // applies them later.
            Parameter parameter;
            std::istringstream fields(value);
            std::string indexText, flags;
            std::getline(fields, indexText, '|');
            std::getline(fields, parameter.name, '|');
            std::getline(fields, flags, '|');
            parameter.automatable = flags.find('a') != std::string::npos;
            parameter.exposed = flags.find('r') == std::string::npos;
            mRetitles.emplace_back(static_cast<std::size_t>(std::stoul(indexText)), parameter);
        }
    }
    if (mBypassID >= 0)
        mName = std::to_string(mBypassID);
    // Opened for appending, so several instances that name the same journal add to it instead of
    // erasing each other's lines.
    if (!journal.empty())
        mJournal.open(journal, std::ios::app);
    for (std::size_t i = 0; i < mParameters.size() && i < mProcessorValues.size(); ++i)
        mProcessorValues[i].store(mParameters[i].value);
    Journal("load " + path);
}

CTestFakeHost::~CTestFakeHost()
{
    Journal("delete blocks=" + std::to_string(mBlocks.load()) + " overlap=" + (mOverlapSeen.load() ? "1" : "0"));
}

// The lock keeps lines from different threads whole, and endl flushes each one so a test can read
// the file while the instance is still alive. Without a journal key the lines are dropped.
void CTestFakeHost::Journal(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mJournalMutex);
    if (mJournal.is_open())
        mJournal << line << std::endl;
}

void CTestFakeHost::ThrowIf(const char* operation) const
{
    if (mThrowIn == operation)
        throw std::runtime_error(std::string("scripted failure in ") + operation);
}

// The scripted failure comes before the timer is added, so a failed Init leaves no timer behind.
// mRunLoop stays set only if the timer was accepted, and Quit relies on that to know whether there
// is one to remove.
void CTestFakeHost::Init()
{
    Journal("Init");
    ThrowIf("Init");
    if (AAX_IHostServices* services = AAX_GetHostServices())
        mRunLoop = services->GetRunLoopOfCurrentThread();
    if (mRunLoop != nullptr && mRunLoop->AddTimer(this, 50) != AAX_SUCCESS)
        mRunLoop = nullptr;
}

void CTestFakeHost::OnTimer()
{
    if (std::this_thread::get_id() != mInstanceThread)
        mTimerOnOtherThread.store(true);
    mTimerTicks.fetch_add(1);
}

void CTestFakeHost::Setup()
{
    float rate = 0.0f;
    if (mOwner->Controller() != nullptr)
        mOwner->Controller()->GetSampleRate(&rate);
    Journal("Setup rate=" + std::to_string(static_cast<int>(rate)));
}

// The timer is removed before the scripted failure can throw; otherwise the run loop would keep a
// pointer to an object that may soon be gone.
void CTestFakeHost::Quit()
{
    if (mRunLoop != nullptr)
        mRunLoop->RemoveTimer(this);
    mRunLoop = nullptr;
    Journal("Quit timerTicks=" + std::to_string(mTimerTicks.load()) +
            " timerOnOtherThread=" + (mTimerOnOtherThread.load() ? "1" : "0"));
    ThrowIf("Quit");
}

std::string CTestFakeHost::GetVendor()
{
    return mVendor;
}

std::string CTestFakeHost::GetVersion()
{
    return mVersion;
}

std::int32_t CTestFakeHost::GetUniqueID()
{
    return mUniqueID;
}

std::int32_t CTestFakeHost::GetParameterCount()
{
    return static_cast<std::int32_t>(mParameters.size());
}

// False has two meanings: for an index out of range the outputs are untouched, while for a hidden
// parameter they are filled in.
bool CTestFakeHost::GetParameterInfo(std::int32_t index, std::string& name, float& value, bool& automatable)
{
    ThrowIf("GetParameterInfo");
    if (index < 0 || index >= GetParameterCount())
        return false;
    const Parameter& parameter = mParameters[static_cast<std::size_t>(index)];
    name = parameter.name;
    value = static_cast<float>(parameter.value);
    automatable = parameter.automatable;
    return parameter.exposed;
}

// The lock orders the writers among themselves; Process, the only reader, never takes it. Both
// indices only grow, and their difference is the number of waiting entries. In a ring of 8, write
// 10 and read 2 mean full, since slot 10 % 8 = 2 still holds the oldest unread change. The release
// store comes after the slot is filled, so Process can't see the index before the data.
void CTestFakeHost::PushChange(std::uint32_t id, double value)
{
    std::lock_guard<std::mutex> lock(mChangeMutex);
    const std::size_t write = mChangeWrite.load(std::memory_order_relaxed);
    if (write - mChangeRead.load(std::memory_order_acquire) >= mChanges.size())
        return;  // full: dropped
    mChanges[write % mChanges.size()] = Change{id, value};
    mChangeWrite.store(write + 1, std::memory_order_release);
}

void CTestFakeHost::Process(AAXBridge_Context* context)
{
    // Raised for the whole block so that SetState, called on another thread, can detect that it
    // overlaps.
    mInProcess.store(true);
    // "Process#<n>": only the n-th process call of the library (over all instances) throws.
    static std::atomic<long> processCalls{0};
    const long call = processCalls.fetch_add(1) + 1;
    // "Process" fails on each call. "Process#3" fails on the third only, the number starting after
    // the 8 characters of the prefix.
    if (mThrowIn == "Process" || (mThrowIn.rfind("Process#", 0) == 0 && std::stol(mThrowIn.substr(8)) == call))
    {
        // Lowered before the throw, or a later SetState would report an overlap with a block that
        // has already ended.
        mInProcess.store(false);
        throw std::runtime_error("scripted failure in Process");
    }
    std::size_t read = mChangeRead.load(std::memory_order_relaxed);
    const std::size_t write = mChangeWrite.load(std::memory_order_acquire);
    for (; read != write; ++read)
    {
        const Change& change = mChanges[read % mChanges.size()];
        if (change.id < mProcessorValues.size())
            mProcessorValues[change.id].store(change.value);
    }
    // Published only after the slots have been read, because from here on PushChange may overwrite
    // them.
    mChangeRead.store(read, std::memory_order_release);

    const std::int32_t n = *context->mBufferLength;
    // Parameter 0 acts as gain and parameter 1 as offset, whatever the file names them. Other
    // parameters have no effect on the audio.
    const float gain = static_cast<float>(mProcessorValues[0].load());
    const float offset = static_cast<float>(mProcessorValues[1].load());
    // Counts note-ons on any MIDI channel: 0x93 & 0xF0 is 0x90. One with velocity 0 is a note-off
    // by MIDI convention and is skipped. Two notes add 2.0 to each sample of the first output for
    // this block.
    float notes = 0.0f;
    if (mNotes && context->mMIDINodeIn != nullptr)
        if (AAX_CMidiStream* stream = context->mMIDINodeIn->GetNodeBuffer())
            for (std::uint32_t i = 0; i < stream->mBufferSize; ++i)
                if ((stream->mBuffer[i].mData[0] & 0xF0) == 0x90 && stream->mBuffer[i].mData[2] != 0)
                    notes += 1.0f;
    // Mode 0 fills one output, other modes fill two. In mode 2 both outputs are fed from input 0;
    // otherwise each has its own input. A missing input counts as silence, leaving just the offset
    // and notes.
    const int channels = mChannelMode.load() == 0 ? 1 : 2;
    for (int c = 0; c < channels; ++c)
    {
        float* out = context->mOutputs[c];
        const float* in = context->mInputs != nullptr ? context->mInputs[mChannelMode.load() == 2 ? 0 : c] : nullptr;
        if (out == nullptr)
            continue;
        for (std::int32_t i = 0; i < n; ++i)
            out[i] = (in != nullptr ? in[i] : 0.0f) * gain + offset + (c == 0 ? notes : 0.0f);
    }
    mBlocks.fetch_add(1);
    mInProcess.store(false);
}

// Switching offline mode on applies the stored retitles and has the owner read the parameter info
// again. Values are kept, and switching it off does not bring the old names back.
void CTestFakeHost::SetOfflineMode(bool offline)
{
    Journal(std::string("SetOfflineMode ") + (offline ? "1" : "0"));
    if (!offline || mRetitles.empty())
        return;
    for (const auto& [index, retitled] : mRetitles)
        if (index < mParameters.size())
        {
            mParameters[index].name = retitled.name;
            mParameters[index].automatable = retitled.automatable;
            mParameters[index].exposed = retitled.exposed;
        }
    mOwner->RefreshParameterInfo();
}

// Reaches only the audio side. mParameters, and so GetState, keeps the old value until
// SetParameterValue is called.
void CTestFakeHost::AddInputChangeForProcessing(std::uint32_t id, double value)
{
    std::ostringstream line;
    line << "AddInputChange " << id << " " << value;
    Journal(line.str());
    PushChange(id, value);
}

// The control-side half: it updates what GetState saves and leaves the audio alone. Ids past the
// end are journaled but otherwise ignored.
void CTestFakeHost::SetParameterValue(std::uint32_t id, double value)
{
    ThrowIf("SetParameterValue");
    std::ostringstream line;
    line << "SetParameterValue " << id << " " << value;
    Journal(line.str());
    if (id < mParameters.size())
        mParameters[id].value = value;
}

void CTestFakeHost::CreateGUI(AAX_IViewContainer* container)
{
    const std::int32_t type = container != nullptr ? container->GetType() : -1;
    void* ptr = container != nullptr ? container->GetPtr() : nullptr;
    Journal("CreateGUI type=" + std::to_string(type) + " window=" + std::to_string(reinterpret_cast<std::uintptr_t>(ptr)));
    // The check on mChildWindow keeps a second call from creating another window while one is
    // open.
    if (type == AAX_eViewContainer_Type_X11 && ptr != nullptr && mChildWindow == 0)
    {
        // The editor: a child window of the host's view.
        Display* display = XOpenDisplay(nullptr);
        if (display != nullptr)
        {
            const Window parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(ptr));
            mChildWindow = XCreateSimpleWindow(display, parent, 0, 0, static_cast<unsigned>(mViewWidth),
                                               static_cast<unsigned>(mViewHeight), 0, 0, 0x336699);
            XStoreName(display, mChildWindow, "TestFakeEditor");
            XMapWindow(display, mChildWindow);
            // Waits until the server has handled the requests, so the window exists by the time
            // its id appears in the journal.
            XSync(display, False);
            mDisplay = display;
            Journal("editor window=" + std::to_string(mChildWindow));
        }
    }
    if (!mEditScript.empty())
    {
        // An editor drag: begin-edit, the edits, and the end-edit when the view goes.
        const auto colon = mEditScript.find(':');
        // "0:0.25,0.5" touches parameter 0 and plays two edits. The id must be the index of a
        // declared parameter.
        const std::string id = mEditScript.substr(0, colon);
        mOwner->TouchParameter(id.c_str());
        mOwner->mForwardHostChanges.store(false);
        std::istringstream values(mEditScript.substr(colon + 1));
        std::string v;
        while (std::getline(values, v, ','))
        {
            const double value = std::stod(v);
            // Each edit goes to three places: the saved state, the owner and the ring to the audio
            // side.
            mParameters[static_cast<std::size_t>(std::stoi(id))].value = value;
            mOwner->SetParameterNormalizedValue(id.c_str(), value);
            PushChange(static_cast<std::uint32_t>(std::stoi(id)), value);
            Journal("performEdit " + id + " " + v);
        }
    }
    if (container != nullptr && mViewWidth > 0)
    {
        AAX_Point size;
        size.horz = mViewWidth;
        size.vert = mViewHeight;
        container->SetViewSize(size);
    }
}

// Clearing both members lets CreateGUI open a window again. The edit begun there ends here even if
// no window could be made.
void CTestFakeHost::CloseGUI()
{
    Journal("CloseGUI");
    if (mDisplay != nullptr)
    {
        auto* display = static_cast<Display*>(mDisplay);
        XDestroyWindow(display, mChildWindow);
        XSync(display, False);
        XCloseDisplay(display);
        mDisplay = nullptr;
        mChildWindow = 0;
    }
    if (!mEditScript.empty())
    {
        const std::string id = mEditScript.substr(0, mEditScript.find(':'));
        mOwner->ReleaseParameter(id.c_str());
        mOwner->mForwardHostChanges.store(true);
        Journal("endEdit " + id);
    }
}

void CTestFakeHost::GetViewSize(float& width, float& height)
{
    width = mViewWidth;
    height = mViewHeight;
}

// Only the first call is journaled, so repeated wakeups don't flood the file.
std::int32_t CTestFakeHost::TimerWakeup()
{
    if (mGuiTimerCalls++ == 0)
        Journal("TimerWakeup");
    return 0;
}

// On entry size is the room available, on return the size needed; null data or too little room
// only reports the need. Two parameters need 16 + 60 = 76, though just 20 bytes are written from
// data on: the length and the doubles.
void CTestFakeHost::GetState(std::int32_t& size, void* data)
{
    ThrowIf("GetState");
    const std::uint32_t length = static_cast<std::uint32_t>(mParameters.size() * sizeof(double));
    const std::int32_t needed = static_cast<std::int32_t>(length) + 60;
    const std::int32_t room = size;
    size = needed;
    if (data == nullptr || room < needed)
        return;
    auto* out = static_cast<unsigned char*>(data);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(length >> (8 * i));
    for (std::size_t i = 0; i < mParameters.size(); ++i)
        std::memcpy(out + 4 + i * sizeof(double), &mParameters[i].value, sizeof(double));
    Journal("GetState L=" + std::to_string(length));
}

// Size is counted as in GetState, including the 60. Sizes below that are refused first, because
// size - 60 is unsigned and would wrap to a huge limit for the length check.
void CTestFakeHost::SetState(std::uint32_t size, const void* data)
{
    if (mInProcess.load())
        mOverlapSeen.store(true);
    ThrowIf("SetState");
    const auto* in = static_cast<const unsigned char*>(data);
    if (size < 60 || data == nullptr)
    {
        Journal("SetState refused size=" + std::to_string(size));
        return;
    }
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    if (length > size - 60 || length != mParameters.size() * sizeof(double))
    {
        Journal("SetState refused L=" + std::to_string(length));
        return;
    }
    for (std::size_t i = 0; i < mParameters.size(); ++i)
    {
        std::memcpy(&mParameters[i].value, in + 4 + i * sizeof(double), sizeof(double));
        // Queued as well as stored, so the next block plays with the restored values.
        PushChange(static_cast<std::uint32_t>(i), mParameters[i].value);
    }
    // Held for a moment so a block that ignored the restore flag would meet it here.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (mInProcess.load())
        mOverlapSeen.store(true);
    // The overlap flag is never cleared, so once seen it marks each later successful restore and
    // the destructor's line too.
    Journal("SetState L=" + std::to_string(length) + (mOverlapSeen.load() ? " overlap" : ""));
}

void CTestFakeHost::SetChannelMode(std::int32_t mode)
{
    mChannelMode.store(mode);
    Journal("SetChannelMode " + std::to_string(mode));
}
