#pragma once

#include <atomic>
#include <mutex>

// Process-wide object of type T, built on first use and released on demand.
//
// GetInstance tests an atomic created flag, then takes the type's mutex, tests again and builds
// the instance once. ReleaseInstance deletes it under the same mutex, so the next GetInstance
// builds a fresh object. An instance still alive at process exit is deleted by the type's static
// clean-up. Each module (program or shared library) has its own statics: the library is built
// with hidden visibility.
template <class T>
class CSingleton
{
public:
    static T* GetInstance()
    {
        State& state = s_state;
        if (state.created.load(std::memory_order_acquire))
            return state.instance;
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.created.load(std::memory_order_relaxed))
        {
            T* previous = state.instance;
            state.instance = new T();
            delete previous;
            state.created.exchange(true, std::memory_order_acq_rel);
        }
        return state.instance;
    }

    static void ReleaseInstance()
    {
        State& state = s_state;
        if (!state.created.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.created.load(std::memory_order_relaxed))
        {
            T* old = state.instance;
            state.instance = nullptr;
            delete old;
            state.created.store(false, std::memory_order_release);
        }
    }

    virtual ~CSingleton() = default;

protected:
    CSingleton() = default;
    CSingleton(const CSingleton&) = delete;
    CSingleton& operator=(const CSingleton&) = delete;

private:
    // The three statics of the type. The pointer is written only under the mutex (any thread);
    // the flag is set after the pointer holds the new object, so a reader that sees it set
    // also sees the object.
    struct State
    {
        T* instance = nullptr;
        std::atomic<bool> created{false};
        std::mutex mutex;

        ~State()
        {
            T* old = instance;
            instance = nullptr;
            created.store(false);
            delete old;
        }
    };

    static inline State s_state;
};
