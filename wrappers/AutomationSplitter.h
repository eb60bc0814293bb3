#pragma once

#include <algorithm>
#include <limits>

/** Runs a host's block in parts, cut at its automation points, so that every value takes effect at
    the frame the host put it on, whatever the host's buffer size.

    The rule is the one quorvelle-render applies to its --at and --automation schedules: the points
    due at a frame are applied, in the order the host gave them, before the frames from that one on
    are processed, and a block is cut only where a point falls inside it. A point stamped before the
    block takes effect at its first frame; one stamped at or past its end, after its last frame
    (from the next block on).

    Each plug-in format's wrapper reads the points from the host's own event lists in place, through
    a source of two operations, so that nothing is copied or allocated:

        int nextFrame()   the frame of the earliest point not applied yet, or `noPoint`
        void applyNext()  applies that point and moves past it

    The source's frames must not decrease; the parts are processed by `processPart (start, length)`.
*/
class AutomationSplitter
{
public:
    static constexpr int noPoint = std::numeric_limits<int>::max();

    template <typename Points, typename ProcessPart>
    static void process (int numFrames, Points& points, ProcessPart&& processPart)
    {
        numFrames = std::max (0, numFrames);

        for (int start = 0;;)
        {
            const int next = points.nextFrame();
            const int end = next == noPoint ? numFrames : std::clamp (next, start, numFrames);

            if (end > start)
            {
                processPart (start, end - start);
                start = end;
            }

            if (next == noPoint)
                return;

            points.applyNext();
        }
    }
};
