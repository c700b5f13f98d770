/*
 * Runs one plug-in instance from creation to deletion and plays the host towards it. The
 * constructor creates the parameters object, lays out the process context from the recorded
 * fields, initializes the data model and then makes the GUI; the destructor undoes this in
 * reverse. Public calls are handed to the run loop that owns the work and wait for the answer. Two
 * paths are deferred: PostPacket stores data that ApplyPackets copies into the context before the
 * next block, and PostSetValueRequest queues its update on the data-model thread.
 */
#include "AAXTestInstance.h"

#include <algorithm>
#include <cstring>
#include <sstream>

AAXTestInstance::AAXTestInstance(AAXTestLibrary& library, AAXTestInstanceOptions options)
    : mLibrary(library), mOptions(std::move(options))
{
    // The loop must exist before the first RunOnGUI, which uses it when no runner is given.
    if (!mOptions.guiRunner)
        mGUILoop = std::make_unique<AAXTestRunLoop>("gui");
    const AAXTestDescription& d = mLibrary.Description();
    auto create = d.procs.count(kAAX_ProcPtrID_Create_EffectParameters) != 0
                      ? d.procs.at(kAAX_ProcPtrID_Create_EffectParameters)
                      : nullptr;
    // Created on the instance thread, where the destructor also deletes it. Without a registered
    // create procedure mParameters stays null.
    if (create != nullptr)
        mParameters = mInstanceLoop.Call([create] { return static_cast<AAX_IEffectParameters*>(create()); });
    BuildContext();
    // Without a parameters object there is nothing to initialize and no GUI is made, but the
    // context is already laid out.
    if (mParameters == nullptr)
        return;
    // The order matters: Initialize comes first, then the private data is reset in the buffers
    // BuildContext allocated, then GenerateCoefficients runs. Packets posted along the way wait in
    // mPendingPackets until the first block.
    mDataModel.Call([this, &d] {
        mParameters->Initialize(this);
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            if (d.fields[i].kind == AAXTestFieldKind::PrivateData)
                mParameters->ResetFieldData(d.fields[i].index, mFieldBuffers[i].data(), d.fields[i].size);
        mParameters->GenerateCoefficients();
    });
    auto createGUI = d.procs.count(kAAX_ProcPtrID_Create_EffectGUI) != 0 ? d.procs.at(kAAX_ProcPtrID_Create_EffectGUI)
                                                                        : nullptr;
    if (mOptions.createGUI && createGUI != nullptr)
        RunOnGUI([this, createGUI] {
            mGUI = static_cast<AAX_IEffectGUI*>(createGUI());
            if (mGUI != nullptr)
                mGUI->Initialize(this, mParameters);
        });
}

AAXTestInstance::~AAXTestInstance()
{
    // The GUI goes first because it was initialized with mParameters and must not outlive that
    // object. The view is taken away before Uninitialize and the delete.
    if (mGUI != nullptr)
        RunOnGUI([this] {
            mGUI->SetViewContainer(nullptr);
            mGUI->Uninitialize();
            delete mGUI;
            mGUI = nullptr;
        });
    if (mParameters != nullptr)
    {
        // Updates queued by PostSetValueRequest use mParameters, so they have to run before it is
        // uninitialized and deleted.
        mDataModel.Drain();
        mDataModel.Call([this] { mParameters->Uninitialize(); });
        mInstanceLoop.Call([this] { delete mParameters; });
        mParameters = nullptr;
    }
}

// Returns only after f has run, which lets callers capture their locals by reference. A given
// guiRunner has to wait in the same way.
void AAXTestInstance::RunOnGUI(const std::function<void()>& f)
{
    if (mOptions.guiRunner)
        mOptions.guiRunner(f);
    else
        mGUILoop->Call(f);
}

