/*
 * Answers the host's registration call by describing one effect and naming the package it comes
 * in. GetEffectDescriptions gets an effect descriptor from the collection and a component
 * descriptor from that, lets AAXBridge_DescribeAlgorithmComponent fill in the context fields,
 * properties and process procedure, then adds the component and two factories before it hands the
 * effect over. The factories make the parameters and GUI objects of an instance. Logging is
 * started before the description and stopped after it, through the same pair of functions that
 * each AAXBridge_Parameters object uses for its own lifetime.
 */
#include "AAXBridge_Describe.h"

#include "AAXBridge_AlgorithmProcess.h"
#include "AAXBridge_Constants.h"
#include "AAXBridge_Context.h"
#include "AAXBridge_Parameters.h"
#include "CWrapperGUI.h"
#include "aaxkit/AAX_Assert.h"
#include "aaxkit/AAX_ICollection.h"
#include "aaxkit/AAX_IComponentDescriptor.h"
#include "aaxkit/AAX_IEffectDescriptor.h"
#include "aaxkit/AAX_IPropertyMap.h"
#include "aaxkit/AAX_Exports.h"
#include "basictools/Log.h"
#include "basictools/Resources.h"

#include <cstdio>

using namespace AAXBridge;

std::string AAXBridge_StartLogging()
{
    std::string path;
    // Without a log.conf nothing is initialised, and the empty answer tells the caller that it has
    // nothing to release.
    if (!Veltrix::Resources::GetInstance()->GetFilePath("log.conf", path))
        return std::string();
    InitBridgeLogging(path);
    return path;
}

void AAXBridge_StopLogging()
{
    ReleaseBridgeLogging();
}

namespace
{
// Factories as the descriptor takes them.
void* CreateEffectParameters()
{
    // The cast comes before the conversion to void*, because the pointer must be that of the
    // AAX_IEffectParameters part, which can differ from the address of the whole object. A null
    // from Create stays null.
    return static_cast<AAX_IEffectParameters*>(AAXBridge_Parameters::Create());
}

void* CreateEffectGUI()
{
    return static_cast<AAX_IEffectGUI*>(CWrapperGUI::Create());
}
} // namespace

