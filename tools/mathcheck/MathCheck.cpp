// Checks the project's own float functions (engine/ExactMath) against correctly rounded values
// from MPFR, exhaustively over every float input the product can produce:
//
//   exp    [-104, 0]     the one-pole coefficients 1 - exp (-2 pi fc / rate): every fc from 20 Hz
//                        to 20 kHz at every rate, down to -2 pi 20000 / 8000 = -15.7 and beyond for
//                        lower rates; the skewed ranges' exp (log (p) / skew), -449 .. 0. Below
//                        -104 the result is 0 (under half the smallest subnormal), so this is the
//                        whole negative half-line.
//   sin,   [0, 3]        the low-pass's angle w = lpf 2 pi / rate, limited to 2.9845130 (0.95 pi).
//   cos
//   log    (0, 1]        the skewed ranges' log (p) for a host's normalised value p, and the skews'
//                        log (0.5) / log ((centre - start) / (end - start)).
//   pow    (0, 1] ^ s    the skewed ranges' p^skew for the level's and the filters' skews;
//          10 ^ [-5, 2]  the level typed in decibels, 10^(dB 0.05) for dB > -100 (above 10^0.61
//                        the range limits it to 4 anyway).
//   log10  [0.25, 4]     the level's text, 20 log10 (gain), over the level's range.
//
// For each input it compares the function with glibc's double-precision function rounded to
// float, and consults MPFR only where they differ, where glibc's own float function differs, or
// where either double lies within a few units of its last place of a float rounding boundary.
// It prints every input whose double approximation in ExactMath rounds the wrong way (the hard
// cases its tables must hold), every mismatch of the final function, and the inputs where
// glibc's float function is not correctly rounded.
//
// The run that filled ExactMath's tables found one hard log and five hard powers (the tables hold
// them) and no other input that any function rounds the wrong way; glibc's float functions round
// the wrong way for between 0.006 % (10^y) and 0.08 % (sin) of these inputs, log10f for a quarter.
//
// Usage: mathcheck [function...]   (all by default; "pow" names all three powers; one core, some minutes)

#include "engine/ExactMath.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mpfr.h>
#include <string>
#include <vector>

namespace
{
    uint32_t bitsOf (float x) { uint32_t b; std::memcpy (&b, &x, sizeof b); return b; }
    float floatFromBits (uint32_t b) { float x; std::memcpy (&x, &b, sizeof x); return x; }

    /** Whether a double lies within 8 units of its last place of the midpoint between two floats. */
    bool nearMidpoint (double d)
    {
        if (std::fabs (d) < 1.2e-38)
            return d != 0.0;

        uint64_t b;
        std::memcpy (&b, &d, sizeof b);
        const int64_t fromMidpoint = (int64_t) (b & 0x1FFFFFFFull) - 0x10000000;
        return fromMidpoint > -8 && fromMidpoint < 8;
    }

    struct Reference
    {
        Reference()  { mpfr_inits2 (160, x, y, r, (mpfr_ptr) nullptr); }
        ~Reference() { mpfr_clears (x, y, r, (mpfr_ptr) nullptr); }
        mpfr_t x, y, r;
    };

    /** One function of one or two floats, with the second argument fixed for a run. */
    struct Function
    {
        std::string name;
        std::function<float (float)> own;
        std::function<double (float)> approximation;
        std::function<double (float)> glibcDouble;
        std::function<float (float)> glibcFloat;
        std::function<void (Reference&, float)> reference; // leaves the exact value in r
        float from, to;
        const char* pairFormat = nullptr; // for pow: how to print the fixed second argument
        float second = 0.0f;
        bool secondIsBase = false;        // 10^y: the varied input is the exponent
    };

    struct Tally
    {
        uint64_t inputs = 0, consulted = 0, hard = 0, mismatches = 0, glibcFloatWrong = 0, glibcFloatWrongNormal = 0;
    };

