#pragma once

#include <cstdint>

/** The exponential, logarithm, power, sine and cosine that feed the sound: filter and smoothing
    coefficients, the sine table, the clock's table and the parameters' skewed ranges.

    A platform's maths library may give a float result one unit in the last place away from
    another's, and on some platforms it computes with the x87 unit, whose precision the host
    process chooses. Either would make the same settings sound different from one machine or host
    to the next. These functions use only double arithmetic in SSE registers (no library call, no
    long double), so they give the same bits everywhere.

    The float functions are correctly rounded: each is evaluated in double with an error of a few
    units of the double's last place, then rounded to float. Where that approximation lies so
    close to the midpoint between two floats that its error could decide the rounding, the result
    is looked up in a table of such inputs found by an exhaustive check against a 128-bit
    reference (tools/mathcheck); the check covers every float input the product can produce.

    The double functions are faithful (within about one unit in the last place) and equally
    reproducible; they serve the integer tables, whose every entry a test checks, and the
    renderer's demonstration phrase.
*/
namespace ExactMath
{
    float exp (float x) noexcept;
    float log (float x) noexcept;
    float log10 (float x) noexcept;
    float sin (float x) noexcept;
    float cos (float x) noexcept;

    /** x to the power y for x >= 0 (NaN for a negative x). Its one rounding error that grows
        with y is that of y log2 (mantissa), so it suits moderate exponents like the ones here.
    */
    float pow (float x, float y) noexcept;

    /** Double versions, for |x| below about 10^6 (sine, cosine) or 700 (exponentials). */
    double exp (double x) noexcept;
    double exp2 (double x) noexcept;
    double sin (double x) noexcept;
    double cos (double x) noexcept;

    /** The nearest integer, halves away from zero (as std::llround), for |x| < 2^52. */
    int64_t roundToInteger (double x) noexcept;

    /** The double approximations that the float functions round, exposed for the exhaustive
        check, which finds the inputs whose rounding the approximation's error could decide.
    */
    namespace Approximation
    {
        double exp (float x) noexcept;
        double log (float x) noexcept;
        double log10 (float x) noexcept;
        double sin (float x) noexcept;
        double cos (float x) noexcept;
        double pow (float x, float y) noexcept;

        /** Whether rounding d to float could go the other way within the approximations' error. */
        bool nearFloatMidpoint (double d) noexcept;
    }
}
