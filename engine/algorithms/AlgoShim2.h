#pragma once

#include "OctaveShimmer.h"

/** "SHIMUP2": the upward counterpart of the downward shimmer. Its shifter line is read at twice
    the input speed, an octave up, and the shifted signal joins the dry input in the figure-eight
    tank unfiltered.
*/
class AlgoShim2 : public OctaveShimmer
{
public:
    AlgoShim2();
};
