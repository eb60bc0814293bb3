#pragma once

#include <emmintrin.h>

/** A left/right pair in one SSE register (left in lane 0, right in lane 1, the other lanes 0).

    Every operation works on both channels at once and rounds each lane exactly as the same scalar
    operation would, so code written with pairs gives the same floats as code written channel by
    channel, as long as it keeps the same grouping of operations.
*/
struct Stereo
{
    __m128 v;

    static Stereo of (float left, float right) noexcept  { return { _mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)) }; }
    static Stereo both (float x) noexcept                { return of (x, x); }
    static Stereo zero() noexcept                        { return { _mm_setzero_ps() }; }

    /** The frame at `frame` (its left sample, the right one after it). */
    static Stereo load (const float* frame) noexcept     { return { _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (frame))) }; }
    void store (float* frame) const noexcept             { _mm_store_sd (reinterpret_cast<double*> (frame), _mm_castps_pd (v)); }

    float left() const noexcept                          { return _mm_cvtss_f32 (v); }

    /** Channel 0 (left) or 1 (right) in place, for code that works one channel at a time. */
    float& operator[] (int channel) noexcept             { return reinterpret_cast<float*> (&v)[channel]; }

    float right() const noexcept                         { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }
};

inline Stereo operator+ (Stereo a, Stereo b) noexcept    { return { _mm_add_ps (a.v, b.v) }; }
inline Stereo operator- (Stereo a, Stereo b) noexcept    { return { _mm_sub_ps (a.v, b.v) }; }
inline Stereo operator* (Stereo a, Stereo b) noexcept    { return { _mm_mul_ps (a.v, b.v) }; }
inline Stereo operator* (float g, Stereo a) noexcept     { return { _mm_mul_ps (_mm_set1_ps (g), a.v) }; }
inline Stereo operator* (Stereo a, float g) noexcept     { return { _mm_mul_ps (a.v, _mm_set1_ps (g)) }; }
inline Stereo operator+ (Stereo a, float x) noexcept     { return { _mm_add_ps (a.v, _mm_set1_ps (x)) }; }
inline Stereo operator+ (float x, Stereo a) noexcept     { return { _mm_add_ps (_mm_set1_ps (x), a.v) }; }
inline Stereo operator- (float x, Stereo a) noexcept     { return { _mm_sub_ps (_mm_set1_ps (x), a.v) }; }
inline Stereo operator/ (Stereo a, float x) noexcept     { return { _mm_div_ps (a.v, _mm_set1_ps (x)) }; }

/** One-pole low-pass on both channels: s = s + (x - s) a; returns the new state. */
inline Stereo onePole (Stereo& state, Stereo x, float coefficient) noexcept
{
    state = state + (x - state) * coefficient;
    return state;
}

/** `a` with its left channel taken from `b`. */
inline Stereo withLeftOf (Stereo a, Stereo b) noexcept      { return { _mm_move_ss (a.v, b.v) }; }

//==============================================================================
/** Two stereo pairs side by side, for two independent structures that run the same operations:
    the first pair in lanes 0 and 1, the second in lanes 2 and 3.
*/
struct Quad
{
    __m128 v;

    static Quad of (Stereo first, Stereo second) noexcept   { return { _mm_movelh_ps (first.v, second.v) }; }
    static Quad gains (float first, float second) noexcept  { return { _mm_setr_ps (first, first, second, second) }; }

    /** The frames at `first` and `second` (each a left sample with its right one after it). */
    static Quad load (const float* first, const float* second) noexcept
    {
        return { _mm_loadh_pi (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (first))),
                               reinterpret_cast<const __m64*> (second)) };
    }

    /** Two frames that lie next to each other, the one at `lower` in the low pair. */
    static Quad loadAdjacent (const float* lower) noexcept   { return { _mm_loadu_ps (lower) }; }
    void storeAdjacent (float* lower) const noexcept          { _mm_storeu_ps (lower, v); }

    void store (float* first, float* second) const noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (first), v);
        _mm_storeh_pi (reinterpret_cast<__m64*> (second), v);
    }

    Stereo first() const noexcept                            { return { v }; }
    Stereo second() const noexcept                           { return { _mm_movehl_ps (v, v) }; }

    /** The left samples of `lefts` with the right samples of `rights`, lane by lane. */
    static Quad leftsWithRights (Quad lefts, Quad rights) noexcept
    {
        const __m128 leftsThenRights = _mm_shuffle_ps (lefts.v, rights.v, _MM_SHUFFLE (3, 1, 2, 0));
        return { _mm_shuffle_ps (leftsThenRights, leftsThenRights, _MM_SHUFFLE (3, 1, 2, 0)) };
    }

    /** The first pairs of `a` and `b`, and their second pairs: from two structures' values for
        two ticks to two ticks' values for the two structures, and back.
    */
    static Quad firsts (Quad a, Quad b) noexcept             { return { _mm_movelh_ps (a.v, b.v) }; }
    static Quad seconds (Quad a, Quad b) noexcept            { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 3, 2)) }; }

    /** The two pairs exchanged. */
    Quad swapped() const noexcept                            { return { _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)) }; }
};

inline Quad operator+ (Quad a, Quad b) noexcept     { return { _mm_add_ps (a.v, b.v) }; }
inline Quad operator- (Quad a, Quad b) noexcept     { return { _mm_sub_ps (a.v, b.v) }; }
inline Quad operator* (Quad a, Quad b) noexcept     { return { _mm_mul_ps (a.v, b.v) }; }
inline Quad operator* (float g, Quad a) noexcept    { return { _mm_mul_ps (_mm_set1_ps (g), a.v) }; }
inline Quad operator* (Quad a, float g) noexcept    { return { _mm_mul_ps (a.v, _mm_set1_ps (g)) }; }
inline Quad operator- (float x, Quad a) noexcept    { return { _mm_sub_ps (_mm_set1_ps (x), a.v) }; }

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
    Quad low() const noexcept                         { return { (__m128) __builtin_shufflevector (v, v, 0, 1, 2, 3) }; }
    Quad high() const noexcept                        { return { (__m128) __builtin_shufflevector (v, v, 4, 5, 6, 7) }; }

    static Quad2 load (const float* lowest) noexcept  { return { *reinterpret_cast<const UnalignedVector*> (lowest) }; }
    void store (float* lowest) const noexcept          { *reinterpret_cast<UnalignedVector*> (lowest) = v; }
};

inline Quad2 operator+ (Quad2 a, Quad2 b) noexcept  { return { a.v + b.v }; }
inline Quad2 operator- (Quad2 a, Quad2 b) noexcept  { return { a.v - b.v }; }
inline Quad2 operator* (float g, Quad2 a) noexcept  { return { g * a.v }; }
