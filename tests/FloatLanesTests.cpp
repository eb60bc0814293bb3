/*
 * Checks the four-lane float and integer operations of the engine against fixed expected values:
 * conversion, comparison, lane movement and the flushing of subnormals. A test builds its vectors,
 * applies an operation, then either copies the result into plain arrays with lanesOf or reduces it
 * to a mask or a yes/no answer. Values that must meet the CPU at run time go through opaque first.
 * The last test changes the floating-point mode partway through, so the order of its checks
 * matters.
 */
#include "engine/FloatLanes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// The same expectations hold on every CPU the engine is built for: they are what SSE2 gives.

namespace
{
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** x, hidden from the compiler, so that the operations run on the CPU rather than being folded. */
    float opaque (float x)
    {
        volatile float hidden = x;
        return hidden;
    }

    // One vector's four lanes as plain arrays. The integer overload of lanesOf fills only i and
    // leaves f at zero.
    struct Lanes4
    {
        float f[4];
        int32_t i[4];
    };

    Lanes4 lanesOf (lanes::Floats v)
    {
        Lanes4 r {};
        std::memcpy (r.f, &v, sizeof (r.f));
        // Copies the raw bits without converting: a lane holding 1.0f reads as 0x3f800000 here.
        std::memcpy (r.i, &v, sizeof (r.i));
        return r;
    }

    Lanes4 lanesOf (lanes::Ints v)
    {
        Lanes4 r {};
        std::memcpy (r.i, &v, sizeof (r.i));
        return r;
    }
}

TEST (FloatLanes, FloatToIntGivesTheIndefiniteIntegerOutsideTheRange)
{
    // Floats just below 2^31 are 128 apart, so 2147483520 is the largest that still fits. -2^31
    // fits exactly, so its INT32_MIN is a true result; in the rows after it the same value means
    // out of range.
    const struct { float x; int32_t expected; } cases[] = {
        { 1.75f, 1 }, { -1.75f, -1 }, { -0.0f, 0 },
        { 2147483520.0f, 2147483520 }, { -2147483648.0f, INT32_MIN },
        { 2147483648.0f, INT32_MIN }, { 3.0e9f, INT32_MIN }, { -3.0e9f, INT32_MIN },
        { infinity, INT32_MIN }, { -infinity, INT32_MIN }, { notANumber, INT32_MIN }, { -notANumber, INT32_MIN },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lanesOf (lanes::truncate (lanes::all (opaque (c.x)))).i[2], c.expected) << c.x;

    // Back to floats: rounded to nearest, ties to even.
    const auto floats = lanesOf (lanes::toFloats (lanes::of (16777217, 16777219, INT32_MAX, -7)));
    // 16777217 lies halfway between the floats 16777216 and 16777218, and the tie goes to the even
    // significand, here downwards; 16777219 ties upwards to 16777220.
    EXPECT_EQ (floats.f[0], 16777216.0f);
    EXPECT_EQ (floats.f[1], 16777220.0f);
    EXPECT_EQ (floats.f[2], 2147483648.0f);
    EXPECT_EQ (floats.f[3], -7.0f);
}

TEST (FloatLanes, ComparisonsTreatNaNAsUnordered)
{
    // With a NaN operand "not less or equal" holds, where a plain "greater than" would be false.
    const struct { float a, b; bool notLessOrEqual, equal; } cases[] = {
        { 1.0f, 2.0f, false, false }, { 2.0f, 1.0f, true, false }, { 1.0f, 1.0f, false, true },
        { -0.0f, 0.0f, false, true }, { infinity, infinity, false, true },
        { notANumber, 1.0f, true, false }, { 1.0f, notANumber, true, false }, { notANumber, notANumber, true, false },
    };

    for (const auto& c : cases)
    {
        const auto a = lanes::all (opaque (c.a)), b = lanes::all (opaque (c.b));
        EXPECT_EQ (lanes::signBits (lanes::notLessOrEqual (a, b)), c.notLessOrEqual ? 0xf : 0) << c.a << " " << c.b;
        EXPECT_EQ (lanes::signBits (lanes::equal (a, b)), c.equal ? 0xf : 0) << c.a << " " << c.b;
    }

    // The guard's test: a lane whose magnitude is above the bound, or NaN, marks it.
    const auto magnitudes = lanes::bitAnd (lanes::of (-3.0f, 0.5f, notANumber, -infinity), lanes::magnitudeBits());
    // Lane 0 is the lowest bit: 3 sets bit 0, 0.5 leaves bit 1 clear, NaN and infinity set bits 2
    // and 3.
    EXPECT_EQ (lanes::signBits (lanes::notLessOrEqual (magnitudes, lanes::all (1.0f))), 0b1101);
    EXPECT_TRUE (std::isnan (lanesOf (lanes::add (lanes::all (notANumber), lanes::all (1.0f))).f[0]));
}

