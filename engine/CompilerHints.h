#pragma once

// Compiler hints for the block paths: inlining that must happen, and code compiled per instruction set.

#if defined (__GNUC__)
 #define QUORVELLE_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
 #define QUORVELLE_ALWAYS_INLINE inline
#endif

/** Block loops are compiled twice, for the SSE2 baseline and in the AVX encoding, and the AVX one
    runs where the processor has it. The AVX form of the same SSE operations takes three operands
    and saves the register copies that SSE2's two-operand form needs; it adds no fused
    multiply-add (that is a separate extension, and contraction is off), so both give the same
    floats. Everything the loop inlines (the algorithm's tick, the pair operations) is compiled
    along with it.

    A block loop is written as

        QUORVELLE_SIMD_CLONES void loop (...) noexcept
        {
            return simd::inBestEncoding ([&] QUORVELLE_INLINE_LAMBDA { ...the loop... });
        }

    Where the loader resolves indirect functions (ELF), `QUORVELLE_SIMD_CLONES` makes GCC clone the
    whole function and pick the clone at load time, and `inBestEncoding` is a plain call. Elsewhere
    (Windows) `inBestEncoding` holds both encodings of the body and picks one by the processor's
    features on every call, a predictable branch per block.
*/
#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__) && defined (__ELF__)
 #define QUORVELLE_SIMD_CLONES __attribute__ ((target_clones ("avx", "default")))
 #define QUORVELLE_SIMD_DISPATCH_AT_RUN_TIME 0
#elif defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__)
 #define QUORVELLE_SIMD_CLONES
 #define QUORVELLE_SIMD_DISPATCH_AT_RUN_TIME 1
#else
 #define QUORVELLE_SIMD_CLONES
 #define QUORVELLE_SIMD_DISPATCH_AT_RUN_TIME 0
#endif

#if defined (__GNUC__)
 #define QUORVELLE_INLINE_LAMBDA () __attribute__ ((always_inline))
 #define QUORVELLE_LAMBDA_ALWAYS_INLINE __attribute__ ((always_inline)) // after a lambda's parameters
#else
 #define QUORVELLE_INLINE_LAMBDA ()
 #define QUORVELLE_LAMBDA_ALWAYS_INLINE
#endif

namespace simd
{
#if QUORVELLE_SIMD_DISPATCH_AT_RUN_TIME
    inline bool processorHasAvx() noexcept
    {
        static const bool hasAvx = __builtin_cpu_supports ("avx");
        return hasAvx;
    }

    template <typename Body>
    __attribute__ ((target ("avx"), noinline)) auto inAvxEncoding (Body&& body) noexcept { return body(); }

    template <typename Body>
    __attribute__ ((noinline)) auto inBaselineEncoding (Body&& body) noexcept { return body(); }

    template <typename Body>
    QUORVELLE_ALWAYS_INLINE auto inBestEncoding (Body&& body) noexcept
    {
        return processorHasAvx() ? inAvxEncoding (body) : inBaselineEncoding (body);
    }
#else
    template <typename Body>
    QUORVELLE_ALWAYS_INLINE auto inBestEncoding (Body&& body) noexcept { return body(); }
#endif
}
