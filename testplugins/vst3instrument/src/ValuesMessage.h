#pragma once
// The message by which the edit controller hands its parameter values to the processor after
// the controller's state was set: id kValuesMessageId, binary attribute kValuesAttribute holding
// kNumParameters doubles (normalized, index = parameter id).
//
// The controller asks the host for an IMessage (IHostApplication::createInstance) and falls back
// to ValuesMessage, its own minimal IMessage with its own attribute list, when the host offers
// none: the processor only reads the one binary attribute.

#include "testplugins/vst3instrument/InstrumentParameters.h"

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <string>
#include <vector>

namespace Veltrix
{
namespace TestInstrument
{

inline constexpr const char* kValuesMessageId = "VeltrixTestInstrumentValues";
inline constexpr const char* kValuesAttribute = "values";

class ValuesMessage : public Steinberg::Vst::IMessage, public Steinberg::Vst::IAttributeList
{
public:
    ValuesMessage() = default;
    virtual ~ValuesMessage() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    Steinberg::uint32 PLUGIN_API release() override;

    // IMessage
    Steinberg::FIDString PLUGIN_API getMessageID() override { return mId.c_str(); }
    void PLUGIN_API setMessageID(Steinberg::FIDString id) override { mId = id != nullptr ? id : ""; }
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

    // IAttributeList: only the binary attribute is kept.
    Steinberg::tresult PLUGIN_API setInt(AttrID, Steinberg::int64) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API getInt(AttrID, Steinberg::int64&) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) override { return Steinberg::kNotImplemented; }
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API getString(AttrID, Steinberg::Vst::TChar*, Steinberg::uint32) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

private:
    std::atomic<Steinberg::uint32> mRefCount{1};
    std::string mId;
    std::string mBinaryId;
    std::vector<char> mBinary;
};

} // namespace TestInstrument
} // namespace Veltrix
