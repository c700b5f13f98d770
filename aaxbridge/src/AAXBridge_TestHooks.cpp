// Hooks exported by the bridge's test libraries only; release libraries do not contain them.

#include "AAXBridge_PluginSearch.h"

#include <string>
#include <vector>

// Replaces the roots of the plug-in search (each gets "/vst3/" or "/vst/") and the home folder
// (gets "/.vst3/" or "/.vst/"; null or empty drops it). Call before creating instances.
extern "C" __attribute__((visibility("default"))) void AAXBridgeTest_SetSearchRoots(const char* const* roots,
                                                                                   int count, const char* home)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        if (roots != nullptr && roots[i] != nullptr)
            list.emplace_back(roots[i]);
    AAXBridge_PluginSearch::SetRootsForTests(list, home != nullptr ? home : "");
}
