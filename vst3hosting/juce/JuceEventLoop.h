#pragma once
// The kit's EventLoop on JUCE's message thread: descriptors through juce::LinuxEventLoop, timers
// as juce::Timer. Build and destroy it on the message thread.

#include "vst3hosting/EventLoop.h"

#include <map>
#include <memory>
#include <mutex>

namespace Steinberg {
namespace Vst {

class JuceEventLoop : public EventLoop
{
public:
    // With makeDefault the loop becomes the process default (EventLoop::setDefault).
    explicit JuceEventLoop (bool makeDefault = true);
    ~JuceEventLoop () override;

    Handle addFd (int fd, Callback callback) override;
    Handle addTimer (uint32_t milliseconds, Callback callback) override;
    // From the message thread; from another thread the removal waits for the message thread.
    void removeFd (Handle handle) override;
    void removeTimer (Handle handle) override;

private:
    class TimerSource;
    struct FdSource
    {
        int fd;
        Callback callback;
    };
    void removeTimerOnMessageThread (Handle handle);

    // Message thread only (other threads hop onto it).
    std::map<Handle, std::unique_ptr<TimerSource>> mTimers;
    std::map<Handle, std::shared_ptr<FdSource>> mFds;
    Handle mNextHandle = 1;
};

} // namespace Vst
} // namespace Steinberg