    template <typename Visit>
    void forEachFloat (float from, float to, Visit&& visit)
    {
        // Negative part from `from` up to -0, then +0 (or `from`) up to `to`.
        if (from < 0.0f)
        {
            for (uint32_t b = bitsOf (from); b > 0x80000000u; --b)
                visit (floatFromBits (b));
            visit (-0.0f);
        }

        if (to >= 0.0f)
            for (uint32_t b = from > 0.0f ? bitsOf (from) : 0u; b <= bitsOf (to); ++b)
                visit (floatFromBits (b));
    }

    void printInput (const Function& f, float x)
    {
        if (f.pairFormat == nullptr)
            std::printf ("x = %.9g (0x%08X)", (double) x, bitsOf (x));
        else if (f.secondIsBase)
            std::printf ("x = %.9g (0x%08X), y = %.9g (0x%08X)", (double) f.second, bitsOf (f.second), (double) x, bitsOf (x));
        else
            std::printf ("x = %.9g (0x%08X), y = %.9g (0x%08X)", (double) x, bitsOf (x), (double) f.second, bitsOf (f.second));
    }

    Tally check (const Function& f)
    {
        Tally t;
        Reference ref;
        int glibcShown = 0, glibcSubnormalShown = 0;

        forEachFloat (f.from, f.to, [&] (float x)
        {
            ++t.inputs;
            const double a = f.approximation (x);
            const float own = f.own (x);
            const double g = f.glibcDouble (x);
            const float gf = f.glibcFloat (x);

            if (own == (float) g && gf == own && ! nearMidpoint (g) && ! ExactMath::Approximation::nearFloatMidpoint (a))
                return;

            ++t.consulted;
            f.reference (ref, x);
            const float exact = mpfr_get_flt (ref.r, MPFR_RNDN);

            if (bitsOf ((float) a) != bitsOf (exact))
            {
                ++t.hard;
                std::printf ("  %s hard case: ", f.name.c_str());
                printInput (f, x);
                std::printf (" -> %.9g (0x%08X)%s\n", (double) exact, bitsOf (exact),
                             ExactMath::Approximation::nearFloatMidpoint (a) ? "" : "  NOT FLAGGED");
            }

            if (bitsOf (own) != bitsOf (exact))
            {
                ++t.mismatches;
                std::printf ("  %s MISMATCH: ", f.name.c_str());
                printInput (f, x);
                std::printf (" gives 0x%08X, correct 0x%08X\n", bitsOf (own), bitsOf (exact));
            }

            if (bitsOf (gf) != bitsOf (exact))
            {
                ++t.glibcFloatWrong;
                const bool normal = std::fabs (exact) >= 1.17549435e-38f;
                t.glibcFloatWrongNormal += normal ? 1 : 0;

                if (normal ? glibcShown++ < 20 : glibcSubnormalShown++ < 3)
                {
                    std::printf ("  %s glibc float not correctly rounded: ", f.name.c_str());
                    printInput (f, x);
                    std::printf (" gives %.9g (0x%08X), correct %.9g (0x%08X)\n", (double) gf, bitsOf (gf),
                                 (double) exact, bitsOf (exact));
                }
            }
        });

        return t;
    }

    Function unary (const char* name, float (*own) (float), double (*approximation) (float),
                    double (*glibcDouble) (double), float (*glibcFloat) (float),
                    int (*mpfrFunction) (mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), float from, float to)
    {
        Function f;
        f.name = name;
        f.own = own;
        f.approximation = approximation;
        f.glibcDouble = [glibcDouble] (float x) { return glibcDouble ((double) x); };
        f.glibcFloat = glibcFloat;
        f.reference = [mpfrFunction] (Reference& r, float x)
        {
            mpfr_set_flt (r.x, x, MPFR_RNDN);
            mpfrFunction (r.r, r.x, MPFR_RNDN);
        };
        f.from = from;
        f.to = to;
        return f;
    }

