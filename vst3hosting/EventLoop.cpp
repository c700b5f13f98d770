#include "vst3hosting/EventLoop.h"

#include <atomic>

namespace Steinberg {
namespace Vst {

namespace {
// Written by whoever installs the default loop (start-up, tests); read by any thread.
std::atomic<EventLoop*> gDefaultLoop {nullptr};
thread_local EventLoop* tThreadLoop = nullptr;
} // namespace

EventLoop::~EventLoop ()
{
    EventLoop* self = this;
    gDefaultLoop.compare_exchange_strong (self, nullptr);
    if (tThreadLoop == this)
        tThreadLoop = nullptr;
}

EventLoop* EventLoop::current ()
{
    if (tThreadLoop != nullptr)
        return tThreadLoop;
    return gDefaultLoop.load (std::memory_order_acquire);
}

void EventLoop::setDefault (EventLoop* loop)
{
    gDefaultLoop.store (loop, std::memory_order_release);
}

EventLoop* EventLoop::getDefault ()
{
    return gDefaultLoop.load (std::memory_order_acquire);
}

void EventLoop::setForCurrentThread (EventLoop* loop)
{
    tThreadLoop = loop;
}

} // namespace Vst
} // namespace Steinberg
