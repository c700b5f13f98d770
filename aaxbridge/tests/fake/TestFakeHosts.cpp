// The fake-host factory of the bridge's test libraries: every plug-in file is played by
// CTestFakeHost.

#include "AAXBridge_FakeHosts.h"

#include "CTestFakeHost.h"
#include "aaxkit/AAX_Types.h"

IFakeHost* AAXBridge_CreateFakeHost(AAXBridge_Parameters* owner, const std::string&, const std::string& pluginPath)
{
    return new CTestFakeHost(owner, pluginPath);
}

void AAXBridge_ApplyMonoInput(IFakeHost* fakeHost, std::int32_t outputStemFormat)
{
    auto* testHost = dynamic_cast<CTestFakeHost*>(fakeHost);
    if (testHost == nullptr)
        return;
    if (outputStemFormat == AAX_eStemFormat_Mono)
        testHost->SetChannelMode(0);
    else if (outputStemFormat == AAX_eStemFormat_Stereo)
        testHost->SetChannelMode(2);
}