// Each index used here is also a slot of AAXBridge_Context, so a field that is added or dropped
// has to change in the enum, the struct and this function together. A failed step is asserted on;
// only a missing property map has an early return of its own.
void AAXBridge_DescribeAlgorithmComponent(AAX_IComponentDescriptor& component)
{
    std::printf(" AAXBridge_DescribeAlgorithmComponent %s \n", kProductName);
    AAX_Result err = component.AddAudioIn(kField_AudioIn);
    AAX_ASSERT(err == AAX_SUCCESS);
    err = component.AddAudioOut(kField_AudioOut);
    AAX_ASSERT(err == AAX_SUCCESS);
    // Declared although the process procedure does not read it: the context struct keeps a slot
    // for every field index.
    err = component.AddPrivateData(kField_SideChain, 8, AAX_ePrivateDataOptions_DefaultOptions);
    AAX_ASSERT(err == AAX_SUCCESS);
    err = component.AddPrivateData(kField_Reserved, 8, AAX_ePrivateDataOptions_DefaultOptions);
    AAX_ASSERT(err == AAX_SUCCESS);
    err = component.AddAudioBufferLength(kField_BufferLength);
    AAX_ASSERT(err == AAX_SUCCESS);

    err = component.AddMIDINode(kField_MIDINodeIn, AAX_eMIDINodeType_LocalInput, kProductName, 0xFFFF);
    AAX_ASSERT(err == AAX_SUCCESS);
    err = component.AddMIDINode(kField_MIDINodeOut, AAX_eMIDINodeType_LocalOutput, kProductName, 0xFFFF);
    AAX_ASSERT(err == AAX_SUCCESS);
    err = component.AddMIDINode(kField_TransportNode, AAX_eMIDINodeType_Transport, kProductName, 0xFFFF);
    AAX_ASSERT(err == AAX_SUCCESS);

    err = component.AddSampleRate(kField_SampleRate);
    AAX_ASSERT(err == AAX_SUCCESS);
    // 4 bytes, since the process procedure reads this port as one int32. EffectInit registers the
    // master bypass packet for the same field.
    err = component.AddDataInPort(kField_Bypass, 4, AAX_eDataInPortType_Buffered);
    AAX_ASSERT(err == AAX_SUCCESS);
    // ResetFieldData writes the instance pointer into this block, and the process procedure finds
    // its instance through it.
    err = component.AddPrivateData(kField_PrivateData, sizeof(AAXBridge_PrivateData),
                                   AAX_ePrivateDataOptions_DefaultOptions);
    AAX_ASSERT(err == AAX_SUCCESS);

    VLOG("description", kLogInfo, "Private data added");

    AAX_IPropertyMap* properties = component.NewPropertyMap();
    if (properties == nullptr)
    {
        err = AAX_ERROR_NULL_OBJECT;
        AAX_ASSERT(err == AAX_SUCCESS);
        return;
    }
    // kProductID is used for both the product and the native plug-in id. AAXBridge_Parameters also
    // uses it as the id of the state chunk, so with another value here, states saved under the old
    // id are no longer taken as plug-in state.
    const struct
    {
        AAX_EProperty id;
        AAX_CPropertyValue value;
    } table[] = {
        {AAX_eProperty_ManufacturerID, static_cast<AAX_CPropertyValue>(kManufacturerID)},
        {AAX_eProperty_ProductID, static_cast<AAX_CPropertyValue>(kProductID)},
        {AAX_eProperty_CanBypass, 1},
        {AAX_eProperty_UsesClientGUI, 0},
        {AAX_eProperty_InputStemFormat, AAX_eStemFormat_Stereo},
        {AAX_eProperty_OutputStemFormat, AAX_eStemFormat_Stereo},
        {AAX_eProperty_PlugInID_Native, static_cast<AAX_CPropertyValue>(kProductID)},
        {AAX_eProperty_LatencyContribution, 0},
        {AAX_eProperty_UsesTransport, 0x7FFFFFFF},
    };
    for (const auto& property : table)
    {
        err = properties->AddProperty(property.id, property.value);
        AAX_ASSERT(err == AAX_SUCCESS);
    }
    err = component.AddProcessProc_Native(AAXBridge_AlgorithmProcessFunction, properties, nullptr, nullptr);
    AAX_ASSERT(err == AAX_SUCCESS);
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection)
{
    std::printf(" Entry point on our plugin %s \n", kProductName);
    const bool logging = !AAXBridge_StartLogging().empty();
    if (logging)
        VLOG("description", kLogInfo, "GetEffectDescriptions");

    // This answer stands when either descriptor comes back null; otherwise AddEffect or a catch
    // block replaces it.
    AAX_Result result = AAX_ERROR_NULL_OBJECT;
    try
    {
        AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
        if (descriptor != nullptr)
        {
            std::printf(" AAXBridge_GetPlugInDescription %s \n", kProductName);
            AAX_IComponentDescriptor* component = descriptor->NewComponentDescriptor();
            if (component != nullptr)
            {
                AAX_Result err = descriptor->AddName(kProductName);
                AAX_ASSERT(err == AAX_SUCCESS);
                err = descriptor->AddCategory(AAX_ePlugInCategory_SWGenerators);
                AAX_ASSERT(err == AAX_SUCCESS);
                AAXBridge_DescribeAlgorithmComponent(*component);
                err = descriptor->AddComponent(component);
                AAX_ASSERT(err == AAX_SUCCESS);
                err = descriptor->AddProcPtr(CreateEffectParameters, kAAX_ProcPtrID_Create_EffectParameters);
                AAX_ASSERT(err == AAX_SUCCESS);
                err = descriptor->AddProcPtr(CreateEffectGUI, kAAX_ProcPtrID_Create_EffectGUI);
                AAX_ASSERT(err == AAX_SUCCESS);
                // Comes last, when the descriptor already holds its name, category, component and
                // factories.
                result = collection->AddEffect(kBundleId, descriptor);
                AAX_ASSERT(result == AAX_SUCCESS);
            }
        }
    }
    catch (const std::exception& e)
    {
        VLOG("description", kLogError, "Exception in GetEffectDescriptions - " << e.what());
        result = AAX_ERROR_UNKNOWN_EXCEPTION;
    }
    catch (...)
    {
        VLOG("description", kLogError, "Exception in GetEffectDescriptions");
        result = AAX_ERROR_UNKNOWN_EXCEPTION;
    }
    // The package is named in every case, also when describing the effect failed or threw.
    try
    {
        collection->SetManufacturerName(kManufacturerName);
        collection->AddPackageName(kProductName);
        collection->SetPackageVersion(1);
    }
    catch (...)
    {
        VLOG("description", kLogError, "Exception in GetEffectDescriptions - package names");
        result = AAX_ERROR_UNKNOWN_EXCEPTION;
    }
    // Stopped only after the last log line, and only if the start succeeded, so that starts and
    // stops stay balanced.
    if (logging)
        AAXBridge_StopLogging();
    return result;
}
