#pragma once
// Count of the kit's live effect-parameters and effect-GUI objects (for ACFCanUnloadNow).

#include <atomic>

std::atomic<int>& AAX_LiveObjectCount();
