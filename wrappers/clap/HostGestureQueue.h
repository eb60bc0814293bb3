#pragma once

#include "ClapParameters.h"

#include <clap/events.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

/** Changes made inside the plug-in (the editor, a preset), on their way to the host as CLAP's
    gesture and value events. The processor's listener calls come on the message thread; `sendTo`
    runs on the thread that processes or flushes, one at a time. Nothing is allocated on either.
*/
class HostGestureQueue : public juce::AudioProcessorListener
{
public:
    HostGestureQueue (juce::AudioProcessor& processorIn, const ClapParameters& parametersIn);
    ~HostGestureQueue() override;

    /** While muted, changes are not the host's to hear (it set them, or loads a state). */
    void setMuted (bool shouldMute) noexcept { muted = shouldMute; }

    /** True when something waits for the host. */
    bool isPending() const noexcept { return fifo.getNumReady() > 0; }

    /** Pushes what waits into the host's list; what does not fit stays for the next time. */
    void sendTo (const clap_output_events_t* out) noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** Called after each change is queued, on the message thread. */
    std::function<void()> onQueued;

private:
    struct Change
    {
        uint16_t type;
        int index;
        float normalisedValue;
    };

    void push (uint16_t type, int index, float normalisedValue);

    juce::AudioProcessor& processor;
    const ClapParameters& parameters;
    std::atomic<bool> muted { false };
    std::array<Change, 1024> changes {};
    juce::AbstractFifo fifo { (int) std::tuple_size<decltype (changes)>::value };
};
