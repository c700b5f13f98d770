// The ACF entry points. This unit is linked into the plug-in library as an object (not from an
// archive), so that its default-visibility symbols stay exported when the library hides the
// symbols of every archive it links.

#include "aaxkit/AAX_Exports.h"

#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_LiveObjects.h"

AAX_Result ACFStartup(AAX_IHostServices* hostServices)
{
    AAX_SetHostServices(hostServices);
    return AAX_SUCCESS;
}

AAX_Result ACFShutdown()
{
    AAX_SetHostServices(nullptr);
    return AAX_SUCCESS;
}

AAX_Result ACFRegisterPlugin(AAX_ICollection* collection)
{
    if (collection == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    try
    {
        return GetEffectDescriptions(collection);
    }
    catch (...)
    {
        return AAX_ERROR_UNKNOWN_EXCEPTION;
    }
}

AAX_Result ACFRegisterComponent(AAX_ICollection*)
{
    return AAX_SUCCESS;
}

AAX_Result ACFGetClassFactory(AAX_CProcPtrID, void** outFactory)
{
    if (outFactory != nullptr)
        *outFactory = nullptr;
    return AAX_ERROR_UNIMPLEMENTED;
}

AAX_Result ACFCanUnloadNow()
{
    return AAX_LiveObjectCount().load() == 0 ? AAX_SUCCESS : 1;
}

AAX_Result ACFGetSDKVersion(std::uint64_t* outVersion)
{
    if (outVersion == nullptr)
        return AAX_ERROR_NULL_OBJECT;
    *outVersion = kAAXKitVersion;
    return AAX_SUCCESS;
}
