#pragma once

#include "FloatLanes.h"

/** A left/right pair in one SIMD register (left in lane 0, right in lane 1, the other lanes 0).

    Every operation works on both channels at once and rounds each lane exactly as the same scalar
    operation would, so code written with pairs gives the same floats as code written channel by
    channel, as long as it keeps the same grouping of operations.
*/
struct Stereo
{
    lanes::Floats v;

    static Stereo of (float left, float right) noexcept  { return { lanes::pair (left, right) }; }
    static Stereo both (float x) noexcept                { return of (x, x); }
    static Stereo zero() noexcept                        { return { lanes::zero() }; }

    /** The frame at `frame` (its left sample, the right one after it). */
    static Stereo load (const float* frame) noexcept     { return { lanes::loadPair (frame) }; }
    void store (float* frame) const noexcept             { lanes::storePair (frame, v); }

    float left() const noexcept                          { return lanes::lane0 (v); }

    /** Channel 0 (left) or 1 (right) in place, for code that works one channel at a time. */
    float& operator[] (int channel) noexcept             { return reinterpret_cast<float*> (&v)[channel]; }

    float right() const noexcept                         { return lanes::lane1 (v); }
};

inline Stereo operator+ (Stereo a, Stereo b) noexcept    { return { lanes::add (a.v, b.v) }; }
inline Stereo operator- (Stereo a, Stereo b) noexcept    { return { lanes::sub (a.v, b.v) }; }
inline Stereo operator* (Stereo a, Stereo b) noexcept    { return { lanes::mul (a.v, b.v) }; }
inline Stereo operator* (float g, Stereo a) noexcept     { return { lanes::mul (lanes::all (g), a.v) }; }
inline Stereo operator* (Stereo a, float g) noexcept     { return { lanes::mul (a.v, lanes::all (g)) }; }
inline Stereo operator+ (Stereo a, float x) noexcept     { return { lanes::add (a.v, lanes::all (x)) }; }
inline Stereo operator+ (float x, Stereo a) noexcept     { return { lanes::add (lanes::all (x), a.v) }; }
inline Stereo operator- (float x, Stereo a) noexcept     { return { lanes::sub (lanes::all (x), a.v) }; }
inline Stereo operator/ (Stereo a, float x) noexcept     { return { lanes::div (a.v, lanes::all (x)) }; }

/** One-pole low-pass on both channels: s = s + (x - s) a; returns the new state. */
inline Stereo onePole (Stereo& state, Stereo x, float coefficient) noexcept
{
    state = state + (x - state) * coefficient;
    return state;
}

/** `a` with its left channel taken from `b`. */
inline Stereo withLeftOf (Stereo a, Stereo b) noexcept      { return { lanes::withLane0Of (a.v, b.v) }; }

//==============================================================================
/** Two stereo pairs side by side, for two independent structures that run the same operations:
    the first pair in lanes 0 and 1, the second in lanes 2 and 3.
*/
struct Quad
{
    lanes::Floats v;

    static Quad of (Stereo first, Stereo second) noexcept   { return { lanes::lowHalves (first.v, second.v) }; }
    static Quad gains (float first, float second) noexcept  { return { lanes::of (first, first, second, second) }; }

    /** The frames at `first` and `second` (each a left sample with its right one after it). */
    static Quad load (const float* first, const float* second) noexcept
    {
        return { lanes::loadPairs (first, second) };
    }

    /** Two frames that lie next to each other, the one at `lower` in the low pair. */
    static Quad loadAdjacent (const float* lower) noexcept   { return { lanes::load (lower) }; }
    void storeAdjacent (float* lower) const noexcept          { lanes::store (lower, v); }

    void store (float* first, float* second) const noexcept
    {
        lanes::storePairs (first, second, v);
    }

    Stereo first() const noexcept                            { return { v }; }
    Stereo second() const noexcept                           { return { lanes::highHalf (v) }; }

    /** The left samples of `lefts` with the right samples of `rights`, lane by lane. */
    static Quad leftsWithRights (Quad lefts, Quad rights) noexcept
    {
        const auto leftsThenRights = lanes::shuffle<0, 2, 1, 3> (lefts.v, rights.v);
        return { lanes::shuffle<0, 2, 1, 3> (leftsThenRights, leftsThenRights) };
    }

    /** The first pairs of `a` and `b`, and their second pairs: from two structures' values for
        two ticks to two ticks' values for the two structures, and back.
    */
    static Quad firsts (Quad a, Quad b) noexcept             { return { lanes::lowHalves (a.v, b.v) }; }
    static Quad seconds (Quad a, Quad b) noexcept            { return { lanes::shuffle<2, 3, 2, 3> (a.v, b.v) }; }

    /** The two pairs exchanged. */
    Quad swapped() const noexcept                            { return { lanes::shuffle<2, 3, 0, 1> (v, v) }; }
};

inline Quad operator+ (Quad a, Quad b) noexcept     { return { lanes::add (a.v, b.v) }; }
inline Quad operator- (Quad a, Quad b) noexcept     { return { lanes::sub (a.v, b.v) }; }
inline Quad operator* (Quad a, Quad b) noexcept     { return { lanes::mul (a.v, b.v) }; }
inline Quad operator* (float g, Quad a) noexcept    { return { lanes::mul (lanes::all (g), a.v) }; }
inline Quad operator* (Quad a, float g) noexcept    { return { lanes::mul (a.v, lanes::all (g)) }; }
inline Quad operator- (float x, Quad a) noexcept    { return { lanes::sub (lanes::all (x), a.v) }; }

inline Quad onePole (Quad& state, Quad x, float coefficient) noexcept
{
    state = state + (x - state) * coefficient;
    return state;
}

//==============================================================================
/** Four frames side by side (eight floats), lane by lane the same operations as Quad: one 256-bit
    register in the AVX build, two SSE registers in the baseline one (GCC splits the vector).
*/
struct Quad2
{
    typedef float Vector __attribute__ ((vector_size (32)));
    typedef float UnalignedVector __attribute__ ((vector_size (32), aligned (4), may_alias));
    Vector v;

    /** `low` in lanes 0 to 3, `high` in lanes 4 to 7, as they lie in memory. */
    static Quad2 of (Quad low, Quad high) noexcept   { return { __builtin_shufflevector (low.v, high.v, 0, 1, 2, 3, 4, 5, 6, 7) }; }
    Quad low() const noexcept                         { return { (lanes::Floats) __builtin_shufflevector (v, v, 0, 1, 2, 3) }; }
    Quad high() const noexcept                        { return { (lanes::Floats) __builtin_shufflevector (v, v, 4, 5, 6, 7) }; }

    static Quad2 load (const float* lowest) noexcept  { return { *reinterpret_cast<const UnalignedVector*> (lowest) }; }
    void store (float* lowest) const noexcept          { *reinterpret_cast<UnalignedVector*> (lowest) = v; }
};

inline Quad2 operator+ (Quad2 a, Quad2 b) noexcept  { return { a.v + b.v }; }
inline Quad2 operator- (Quad2 a, Quad2 b) noexcept  { return { a.v - b.v }; }
inline Quad2 operator* (float g, Quad2 a) noexcept  { return { g * a.v }; }