void AAXTestInstance::BuildContext()
{
    const AAXTestDescription& d = mLibrary.Description();
    // The context needs one entry up to the highest field index. Fields 0, 1 and 4 give count 5,
    // and entries 2 and 3 stay null.
    AAX_CFieldIndex count = 0;
    for (const AAXTestField& f : d.fields)
        count = std::max<AAX_CFieldIndex>(count, f.index + 1);
    mContext.assign(count, nullptr);
    // One buffer for each recorded field, matched by position in d.fields and not by field index.
    // Kinds that need no storage keep an empty buffer.
    mFieldBuffers.resize(d.fields.size());
    // The low 16 bits of a stem format hold its channel count.
    const int inChannels = mOptions.inputStem & 0xFFFF;
    const int outChannels = mOptions.outputStem & 0xFFFF;
    mInputBuffers.assign(static_cast<std::size_t>(inChannels), std::vector<float>(static_cast<std::size_t>(mOptions.blockSize)));
    mOutputBuffers.assign(static_cast<std::size_t>(outChannels), std::vector<float>(static_cast<std::size_t>(mOptions.blockSize)));
    // The context stores the address of these pointer arrays, so Process can change the pointers
    // for each block without rebuilding the context. The arrays must not be resized afterwards, or
    // the context entries would dangle.
    mInputPtrs.assign(static_cast<std::size_t>(inChannels), nullptr);
    mOutputPtrs.assign(static_cast<std::size_t>(outChannels), nullptr);
    mSampleRateValue = mOptions.sampleRate;
    for (std::size_t i = 0; i < d.fields.size(); ++i)
    {
        const AAXTestField& f = d.fields[i];
        void*& entry = mContext[f.index];
        switch (f.kind)
        {
        case AAXTestFieldKind::AudioIn: entry = mInputPtrs.data(); break;
        case AAXTestFieldKind::AudioOut: entry = mOutputPtrs.data(); break;
        case AAXTestFieldKind::AudioBufferLength: entry = &mBufferLength; break;
        case AAXTestFieldKind::SampleRate: entry = &mSampleRateValue; break;
        case AAXTestFieldKind::MIDINode:
            // The cast to the interface comes before the conversion to void*, so that the entry
            // can be read back as an AAX_IMIDINode pointer.
            entry = f.option == AAX_eMIDINodeType_LocalInput    ? static_cast<AAX_IMIDINode*>(&mMIDIIn)
                    : f.option == AAX_eMIDINodeType_LocalOutput ? static_cast<AAX_IMIDINode*>(&mMIDIOut)
                                                                : static_cast<AAX_IMIDINode*>(&mTransportNode);
            break;
        case AAXTestFieldKind::PrivateData:
        case AAXTestFieldKind::DataInPort:
            // Zero-filled and at least 8 bytes long, so a field of size 0 still gets a valid
            // address. The plug-in is told the recorded size, not the padded one.
            mFieldBuffers[i].assign(std::max<std::uint32_t>(f.size, 8), 0);
            entry = mFieldBuffers[i].data();
            break;
        }
    }
}

void AAXTestInstance::ApplyPackets()
{
    // The lock is held during the whole copy; a packet posted meanwhile waits and is seen by a
    // later block.
    std::lock_guard<std::mutex> lock(mPacketMutex);
    const AAXTestDescription& d = mLibrary.Description();
    // Packets are applied in posting order, so the last one for a port wins. The copy is cut to
    // the port's size: 16 bytes sent to an 8-byte port copy 8, while a shorter packet leaves the
    // rest of the port unchanged. Packets for other fields are dropped.
    for (const auto& packet : mPendingPackets)
        for (std::size_t i = 0; i < d.fields.size(); ++i)
            if (d.fields[i].index == packet.first && d.fields[i].kind == AAXTestFieldKind::DataInPort)
                std::memcpy(mFieldBuffers[i].data(), packet.second.data(),
                            std::min<std::size_t>(packet.second.size(), d.fields[i].size));
    mPendingPackets.clear();
}

