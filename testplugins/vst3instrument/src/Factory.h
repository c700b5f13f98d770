#pragma once
// The module's class factory. Classes, in order:
//   0: the separate variant's edit controller ("Component Controller Class"), or in the
//      single-component variant a placeholder of category "Test Placeholder Class" that creates
//      nothing; either way a class of another category listed before the audio class;
//   1: the instrument ("Audio Module Class", sub-categories "Instrument|Synth").
// Class ids: the audio class has the build's id; the controller's is that id with every byte
// inverted, the placeholder's that id with every byte XOR 0x5A.

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>

namespace Veltrix
{
namespace TestInstrument
{

class Factory : public Steinberg::IPluginFactory2
{
public:
    static Factory& instance();

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;

private:
    Factory() = default;

    // The module lives as long as the process keeps it loaded; the count is only reported.
    std::atomic<Steinberg::uint32> mRefCount{0};
};

} // namespace TestInstrument
} // namespace Veltrix
