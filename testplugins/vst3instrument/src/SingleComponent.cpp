/*
 * Joins the processor and controller base classes into one object with a single reference count.
 * Interface queries, initialize and terminate are passed to both parts in a fixed order. Parameter
 * values go from controller to processor by a plain call instead of a message.
 */
#include "SingleComponent.h"

#include "RefCount.h"
#include "ReportFile.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Veltrix
{
namespace TestInstrument
{

SingleComponent::SingleComponent(std::int64_t instance) : Processor(instance), Controller(instance)
{
    // One object, one "create" record: one "destroy" record too, not one per face.
    Processor::mReportsDestroy = false;
    Controller::mReportsDestroy = false;
}

SingleComponent::~SingleComponent()
{
    // With both base flags off, this is the object's single destroy record.
    ReportFile::write(ReportLine("destroy", Processor::mInstance).word("class", "single"));
}

tresult PLUGIN_API SingleComponent::queryInterface(const TUID iid, void** obj)
{
    // No IConnectionPoint: a host must not connect the object to itself.
    if (FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid))
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The processor part is asked first, so it answers for an interface that both parts offer.
    if (queryProcessorInterface(iid, obj) || queryControllerInterface(iid, obj))
        return kResultOk;
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API SingleComponent::addRef() { return ++mRefCount; }

uint32 PLUGIN_API SingleComponent::release() { return ReleaseReference(mRefCount, this); }

tresult PLUGIN_API SingleComponent::initialize(FUnknown* context)
{
    const tresult result = initializeProcessor(context);
    // If the processor part fails, the controller part is not initialized.
    if (result != kResultOk)
        return result;
    return initializeController(context);
}

tresult PLUGIN_API SingleComponent::terminate()
{
    // Reverse order of initialize. The host sees the processor part's result alone.
    terminateController();
    return terminateProcessor();
}

void SingleComponent::sendValuesToProcessor(const double (&values)[kNumParameters])
{
    receiveValues(values);
    ReportFile::write(ReportLine("program-values", Processor::mInstance).word("from", "direct"));
}

} // namespace TestInstrument
} // namespace Veltrix
