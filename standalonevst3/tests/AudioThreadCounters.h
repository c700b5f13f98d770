#pragma once
// Counts heap calls (malloc family, so also operator new and delete) and lock calls (mutex lock,
// read-write locks, semaphore waits, condition signals; a condition wait takes its mutex again) that a thread makes
// while it is marked, in every library of the process: this test program defines the C library's
// entry points and passes them on. Builds with a sanitizer own those entry points; there Available() is false.

#include <cstdint>

namespace AudioThreadCounters
{

bool Available();

struct Counts
{
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;
    std::uint64_t locks = 0;
};

// The calling thread counts from Begin to End.
void Begin();
void End();
// What every marked stretch counted so far, and a reset.
Counts Read();
void Reset();

} // namespace AudioThreadCounters
