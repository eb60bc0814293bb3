#pragma once

#include "CompilerHints.h"

#include <cstdint>

#if defined (__SSE2__)
 #include <emmintrin.h>
#elif defined (__ARM_NEON)
 #include <arm_neon.h>
#else
 #error "The engine needs SSE2 or NEON"
#endif

/** Four 32-bit lanes in one register: the few vector operations the engine's pairs, readers and
    guards are written with, in SSE2 on x86 and in NEON on ARM.

    Both give the same bits for every input. Where the two instruction sets differ, the NEON code
    does what SSE2 does: a float-to-int conversion gives 0x80000000 for NaN and for values outside
    the int range (NEON would saturate, and give 0 for NaN), and "not less or equal" is true when
    either operand is NaN. NaN results themselves may differ in their payload (each CPU has its own
    default NaN) but never in being NaN. Subnormals are flushed by the caller's floating-point mode
    on both (MXCSR FTZ/DAZ, FPCR.FZ).
*/
namespace lanes
{
#if defined (__SSE2__)
    using Floats = __m128;
    using Ints = __m128i;

    QUORVELLE_ALWAYS_INLINE Floats zero() noexcept                                 { return _mm_setzero_ps(); }
    QUORVELLE_ALWAYS_INLINE Floats all (float x) noexcept                          { return _mm_set1_ps (x); }
    QUORVELLE_ALWAYS_INLINE Floats of (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
    /** x and y in lanes 0 and 1, the other lanes 0. */
    QUORVELLE_ALWAYS_INLINE Floats pair (float x, float y) noexcept                { return _mm_unpacklo_ps (_mm_set_ss (x), _mm_set_ss (y)); }

    QUORVELLE_ALWAYS_INLINE Floats load (const float* p) noexcept                  { return _mm_loadu_ps (p); }
    QUORVELLE_ALWAYS_INLINE Floats loadAligned (const float* p) noexcept           { return _mm_load_ps (p); }
    QUORVELLE_ALWAYS_INLINE void store (float* p, Floats v) noexcept               { _mm_storeu_ps (p, v); }
    QUORVELLE_ALWAYS_INLINE void storeAligned (float* p, Floats v) noexcept        { _mm_store_ps (p, v); }
    /** Two floats into lanes 0 and 1, the other lanes 0; and lanes 0 and 1 back to memory. */
    QUORVELLE_ALWAYS_INLINE Floats loadPair (const float* p) noexcept              { return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))); }
    QUORVELLE_ALWAYS_INLINE void storePair (float* p, Floats v) noexcept           { _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (v)); }
    /** The two floats at `low` into lanes 0 and 1, those at `high` into lanes 2 and 3; and back. */
    QUORVELLE_ALWAYS_INLINE Floats loadPairs (const float* low, const float* high) noexcept
    {
        return _mm_loadh_pi (loadPair (low), reinterpret_cast<const __m64*> (high));
    }
    QUORVELLE_ALWAYS_INLINE void storePairs (float* low, float* high, Floats v) noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (low), v);
        _mm_storeh_pi (reinterpret_cast<__m64*> (high), v);
    }

    QUORVELLE_ALWAYS_INLINE float lane0 (Floats v) noexcept                        { return _mm_cvtss_f32 (v); }
    QUORVELLE_ALWAYS_INLINE float lane1 (Floats v) noexcept                        { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }

    QUORVELLE_ALWAYS_INLINE Floats add (Floats a, Floats b) noexcept               { return _mm_add_ps (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats sub (Floats a, Floats b) noexcept               { return _mm_sub_ps (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats mul (Floats a, Floats b) noexcept               { return _mm_mul_ps (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats div (Floats a, Floats b) noexcept               { return _mm_div_ps (a, b); }

    /** Lanes in the order given, i0 and i1 picked from `a`, i2 and i3 from `b`. */
    template <int i0, int i1, int i2, int i3>
    QUORVELLE_ALWAYS_INLINE Floats shuffle (Floats a, Floats b) noexcept           { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (i3, i2, i1, i0)); }
    /** Lane 0 of `b`, lanes 1 to 3 of `a`. */
    QUORVELLE_ALWAYS_INLINE Floats withLane0Of (Floats a, Floats b) noexcept       { return _mm_move_ss (a, b); }
    /** Lanes 0 and 1 of `a`, then lanes 0 and 1 of `b`. */
    QUORVELLE_ALWAYS_INLINE Floats lowHalves (Floats a, Floats b) noexcept         { return _mm_movelh_ps (a, b); }
    /** Lanes 2 and 3 twice. */
    QUORVELLE_ALWAYS_INLINE Floats highHalf (Floats v) noexcept                    { return _mm_movehl_ps (v, v); }

    /** All ones where a <= b does not hold, lanes with a NaN included. */
    QUORVELLE_ALWAYS_INLINE Floats notLessOrEqual (Floats a, Floats b) noexcept    { return _mm_cmpnle_ps (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats equal (Floats a, Floats b) noexcept             { return _mm_cmpeq_ps (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats bitAnd (Floats a, Floats b) noexcept            { return _mm_and_ps (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats bitOr (Floats a, Floats b) noexcept             { return _mm_or_ps (a, b); }
    /** All bits but the sign's: `bitAnd` with it gives the lanes' magnitudes. */
    QUORVELLE_ALWAYS_INLINE Floats magnitudeBits() noexcept                        { return _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)); }
    /** The lanes' sign bits, lane 0 in bit 0. */
    QUORVELLE_ALWAYS_INLINE int signBits (Floats v) noexcept                       { return _mm_movemask_ps (v); }

    QUORVELLE_ALWAYS_INLINE Ints zeroInts() noexcept                               { return _mm_setzero_si128(); }
    QUORVELLE_ALWAYS_INLINE Ints all (int32_t x) noexcept                          { return _mm_set1_epi32 (x); }
    QUORVELLE_ALWAYS_INLINE Ints of (int32_t a, int32_t b, int32_t c, int32_t d) noexcept { return _mm_setr_epi32 (a, b, c, d); }
    QUORVELLE_ALWAYS_INLINE void storeAligned (uint32_t* p, Ints v) noexcept       { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); }
    QUORVELLE_ALWAYS_INLINE void storeAligned (int32_t* p, Ints v) noexcept        { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); }
    QUORVELLE_ALWAYS_INLINE Ints add (Ints a, Ints b) noexcept                     { return _mm_add_epi32 (a, b); }
    QUORVELLE_ALWAYS_INLINE Ints bitAnd (Ints a, Ints b) noexcept                  { return _mm_and_si128 (a, b); }
    QUORVELLE_ALWAYS_INLINE Ints bitOr (Ints a, Ints b) noexcept                   { return _mm_or_si128 (a, b); }
    QUORVELLE_ALWAYS_INLINE Ints equal (Ints a, Ints b) noexcept                   { return _mm_cmpeq_epi32 (a, b); }
    /** Each lane shifted right by 16 as an unsigned number. */
    QUORVELLE_ALWAYS_INLINE Ints shiftRight16 (Ints v) noexcept                    { return _mm_srli_epi32 (v, 16); }
    /** Lanes 0 and 1 twice. */
    QUORVELLE_ALWAYS_INLINE Ints lowHalfTwice (Ints v) noexcept                    { return _mm_unpacklo_epi64 (v, v); }
    /** Whether any byte has its top bit set: for a comparison's result, whether any lane holds. */
    QUORVELLE_ALWAYS_INLINE bool anyMarked (Ints v) noexcept                       { return _mm_movemask_epi8 (v) != 0; }

    /** Rounded towards zero; 0x80000000 for NaN and for values outside the int range. */
    QUORVELLE_ALWAYS_INLINE Ints truncate (Floats v) noexcept                      { return _mm_cvttps_epi32 (v); }
    /** Rounded to nearest, ties to even. */
    QUORVELLE_ALWAYS_INLINE Floats toFloats (Ints v) noexcept                      { return _mm_cvtepi32_ps (v); }
#else
    using Floats = float32x4_t;
    using Ints = int32x4_t;

    QUORVELLE_ALWAYS_INLINE Floats zero() noexcept                                 { return vdupq_n_f32 (0.0f); }
    QUORVELLE_ALWAYS_INLINE Floats all (float x) noexcept                          { return vdupq_n_f32 (x); }
    QUORVELLE_ALWAYS_INLINE Floats of (float a, float b, float c, float d) noexcept { return Floats { a, b, c, d }; }
    QUORVELLE_ALWAYS_INLINE Floats pair (float x, float y) noexcept                { return Floats { x, y, 0.0f, 0.0f }; }

    QUORVELLE_ALWAYS_INLINE Floats load (const float* p) noexcept                  { return vld1q_f32 (p); }
    QUORVELLE_ALWAYS_INLINE Floats loadAligned (const float* p) noexcept           { return vld1q_f32 (p); }
    QUORVELLE_ALWAYS_INLINE void store (float* p, Floats v) noexcept               { vst1q_f32 (p, v); }
    QUORVELLE_ALWAYS_INLINE void storeAligned (float* p, Floats v) noexcept        { vst1q_f32 (p, v); }
    QUORVELLE_ALWAYS_INLINE Floats loadPair (const float* p) noexcept              { return vcombine_f32 (vld1_f32 (p), vdup_n_f32 (0.0f)); }
    QUORVELLE_ALWAYS_INLINE void storePair (float* p, Floats v) noexcept           { vst1_f32 (p, vget_low_f32 (v)); }
    QUORVELLE_ALWAYS_INLINE Floats loadPairs (const float* low, const float* high) noexcept
    {
        return vcombine_f32 (vld1_f32 (low), vld1_f32 (high));
    }
    QUORVELLE_ALWAYS_INLINE void storePairs (float* low, float* high, Floats v) noexcept
    {
        vst1_f32 (low, vget_low_f32 (v));
        vst1_f32 (high, vget_high_f32 (v));
    }

    QUORVELLE_ALWAYS_INLINE float lane0 (Floats v) noexcept                        { return vgetq_lane_f32 (v, 0); }
    QUORVELLE_ALWAYS_INLINE float lane1 (Floats v) noexcept                        { return vgetq_lane_f32 (v, 1); }

    QUORVELLE_ALWAYS_INLINE Floats add (Floats a, Floats b) noexcept               { return vaddq_f32 (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats sub (Floats a, Floats b) noexcept               { return vsubq_f32 (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats mul (Floats a, Floats b) noexcept               { return vmulq_f32 (a, b); }
    QUORVELLE_ALWAYS_INLINE Floats div (Floats a, Floats b) noexcept               { return vdivq_f32 (a, b); }

    template <int i0, int i1, int i2, int i3>
    QUORVELLE_ALWAYS_INLINE Floats shuffle (Floats a, Floats b) noexcept           { return __builtin_shufflevector (a, b, i0, i1, i2 + 4, i3 + 4); }
    QUORVELLE_ALWAYS_INLINE Floats withLane0Of (Floats a, Floats b) noexcept       { return vcopyq_laneq_f32 (a, 0, b, 0); }
    QUORVELLE_ALWAYS_INLINE Floats lowHalves (Floats a, Floats b) noexcept         { return vcombine_f32 (vget_low_f32 (a), vget_low_f32 (b)); }
    QUORVELLE_ALWAYS_INLINE Floats highHalf (Floats v) noexcept                    { return vcombine_f32 (vget_high_f32 (v), vget_high_f32 (v)); }

    QUORVELLE_ALWAYS_INLINE Floats fromMask (uint32x4_t m) noexcept                { return vreinterpretq_f32_u32 (m); }
    QUORVELLE_ALWAYS_INLINE uint32x4_t bitsOf (Floats v) noexcept                  { return vreinterpretq_u32_f32 (v); }

    // NEON's "less or equal" is false for NaN, so its complement is true there, as SSE2's is.
    QUORVELLE_ALWAYS_INLINE Floats notLessOrEqual (Floats a, Floats b) noexcept    { return fromMask (vmvnq_u32 (vcleq_f32 (a, b))); }
    QUORVELLE_ALWAYS_INLINE Floats equal (Floats a, Floats b) noexcept             { return fromMask (vceqq_f32 (a, b)); }
    QUORVELLE_ALWAYS_INLINE Floats bitAnd (Floats a, Floats b) noexcept            { return fromMask (vandq_u32 (bitsOf (a), bitsOf (b))); }
    QUORVELLE_ALWAYS_INLINE Floats bitOr (Floats a, Floats b) noexcept             { return fromMask (vorrq_u32 (bitsOf (a), bitsOf (b))); }
    QUORVELLE_ALWAYS_INLINE Floats magnitudeBits() noexcept                        { return fromMask (vdupq_n_u32 (0x7fffffffu)); }
    QUORVELLE_ALWAYS_INLINE int signBits (Floats v) noexcept
    {
        const uint32x4_t weights { 1u, 2u, 4u, 8u };
        return (int) vaddvq_u32 (vmulq_u32 (vshrq_n_u32 (bitsOf (v), 31), weights));
    }

    QUORVELLE_ALWAYS_INLINE Ints zeroInts() noexcept                               { return vdupq_n_s32 (0); }
    QUORVELLE_ALWAYS_INLINE Ints all (int32_t x) noexcept                          { return vdupq_n_s32 (x); }
    QUORVELLE_ALWAYS_INLINE Ints of (int32_t a, int32_t b, int32_t c, int32_t d) noexcept { return Ints { a, b, c, d }; }
    QUORVELLE_ALWAYS_INLINE void storeAligned (uint32_t* p, Ints v) noexcept       { vst1q_u32 (p, vreinterpretq_u32_s32 (v)); }
    QUORVELLE_ALWAYS_INLINE void storeAligned (int32_t* p, Ints v) noexcept        { vst1q_s32 (p, v); }
    // Wrapping integer arithmetic, as SSE2's.
    QUORVELLE_ALWAYS_INLINE Ints add (Ints a, Ints b) noexcept
    {
        return vreinterpretq_s32_u32 (vaddq_u32 (vreinterpretq_u32_s32 (a), vreinterpretq_u32_s32 (b)));
    }
    QUORVELLE_ALWAYS_INLINE Ints bitAnd (Ints a, Ints b) noexcept                  { return vandq_s32 (a, b); }
    QUORVELLE_ALWAYS_INLINE Ints bitOr (Ints a, Ints b) noexcept                   { return vorrq_s32 (a, b); }
    QUORVELLE_ALWAYS_INLINE Ints equal (Ints a, Ints b) noexcept                   { return vreinterpretq_s32_u32 (vceqq_s32 (a, b)); }
    QUORVELLE_ALWAYS_INLINE Ints shiftRight16 (Ints v) noexcept
    {
        return vreinterpretq_s32_u32 (vshrq_n_u32 (vreinterpretq_u32_s32 (v), 16));
    }
    QUORVELLE_ALWAYS_INLINE Ints lowHalfTwice (Ints v) noexcept                    { return vcombine_s32 (vget_low_s32 (v), vget_low_s32 (v)); }
    QUORVELLE_ALWAYS_INLINE bool anyMarked (Ints v) noexcept
    {
        return vmaxvq_u32 (vandq_u32 (vreinterpretq_u32_s32 (v), vdupq_n_u32 (0x80808080u))) != 0;
    }

    // NEON saturates out-of-range values and turns NaN into 0: where |v| < 2^31 fails (NaN
    // included), put SSE2's 0x80000000 instead.
    QUORVELLE_ALWAYS_INLINE Ints truncate (Floats v) noexcept
    {
        const uint32x4_t inRange = vcaltq_f32 (v, vdupq_n_f32 (2147483648.0f));
        return vbslq_s32 (inRange, vcvtq_s32_f32 (v), vdupq_n_s32 (INT32_MIN));
    }
    QUORVELLE_ALWAYS_INLINE Floats toFloats (Ints v) noexcept                      { return vcvtq_f32_s32 (v); }
#endif
}
