/*
 * A fixed array plus a fill count: adding writes at the count and raises it, and lookups accept
 * only indexes below it. Clearing resets the count alone, so old events stay in the array but
 * cannot be reached.
 */
#include "vst3hosting/EventList.h"

namespace Steinberg {
namespace Vst {

IMPLEMENT_FUNKNOWN_METHODS (EventList, IEventList, IEventList::iid)

EventList::EventList (int32 maxEvents)
{
    FUNKNOWN_CTOR
    setMaxSize (maxEvents);
}

EventList::~EventList ()
{
    FUNKNOWN_DTOR
}

void EventList::setMaxSize (int32 maxEvents)
{
    mEvents.assign (maxEvents > 0 ? static_cast<size_t> (maxEvents) : 0u, Event {});
    mCount = 0;
}

Event* EventList::getEventByIndex (int32 index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    return &mEvents[static_cast<size_t> (index)];
}

tresult PLUGIN_API EventList::getEvent (int32 index, Event& e)
{
    const Event* event = getEventByIndex (index);
    if (event == nullptr)
        return kInvalidArgument;
    e = *event;
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Event& e)
{
    // The array size is the capacity. A list sized with zero or a negative number therefore
    // refuses its first event.
    if (mCount >= static_cast<int32> (mEvents.size ()))
        return kResultFalse;
    mEvents[static_cast<size_t> (mCount++)] = e;
    return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
