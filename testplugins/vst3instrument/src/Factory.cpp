/*
 * Describes two classes to the host and creates the objects behind them. Both class-info methods
 * check the index and take their text from describe, which consults the module identity, so the
 * two listings agree. createInstance goes by class id instead of index and hands new objects out
 * through answer. One static factory serves the whole module, and its reference count does not
 * govern its lifetime.
 */
#include "Factory.h"

#include "Controller.h"
#include "ModuleIdentity.h"
#include "Processor.h"
#include "ReportFile.h"
#include "SingleComponent.h"

#include "testplugins/vst3instrument/TestReport.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <cstring>
#include <string>

using namespace Steinberg;

namespace Veltrix
{
namespace TestInstrument
{
namespace
{
constexpr const char* kPlaceholderCategory = "Test Placeholder Class";
constexpr const char* kDisabledCategory = "Disabled Module Class";

// Clearing the whole field and copying at most size - 1 characters keeps the result terminated:
// "Synth" in a field of 4 becomes "Syn". The size must be at least 1.
void copyText(char8* out, std::size_t size, const std::string& text)
{
    std::memset(out, 0, size);
    std::strncpy(out, text.c_str(), size - 1);
}

// The strings are owned copies, but cid is a borrowed pointer to raw id bytes of TUID length, not
// terminated text.
struct ClassDescription
{
    const char* cid;
    std::string category;
    std::string name;
    std::string subCategories;
};

// Any index other than 0 yields the instrument, so callers must check the range first.
ClassDescription describe(int32 index)
{
    const ModuleIdentity& id = GetModuleIdentity();
    if (index == 0)
    {
        // createInstance has no branch for this id, so the placeholder can be listed but not
        // created.
        if (id.single)
            return {id.otherCid, kPlaceholderCategory, std::string(id.name) + " Placeholder", ""};
        return {id.controllerCid, kVstComponentControllerClass, std::string(id.name) + " Controller", ""};
    }
    // The switch changes only the category; the id, name and sub-categories stay the same. It is
    // read again on each call, so two listings can differ within one process.
    return {id.processorCid, FailSwitch("no-audio-class") ? kDisabledCategory : kVstAudioEffectClass, id.name,
            "Instrument|Synth"};
}

// Ids are binary and may contain zero bytes, so the full TUID length is compared; a string
// comparison could stop early. A null id matches nothing.
bool sameId(FIDString a, const char* b) { return a != nullptr && std::memcmp(a, b, sizeof(TUID)) == 0; }

tresult answer(FUnknown* object, FIDString iid, void** obj, const char* className, std::int64_t instance)
{
    // Written before the query, so the report shows the creation even if the requested interface
    // is then refused.
    ReportFile::write(ReportLine("create", instance).word("class", className));
    const tresult result = object->queryInterface(iid, obj);
    // Gives up the factory's own reference; after a successful query the caller keeps the one that
    // queryInterface took.
    object->release();
    return result;
}
} // namespace

Factory& Factory::instance()
{
    static Factory factory;
    return factory;
}

tresult PLUGIN_API Factory::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Factory::addRef() { return ++mRefCount; }

// Reaching zero deletes nothing, because the object is a function-local static.
uint32 PLUGIN_API Factory::release() { return --mRefCount; }

tresult PLUGIN_API Factory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    const ModuleIdentity& id = GetModuleIdentity();
    copyText(info->vendor, sizeof info->vendor, id.vendor);
    copyText(info->url, sizeof info->url, "");
    copyText(info->email, sizeof info->email, "");
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
}

int32 PLUGIN_API Factory::countClasses() { return 2; }

tresult PLUGIN_API Factory::getClassInfo(int32 index, PClassInfo* info)
{
    // With two classes, only indexes 0 and 1 pass.
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const ClassDescription d = describe(index);
    std::memcpy(info->cid, d.cid, sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    copyText(info->category, sizeof info->category, d.category);
    copyText(info->name, sizeof info->name, d.name);
    return kResultOk;
}

tresult PLUGIN_API Factory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr || index < 0 || index >= countClasses())
        return kInvalidArgument;
    const ClassDescription d = describe(index);
    const ModuleIdentity& id = GetModuleIdentity();
    std::memcpy(info->cid, d.cid, sizeof(TUID));
    info->cardinality = PClassInfo::kManyInstances;
    copyText(info->category, sizeof info->category, d.category);
    copyText(info->name, sizeof info->name, d.name);
    info->classFlags = 0;
    copyText(info->subCategories, sizeof info->subCategories, d.subCategories);
    copyText(info->vendor, sizeof info->vendor, id.vendor);
    copyText(info->version, sizeof info->version, id.version);
    copyText(info->sdkVersion, sizeof info->sdkVersion, kVstVersionString);
    return kResultOk;
}

tresult PLUGIN_API Factory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    // The output pointer is already null here, so the early refusals below leave the caller with
    // null.
    const ModuleIdentity& id = GetModuleIdentity();
    if (sameId(cid, id.processorCid))
    {
        // This switch affects the instrument only; the controller can still be created.
        if (FailSwitch("create"))
            return kResultFalse;
        // In this mode the instrument is given out only to a caller that asks for IComponent
        // directly. The refusal comes before an instance number is drawn, so it is reported under
        // 0 and leaves no gap in the numbering.
        if (ModeSwitch(kModeComponentOnly) && !FUnknownPrivate::iidEqual(iid, Vst::IComponent::iid))
        {
            ReportFile::write(ReportLine("create-refused", 0).word("class", id.single ? "single" : "processor"));
            return kNoInterface;
        }
        const std::int64_t instance = NextInstanceNumber();
        if (id.single)
            return answer(static_cast<Vst::IComponent*>(new SingleComponent(instance)), iid, obj, "single", instance);
        return answer(static_cast<Vst::IComponent*>(new Processor(instance)), iid, obj, "processor", instance);
    }
    // In the single variant the controller's id falls through to kNoInterface, as does any unknown
    // id.
    if (!id.single && sameId(cid, id.controllerCid))
    {
        const std::int64_t instance = NextInstanceNumber();
        return answer(static_cast<Vst::IEditController*>(new Controller(instance)), iid, obj, "controller", instance);
    }
    return kNoInterface;
}

} // namespace TestInstrument
} // namespace Veltrix