TEST (FloatLanes, LanesMoveAsOnEveryCpu)
{
    const auto a = lanes::of (0.0f, 1.0f, 2.0f, 3.0f), b = lanes::of (4.0f, 5.0f, 6.0f, 7.0f);
    const float memory[] = { 8.0f, 9.0f, 10.0f, 11.0f };

    // shuffle takes its first two result lanes from a and its last two from b, so <0, 2, 1, 3>
    // gives a0, a2, b1, b3.
    const struct { lanes::Floats v; float expected[4]; } cases[] = {
        { lanes::shuffle<0, 2, 1, 3> (a, b), { 0, 2, 5, 7 } },
        { lanes::shuffle<2, 3, 0, 1> (a, a), { 2, 3, 0, 1 } },
        { lanes::withLane0Of (a, b), { 4, 1, 2, 3 } },
        { lanes::lowHalves (a, b), { 0, 1, 4, 5 } },
        { lanes::highHalf (a), { 2, 3, 2, 3 } },
        { lanes::pair (8.0f, 9.0f), { 8, 9, 0, 0 } },
        { lanes::loadPair (memory + 2), { 10, 11, 0, 0 } },
        { lanes::loadPairs (memory + 2, memory), { 10, 11, 8, 9 } },
    };

    for (const auto& c : cases)
    {
        const auto got = lanesOf (c.v);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (got.f[k], c.expected[k]) << (&c - cases) << " lane " << k;
    }

    // The shift brings in zeros, not copies of the sign: 0xffff0000 becomes 0xffff rather than -1.
    const auto ints = lanesOf (lanes::shiftRight16 (lanes::lowHalfTwice (lanes::of ((int32_t) 0xffff0000u, 0x30000, 7, 9))));
    EXPECT_EQ (ints.i[0], 0xffff);
    EXPECT_EQ (ints.i[1], 3);
    EXPECT_EQ (ints.i[2], 0xffff);
    EXPECT_EQ (ints.i[3], 3);
    EXPECT_EQ (lanesOf (lanes::add (lanes::all (INT32_MAX), lanes::all (1))).i[0], INT32_MIN) << "wraps";
    // The top bit of any byte marks a lane, not just its sign bit: 0x7f7f7f7f has none set, 0x8000
    // has one.
    EXPECT_FALSE (lanes::anyMarked (lanes::of (0, 0x7f, 0x7f7f7f7f, 1)));
    EXPECT_TRUE (lanes::anyMarked (lanes::of (0, 0, 0x8000, 0)));
    EXPECT_TRUE (lanes::anyMarked (lanes::equal (lanes::of (1, 2, 3, 4), lanes::all (3))));
}

TEST (FloatLanes, SubnormalsAreFlushedWhileProcessing)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    // The product, 1e-40, is below the smallest normal float (about 1.18e-38) but still
    // representable as a subnormal.
    const auto subnormalResult = [] { return lanesOf (lanes::mul (lanes::all (opaque (1.0e-30f)), lanes::all (1.0e-10f))).f[0]; };
    const auto subnormalInput = [tiny] { return lanesOf (lanes::add (lanes::all (opaque (tiny)), lanes::zero())).f[0]; };

    // These two run before the mode changes, showing that the zeros below come from flushing and
    // not from the arithmetic itself.
    EXPECT_NE (subnormalResult(), 0.0f);
    EXPECT_EQ (subnormalInput(), tiny);

    juce::ScopedNoDenormals noDenormals;
    EXPECT_EQ (subnormalResult(), 0.0f);
    EXPECT_EQ (subnormalInput(), 0.0f);
}