std::vector<std::vector<float>> AAXTestInstance::Process(const std::vector<std::vector<float>>& inputs, int blocks,
                                                         const std::vector<AAX_CMidiPacket>& firstBlockMidi)
{
    const std::size_t n = static_cast<std::size_t>(mOptions.blockSize);
    std::vector<std::vector<float>> outputs(mOutputBuffers.size(), std::vector<float>(n * static_cast<std::size_t>(blocks)));
    const AAX_CProcessProc proc = mLibrary.Description().processProc;
    if (proc == nullptr)
        return outputs;
    // All the blocks run in one call on the real-time thread, so the caller's references stay
    // valid until the last block is done.
    mRealTime.Call([&] {
        for (int b = 0; b < blocks; ++b)
        {
            ApplyPackets();
            // MIDI goes to the first block alone; later blocks get an empty list, so the events
            // are not played again.
            mMIDIIn.mPackets = b == 0 ? firstBlockMidi : std::vector<AAX_CMidiPacket>();
            for (std::size_t c = 0; c < mInputBuffers.size(); ++c)
            {
                const bool present = c < inputs.size() && !inputs[c].empty();
                mInputPtrs[c] = present ? mInputBuffers[c].data() : nullptr;
                if (present)
                {
                    // An input shorter than the blocks asked for plays silence after its end.
                    const std::size_t offset = static_cast<std::size_t>(b) * n;
                    // With a block size of 64 and an input of 100 samples, block 0 has 64, block 1
                    // has 36 followed by 28 zeros, and block 2 has 0 and is silent.
                    const std::size_t have = inputs[c].size() > offset ? std::min(n, inputs[c].size() - offset) : 0;
                    std::memcpy(mInputBuffers[c].data(), inputs[c].data() + offset, have * sizeof(float));
                    std::fill(mInputBuffers[c].begin() + static_cast<std::ptrdiff_t>(have), mInputBuffers[c].end(), 0.0f);
                }
            }
            for (std::size_t c = 0; c < mOutputBuffers.size(); ++c)
            {
                // Garbage, as a host's buffers may hold: the plug-in must write every sample.
                std::fill(mOutputBuffers[c].begin(), mOutputBuffers[c].end(), 12345.0f);
                mOutputPtrs[c] = mOutputBuffers[c].data();
            }
            mBufferLength = mOptions.blockSize;
            // The procedure takes a begin and an end pointer to a list of contexts; here the list
            // holds one.
            void* const contexts[1] = {mContext.data()};
            proc(contexts, contexts + 1);
            for (std::size_t c = 0; c < mOutputBuffers.size(); ++c)
                std::memcpy(outputs[c].data() + b * n, mOutputBuffers[c].data(), n * sizeof(float));
        }
    });
    return outputs;
}

// The whole batch runs on the first instance's real-time thread with the first instance's process
// procedure, so the instances should come from the same library and none may be processing
// elsewhere. Inputs are a constant 0.5, and outputs stay in the instances' own buffers.
void AAXTestInstance::ProcessBatch(const std::vector<AAXTestInstance*>& instances)
{
    if (instances.empty())
        return;
    AAXTestInstance& first = *instances.front();
    first.mRealTime.Call([&] {
        std::vector<void*> contexts;
        for (AAXTestInstance* instance : instances)
        {
            instance->ApplyPackets();
            for (std::size_t c = 0; c < instance->mOutputBuffers.size(); ++c)
            {
                std::fill(instance->mOutputBuffers[c].begin(), instance->mOutputBuffers[c].end(), 12345.0f);
                instance->mOutputPtrs[c] = instance->mOutputBuffers[c].data();
            }
            for (std::size_t c = 0; c < instance->mInputBuffers.size(); ++c)
            {
                std::fill(instance->mInputBuffers[c].begin(), instance->mInputBuffers[c].end(), 0.5f);
                instance->mInputPtrs[c] = instance->mInputBuffers[c].data();
            }
            instance->mBufferLength = instance->mOptions.blockSize;
            contexts.push_back(instance->mContext.data());
        }
        // Called after the loop has collected all contexts, because a growing vector may move its
        // storage and make earlier data pointers invalid.
        first.mLibrary.Description().processProc(contexts.data(), contexts.data() + contexts.size());
    });
}

