#pragma once

#include <cstdint>

/** One delay line of an algorithm, written at `start` and read at `end` = `start` + `length`.
    `baseLength` is given in frames at 48000 Hz; `layoutDelays` scales and places the line.
*/
struct DelayLine
{
    float baseLength = 0.0f;
    int32_t start = 0;
    int32_t end = 0;
    int32_t length = 0;
};

/** A tap offset in frames at 48000 Hz, scaled to `offset` by `scaleTaps`. */
struct TapOffset
{
    float baseOffset = 0.0f;
    int32_t offset = 0;
};
