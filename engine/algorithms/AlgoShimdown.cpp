#include "AlgoShimdown.h"

namespace
{
    constexpr FigureEightTank::Voicing tankVoicing {
        { 35.0f, 41.0f, 48.0f, 64.0f }, // right input allpasses shorter by these frames
        1.1686f,                        // tank gain factor: 0.85 g is 0.993 per half at full decay
        3.3000002f,                     // the float just above 3.3, not the nearest one
        { 73.0f, 176272.61f },          // half A chorus: 73 frames at 1.97 Hz
        { 87.0f, 142270.8f },           // half B chorus: 87 frames at 1.59 Hz
    };

    // The ramp rises half a frame per tick: the read delay grows and the read point moves at half
    // the input speed.
    constexpr OctaveShimmer::Shifter octaveDown { 524288.0f, true, 0.2f, true };
}

AlgoShimdown::AlgoShimdown()
    : OctaveShimmer (tankVoicing, octaveDown)
{
}
