#include "ExactMath.h"

#include <cstring>
#include <iterator>
#include <limits>

// Everything here is plain double arithmetic in a fixed order; the build's -ffp-contract=off keeps
// the compiler from fusing it into instructions that some targets lack.

namespace
{
    uint32_t bitsOf (float x) noexcept        { uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }
    uint64_t bitsOf (double x) noexcept       { uint64_t b; std::memcpy (&b, &x, sizeof b); return b; }
    float floatFromBits (uint32_t b) noexcept { float x; std::memcpy (&x, &b, sizeof x); return x; }
    double doubleFromBits (uint64_t b) noexcept { double x; std::memcpy (&x, &b, sizeof x); return x; }

    /** 2^k for -1022 <= k <= 1023. */
    double powerOfTwo (int k) noexcept
    {
        return doubleFromBits ((uint64_t) (k + 1023) << 52);
    }

    int nearestInt (double x) noexcept
    {
        return (int) (x < 0.0 ? x - 0.5 : x + 0.5);
    }

    //==============================================================================
    // Kernels on reduced arguments. Taylor coefficients are folded exactly by the compiler; the
    // series are cut where the next term is below 2^-57 of the result.

    /** e^r - 1 for |r| <= 0.35 (to 13 terms; the 14th is below 2^-57). */
    double expMinusOne (double r) noexcept
    {
        double p = 1.0 / 6227020800.0; // 1/13!
        p = 1.0 / 479001600.0 + r * p;
        p = 1.0 / 39916800.0 + r * p;
        p = 1.0 / 3628800.0 + r * p;
        p = 1.0 / 362880.0 + r * p;
        p = 1.0 / 40320.0 + r * p;
        p = 1.0 / 5040.0 + r * p;
        p = 1.0 / 720.0 + r * p;
        p = 1.0 / 120.0 + r * p;
        p = 1.0 / 24.0 + r * p;
        p = 1.0 / 6.0 + r * p;
        p = 0.5 + r * p;
        p = 1.0 + r * p;
        return r * p;
    }

    /** sin r for |r| <= pi/4 (to r^19). */
    double sinKernel (double r) noexcept
    {
        const double r2 = r * r;
        double p = -1.0 / 121645100408832000.0; // -1/19!
        p = 1.0 / 355687428096000.0 + r2 * p;
        p = -1.0 / 1307674368000.0 + r2 * p;
        p = 1.0 / 6227020800.0 + r2 * p;
        p = -1.0 / 39916800.0 + r2 * p;
        p = 1.0 / 362880.0 + r2 * p;
        p = -1.0 / 5040.0 + r2 * p;
        p = 1.0 / 120.0 + r2 * p;
        p = -1.0 / 6.0 + r2 * p;
        return r + r * (r2 * p);
    }

    /** cos r for |r| <= pi/4 (to r^20). */
    double cosKernel (double r) noexcept
    {
        const double r2 = r * r;
        double p = 1.0 / 2432902008176640000.0; // 1/20!
        p = -1.0 / 6402373705728000.0 + r2 * p;
        p = 1.0 / 20922789888000.0 + r2 * p;
        p = -1.0 / 87178291200.0 + r2 * p;
        p = 1.0 / 479001600.0 + r2 * p;
        p = -1.0 / 3628800.0 + r2 * p;
        p = 1.0 / 40320.0 + r2 * p;
        p = -1.0 / 720.0 + r2 * p;
        p = 1.0 / 24.0 + r2 * p;
        p = -0.5 + r2 * p;
        return 1.0 + r2 * p;
    }

    /** log m for 1/sqrt(2) <= m <= sqrt(2): 2 atanh (s) with s = (m - 1) / (m + 1), |s| <= 0.172
        (to s^23). m - 1 is exact for a float m.
    */
    double logKernel (double m) noexcept
    {
        const double f = m - 1.0;
        const double s = f / (2.0 + f);
        const double s2 = s * s;
        double p = 1.0 / 23.0;
        p = 1.0 / 21.0 + s2 * p;
        p = 1.0 / 19.0 + s2 * p;
        p = 1.0 / 17.0 + s2 * p;
        p = 1.0 / 15.0 + s2 * p;
        p = 1.0 / 13.0 + s2 * p;
        p = 1.0 / 11.0 + s2 * p;
        p = 1.0 / 9.0 + s2 * p;
        p = 1.0 / 7.0 + s2 * p;
        p = 1.0 / 5.0 + s2 * p;
        p = 1.0 / 3.0 + s2 * p;
        return 2.0 * s + 2.0 * s * (s2 * p);
    }

