/*
 * Holds the library's one host-services pointer and live-object count; failed assertions are
 * dropped while the pointer is null.
 */
#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_LiveObjects.h"

#include <atomic>

namespace
{
// Written by ACFStartup/ACFShutdown (the host's loading thread), read by any thread.
std::atomic<AAX_IHostServices*> gHostServices{nullptr};
}

AAX_IHostServices* AAX_GetHostServices()
{
    return gHostServices.load(std::memory_order_acquire);
}

void AAX_SetHostServices(AAX_IHostServices* services)
{
    // Pairs with the acquire load, so a thread that sees the pointer also sees what was written
    // before it.
    gHostServices.store(services, std::memory_order_release);
}

void AAX_HandleAssertFailure(const char* file, int line, const char* note)
{
    if (AAX_IHostServices* services = AAX_GetHostServices())
        services->HandleAssertFailure(file, line, note);
}

std::atomic<int>& AAX_LiveObjectCount()
{
    static std::atomic<int> count{0};
    return count;
}
