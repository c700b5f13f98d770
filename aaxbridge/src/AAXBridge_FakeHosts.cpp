#include "AAXBridge_FakeHosts.h"

#include "IFakeHost.h"
#include "aaxkit/AAX_Types.h"
#include "basictools/Log.h"

#if defined(AAXBRIDGE_HAVE_VST3) && AAXBRIDGE_HAVE_VST3
#include "vst3/CFakeHostVST3.h"
#include "vst3/CVST3Loader.h"
#endif
#if defined(AAXBRIDGE_HAVE_VST2) && AAXBRIDGE_HAVE_VST2
#include "vst2/CFakeHostVST2.h"
#endif

// The release library makes the fake host of the plug-in format it was built for. A format whose
// fake host is not linked into this library gives null, and the instance then runs without a
// plug-in (the caller logs "Fakehost null.").
IFakeHost* AAXBridge_CreateFakeHost(AAXBridge_Parameters* owner, const std::string& buildExtension,
                                    const std::string& pluginPath)
{
#if defined(AAXBRIDGE_HAVE_VST3) && AAXBRIDGE_HAVE_VST3
    if (buildExtension == "vst3")
        return new CFakeHostVST3(owner, pluginPath);
#endif
#if defined(AAXBRIDGE_HAVE_VST2) && AAXBRIDGE_HAVE_VST2
    if (buildExtension == "vst")
        return new CFakeHostVST2(owner, pluginPath);
#endif
    (void)owner;
    VLOG_SITE("fakehost", kLogError, "no fake host available for " << buildExtension << " " << pluginPath);
    return nullptr;
}

void AAXBridge_ApplyMonoInput(IFakeHost* fakeHost, std::int32_t outputStemFormat)
{
#if defined(AAXBRIDGE_HAVE_VST3) && AAXBRIDGE_HAVE_VST3
    // Only a VST3 plug-in is rearranged; a VST2 one keeps its stereo buses.
    auto* vst3 = dynamic_cast<CFakeHostVST3*>(fakeHost);
    if (vst3 == nullptr || vst3->ApplyMonoInput(outputStemFormat))
        return;
    // No audio processor: nothing to rearrange, but the channel mode still follows the stems,
    // so that the bypass copy reads and writes the channels the host gives.
    if (CVST3Loader* loader = vst3->GetLoader())
    {
        if (outputStemFormat == AAX_eStemFormat_Mono)
            loader->SetChannelMode(0);
        else if (outputStemFormat == AAX_eStemFormat_Stereo)
            loader->SetChannelMode(2);
    }
#else
    (void)fakeHost;
    (void)outputStemFormat;
#endif
}
