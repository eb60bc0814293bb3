#pragma once

// Compiler hints for the block paths: inlining that must happen, and code compiled per instruction set.

#if defined (__GNUC__)
 #define QUORVELLE_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
 #define QUORVELLE_ALWAYS_INLINE inline
#endif

/** Marks a block loop to be compiled twice, for the SSE2 baseline and in the AVX encoding, the
    loader picking the second where the processor has it. The AVX form of the same SSE operations
    takes three operands and saves the register copies that SSE2's two-operand form needs; it
    adds no fused multiply-add (that is a separate extension, and contraction is off), so both
    give the same floats. Everything the loop inlines (the algorithm's tick, the pair operations)
    is compiled along with it.
*/
#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__)
 #define QUORVELLE_SIMD_CLONES __attribute__ ((target_clones ("avx", "default")))
#else
 #define QUORVELLE_SIMD_CLONES
#endif