    //==============================================================================
    // ln 2 split so that k * ln2Hi is exact for |k| < 2^20; likewise pi/2 in three parts.
    constexpr double ln2Hi = 0x1.62e42fee00000p-1;
    constexpr double ln2Lo = 0x1.a39ef35793c76p-33;
    constexpr double ln2 = 0x1.62e42fefa39efp-1;
    constexpr double invLn2 = 0x1.71547652b82fep0;
    constexpr double invLn10 = 0x1.bcb7b1526e50ep-2;
    constexpr double halfPi1 = 0x1.921fb54400000p0;
    constexpr double halfPi2 = 0x1.0b4611a600000p-34;
    constexpr double halfPi3 = 0x1.3198a2e037073p-69;
    constexpr double twoOverPi = 0x1.45f306dc9c883p-1;

    /** e^x = 2^k e^r with r = x - k ln 2, |r| <= 0.35. For |x| < 700. */
    double expOf (double x) noexcept
    {
        const int k = nearestInt (x * invLn2);
        const double r = (x - k * ln2Hi) - k * ln2Lo;
        return (1.0 + expMinusOne (r)) * powerOfTwo (k);
    }

    /** x - k pi/2 with k the nearest integer to x 2/pi; exact subtractions for |k| < 2^20. */
    double reduceQuarterTurns (double x, int& k) noexcept
    {
        k = nearestInt (x * twoOverPi);
        return ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
    }

    double sinOf (double x) noexcept
    {
        int k;
        const double r = reduceQuarterTurns (x, k);

        switch (k & 3)
        {
            case 0:  return sinKernel (r);
            case 1:  return cosKernel (r);
            case 2:  return -sinKernel (r);
            default: return -cosKernel (r);
        }
    }

    double cosOf (double x) noexcept
    {
        int k;
        const double r = reduceQuarterTurns (x, k);

        switch (k & 3)
        {
            case 0:  return cosKernel (r);
            case 1:  return -sinKernel (r);
            case 2:  return -cosKernel (r);
            default: return sinKernel (r);
        }
    }

    /** A positive finite float as 2^exponent * m with 1/sqrt(2) <= m < sqrt(2). */
    struct SplitFloat
    {
        int exponent;
        double mantissaLog; // log m
    };

    SplitFloat split (float x) noexcept
    {
        int exponent = 0;
        uint32_t b = bitsOf (x);

        if (b < 0x00800000u) // subnormal: scale into the normal range first
        {
            b = bitsOf (x * 8388608.0f);
            exponent = -23;
        }

        exponent += (int) (b >> 23) - 127;
        float m = floatFromBits ((b & 0x007FFFFFu) | 0x3F800000u);

        if (m > 1.41421356f)
        {
            m *= 0.5f;
            ++exponent;
        }

        return { exponent, logKernel (m) };
    }

    double logOfPositive (float x) noexcept
    {
        const auto s = split (x);
        return s.exponent * ln2Hi + (s.exponent * ln2Lo + s.mantissaLog);
    }

    //==============================================================================
    /** An input whose correctly rounded result its double approximation does not give: the
        approximation lies within its error of the midpoint between two floats.
    */
    struct HardCase
    {
        uint32_t input;
        uint32_t result;
    };

    // Found by tools/mathcheck over every float input of the ranges it documents; a function with
    // no entry had no such input there.
    constexpr HardCase logHardCases[] = { { 0x3C413D3Au, 0xC08E158Fu } }; // log (0.0117943827) = -4.44013166

    struct HardPowerCase
    {
        uint32_t x, y;
        uint32_t result;
    };

    // Bases with the skews of the level's and the filters' ranges.
    constexpr HardPowerCase powHardCases[] = {
        { 0x0DABE207u, 0x3EDC81A3u, 0x2A0AAB55u }, // 1.05931028e-30 ^ 0.43067655 = 1.23163049e-13
        { 0x18F8D1A2u, 0x3EDC81A3u, 0x2EE201F1u }, // 6.43181725e-24 ^ 0.43067655 = 1.0277635e-10
        { 0x160C27AEu, 0x3E6B6C19u, 0x35F6F073u }, // 1.13216306e-25 ^ 0.229904547 = 1.83984082e-06
        { 0x18DBEA7Eu, 0x3E6B6C19u, 0x3697E5D3u }, // 5.68469498e-24 ^ 0.229904547 = 4.52690574e-06
        { 0x241AF440u, 0x3E6B6C19u, 0x392B17B7u }, // 3.36003147e-17 ^ 0.229904547 = 0.000163166653
    };

