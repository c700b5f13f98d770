#pragma once
// AAX assertions: a failed condition is reported to the host services (see AAX.h) and the code
// goes on. AAX_ASSERT is an expression statement usable on any thread.

#include "aaxkit/AAX_IHostServices.h"

// The services given by ACFStartup (null before it and after ACFShutdown).
AAX_IHostServices* AAX_GetHostServices();
void AAX_SetHostServices(AAX_IHostServices* services);

// Reports the failure to the host services when there are any.
void AAX_HandleAssertFailure(const char* file, int line, const char* note);

#define AAX_ASSERT(condition)                                                                       \
    do                                                                                              \
    {                                                                                               \
        if (!(condition))                                                                           \
            AAX_HandleAssertFailure(__FILE__, __LINE__, #condition);                                \
    } while (0)
