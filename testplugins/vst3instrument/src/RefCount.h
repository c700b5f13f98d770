#pragma once
// FUnknown::release for the module's reference-counted objects: the last release deletes the
// object. Any thread may release; the count is atomic.

#include "pluginterfaces/base/funknown.h"

#include <atomic>

namespace Veltrix
{
namespace TestInstrument
{

template <typename Object>
Steinberg::uint32 ReleaseReference(std::atomic<Steinberg::uint32>& count, Object* object)
{
    const Steinberg::uint32 left = --count;
    if (left == 0)
        delete object;
    return left;
}

} // namespace TestInstrument
} // namespace Veltrix
