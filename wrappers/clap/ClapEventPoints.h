#pragma once

#include "../AutomationSplitter.h"

#include <clap/events.h>

/** A block's parameter-value events, read in place from the host's list as the points of an
    `AutomationSplitter` (CLAP hosts sort their events by time). Other events are passed over.
*/
template <typename ApplyValue>
class ClapEventPoints
{
public:
    ClapEventPoints (const clap_input_events_t* eventsIn, ApplyValue applyIn) noexcept
        : events (eventsIn), size (eventsIn != nullptr ? eventsIn->size (eventsIn) : 0), apply (applyIn)
    {
    }

    int nextFrame() noexcept
    {
        for (; index < size; ++index)
            if (const auto* value = valueAt (index))
                return (int) value->header.time;

        return AutomationSplitter::noPoint;
    }

    void applyNext() noexcept
    {
        if (const auto* value = valueAt (index))
            apply (*value);

        ++index;
    }

    void applyRemaining() noexcept
    {
        while (nextFrame() != AutomationSplitter::noPoint)
            applyNext();
    }

private:
    const clap_event_param_value_t* valueAt (uint32_t i) const noexcept
    {
        const auto* header = events->get (events, i);

        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE
            || header->size < sizeof (clap_event_param_value_t))
            return nullptr;

        return reinterpret_cast<const clap_event_param_value_t*> (header);
    }

    const clap_input_events_t* events;
    uint32_t size, index = 0;
    ApplyValue apply;
};
