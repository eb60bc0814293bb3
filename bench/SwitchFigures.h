#pragma once

/** Prints the worst block during an algorithm change as a share of its budget, at sample rates
    from 48000 to 768000 Hz with blocks of 32 and 64 frames (`bench --switch`).
*/
int reportSwitchCost();
