#pragma once

#include <juce_core/juce_core.h>

/** Decides where `--tail auto` ends: at the first frame past the input (and past the last
    scheduled change) after which the output has stayed 90 dB below its peak so far for one
    second, or at the limit.
*/
class TailEnd
{
public:
    TailEnd (double sampleRate, juce::int64 earliestEnd, juce::int64 limit)
        : quietFramesNeeded ((juce::int64) std::llround (sampleRate)), earliest (earliestEnd), latest (limit) {}

    /** Looks at output frames [start, start + n) of a stereo or mono pair. Returns the frame at
        which the render ends if it ends inside them, else -1.
    */
    juce::int64 observe (const float* left, const float* right, juce::int64 start, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const auto level = juce::jmax (std::abs (left[i]), right != nullptr ? std::abs (right[i]) : 0.0f);
            peak = juce::jmax (peak, level);

            const auto frame = start + i;
            if (frame < earliest)
                continue;

            quietFrames = (double) level <= (double) peak * quietRatio ? quietFrames + 1 : 0;
            if (quietFrames >= quietFramesNeeded || frame + 1 >= latest)
                return frame + 1;
        }
        return -1;
    }

    /** Where the render would end if the output stays quiet from here. */
    juce::int64 expectedEnd (juce::int64 position) const noexcept
    {
        return juce::jmin (latest, juce::jmax (position, earliest) + quietFramesNeeded - quietFrames);
    }

    bool reachedLimit (juce::int64 end) const noexcept { return end >= latest && quietFrames < quietFramesNeeded; }

private:
    static constexpr double quietRatio = 3.1622776601683795e-05; // -90 dB
    juce::int64 quietFramesNeeded, earliest, latest;
    juce::int64 quietFrames = 0;
    float peak = 0.0f;
};
