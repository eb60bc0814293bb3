/*
 * Turns the processor's listener callbacks into entries of a fixed ring, which sendTo drains in
 * order into the host's event list. Entries keep the parameter index and normalised value; the
 * host's id and plain value are worked out only on sending. The listener is registered for exactly
 * the lifetime of the object.
 */
#include "HostGestureQueue.h"

HostGestureQueue::HostGestureQueue (juce::AudioProcessor& processorIn, const ClapParameters& parametersIn)
    : processor (processorIn), parameters (parametersIn)
{
    processor.addListener (this);
}

HostGestureQueue::~HostGestureQueue()
{
    processor.removeListener (this);
}

void HostGestureQueue::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    push (CLAP_EVENT_PARAM_VALUE, index, newValue);
}

void HostGestureQueue::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    push (CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0.0f);
}

void HostGestureQueue::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    push (CLAP_EVENT_PARAM_GESTURE_END, index, 0.0f);
}

void HostGestureQueue::push (uint16_t type, int index, float normalisedValue)
{
    // Unknown indices stop here, which is why sendTo can dereference the parameter it looks up
    // without a check.
    if (muted || parameters.at (index) == nullptr)
        return;

    const auto scope = fifo.write (1);

    // The block is empty when the fifo is full, at 1023 entries since AbstractFifo keeps one slot
    // free; unsent entries are never overwritten.
    if (scope.blockSize1 > 0)
        changes[(size_t) scope.startIndex1] = { type, index, normalisedValue };

    if (onQueued != nullptr)
        onQueued();
}

void HostGestureQueue::sendTo (const clap_output_events_t* out) noexcept
{
    if (out == nullptr)
        return;

    while (fifo.getNumReady() > 0)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (1, start1, size1, start2, size2);
        const auto& change = changes[(size_t) start1];
        auto* parameter = parameters.at (change.index);
        const auto id = ClapParameters::idFor (parameter->paramID);
        bool sent;

        if (change.type == CLAP_EVENT_PARAM_VALUE)
        {
            clap_event_param_value_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            event.param_id = id;
            event.cookie = parameter;
            // In CLAP, -1 is the wildcard, so the value applies to the whole parameter and not to
            // one note.
            event.note_id = event.port_index = event.channel = event.key = -1;
            event.value = parameter->convertFrom0to1 (change.normalisedValue);
            sent = out->try_push (out, &event.header);
        }
        else
        {
            clap_event_param_gesture_t event {};
            event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.type, 0 };
            event.param_id = id;
            sent = out->try_push (out, &event.header);
        }

        // The entry has not been consumed yet, so the next call starts with it again and a
        // gesture's begin, value and end keep their order.
        if (! sent)
            return;

        fifo.finishedRead (1);
    }
}
