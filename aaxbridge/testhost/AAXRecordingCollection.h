/*
 * Takes a plug-in's registration through nested objects: the collection makes effects, an effect
 * makes components and a component makes property maps. They all hold a reference back to the
 * collection, whose Record is the one place where calls are logged and refused. Callers get raw
 * pointers that stay valid as long as the collection lives, and the finished result is read from
 * its mDescription.
 */
#pragma once
// The test host's descriptor objects: they record every call of the plug-in's registration into
// an AAXTestDescription and can refuse calls (AAXTestRegistrationFaults). The effect, component
// and property-map objects belong to the collection.

#include "AAXTestDescription.h"
#include "aaxkit/AAX_ICollection.h"
#include "aaxkit/AAX_IComponentDescriptor.h"
#include "aaxkit/AAX_IEffectDescriptor.h"
#include "aaxkit/AAX_IPropertyMap.h"

#include <memory>
#include <vector>

class AAXRecordingCollection;

class AAXRecordingPropertyMap : public AAX_IPropertyMap
{
public:
    explicit AAXRecordingPropertyMap(AAXRecordingCollection& owner) : mOwner(owner) {}
    AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) override;
    // Accepted properties in call order; a property added twice appears twice. Public because the
    // component copies the list.
    std::vector<std::pair<std::int32_t, std::int32_t>> mProperties;

private:
    AAXRecordingCollection& mOwner;
};

class AAXRecordingComponent : public AAX_IComponentDescriptor
{
public:
    explicit AAXRecordingComponent(AAXRecordingCollection& owner) : mOwner(owner) {}
    AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
    AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
    AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
    AAX_Result AddSampleRate(AAX_CFieldIndex field) override;
    AAX_Result AddPrivateData(AAX_CFieldIndex field, std::int32_t dataSize, std::int32_t options) override;
    AAX_Result AddDataInPort(AAX_CFieldIndex field, std::uint32_t packetSize, AAX_EDataInPortType portType) override;
    AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType nodeType, const char* nodeName,
                           std::uint32_t channelMask) override;
    AAX_IPropertyMap* NewPropertyMap() override;
    AAX_Result AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                     AAX_CInstanceInitProc instanceInitProc, AAX_CBackgroundProc backgroundProc) override;

    std::vector<AAXTestField> mFields;
    // A copy taken from the map in AddProcessProc_Native, empty until that call is accepted with a
    // map of this host.
    std::vector<std::pair<std::int32_t, std::int32_t>> mProperties;
    AAX_CProcessProc mProcessProc = nullptr;

private:
    AAX_Result AddField(const std::string& call, AAXTestField field);
    AAXRecordingCollection& mOwner;
};

class AAXRecordingEffect : public AAX_IEffectDescriptor
{
public:
    explicit AAXRecordingEffect(AAXRecordingCollection& owner) : mOwner(owner) {}
    AAX_IComponentDescriptor* NewComponentDescriptor() override;
    AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
    AAX_Result AddName(const char* name) override;
    AAX_Result AddCategory(std::uint32_t category) override;
    AAX_Result AddProcPtr(AAX_CCreateProc procPtr, AAX_CProcPtrID procID) override;

    std::string mName;
    std::vector<std::uint32_t> mCategories;
    std::map<AAX_CProcPtrID, AAX_CCreateProc> mProcs;
    // Not owned: it points into the collection's mComponents, and stays null until AddComponent is
    // accepted.
    AAXRecordingComponent* mComponent = nullptr;

private:
    AAXRecordingCollection& mOwner;
};

class AAXRecordingCollection : public AAX_ICollection
{
public:
    explicit AAXRecordingCollection(AAXTestRegistrationFaults faults = {}) : mFaults(std::move(faults)) {}
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectID, AAX_IEffectDescriptor* effect) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(std::uint32_t version) override;

    // Records the call; AAX_ERROR_INVALID_ARGUMENT when the faults name it.
    AAX_Result Record(const std::string& name, const std::string& arguments);
    const AAXTestRegistrationFaults& Faults() const { return mFaults; }
    // The call log fills as calls arrive, but the effect's part is written only by an accepted
    // AddEffect, so read it after registration has finished.
    AAXTestDescription mDescription;

private:
    AAXTestRegistrationFaults mFaults;
    // These three lists own the objects handed out. Nothing is removed from them before the
    // collection is destroyed, so an object that was created but not added also lives that long.
    std::vector<std::unique_ptr<AAXRecordingEffect>> mEffects;
    std::vector<std::unique_ptr<AAXRecordingComponent>> mComponents;
    std::vector<std::unique_ptr<AAXRecordingPropertyMap>> mMaps;
    // The effect and the component store the objects they create in the private lists above. The
    // property map needs no such access, since it only calls the public Record.
    friend class AAXRecordingEffect;
    friend class AAXRecordingComponent;
};
