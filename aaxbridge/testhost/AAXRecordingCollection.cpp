/*
 * Logs the descriptor calls a plug-in makes and gathers what it registered into one description.
 * Descriptor calls go through the collection's Record, which logs them and decides on refusal,
 * while accepted data is held on the effect, component or map object. The pieces then join in
 * steps: AddProcessProc_Native copies a map's properties to the component, AddComponent links the
 * component to the effect, and AddEffect copies the result into the description. An object left
 * out of these steps shows in the call log alone.
 */
#include "AAXRecordingCollection.h"

#include <algorithm>
#include <sstream>

namespace
{
AAXTestField MakeField(AAX_CFieldIndex index, AAXTestFieldKind kind, std::uint32_t size = 0, std::int32_t option = 0,
                       std::string name = std::string(), std::uint32_t mask = 0)
{
    AAXTestField field;
    field.index = index;
    field.kind = kind;
    field.size = size;
    field.option = option;
    field.name = std::move(name);
    field.mask = mask;
    return field;
}
} // namespace

// The call is logged before the fault lookup, so a refused call is in the log too. Faults match on
// the name alone: "AddProperty" in failingCalls refuses that call on any map, whatever its
// arguments.
AAX_Result AAXRecordingCollection::Record(const std::string& name, const std::string& arguments)
{
    mDescription.calls.push_back(name + "(" + arguments + ")");
    const auto& failing = mFaults.failingCalls;
    return std::find(failing.begin(), failing.end(), name) != failing.end() ? AAX_ERROR_INVALID_ARGUMENT : AAX_SUCCESS;
}

AAX_Result AAXRecordingPropertyMap::AddProperty(AAX_EProperty property, AAX_CPropertyValue value)
{
    const AAX_Result result = mOwner.Record("AddProperty", std::to_string(property) + "," + std::to_string(value));
    if (result == AAX_SUCCESS)
        mProperties.emplace_back(property, value);
    return result;
}

// Common path of the field calls. The call text must be the interface method's name, because
// failingCalls is matched against it. The logged arguments depend on the kind: "AddAudioIn(0)",
// "AddPrivateData(3,16,0)" for 16 bytes at index 3, "AddMIDINode(5,1,In,65535)" for a named node.
AAX_Result AAXRecordingComponent::AddField(const std::string& call, AAXTestField field)
{
    std::ostringstream arguments;
    arguments << field.index;
    if (field.kind == AAXTestFieldKind::PrivateData || field.kind == AAXTestFieldKind::DataInPort)
        arguments << "," << field.size << "," << field.option;
    if (field.kind == AAXTestFieldKind::MIDINode)
        arguments << "," << field.option << "," << field.name << "," << field.mask;
    const AAX_Result result = mOwner.Record(call, arguments.str());
    // The order of acceptance is kept; the test instance pairs its field buffers with this list by
    // position.
    if (result == AAX_SUCCESS)
        mFields.push_back(field);
    return result;
}

AAX_Result AAXRecordingComponent::AddAudioIn(AAX_CFieldIndex field)
{
    return AddField("AddAudioIn", MakeField(field, AAXTestFieldKind::AudioIn));
}

AAX_Result AAXRecordingComponent::AddAudioOut(AAX_CFieldIndex field)
{
    return AddField("AddAudioOut", MakeField(field, AAXTestFieldKind::AudioOut));
}

AAX_Result AAXRecordingComponent::AddAudioBufferLength(AAX_CFieldIndex field)
{
    return AddField("AddAudioBufferLength", MakeField(field, AAXTestFieldKind::AudioBufferLength));
}

AAX_Result AAXRecordingComponent::AddSampleRate(AAX_CFieldIndex field)
{
    return AddField("AddSampleRate", MakeField(field, AAXTestFieldKind::SampleRate));
}

AAX_Result AAXRecordingComponent::AddPrivateData(AAX_CFieldIndex field, std::int32_t dataSize, std::int32_t options)
{
    return AddField("AddPrivateData", MakeField(field, AAXTestFieldKind::PrivateData, static_cast<std::uint32_t>(dataSize), options));
}

AAX_Result AAXRecordingComponent::AddDataInPort(AAX_CFieldIndex field, std::uint32_t packetSize,
                                                AAX_EDataInPortType portType)
{
    return AddField("AddDataInPort", MakeField(field, AAXTestFieldKind::DataInPort, packetSize, portType));
}

AAX_Result AAXRecordingComponent::AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType nodeType, const char* nodeName,
                                              std::uint32_t channelMask)
{
    // A null name becomes an empty one, because a std::string cannot be built from a null pointer.
    return AddField("AddMIDINode", MakeField(field, AAXTestFieldKind::MIDINode, 0, nodeType, nodeName != nullptr ? nodeName : "", channelMask));
}

