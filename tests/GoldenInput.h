#pragma once

#include <cmath>
#include <cstdint>

/** The golden renders' input, a second of test signal: a noise burst, a decaying tone and a
    click, then silence.
*/
inline float goldenInput (int channel, int i, double rate)
{
    const double t = i / rate;
    uint32_t h = (uint32_t) i * 2654435761u + (uint32_t) channel * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const float noise = (float) (h & 0xFFFF) / 32768.0f - 1.0f;

    float v = 0.0f;
    if (t < 0.05)
        v += 0.5f * noise;
    if (t >= 0.1 && t < 0.4)
        v += 0.4f * (float) (std::sin (2.0 * 3.141592653589793 * (channel == 0 ? 440.0 : 660.0) * t) * std::exp (-(t - 0.1) * 8.0));
    if (i == (int) (0.45 * rate))
        v += 0.9f;
    return v;
}
