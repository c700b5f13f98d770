#include "AAXTestRunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace
{
thread_local AAXTestRunLoop* tCurrentLoop = nullptr;

// The longest wait of one pass: the loop looks at its stop flag at least this often even if a
// wake-up were lost.
constexpr std::chrono::milliseconds kMaxWait{100};
} // namespace

AAXTestRunLoop::AAXTestRunLoop(std::string name) : mName(std::move(name))
{
    // Without the eventfd the loop still runs, posted tasks just wait up to kMaxWait.
    mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    mThread = std::thread([this] { Run(); });
}

AAXTestRunLoop::~AAXTestRunLoop()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    Wake();
    mThread.join();
    if (mWakeFd >= 0)
        close(mWakeFd);
}

AAXTestRunLoop* AAXTestRunLoop::Current()
{
    return tCurrentLoop;
}

void AAXTestRunLoop::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTasks.push_back(std::move(task));
    }
    Wake();
}

void AAXTestRunLoop::Wake()
{
    if (mWakeFd < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(mWakeFd, &one, sizeof one);
}

void AAXTestRunLoop::Drain()
{
    // A task that posts more tasks is followed by those: drain until one pass finds none.
    for (;;)
    {
        Call([] {});
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTasks.empty() && !mBusy)
            return;
    }
}

AAX_Result AAXTestRunLoop::AddTimer(AAX_ITimerTarget* target, std::uint32_t periodMs)
{
    if (!IsCurrent() || target == nullptr || periodMs == 0)
        return AAX_ERROR_INVALID_ARGUMENT;
    const auto period = std::chrono::milliseconds(periodMs);
    mTimers.push_back(Timer{target, period, std::chrono::steady_clock::now() + period});
    return AAX_SUCCESS;
}

AAX_Result AAXTestRunLoop::RemoveTimer(AAX_ITimerTarget* target)
{
    if (!IsCurrent())
        return AAX_ERROR_INVALID_ARGUMENT;
    mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(), [target](const Timer& t) { return t.target == target; }),
                  mTimers.end());
    return AAX_SUCCESS;
}

AAX_Result AAXTestRunLoop::AddFd(AAX_IFdTarget* target, int fd)
{
    if (!IsCurrent() || target == nullptr || fd < 0)
        return AAX_ERROR_INVALID_ARGUMENT;
    mFds.push_back(FdHandler{target, fd, mNextFdSerial++, false});
    return AAX_SUCCESS;
}

AAX_Result AAXTestRunLoop::RemoveFd(AAX_IFdTarget* target)
{
    if (!IsCurrent())
        return AAX_ERROR_INVALID_ARGUMENT;
    // A pass that found the descriptor readable looks the registration up again before calling
    // it, so a target removed here is not called, not even later in the same pass.
    mFds.erase(std::remove_if(mFds.begin(), mFds.end(), [target](const FdHandler& h) { return h.target == target; }),
               mFds.end());
    return AAX_SUCCESS;
}

void AAXTestRunLoop::Run()
{
    tCurrentLoop = this;
    for (;;)
    {
        bool tasksPending = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStop && mTasks.empty())
                break;
            tasksPending = !mTasks.empty();
        }
        const std::vector<std::uint64_t> ready = Wait(tasksPending);
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mStop && mTasks.empty())
                break;
            if (!mTasks.empty())
            {
                task = std::move(mTasks.front());
                mTasks.pop_front();
                mBusy = true;
            }
        }
        if (task)
        {
            task();
            std::lock_guard<std::mutex> lock(mMutex);
            mBusy = false;
        }
        RunTimers();
        RunFdHandlers(ready);
    }
    tCurrentLoop = nullptr;
}

std::vector<std::uint64_t> AAXTestRunLoop::Wait(bool tasksPending)
{
    const auto now = std::chrono::steady_clock::now();
    auto wakeAt = now + kMaxWait;
    for (const Timer& t : mTimers)
        wakeAt = std::min(wakeAt, t.next);
    int timeoutMs = 0;
    if (!tasksPending && wakeAt > now)
    {
        // Rounded up: waking before the timer is due would only spin through empty passes.
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(wakeAt - now).count();
        timeoutMs = static_cast<int>((wait + 999) / 1000);
    }

    std::vector<pollfd> polled;
    std::vector<std::uint64_t> serials;
    polled.push_back(pollfd{mWakeFd, POLLIN, 0});
    for (const FdHandler& h : mFds)
    {
        if (h.closed)
            continue;
        polled.push_back(pollfd{h.fd, POLLIN, 0});
        serials.push_back(h.serial);
    }
    std::vector<std::uint64_t> ready;
    if (poll(polled.data(), polled.size(), timeoutMs) <= 0)
        return ready;  // timed out, or interrupted (EINTR): the next pass polls again
    if ((polled[0].revents & POLLIN) != 0)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = read(mWakeFd, &count, sizeof count);
    }
    for (std::size_t i = 1; i < polled.size(); ++i)
    {
        const std::uint64_t serial = serials[i - 1];
        if ((polled[i].revents & POLLNVAL) != 0)
        {
            // Closed without being removed: polling it again would return at once forever, and a
            // later descriptor of the same number is not the one the target asked for.
            for (FdHandler& h : mFds)
                if (h.serial == serial)
                    h.closed = true;
        }
        else if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            ready.push_back(serial);
    }
    return ready;
}

void AAXTestRunLoop::RunTimers()
{
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < mTimers.size(); ++i)
    {
        if (mTimers[i].next > now)
            continue;
        mTimers[i].next = now + mTimers[i].period;
        mTimers[i].target->OnTimer();  // may add or remove timers
    }
}

void AAXTestRunLoop::RunFdHandlers(const std::vector<std::uint64_t>& ready)
{
    for (const std::uint64_t serial : ready)
    {
        // Looked up again for each call: an earlier callback (or this pass's task or timers) may
        // have removed it.
        auto found = std::find_if(mFds.begin(), mFds.end(), [serial](const FdHandler& h) { return h.serial == serial; });
        if (found == mFds.end() || found->closed)
            continue;
        AAX_IFdTarget* target = found->target;
        const int fd = found->fd;
        target->OnFdReadable(fd);  // may add or remove handlers
    }
}
