#pragma once
// The variant in which the audio processor is itself the edit controller: one object with the
// processor's and the controller's faces, initialized and terminated once, without a connection
// point (nothing to connect); the controller hands its values to the processor part directly.
// getState/setState keep their two meanings: through IComponent the processor's, through
// IEditController the controller's (the same bytes once both agree).

#include "Controller.h"
#include "Processor.h"

namespace Veltrix
{
namespace TestInstrument
{

class SingleComponent : public Processor, public Controller
{
public:
    explicit SingleComponent(std::int64_t instance);
    ~SingleComponent() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginBase of both faces.
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;

protected:
    void sendValuesToProcessor(const double (&values)[kNumParameters]) override;

private:
    std::atomic<Steinberg::uint32> mRefCount{1};
};

} // namespace TestInstrument
} // namespace Veltrix
