#pragma once
// The instrument's editor: an X11 child window of a fixed size (400 x 300) that draws a title and
// one bar per parameter. It gets the host's run loop from its frame (Steinberg::Linux::IRunLoop)
// when attached, registers one event handler on its X connection's file descriptor (Expose and
// button events) and one 50 ms timer, which runs the script's "timer:<n>" and "poll" lines
// (among them "resize", which asks the frame for a new size with resizeView).
//
// Side channels: it is a StandaloneHostNotifier (the standalone host hands it the side channel)
// and an AAXHostNotifier (a button press on the window reports mouse down and release mouse up
// on parameter 0, "Gain").

#include "aaxbridge/src/vst3/IAAXHost.h"
#include "standalonevst3/src/IStandaloneHost.h"
#include "testplugins/vst3instrument/InstrumentParameters.h"

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>

namespace Veltrix
{
namespace TestInstrument
{

class Controller;

class EditorView : public Steinberg::IPlugView,
                   public Steinberg::Linux::IEventHandler,
                   public Steinberg::Linux::ITimerHandler,
                   public JuceVeltrixLib::StandaloneHostNotifier,
                   public AAXHostNotifier
{
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;
    static constexpr unsigned long kBackground = kEditorBackgroundRgb; // RGB of the window's background
    static constexpr Steinberg::Linux::TimerInterval kTimerMilliseconds = 50;

    explicit EditorView(Controller& owner);
    virtual ~EditorView();

    EditorView(const EditorView&) = delete;
    EditorView& operator=(const EditorView&) = delete;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    Steinberg::uint32 PLUGIN_API release() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16, Steinberg::int16, Steinberg::int16) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // Linux::IEventHandler (the X connection) and Linux::ITimerHandler
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;
    void PLUGIN_API onTimer() override;

    void SetStandaloneHost(JuceVeltrixLib::IStandaloneHost* host) override;

    std::int64_t instanceNumber() const { return mInstance; }
    // Asks the frame for this size; answers whether the frame accepted.
    bool requestResize(int width, int height);

private:
    void draw();
    void connectRunLoop();
    // Unregisters the timer and the fd handler and drops the run loop (it is the frame's).
    void releaseRunLoop();
    void closeWindow();

    std::atomic<Steinberg::uint32> mRefCount{1};
    const std::int64_t mInstance;

    // All on the message (GUI) thread.
    Controller& mOwner; // one reference held
    Steinberg::ViewRect mSize{0, 0, kWidth, kHeight};
    Steinberg::IPlugFrame* mFrame = nullptr;
    Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
    // Xlib's Display*, Window and GC, kept opaque so that Xlib's macros stay out of this header.
    void* mDisplay = nullptr;
    unsigned long mWindow = 0;
    void* mGc = nullptr;
    bool mFdRegistered = false;
    bool mTimerRegistered = false;
    int mTicks = 0;
};

} // namespace TestInstrument
} // namespace Veltrix
