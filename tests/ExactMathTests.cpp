// The engine's own maths functions against MPFR's correctly rounded values: a sample of every
// range the product feeds them, the hard cases the exhaustive check (tools/mathcheck) found, and
// every entry of the two integer tables built with them. The exhaustive check itself is a tool:
// it runs for some minutes.

#include "EngineHarness.h"
#include "engine/ExactMath.h"
#include "engine/SineTable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <mpfr.h>

namespace
{
    // Results are compared as bits, not with ==, so a zero of the wrong sign counts as an error
    // too. memcpy reads the pattern without breaking the aliasing rules.
    uint32_t bitsOf (float x) { uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }
    float floatFromBits (uint32_t b) { float x; std::memcpy (&x, &b, sizeof x); return x; }

    /** Arbitrary-precision numbers for the references; 160 bits leave no doubt in any rounding here. */
    struct Mp
    {
        // Each mpfr_t owns its limbs from init to clear. A copy would clear the same limbs twice,
        // which is why copying is deleted.
        Mp()  { mpfr_init2 (v, 160); }
        ~Mp() { mpfr_clear (v); }
        Mp (const Mp&) = delete;
        mpfr_t v;
    };

    using Unary = int (*) (mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

    // Widening a float to 160 bits is exact, so only two roundings happen: the function's, to 160
    // bits, and the final one, to float. The second could go astray only if the first landed on,
    // or crossed, a midpoint between two floats.
    float correctlyRounded (Unary f, float x)
    {
        Mp in, out;
        mpfr_set_flt (in.v, x, MPFR_RNDN);
        f (out.v, in.v, MPFR_RNDN);
        return mpfr_get_flt (out.v, MPFR_RNDN);
    }

    float correctlyRoundedPow (float x, float y)
    {
        Mp a, b, out;
        mpfr_set_flt (a.v, x, MPFR_RNDN);
        mpfr_set_flt (b.v, y, MPFR_RNDN);
        mpfr_pow (out.v, a.v, b.v, MPFR_RNDN);
        return mpfr_get_flt (out.v, MPFR_RNDN);
    }

    /** Every stride-th float from `from` to `to` (same sign), both ends included. */
    std::vector<float> sampleOf (float from, float to, uint32_t stride)
    {
        // With one sign, bit patterns grow with magnitude, so stepping through the bits gives each
        // full power of two the same share: a stride of 40009 takes about 210 of its 2^23 floats.
        // A range crossing zero would run through the infinity and NaN patterns instead.
        std::vector<float> xs;
        const uint32_t a = bitsOf (from), b = bitsOf (to);
        // Below zero the order is reversed: -0.0f has the lower pattern and -104.0f the higher, so
        // the walk starts at the value nearest zero.
        const uint32_t lo = std::min (a, b), hi = std::max (a, b);

        // The 64-bit counter can step past `hi` without wrapping, even when `hi` lies near the top
        // of the 32-bit range.
        for (uint64_t bits = lo; bits <= hi; bits += stride)
            xs.push_back (floatFromBits ((uint32_t) bits));

        xs.push_back (to);
        return xs;
    }

    struct UnaryCase
    {
        const char* name;
        float (*own) (float);
        Unary reference;
        std::vector<float> inputs;
    };

    // These wrappers give the case table plain float (float) pointers. A name such as exp also has
    // a double form, used further down, and the float argument settles which one is called.
    float ownExp (float x)   { return ExactMath::exp (x); }
    float ownLog (float x)   { return ExactMath::log (x); }
    float ownLog10 (float x) { return ExactMath::log10 (x); }
    float ownSin (float x)   { return ExactMath::sin (x); }
    float ownCos (float x)   { return ExactMath::cos (x); }

    // The first list is taken by value and grows; the others are appended in argument order.
    // Duplicates stay, which only repeats a check.
    template <typename... Rest>
    std::vector<float> join (std::vector<float> a, const Rest&... rest)
    {
        (a.insert (a.end(), rest.begin(), rest.end()), ...);
        return a;
    }

    std::vector<float> fromBits (std::initializer_list<uint32_t> bits)
    {
        std::vector<float> xs;
        for (auto b : bits)
            xs.push_back (floatFromBits (b));
        return xs;
    }

    /** The skew of a range centred on `centre`, as the parameters compute it. */
    float skewFor (float start, float end, float centre)
    {
        // Solves p^skew = 0.5 for the centre's normalised position p. For 0.25 to 4 centred on 1,
        // p = 0.75 / 3.75 = 0.2 and the skew is about 0.4307. The centre must lie strictly between
        // the ends, or a logarithm meets 0 or 1.
        return ExactMath::log (0.5f) / ExactMath::log ((centre - start) / (end - start));
    }

    // The products 2 pi fc that the one-pole coefficients use, and the sample rates to try them at.
    constexpr float coefficientProducts[] = { 125.66371f, 628.31854f, 973.89374f, 1269.2035f, 9047.787f,
                                              11686.725f, 16738.406f, 36442.477f, 58062.918f, 77253.02f, 125663.71f };
    constexpr float sampleRates[] = { 8000.0f, 11025.0f, 16000.0f, 22050.0f, 32000.0f, 44100.0f, 48000.0f,
                                      88200.0f, 96000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f, 768000.0f };
}

TEST (ExactMath, FloatFunctionsAreCorrectlyRoundedOverTheProductsRanges)
{
    // Each product meets each rate, 154 arguments in all, from about -0.00016 (125.66 / 768000) to
    // about -15.7 (125663.71 / 8000).
    std::vector<float> coefficientArguments;
    for (float k : coefficientProducts)
        for (float rate : sampleRates)
            coefficientArguments.push_back (-k / rate);

    // Besides the samples: the inputs whose approximation the exhaustive check found rounding the
    // wrong way (the tables in ExactMath), and some where glibc's float functions round the wrong way.
    const std::vector<UnaryCase> cases {
        { "exp", ownExp, mpfr_exp, join (sampleOf (-104.0f, -0.0f, 40009), coefficientArguments,
                                         fromBits ({ 0xC2B845CCu, 0xC2B63CEEu, 0xC2B3697Cu, 0xC2B174BEu })) },
        { "log", ownLog, mpfr_log, join (sampleOf (floatFromBits (1), 1.0f, 40009), fromBits ({ 0x3C413D3Au, 0x00002447u, 0x00042012u, 0x0009AE49u, 0x000C2BA9u })) },
        { "log10", ownLog10, mpfr_log10, join (sampleOf (0.25f, 4.0f, 1009), fromBits ({ 0x3E800004u, 0x3E80000Fu, 0x3E80001Du, 0x3E800029u })) },
        { "sin", ownSin, mpfr_sin, join (sampleOf (0.0f, 3.0f, 40009), fromBits ({ 0x39E89769u, 0x3A5352C7u, 0x3A7A8D33u, 0x3A9DD66Cu })) },
        { "cos", ownCos, mpfr_cos, join (sampleOf (0.0f, 3.0f, 40009), fromBits ({ 0x3A0F1BBDu, 0x3B5610C5u, 0x3B9FCCCFu, 0x3BC472E2u })) },
    };

    for (const auto& c : cases)
    {
        // Counts all mismatches but prints only the first ten, so a broken function does not flood
        // the log.
        int wrong = 0;
        for (float x : c.inputs)
        {
            const float expected = correctlyRounded (c.reference, x);
            if (bitsOf (c.own (x)) != bitsOf (expected) && ++wrong <= 10)
                ADD_FAILURE() << c.name << " (" << x << " = 0x" << std::hex << bitsOf (x) << ") gives 0x"
                              << bitsOf (c.own (x)) << ", correctly rounded 0x" << bitsOf (expected);
        }
        EXPECT_EQ (wrong, 0) << c.name << " over " << c.inputs.size() << " inputs";
    }
}

TEST (ExactMath, PowerIsCorrectlyRoundedForTheSkewsAndTheLevelInDecibels)
{
    struct Pair { float x, y; };
    std::vector<Pair> pairs;

    // The skews come from ExactMath::log itself, so pow is tried with the exact float exponents
    // that formula yields.
    for (float skew : { skewFor (0.25f, 4.0f, 1.0f), skewFor (20.0f, 20000.0f, 1000.0f) })
        for (float p : sampleOf (floatFromBits (1), 1.0f, 40009))
            pairs.push_back ({ p, skew });

    // Two calls because sampleOf needs one sign per range. The results run from 10^-5 to 100, and
    // both zeros must give 1.
    for (float y : join (sampleOf (-5.0f, -0.0f, 20011), sampleOf (0.0f, 2.0f, 20011)))
        pairs.push_back ({ 10.0f, y });

    // Kept as bits because a single unit in the last place matters. 0x3EDC81A3 and 0x3E6B6C19 are
    // about 0.4307 and 0.2299, the two skews above; 0x41200000 is 10, paired with exponents just
    // above -5.
    for (auto hard : std::initializer_list<std::pair<uint32_t, uint32_t>> {
             { 0x0DABE207u, 0x3EDC81A3u }, { 0x18F8D1A2u, 0x3EDC81A3u }, { 0x160C27AEu, 0x3E6B6C19u },
             { 0x18DBEA7Eu, 0x3E6B6C19u }, { 0x241AF440u, 0x3E6B6C19u }, { 0x00001464u, 0x3EDC81A3u }, { 0x00001B72u, 0x3EDC81A3u },
             { 0x41200000u, 0xC09FF9D8u }, { 0x41200000u, 0xC09FF7C8u } })
        pairs.push_back ({ floatFromBits (hard.first), floatFromBits (hard.second) });

    int wrong = 0;
    for (auto [x, y] : pairs)
    {
        const float expected = correctlyRoundedPow (x, y);
        if (bitsOf (ExactMath::pow (x, y)) != bitsOf (expected) && ++wrong <= 10)
            ADD_FAILURE() << "pow (" << x << ", " << y << ") gives " << ExactMath::pow (x, y) << ", correctly rounded " << expected;
    }
    EXPECT_EQ (wrong, 0) << "over " << pairs.size() << " pairs";
}

TEST (ExactMath, SpecialValues)
{
    // EXPECT_EQ treats -0 and +0 as equal, so signs of zero are not pinned here, and NaN needs
    // isnan because it equals nothing.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (ExactMath::exp (0.0f), 1.0f);
    EXPECT_EQ (ExactMath::exp (-inf), 0.0f);
    EXPECT_EQ (ExactMath::exp (-200.0f), 0.0f);
    EXPECT_EQ (ExactMath::exp (100.0f), inf);
    EXPECT_TRUE (std::isnan (ExactMath::exp (std::nanf (""))));
    EXPECT_EQ (ExactMath::log (1.0f), 0.0f);
    EXPECT_EQ (ExactMath::log (0.0f), -inf);
    EXPECT_TRUE (std::isnan (ExactMath::log (-1.0f)));
    EXPECT_EQ (ExactMath::log10 (1.0f), 0.0f);
    EXPECT_EQ (ExactMath::log10 (1000.0f), 3.0f);
    EXPECT_EQ (ExactMath::sin (0.0f), 0.0f);
    EXPECT_EQ (ExactMath::cos (0.0f), 1.0f);
    EXPECT_EQ (ExactMath::pow (0.0f, 0.43f), 0.0f);
    EXPECT_EQ (ExactMath::pow (1.0f, 0.43f), 1.0f);
    EXPECT_EQ (ExactMath::pow (10.0f, 1.0f), 10.0f);
    EXPECT_EQ (ExactMath::pow (10.0f, 0.0f), 1.0f);
    // Halves go away from zero. The last input is the largest double below 0.5: adding 0.5 and
    // truncating would give 1, as the sum itself rounds up to 1.0.
    EXPECT_EQ (ExactMath::roundToInteger (2.5), 3);
    EXPECT_EQ (ExactMath::roundToInteger (-2.5), -3);
    EXPECT_EQ (ExactMath::roundToInteger (0.49999999999999994), 0);
}

TEST (ExactMath, DoubleFunctionsAreFaithful)
{
    // Within two units of the double's last place over the arguments the tables and the renderer's
    // demonstration use.
    Mp in, out;
    auto check = [&] (const char* name, double (*own) (double), Unary reference, double from, double to, int steps)
    {
        // Takes steps + 1 points, both ends included. With 30001 steps over 30000 the spacing is
        // just under 1, so the points drift off the whole numbers.
        for (int i = 0; i <= steps; ++i)
        {
            const double x = from + (to - from) * i / steps;
            mpfr_set_d (in.v, x, MPFR_RNDN);
            reference (out.v, in.v, MPFR_RNDN);
            const double expected = mpfr_get_d (out.v, MPFR_RNDN);
            // The gap to the neighbour nearer zero is the unit; at a power of two this is the
            // smaller of the two gaps, so exp (0) = 1 may be off by 2^-52. For an expected 0 that
            // gap is 0, and 1e-300 keeps the bound above zero.
            EXPECT_LE (std::abs (own (x) - expected), 2.0 * std::abs (std::nextafter (expected, 0.0) - expected) + 1e-300)
                << name << " (" << x << ")";
        }
    };
    check ("exp", ExactMath::exp, mpfr_exp, -30.0, 0.0, 3001);
    check ("exp2", ExactMath::exp2, mpfr_exp2, -4.0, 1.0, 3001);
    check ("sin", ExactMath::sin, mpfr_sin, 0.0, 30000.0, 30001);
    check ("cos", ExactMath::cos, mpfr_cos, 0.0, 30000.0, 30001);
}

TEST (ExactMath, SineTableMatchesItsDefinitionEntryByEntry)
{
    // T[i] = 32768 + 32767 sin (2 pi i / 65536), rounded to the nearest integer, with an exact pi.
    Mp angle, value;
    for (int i = 0; i < SineTable::size; ++i)
    {
        // Pi is set afresh for each entry because the next steps overwrite `angle`. Dividing pi i
        // by 32768 equals 2 pi i / 65536.
        mpfr_const_pi (angle.v, MPFR_RNDN);
        mpfr_mul_si (angle.v, angle.v, i, MPFR_RNDN);
        mpfr_div_si (angle.v, angle.v, 32768, MPFR_RNDN);
        mpfr_sin (value.v, angle.v, MPFR_RNDN);
        mpfr_mul_si (value.v, value.v, 32767, MPFR_RNDN);
        mpfr_add_si (value.v, value.v, 32768, MPFR_RNDN);
        // No entry is a tie: that would need a rational sine, and at these angles those are only
        // 0, 1 and -1, giving 32768, 65535 and 1.
        ASSERT_EQ (SineTable::values[(size_t) i], mpfr_get_si (value.v, MPFR_RNDN)) << i;
    }
}

TEST (ExactMath, ClockTableMatchesItsDefinitionEntryByEntry)
{
    // Entry i = 2^32 2^(-i/192), rounded to the nearest integer.
    EngineHarness h;
    Mp exponent, value;
    // Starts at 1 because the formula gives 2^32 at 0, one more than a uint32_t can hold. Entry
    // 192 is exactly 2^31.
    for (int i = 1; i < AfxEngine::srrTableSize; ++i)
    {
        mpfr_set_si (exponent.v, -i, MPFR_RNDN);
        mpfr_div_si (exponent.v, exponent.v, 192, MPFR_RNDN);
        mpfr_exp2 (value.v, exponent.v, MPFR_RNDN);
        // Scaling by 2^32 only moves the exponent, so it adds no rounding before the final one to
        // an integer.
        mpfr_mul_2si (value.v, value.v, 32, MPFR_RNDN);
        ASSERT_EQ (h.engine.srrTable[(size_t) i], (uint32_t) mpfr_get_ui (value.v, MPFR_RNDN)) << i;
    }
}