    /** x^y with one argument fixed. */
    Function power (const char* name, float fixed, bool fixedIsBase, float from, float to)
    {
        Function f;
        f.name = name;
        f.pairFormat = "pow";
        f.second = fixed;
        f.secondIsBase = fixedIsBase;
        auto args = [fixed, fixedIsBase] (float v) { return fixedIsBase ? std::make_pair (fixed, v) : std::make_pair (v, fixed); };
        f.own = [args] (float v) { auto [x, y] = args (v); return ExactMath::pow (x, y); };
        f.approximation = [args] (float v) { auto [x, y] = args (v); return ExactMath::Approximation::pow (x, y); };
        f.glibcDouble = [args] (float v) { auto [x, y] = args (v); return std::pow ((double) x, (double) y); };
        f.glibcFloat = [args] (float v) { auto [x, y] = args (v); return powf (x, y); };
        f.reference = [args] (Reference& r, float v)
        {
            auto [x, y] = args (v);
            mpfr_set_flt (r.x, x, MPFR_RNDN);
            mpfr_set_flt (r.y, y, MPFR_RNDN);
            mpfr_pow (r.r, r.x, r.y, MPFR_RNDN);
        };
        f.from = from;
        f.to = to;
        return f;
    }

    /** The skew of a range centred on c, as the parameters compute it. */
    float skewFor (float start, float end, float centre)
    {
        return ExactMath::log (0.5f) / ExactMath::log ((centre - start) / (end - start));
    }

    float ownExp (float x)   { return ExactMath::exp (x); }
    float ownLog (float x)   { return ExactMath::log (x); }
    float ownLog10 (float x) { return ExactMath::log10 (x); }
    float ownSin (float x)   { return ExactMath::sin (x); }
    float ownCos (float x)   { return ExactMath::cos (x); }
    double glibcExp (double x)   { return std::exp (x); }
    double glibcLog (double x)   { return std::log (x); }
    double glibcLog10 (double x) { return std::log10 (x); }
    double glibcSin (double x)   { return std::sin (x); }
    double glibcCos (double x)   { return std::cos (x); }
}

int main (int argc, char** argv)
{
    const float smallestPositive = floatFromBits (1);

    const std::vector<Function> functions {
        unary ("exp", ownExp, ExactMath::Approximation::exp, glibcExp, expf, mpfr_exp, -104.0f, 0.0f),
        unary ("sin", ownSin, ExactMath::Approximation::sin, glibcSin, sinf, mpfr_sin, 0.0f, 3.0f),
        unary ("cos", ownCos, ExactMath::Approximation::cos, glibcCos, cosf, mpfr_cos, 0.0f, 3.0f),
        unary ("log", ownLog, ExactMath::Approximation::log, glibcLog, logf, mpfr_log, smallestPositive, 1.0f),
        unary ("log10", ownLog10, ExactMath::Approximation::log10, glibcLog10, log10f, mpfr_log10, 0.25f, 4.0f),
        power ("pow-level-skew", skewFor (0.25f, 4.0f, 1.0f), false, smallestPositive, 1.0f),
        power ("pow-frequency-skew", skewFor (20.0f, 20000.0f, 1000.0f), false, smallestPositive, 1.0f),
        power ("pow-ten", 10.0f, true, -5.0f, 2.0f),
    };

    uint64_t totalMismatches = 0;

    for (const auto& f : functions)
    {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || f.name == argv[i] || f.name.rfind (std::string (argv[i]) + "-", 0) == 0;

        if (! wanted)
            continue;

        std::printf ("%s over [%.9g, %.9g]%s\n", f.name.c_str(), (double) f.from, (double) f.to,
                     f.pairFormat != nullptr ? (f.secondIsBase ? " (exponents of 10)" : (" (bases, exponent " + std::to_string (f.second) + ")").c_str()) : "");
        std::fflush (stdout);
        const Tally t = check (f);
        std::printf ("%s: %llu inputs, %llu checked with MPFR, %llu hard cases, %llu mismatches, "
                     "glibc's float function wrong for %llu (%llu of them with a normal result)\n\n",
                     f.name.c_str(), (unsigned long long) t.inputs, (unsigned long long) t.consulted,
                     (unsigned long long) t.hard, (unsigned long long) t.mismatches, (unsigned long long) t.glibcFloatWrong,
                     (unsigned long long) t.glibcFloatWrongNormal);
        std::fflush (stdout);
        totalMismatches += t.mismatches;
    }

    return totalMismatches == 0 ? 0 : 1;
}
