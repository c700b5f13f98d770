#pragma once
// The ACF entry points a plug-in library built on the kit exports (C linkage, default
// visibility; see AAX.h for what each does), and the registration function the plug-in defines.

#include "aaxkit/AAX_Types.h"

class AAX_ICollection;
class AAX_IHostServices;

// Defined by the plug-in: describes its effects into the host's collection.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

#define AAX_ACF_EXPORT extern "C" __attribute__((visibility("default")))

AAX_ACF_EXPORT AAX_Result ACFStartup(AAX_IHostServices* hostServices);
AAX_ACF_EXPORT AAX_Result ACFShutdown();
AAX_ACF_EXPORT AAX_Result ACFRegisterPlugin(AAX_ICollection* collection);
AAX_ACF_EXPORT AAX_Result ACFRegisterComponent(AAX_ICollection* collection);
AAX_ACF_EXPORT AAX_Result ACFGetClassFactory(AAX_CProcPtrID procID, void** outFactory);
AAX_ACF_EXPORT AAX_Result ACFCanUnloadNow();
AAX_ACF_EXPORT AAX_Result ACFGetSDKVersion(std::uint64_t* outVersion);

// The same entry points as pointer types, for hosts.
typedef AAX_Result (*ACFStartupProc)(AAX_IHostServices*);
typedef AAX_Result (*ACFShutdownProc)();
typedef AAX_Result (*ACFRegisterPluginProc)(AAX_ICollection*);
typedef AAX_Result (*ACFRegisterComponentProc)(AAX_ICollection*);
typedef AAX_Result (*ACFGetClassFactoryProc)(AAX_CProcPtrID, void**);
typedef AAX_Result (*ACFCanUnloadNowProc)();
typedef AAX_Result (*ACFGetSDKVersionProc)(std::uint64_t*);