    /** The float nearest to the true value: the approximation rounded, or the table's entry. */
    float rounded (double approximation, float input, const HardCase* table = nullptr, size_t size = 0) noexcept
    {
        if (ExactMath::Approximation::nearFloatMidpoint (approximation))
            for (size_t i = 0; i < size; ++i)
                if (table[i].input == bitsOf (input))
                    return floatFromBits (table[i].result);

        return (float) approximation;
    }

    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** A logarithm where its input is not a positive finite number: NaN below zero (and for NaN),
        minus infinity at zero, infinity at infinity.
    */
    float logarithmOutsideItsRange (float x) noexcept
    {
        if (x == 0.0f)
            return -infinity;

        if (x == infinity)
            return x;

        return std::numeric_limits<float>::quiet_NaN();
    }
}

//==============================================================================
namespace ExactMath
{
    namespace Approximation
    {
        bool nearFloatMidpoint (double d) noexcept
        {
            const uint64_t magnitude = bitsOf (d) & 0x7FFFFFFFFFFFFFFFull;

            // Below the smallest normal float the spacing changes: always look.
            if (magnitude < 0x3810000000000000ull)
                return magnitude != 0;

            // The 29 bits below a float's precision; the midpoint is their top bit alone. The
            // approximations' errors are a few units of the double's last place.
            const int64_t belowFloat = (int64_t) (magnitude & 0x1FFFFFFFull);
            const int64_t fromMidpoint = belowFloat - 0x10000000;
            return fromMidpoint > -32 && fromMidpoint < 32;
        }

        double exp (float x) noexcept   { return expOf (x); }
        double log (float x) noexcept   { return logOfPositive (x); }
        double log10 (float x) noexcept { return logOfPositive (x) * invLn10; }
        double sin (float x) noexcept   { return sinOf (x); }
        double cos (float x) noexcept   { return cosOf (x); }

        double pow (float x, float y) noexcept
        {
            // x^y = 2^t with t = y log2 x = y e + y log2 m, e the binary exponent. y e is exact;
            // with k the nearest integer to t, (y e - k) is exact too, so the only rounding
            // errors are those of y log2 m, which is small for the exponents this serves.
            const auto s = split (x);
            const double whole = (double) y * s.exponent;
            const double fraction = (double) y * (s.mantissaLog * invLn2);
            const double t = whole + fraction;

            if (t > 130.0)
                return (double) infinity;

            if (t < -160.0)
                return 0.0;

            const int k = nearestInt (t);
            const double r = (whole - k) + fraction;
            return (1.0 + expMinusOne (r * ln2)) * powerOfTwo (k);
        }
    }

    float exp (float x) noexcept
    {
        if (x != x)
            return x;

        if (x > 89.0f)
            return infinity;

        if (x < -104.0f) // below half the smallest subnormal float
            return 0.0f;

        return rounded (Approximation::exp (x), x);
    }

    float log (float x) noexcept
    {
        if (! (x > 0.0f && x < infinity))
            return logarithmOutsideItsRange (x);

        return rounded (Approximation::log (x), x, logHardCases, std::size (logHardCases));
    }

    float log10 (float x) noexcept
    {
        if (! (x > 0.0f && x < infinity))
            return logarithmOutsideItsRange (x);

        return rounded (Approximation::log10 (x), x);
    }

    float sin (float x) noexcept
    {
        if (x != x || x == infinity || x == -infinity)
            return std::numeric_limits<float>::quiet_NaN();

        return rounded (Approximation::sin (x), x);
    }

    float cos (float x) noexcept
    {
        if (x != x || x == infinity || x == -infinity)
            return std::numeric_limits<float>::quiet_NaN();

        return rounded (Approximation::cos (x), x);
    }

    float pow (float x, float y) noexcept
    {
        if (y == 0.0f || x == 1.0f)
            return 1.0f;

        if (x != x || y != y || x < 0.0f)
            return std::numeric_limits<float>::quiet_NaN();

        if (x == 0.0f)
            return y > 0.0f ? 0.0f : infinity;

        if (x == infinity)
            return y > 0.0f ? infinity : 0.0f;

        const double approximation = Approximation::pow (x, y);

        if (Approximation::nearFloatMidpoint (approximation))
            for (const auto& c : powHardCases)
                if (c.x == bitsOf (x) && c.y == bitsOf (y))
                    return floatFromBits (c.result);

        return (float) approximation;
    }

    double exp (double x) noexcept
    {
        return expOf (x);
    }

    double exp2 (double x) noexcept
    {
        const int k = nearestInt (x);
        return (1.0 + expMinusOne ((x - k) * ln2)) * powerOfTwo (k);
    }

    double sin (double x) noexcept
    {
        return sinOf (x);
    }

    double cos (double x) noexcept
    {
        return cosOf (x);
    }

    int64_t roundToInteger (double x) noexcept
    {
        const auto whole = (int64_t) x; // toward zero
        const double rest = x - (double) whole;

        if (rest >= 0.5)
            return whole + 1;

        if (rest <= -0.5)
            return whole - 1;

        return whole;
    }
}
