#pragma once

#include "OctaveShimmer.h"

/** "SHIMDOWN": a downward shimmer. Its shifter line is read at half the input speed, an octave
    down, and the shifted signal, darkened by two low-passes, joins the dry input in the
    figure-eight tank.
*/
class AlgoShimdown : public OctaveShimmer
{
public:
    AlgoShimdown();
};
