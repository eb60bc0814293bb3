#pragma once

#include <array>
#include <cstdint>

/** First quarter of a unipolar sine, T[i] = 32768 + 32767 sin (2 pi i / 65536), i = 0..16383. */
namespace SineTable
{
    constexpr int size = 16384;
    extern const std::array<uint16_t, size> values;

    /** The whole cycle unfolded, as floats: cycle[i] == (float) lookup (i). Stepping many
        modulators per tick, the engine's block path reads this instead of folding.
    */
    extern const std::array<float, 65536> cycle;

    /** Full-cycle lookup by a 16-bit phase index 0..65535, folded from the quarter table. */
    inline uint32_t lookup (uint32_t index) noexcept
    {
        if (index < 16384u)  return values[index];
        if (index < 32768u)  return values[32767u - index];
        if (index < 49152u)  return 65535u - values[index - 32768u];
        return 65535u - values[65535u - index];
    }
}