AAX_IPropertyMap* AAXRecordingComponent::NewPropertyMap()
{
    // Record's answer is dropped here, so naming this call in failingCalls has no effect; only
    // noPropertyMap makes it answer null.
    mOwner.Record("NewPropertyMap", "");
    if (mOwner.Faults().noPropertyMap)
        return nullptr;
    // The vector holds unique_ptrs, so the raw pointer handed out stays valid when the vector
    // grows.
    mOwner.mMaps.push_back(std::make_unique<AAXRecordingPropertyMap>(mOwner));
    return mOwner.mMaps.back().get();
}

AAX_Result AAXRecordingComponent::AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                                        AAX_CInstanceInitProc instanceInitProc,
                                                        AAX_CBackgroundProc backgroundProc)
{
    // The log notes only which procedures were given, as in "proc,init,null", since addresses can
    // differ between runs.
    const AAX_Result result =
        mOwner.Record("AddProcessProc_Native", std::string(processProc != nullptr ? "proc" : "null") + "," +
                                                   (instanceInitProc != nullptr ? "init" : "null") + "," +
                                                   (backgroundProc != nullptr ? "background" : "null"));
    if (result != AAX_SUCCESS)
        return result;
    mProcessProc = processProc;
    // The properties are copied now, so those added to the map after this call do not reach the
    // component. A null map or one of another class leaves mProperties unchanged.
    if (auto* map = dynamic_cast<AAXRecordingPropertyMap*>(properties))
        mProperties = map->mProperties;
    return AAX_SUCCESS;
}

AAX_IComponentDescriptor* AAXRecordingEffect::NewComponentDescriptor()
{
    mOwner.Record("NewComponentDescriptor", "");
    if (mOwner.Faults().noComponentDescriptor)
        return nullptr;
    mOwner.mComponents.push_back(std::make_unique<AAXRecordingComponent>(mOwner));
    return mOwner.mComponents.back().get();
}

AAX_Result AAXRecordingEffect::AddComponent(AAX_IComponentDescriptor* component)
{
    const AAX_Result result = mOwner.Record("AddComponent", "");
    // Only the pointer is kept, so fields added to the component later still count until AddEffect
    // reads them. A second AddComponent replaces the first.
    if (result == AAX_SUCCESS)
        mComponent = dynamic_cast<AAXRecordingComponent*>(component);
    return result;
}

AAX_Result AAXRecordingEffect::AddName(const char* name)
{
    const AAX_Result result = mOwner.Record("AddName", name);
    if (result == AAX_SUCCESS)
        mName = name;
    return result;
}

AAX_Result AAXRecordingEffect::AddCategory(std::uint32_t category)
{
    const AAX_Result result = mOwner.Record("AddCategory", std::to_string(category));
    if (result == AAX_SUCCESS)
        mCategories.push_back(category);
    return result;
}

AAX_Result AAXRecordingEffect::AddProcPtr(AAX_CCreateProc procPtr, AAX_CProcPtrID procID)
{
    const AAX_Result result = mOwner.Record("AddProcPtr", std::to_string(procID));
    if (result == AAX_SUCCESS)
        mProcs[procID] = procPtr;
    return result;
}

AAX_IEffectDescriptor* AAXRecordingCollection::NewDescriptor()
{
    Record("NewDescriptor", "");
    if (mFaults.noEffectDescriptor)
        return nullptr;
    mEffects.push_back(std::make_unique<AAXRecordingEffect>(*this));
    return mEffects.back().get();
}

AAX_Result AAXRecordingCollection::AddEffect(const char* effectID, AAX_IEffectDescriptor* effect)
{
    const AAX_Result result = Record("AddEffect", effectID);
    auto* recorded = dynamic_cast<AAXRecordingEffect*>(effect);
    // A refusal takes precedence: its error is answered even for a null effect. An accepted call
    // with a null or foreign effect gives AAX_ERROR_NULL_OBJECT. Either way the description's
    // effect data stays as it was.
    if (result != AAX_SUCCESS || recorded == nullptr)
        return result == AAX_SUCCESS ? AAX_ERROR_NULL_OBJECT : result;
    AAXTestDescription& d = mDescription;
    d.effectAdded = true;
    d.effectID = effectID;
    d.effectName = recorded->mName;
    d.categories = recorded->mCategories;
    d.procs = recorded->mProcs;
    // An effect without a component is still accepted; the fields, properties and process
    // procedure are then not touched.
    if (recorded->mComponent != nullptr)
    {
        d.fields = recorded->mComponent->mFields;
        d.properties = recorded->mComponent->mProperties;
        d.processProc = recorded->mComponent->mProcessProc;
    }
    return AAX_SUCCESS;
}

AAX_Result AAXRecordingCollection::SetManufacturerName(const char* name)
{
    // Stored whatever Record answers, so the description has the name even when the call is
    // refused. The two package calls below do the same.
    mDescription.manufacturer = name;
    return Record("SetManufacturerName", name);
}

AAX_Result AAXRecordingCollection::AddPackageName(const char* name)
{
    mDescription.packageName = name;
    return Record("AddPackageName", name);
}

AAX_Result AAXRecordingCollection::SetPackageVersion(std::uint32_t version)
{
    mDescription.packageVersion = version;
    return Record("SetPackageVersion", std::to_string(version));
}