AAX_Result AAXTestInstance::HostSetParameter(const std::string& id, double value)
{
    // Unlike PostSetValueRequest this waits, so the new value is in place when it returns. It
    // needs a parameters object, as do the other data-model calls below.
    return mDataModel.Call([&] {
        const AAX_Result result = mParameters->UpdateParameterNormalizedValue(id.c_str(), value, AAX_eUpdateSource_Parameter);
        mParameters->GenerateCoefficients();
        return result;
    });
}

double AAXTestInstance::ParameterValue(const std::string& id)
{
    return mDataModel.Call([&] {
        // Lies outside the normalized range 0 to 1, so a caller can tell when the plug-in wrote no
        // value.
        double value = -100.0;
        mParameters->GetParameterNormalizedValue(id.c_str(), &value);
        return value;
    });
}

std::vector<std::string> AAXTestInstance::ParameterIDs()
{
    return mDataModel.Call([&] {
        std::vector<std::string> ids;
        std::int32_t count = 0;
        mParameters->GetNumberOfParameters(&count);
        for (std::int32_t i = 0; i < count; ++i)
        {
            std::string id;
            mParameters->GetParameterIDFromIndex(i, &id);
            ids.push_back(id);
        }
        return ids;
    });
}

AAX_Result AAXTestInstance::Notify(AAX_CTypeID type, const void* data, std::uint32_t size)
{
    return mDataModel.Call([&] { return mParameters->NotificationReceived(type, data, size); });
}

std::vector<unsigned char> AAXTestInstance::GetChunk(AAX_CTypeID id, AAX_Result* result)
{
    return mDataModel.Call([&] {
        std::uint32_t size = 0;
        AAX_Result r = mParameters->GetChunkSize(id, &size);
        std::vector<unsigned char> bytes;
        // A size below the header's is not used, because the header fields are written into the
        // buffer next.
        if (r == AAX_SUCCESS && size >= static_cast<std::uint32_t>(kAAX_ChunkHeaderSize))
        {
            bytes.assign(size, 0);
            auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
            chunk->fSize = static_cast<std::int32_t>(size);
            r = mParameters->GetChunk(id, chunk);
            // The plug-in may lower fSize but not exceed the buffer. If 100 bytes were announced
            // and fSize comes back as 60, the answer is cut to 60; a value of 101 or one below the
            // header size gives an empty answer.
            if (r == AAX_SUCCESS && chunk->fSize >= kAAX_ChunkHeaderSize &&
                static_cast<std::uint32_t>(chunk->fSize) <= size)
            {
                bytes.resize(static_cast<std::size_t>(chunk->fSize));
                // The host's own records.
                chunk = reinterpret_cast<AAX_SPlugInChunk*>(bytes.data());
                chunk->fChunkID = id;
                chunk->fManufacturerID = AAX_FourCC("Vltx");
                chunk->fProductID = AAX_FourCC("SZph");
                chunk->fPlugInID = AAX_FourCC("SZph");
            }
            else
                bytes.clear();
        }
        if (result != nullptr)
            *result = r;
        return bytes;
    });
}

AAX_Result AAXTestInstance::SetChunk(AAX_CTypeID id, const std::vector<unsigned char>& chunk)
{
    return mDataModel.Call([&] {
        // The host holds the chunk in a buffer of its own of exactly the saved size.
        std::vector<unsigned char> copy(chunk);
        // A chunk shorter than the header is padded with zeros, so that reading the header stays
        // inside the buffer.
        if (copy.size() < static_cast<std::size_t>(kAAX_ChunkHeaderSize))
            copy.resize(kAAX_ChunkHeaderSize, 0);
        return mParameters->SetChunk(id, reinterpret_cast<const AAX_SPlugInChunk*>(copy.data()));
    });
}

