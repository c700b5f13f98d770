#pragma once
// A bounded VST3 event list: storage for a fixed number of events is allocated when the list is
// sized, so adding, reading and clearing on the audio thread never allocate.

#include "pluginterfaces/vst/ivstevents.h"

#include <vector>

namespace Steinberg {
namespace Vst {

class EventList : public IEventList
{
public:
    // The capacity that the hosting wrappers give their event lists.
    static constexpr int32 kDefaultMaxEvents = 2048;

    explicit EventList (int32 maxEvents = kDefaultMaxEvents);
    virtual ~EventList ();

    // Resizes the storage (not on the audio thread) and empties the list.
    void setMaxSize (int32 maxEvents);
    int32 getMaxSize () const { return static_cast<int32> (mEvents.size ()); }

    void clear () { mCount = 0; }
    // Direct access for the host side; nullptr outside 0..count-1.
    Event* getEventByIndex (int32 index);

    // IEventList. addEvent answers kResultFalse when the list is full: the event is refused.
    int32 PLUGIN_API getEventCount () override { return mCount; }
    tresult PLUGIN_API getEvent (int32 index, Event& e) override;
    tresult PLUGIN_API addEvent (Event& e) override;

    DECLARE_FUNKNOWN_METHODS

private:
    std::vector<Event> mEvents;
    // Written by the thread that fills the list (the audio thread while processing).
    int32 mCount = 0;
};

} // namespace Vst
} // namespace Steinberg
