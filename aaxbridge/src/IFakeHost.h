#pragma once
// The host the bridge plays to one plug-in of one format. AAXBridge_Parameters owns one per
// instance; the parameter and chunk code, the process callback and the GUI object reach the
// plug-in only through it.
//
// Threads: Init, Setup, Quit, the identity queries and the parameter/state calls run on the AAX
// data-model or instance thread; Process on the real-time thread; CreateGUI, CloseGUI,
// GetViewSize and TimerWakeup on the GUI thread.
//
// State contract: GetState(size, data) answers in size the whole AAX chunk size of the state
// (56-byte chunk header + the payload). With data null it only answers the size. With data not
// null, size holds on entry the chunk size the caller has room for (data has size - 56 bytes);
// the payload is written only when it fits, and size answers the chunk size of the state in
// every case, so a caller that finds the answer larger than its room knows nothing was written.
// SetState(size, data) is given a chunk size of which size - 56 bytes at data are readable.

#include <cstdint>
#include <string>

class AAXBridge_Parameters;
class AAX_IViewContainer;
struct AAXBridge_Context;

class IFakeHost
{
public:
    virtual ~IFakeHost() = default;

    virtual void Init() = 0;
    virtual void Setup() = 0;
    virtual void Quit() = 0;
    virtual std::string GetVendor() = 0;
    virtual std::string GetVersion() = 0;
    virtual std::int32_t GetUniqueID() = 0;
    // -1 without plug-in.
    virtual std::int32_t GetParameterCount() = 0;
    // True when the parameter is to be exposed as an AAX parameter.
    virtual bool GetParameterInfo(std::int32_t index, std::string& name, float& value, bool& automatable) = 0;
    virtual void Process(AAXBridge_Context* context) = 0;
    virtual void SetOfflineMode(bool offline) { (void)offline; }
    // The parameter is named by its index, as its AAX parameter is; the fake host turns it into
    // the plug-in's own id where the format has ids.
    virtual void AddInputChangeForProcessing(std::uint32_t index, double value) = 0;
    virtual void SetParameterValue(std::uint32_t index, double value) = 0;
    virtual void CloseGUI() = 0;
    virtual void CreateGUI(AAX_IViewContainer* container) = 0;
    virtual void GetViewSize(float& width, float& height) = 0;
    virtual std::int32_t TimerWakeup() { return 0; }
    virtual void GetState(std::int32_t& size, void* data) = 0;
    virtual void SetState(std::uint32_t size, const void* data) = 0;
    // 0 mono, 1 stereo, 2 mono in with stereo out.
    virtual std::int32_t GetChannelMode() { return 1; }
    // The bypass parameter's index, -1 when the plug-in has none.
    virtual std::int32_t GetBypassParameterID() { return -1; }
    virtual const std::string& GetBypassParameterIDString() { return mName; }

protected:
    AAXBridge_Parameters* mOwner = nullptr;  // the instance; not owned
    std::string mName;                       // empty unless an implementation sets it
};
