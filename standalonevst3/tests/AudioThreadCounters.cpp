/*
 * Stands between the process and the C library's heap and lock functions: a call adds to
 * process-wide totals if its thread is marked, then goes on to the library. Begin and End flip a
 * per-thread flag, so other threads running at the same time do not disturb the numbers. Heap
 * calls go on through the library's __libc_ entry points, lock calls through an address found with
 * dlsym. Under a sanitizer the wrappers are left out and the totals stay zero.
 */
#include "standalonevst3/tests/AudioThreadCounters.h"

#include <atomic>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VELTRIX_COUNTERS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define VELTRIX_COUNTERS 0
#endif
#endif
#ifndef VELTRIX_COUNTERS
#define VELTRIX_COUNTERS 1
#endif

namespace AudioThreadCounters
{
namespace
{
// A flag, not a depth: one End closes the stretch however many Begins came before it.
thread_local bool tMarked = false; // each thread its own
std::atomic<std::uint64_t> gAllocations{0};
std::atomic<std::uint64_t> gFrees{0};
std::atomic<std::uint64_t> gLocks{0};
} // namespace

bool Available() { return VELTRIX_COUNTERS != 0; }
void Begin() { tMarked = true; }
void End() { tMarked = false; }
// Three separate loads, not one snapshot: while a marked thread runs, the numbers can belong to
// different moments.
Counts Read() { return {gAllocations.load(), gFrees.load(), gLocks.load()}; }
void Reset()
{
    gAllocations.store(0);
    gFrees.store(0);
    gLocks.store(0);
}

namespace
{
inline void CountAllocation()
{
    if (tMarked)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}
inline void CountFree()
{
    if (tMarked)
        gFrees.fetch_add(1, std::memory_order_relaxed);
}
inline void CountLock()
{
    if (tMarked)
        gLocks.fetch_add(1, std::memory_order_relaxed);
}

// The C library's own function, looked up once (no guard variable: its lock could come back here).
// dlsym may allocate: that goes to the C library through the entry points below.
template <class F>
F Next(std::atomic<void*>& cache, const char* name)
{
    // Threads that meet an empty cache together each look the name up and store the same address,
    // so either store will do.
    void* function = cache.load(std::memory_order_acquire);
    if (function == nullptr)
    {
        // RTLD_NEXT searches only the objects after this one; a default search could return the
        // wrapper itself, which would then call itself without end.
        function = ::dlsym(RTLD_NEXT, name);
        cache.store(function, std::memory_order_release);
    }
    return reinterpret_cast<F>(function);
}
} // namespace
} // namespace AudioThreadCounters

#if VELTRIX_COUNTERS
using namespace AudioThreadCounters;

extern "C" {
void* __libc_malloc(std::size_t);
void __libc_free(void*);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

// Keeps the wrappers visible to the other libraries even in a build that hides symbols by default.
#define VELTRIX_EXPORT __attribute__((visibility("default")))

VELTRIX_EXPORT void* malloc(std::size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}
VELTRIX_EXPORT void free(void* pointer)
{
    if (pointer != nullptr)
        CountFree();
    __libc_free(pointer);
}
VELTRIX_EXPORT void* calloc(std::size_t count, std::size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}
// Counts as one allocation and no free, also when the block moves.
VELTRIX_EXPORT void* realloc(void* pointer, std::size_t size)
{
    CountAllocation();
    return __libc_realloc(pointer, size);
}
VELTRIX_EXPORT void* memalign(std::size_t alignment, std::size_t size)
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}
VELTRIX_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}
VELTRIX_EXPORT int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    CountAllocation();
    // A power of two shares no bit with the number below it: 16 & 15 is 0 and passes, 24 & 23 is
    // 16 and is refused. A refused call has already been counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *out = pointer;
    return 0;
}

VELTRIX_EXPORT int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static std::atomic<void*> cache{nullptr};
    const auto next = Next<int (*)(pthread_mutex_t*)>(cache, "pthread_mutex_lock");
    CountLock();
    return next(mutex);
}
VELTRIX_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    static std::atomic<void*> cache{nullptr};
    const auto next = Next<int (*)(pthread_rwlock_t*)>(cache, "pthread_rwlock_rdlock");
    CountLock();
    return next(lock);
}
VELTRIX_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    static std::atomic<void*> cache{nullptr};
    const auto next = Next<int (*)(pthread_rwlock_t*)>(cache, "pthread_rwlock_wrlock");
    CountLock();
    return next(lock);
}
// Only the waiting side is counted: sem_post has no wrapper, so a marked thread can post without
// adding a lock.
VELTRIX_EXPORT int sem_wait(sem_t* semaphore)
{
    static std::atomic<void*> cache{nullptr};
    const auto next = Next<int (*)(sem_t*)>(cache, "sem_wait");
    CountLock();
    return next(semaphore);
}
// A condition signal takes the condition's internal lock (and wakes its waiter through the
// waiter's mutex pattern): counted as a lock.
VELTRIX_EXPORT int pthread_cond_signal(pthread_cond_t* condition)
{
    static std::atomic<void*> cache{nullptr};
    const auto next = Next<int (*)(pthread_cond_t*)>(cache, "pthread_cond_signal");
    CountLock();
    return next(condition);
}
VELTRIX_EXPORT int pthread_cond_broadcast(pthread_cond_t* condition)
{
    static std::atomic<void*> cache{nullptr};
    const auto next = Next<int (*)(pthread_cond_t*)>(cache, "pthread_cond_broadcast");
    CountLock();
    return next(condition);
}
} // extern "C"
#endif