void AAXTestInstance::OpenView(std::int32_t type, void* nativeHandle)
{
    RunOnGUI([&] {
        mView = std::make_unique<AAXTestViewContainer>(type, nativeHandle);
        if (mGUI != nullptr)
            mGUI->SetViewContainer(mView.get());
    });
}

void AAXTestInstance::CloseView()
{
    RunOnGUI([&] {
        // Only the GUI lets go of the container. The object stays in mView, so ViewContainer still
        // answers it until the next OpenView.
        if (mGUI != nullptr)
            mGUI->SetViewContainer(nullptr);
    });
}

AAX_Point AAXTestInstance::ViewSize(AAX_Point given)
{
    // The given size is passed in and comes back unchanged when there is no GUI.
    RunOnGUI([&] {
        if (mGUI != nullptr)
            mGUI->GetViewSize(&given);
    });
    return given;
}

void AAXTestInstance::GUITimer()
{
    RunOnGUI([&] {
        if (mGUI != nullptr)
            mGUI->TimerWakeup();
    });
}

std::vector<std::string> AAXTestInstance::AutomationCalls()
{
    std::lock_guard<std::mutex> lock(mAutomationMutex);
    return mAutomationCalls;
}

AAX_Result AAXTestInstance::GetSampleRate(float* rate) const
{
    *rate = mOptions.sampleRate;
    return AAX_SUCCESS;
}

AAX_Result AAXTestInstance::GetInputStemFormat(std::int32_t* stem) const
{
    *stem = mOptions.inputStem;
    return AAX_SUCCESS;
}

AAX_Result AAXTestInstance::GetOutputStemFormat(std::int32_t* stem) const
{
    *stem = mOptions.outputStem;
    return AAX_SUCCESS;
}

AAX_Result AAXTestInstance::GetSignalLatency(std::int32_t* samples) const
{
    *samples = mLatency.load();
    return AAX_SUCCESS;
}

AAX_Result AAXTestInstance::SetSignalLatency(std::int32_t samples)
{
    mLatency.store(samples);
    return AAX_SUCCESS;
}

AAX_Result AAXTestInstance::PostPacket(AAX_CFieldIndex field, const void* data, std::uint32_t size)
{
    std::lock_guard<std::mutex> lock(mPacketMutex);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The bytes are copied, so the caller may reuse its data as soon as this returns.
    mPendingPackets.emplace_back(field, std::vector<unsigned char>(bytes, bytes + size));
    return AAX_SUCCESS;
}

AAX_Result AAXTestInstance::PostSetValueRequest(AAX_CParamID id, double value)
{
    {
        std::lock_guard<std::mutex> lock(mAutomationMutex);
        std::ostringstream call;
        // Logged with the stream's default precision of six significant digits: 0.123456789
        // appears as "0.123457", while the queued update carries the full value.
        call << "set " << id << " " << value;
        mAutomationCalls.push_back(call.str());
    }
    // Delivered later on the data-model thread, as a real host does.
    const std::string paramID = id;
    // The update runs after this call may have returned, so it captures its own copy of the ID and
    // not the caller's pointer.
    mDataModel.Post([this, paramID, value] {
        mParameters->UpdateParameterNormalizedValue(paramID.c_str(), value, AAX_eUpdateSource_Parameter);
        mParameters->GenerateCoefficients();
    });
    return AAX_SUCCESS;
}

AAX_Result AAXTestInstance::PostTouchRequest(AAX_CParamID id)
{
    std::lock_guard<std::mutex> lock(mAutomationMutex);
    mAutomationCalls.push_back("touch " + std::string(id));
    return AAX_SUCCESS;
}

AAX_Result AAXTestInstance::PostReleaseRequest(AAX_CParamID id)
{
    std::lock_guard<std::mutex> lock(mAutomationMutex);
    mAutomationCalls.push_back("release " + std::string(id));
    return AAX_SUCCESS;
}
