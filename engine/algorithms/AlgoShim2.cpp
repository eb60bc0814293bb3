#include "AlgoShim2.h"

namespace
{
    constexpr FigureEightTank::Voicing tankVoicing {
        { 35.0f, 41.0f, 48.0f, 54.0f }, // right input allpasses shorter by these frames
        1.173f,                         // tank gain factor: 0.85 g is 0.997 per half at full decay
        2.5f,                           // output gain on the sum of the tank writes
        { 73.0f, 178062.19f },          // half A chorus: 73 frames at 1.99 Hz
        { 89.0f, 133322.94f },          // half B chorus: 89 frames at 1.49 Hz
    };

    // The ramp falls one frame per tick: the read delay shrinks and the read point moves at twice
    // the input speed.
    constexpr OctaveShimmer::Shifter octaveUp { 1048576.0f, false, 0.6f, false };
}

AlgoShim2::AlgoShim2()
    : OctaveShimmer (tankVoicing, octaveUp)
{
}
