/*
 * Reference counting, interface lookup and a single binary slot for a message that is its own
 * attribute list. What setBinary stores under an id, getBinary returns for that id alone.
 */
#include "ValuesMessage.h"

#include "RefCount.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace Veltrix
{
namespace TestInstrument
{

tresult PLUGIN_API ValuesMessage::queryInterface(const TUID iid, void** obj)
{
    // Both bases derive from FUnknown, so the cast must name one of them.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IMessage)
    QUERY_INTERFACE(iid, obj, IMessage::iid, IMessage)
    QUERY_INTERFACE(iid, obj, IAttributeList::iid, IAttributeList)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ValuesMessage::release() { return ReleaseReference(mRefCount, this); }

tresult PLUGIN_API ValuesMessage::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (id == nullptr || (data == nullptr && sizeInBytes != 0))
        return kInvalidArgument;
    // A second call replaces both id and bytes, even under another id.
    mBinaryId = id;
    mBinary.assign(static_cast<const char*>(data), static_cast<const char*>(data) + sizeInBytes);
    return kResultOk;
}

tresult PLUGIN_API ValuesMessage::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    if (id == nullptr || mBinaryId != id)
        return kResultFalse;
    // Points into mBinary, so it holds until the next setBinary or the object's end.
    data = mBinary.data();
    sizeInBytes = static_cast<uint32>(mBinary.size());
    return kResultOk;
}

} // namespace TestInstrument
} // namespace Veltrix
