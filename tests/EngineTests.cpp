#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

TEST (Engine, ClockTableFollowsTheOctaveRule)
{
    EngineHarness h;
    const auto& table = h.engine.srrTable;
    // Entry 0 would be 2^32, which wraps to 0 in 32 bits. That is why the loop below starts at 1.
    EXPECT_EQ (table[0], 0u);
    EXPECT_EQ (table[1], 4279489811u);
    EXPECT_EQ (table[192], 1u << 31);
    EXPECT_EQ (table[384], 1u << 30);
    EXPECT_EQ (table[576], 1u << 29);
    EXPECT_EQ (table[768], 1u << 28);

    // Each 192 steps halve the increment: i = 384 gives 2^(32 - 2) = 2^30.
    for (int i = 1; i < AfxEngine::srrTableSize; ++i)
        EXPECT_EQ (table[i], (uint32_t) std::llround (std::ldexp (std::exp2 (-i / 192.0), 32))) << i;
}

TEST (Engine, BufferHoldsThePowerOfTwoAboveTheLargestNeed)
{
    EXPECT_EQ (AfxEngine::bufferFramesFor (1000), 1024u);
    // The result is strictly above the need, so an exact power of two moves up to the next one.
    EXPECT_EQ (AfxEngine::bufferFramesFor (1024), 2048u);
    EXPECT_EQ (AfxEngine::bufferFramesFor (27565), 32768u);

    EngineHarness h;
    uint32_t most = 0;
    for (int k = 0; k < AfxEngine::numAlgorithms; ++k)
        most = std::max (most, h.engine.algorithm (k, 0)->getMemoryFrames());

    for (auto& slot : h.engine.slotMemories)
    {
        // A frame takes two floats, hence the factor 2. The write index starts on the last frame,
        // two floats before the end.
        EXPECT_EQ (slot.bufferSize, 2u * AfxEngine::bufferFramesFor (most));
        EXPECT_EQ (slot.writeIndex, slot.bufferSize - 2u);
        EXPECT_FLOAT_EQ (slot.rateRatio, 1.0f);
    }
}

TEST (Engine, MirroredBufferShowsEachFloatAtBothAddresses)
{
    const uint32_t floats = 2u * 16384u; // 128 KB: whole pages
    MirroredBuffer buffer;
    buffer.allocate (floats, true);
    ASSERT_TRUE (buffer.isMirrored());

    float* b = buffer.data();
    for (uint32_t i = 0; i < 2 * floats; ++i)
        ASSERT_EQ (b[i], 0.0f) << i;

    b[3] = 1.5f;                 // written in the first mapping, seen in the second ...
    // This is the last float of the second mapping, so it must appear at floats - 1 in the first.
    b[floats + floats - 1] = -2.0f; // ... and the other way round
    EXPECT_EQ (b[floats + 3], 1.5f);
    EXPECT_EQ (b[floats - 1], -2.0f);

    // A size that is not a whole number of pages, or no mirror asked for: plain zeroed memory.
    for (auto [size, mirror] : { std::pair { 1000u, true }, std::pair { floats, false } })
    {
        // 1000 floats are 4000 bytes, less than a 4096-byte page. Only the first size floats may
        // be read here, as there is no second mapping.
        buffer.allocate (size, mirror);
        EXPECT_FALSE (buffer.isMirrored());
        for (uint32_t i = 0; i < size; ++i)
            ASSERT_EQ (buffer.data()[i], 0.0f);
    }
}

TEST (Engine, SlotBuffersAreMirroredUnlessTurnedOff)
{
    for (bool mirror : { true, false })
    {
        EngineHarness h;
        h.engine.setMirroredBuffers (mirror);
        // The harness has already prepared the engine once, so the buffers are set up again after
        // the setting changes.
        h.engine.prepare();

        for (auto& slot : h.engine.slotMemories)
        {
            EXPECT_EQ (slot.addressableFloats, mirror ? 2u * slot.bufferSize : slot.bufferSize);
            // Only a mirrored buffer has addresses past bufferSize, so the unmirrored case must
            // not touch them.
            if (mirror)
            {
                slot.buffer[slot.bufferSize - 2u] = 0.25f;
                EXPECT_EQ (slot.buffer[2u * slot.bufferSize - 2u], 0.25f);
            }
        }
    }
}

namespace
{
    /** The block path's output for every reverb side by side, a pulse and a tone in, long enough
        to go round the slot buffers twice, with the buffers planned for pages of `pageBytes`.
    */
    std::vector<float> renderWithPages (std::size_t pageBytes, bool& mirrored)
    {
        EngineHarness h (48000.0f, { 0, 4, 6, 3 });
        h.engine.setBufferPageBytes (pageBytes);
        h.engine.prepare();
        h.engine.switchAlgorithms();
        mirrored = h.engine.slotMemories[0].addressableFloats > h.engine.slotMemories[0].bufferSize;

        auto& block = h.engine.block;
        const int blocks = (int) h.engine.slotMemories[0].bufferSize / AfxEngine::maxBlockSize + 1;
        std::vector<float> out;

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < AfxEngine::maxBlockSize; ++i)
            {
                const int n = b * AfxEngine::maxBlockSize + i;
                block.input[2 * i] = n == 0 ? 1.0f : 0.25f * std::sin ((float) n * 0.01f);
                block.input[2 * i + 1] = n == 7 ? -1.0f : 0.0f;
                const float controls[] = { 1.0f, 1.0f, 0.8f, 1.0f };
                for (int k = 0; k < 4; ++k)
                {
                    block.controls[i][k] = controls[k];
                    block.slotWeight[i][k] = 0.25f;
                }
            }
            h.engine.processBlock (0, AfxEngine::maxBlockSize);
            out.insert (out.end(), block.output, block.output + 2 * AfxEngine::maxBlockSize);
        }
        return out;
    }
}

TEST (Engine, SlotBuffersOfPartPagesFallBackToPlainMemoryWithTheSameSound)
{
    bool mirrored = false;
    const auto reference = renderWithPages (0, mirrored);
    ASSERT_TRUE (mirrored);

    // 16 KiB pages (Apple hardware) and 64 KiB ones (some ARM servers) against this machine's; and
    // a page larger than the whole buffer, which leaves it a part page anywhere.
    const struct { std::size_t pageBytes; bool mirrored; } cases[] = {
        { 16384, true }, { 65536, true }, { 4u << 20, false },
    };

    for (const auto& c : cases)
    {
        const auto output = renderWithPages (c.pageBytes, mirrored);
        EXPECT_EQ (mirrored, c.mirrored) << c.pageBytes;
        EXPECT_TRUE (output == reference) << c.pageBytes;
    }
}

namespace
{
    /** Counts in how many of `samples` engine samples the algorithms were stepped (Warp in slot A
        moves its write index once per tick).
    */
    int countTicks (EngineHarness& h, int samples)
    {
        int ticks = 0;
        for (int i = 0; i < samples; ++i)
        {
            // Comparing for any difference, not for a direction, also counts the tick on which the
            // index wraps round.
            const auto before = h.engine.slotMemories[0].writeIndex;
            h.engine.process (0.0f, 0.0f);
            ticks += h.engine.slotMemories[0].writeIndex != before ? 1 : 0;
        }
        return ticks;
    }

    // Finds the table step whose increment the clock is using, or -1 if none matches. The entries
    // are all different, so the first match is the only one; an increment of 0 means step 0.
    int currentStep (const AfxEngine& e)
    {
        for (int d = 0; d < AfxEngine::srrTableSize; ++d)
            if (e.srrTable[d] == e.srrIncrement)
                return d;
        return -1;
    }
}

TEST (Engine, ClockStartsAtTheStrongestReductionAndGlides)
{
    EngineHarness h;
    h.controls.srrAmount = 1.0f;
    h.engine.process (0.0f, 0.0f);
    EXPECT_EQ (currentStep (h.engine), 768);

    // Run only to let the glide finish; the count is not needed.
    countTicks (h, 200000);
    EXPECT_EQ (currentStep (h.engine), 0);
    EXPECT_EQ (countTicks (h, 1000), 1000) << "srr 100 runs the algorithms every sample";
}

TEST (Engine, ClockAtZeroRunsOneSampleInSixteen)
{
    EngineHarness h;
    h.controls.srrAmount = 0.0f;
    // Step 768 adds 2^28 per sample, and sixteen of those make 2^32, one full turn of a 32-bit
    // phase: 1600 / 16 = 100.
    EXPECT_EQ (countTicks (h, 1600), 100);
}

// The resting step depends on the direction of the glide: coming from 768 it stops at 384, coming
// from 0 it stops at 383.
TEST (Engine, ClockAtHalfSettlesShortOfItsTargetFromEitherSide)
{
    EngineHarness fromBelow;
    fromBelow.controls.srrAmount = 0.5f;
    countTicks (fromBelow, 200000);
    EXPECT_EQ (currentStep (fromBelow.engine), 384);
    EXPECT_EQ (countTicks (fromBelow, 4000), 1000) << "d = 384 runs every fourth sample";

    EngineHarness fromAbove;
    fromAbove.controls.srrAmount = 1.0f;
    // The clock must first settle at step 0, or this engine would approach from 768 like the other
    // one.
    countTicks (fromAbove, 200000);
    fromAbove.controls.srrAmount = 0.5f;
    countTicks (fromAbove, 200000);
    EXPECT_EQ (currentStep (fromAbove.engine), 383);
}

TEST (Engine, MixZeroGivesTheInputExactly)
{
    EngineHarness h;
    h.setPlainWetPath();
    h.controls.mixAmount = 0.0f;
    // The low-pass gets working coefficients and a frequency below its fade, so any filtered
    // signal leaking into the output would break the exact comparison.
    h.engine.lpfCos = 0.3f;
    h.engine.lpfOneMinusAlpha = 0.8f;
    h.engine.lpfOnePlusAlpha = 1.2f;
    h.controls.lpfFrequency = 3000.0f;

    uint32_t noise = 1;
    for (int i = 0; i < 5000; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to -1 up to just below 1; for example
        // 12582912 gives 0.5.
        const float l = (float) (noise >> 8) / 8388608.0f - 1.0f;
        const float r = -0.5f * l + 0.125f;
        h.engine.process (l, r);
        ASSERT_EQ (h.engine.outL, l);
        ASSERT_EQ (h.engine.outR, r);
    }
}

TEST (Engine, LowPassFadesOutAtTheTopOfItsRange)
{
    // Same coefficients, three fade positions: 19000 gives the low-pass alone, 20000 the
    // high-passed blend alone and 19500 their average.
    std::vector<float> out[3];
    const float frequencies[3] = { 19000.0f, 19500.0f, 20000.0f };

    for (int k = 0; k < 3; ++k)
    {
        // A fresh engine for each frequency keeps filter and buffer state from carrying over
        // between runs.
        EngineHarness h;
        h.setPlainWetPath();
        h.engine.lpfCos = 0.2f;
        h.engine.lpfOneMinusAlpha = 0.7f;
        h.engine.lpfOnePlusAlpha = 1.3f;
        h.controls.lpfFrequency = frequencies[k];

        for (int i = 0; i < 64; ++i)
        {
            h.engine.process (i == 3 ? 1.0f : 0.0f, 0.0f);
            out[k].push_back (h.engine.outL);
        }
    }

    for (size_t i = 0; i < out[0].size(); ++i)
    {
        const float delayedInput = i == 4 ? 1.0f : 0.0f; // Warp delays by one tick
        EXPECT_EQ (out[2][i], delayedInput);
        // 19500 lies halfway between 19000 and 20000, so both weights are 0.5.
        EXPECT_EQ (out[1][i], out[0][i] * 0.5f + out[2][i] * 0.5f);
    }
    // Makes sure the low-pass really changes the signal; with equal outputs the average above
    // would prove nothing.
    EXPECT_NE (out[0], out[2]);
}

TEST (Engine, SwitchingClearsEveryBufferAndRebindsTheRunningInstances)
{
    EngineHarness h;
    h.setPlainWetPath();
    for (int i = 0; i < 10; ++i)
        h.engine.process (1.0f, -1.0f);

    // Only slot C changes, yet the buffers of all slots must come back zeroed.
    h.controls.currentAlgorithm[2] = 11;
    h.engine.switchAlgorithms();

    for (auto& slot : h.engine.slotMemories)
        for (uint32_t i = 0; i < slot.bufferSize; ++i)
            ASSERT_EQ (slot.buffer[i], 0.0f);
}

TEST (Engine, SwappingInZeroedSparesSoundsExactlyLikeClearingInPlace)
{
    EngineHarness spared (48000.0f, { 3, 5, 6, 0 }), inPlace (48000.0f, { 3, 5, 6, 0 });
    inPlace.engine.setSpareBuffers (false);
    inPlace.engine.prepare();
    inPlace.engine.switchAlgorithms();

    std::vector<float> out[2];
    uint32_t seed = 1;

    for (int change = 0; change < 4; ++change)
    {
        for (auto* h : { &spared, &inPlace })
            h->setPlainWetPath (change);

        for (int i = 0; i < 4000; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float x = (float) (int32_t) seed * 2.0e-10f;

            for (auto* h : { &spared, &inPlace })
            {
                h->engine.process (x, -x);
                out[h == &inPlace].push_back (h->engine.outL);
                out[h == &inPlace].push_back (h->engine.outR);
            }
        }

        // The zeroing thread has the buffers the last change left; a host's real-time pace gives it time.
        for (int waited = 0; ! spared.engine.sparesReady() && waited < 5000; ++waited)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_TRUE (spared.engine.sparesReady()) << "change " << change;

        const float* before = spared.engine.slotMemories[0].buffer;

        for (auto* h : { &spared, &inPlace })
        {
            h->controls.currentAlgorithm[change] = (5 * change + 1) % 12;
            h->engine.switchAlgorithms();
        }

        EXPECT_NE (spared.engine.slotMemories[0].buffer, before) << "the spares were swapped in";

        for (auto& slot : spared.engine.slotMemories)
            for (uint32_t i = 0; i < slot.addressableFloats; ++i)
                ASSERT_EQ (slot.buffer[i], 0.0f) << "change " << change;
    }

    EXPECT_EQ (out[0], out[1]);
    EXPECT_TRUE (std::any_of (out[0].begin(), out[0].end(), [] (float x) { return x != 0.0f; }));
}

namespace
{
    /** The address space the process has mapped, in bytes. */
    rlim_t mappedBytes()
    {
        unsigned long pages = 0;
        if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
        {
            if (std::fscanf (statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose (statm);
        }
        return (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE);
    }

    /** Prepares an engine at 48000 Hz, then at 768000 Hz with the address space limited to a
        little more than the process has; exits with 0 where that leaves no buffer in use.
    */
    [[noreturn]] void prepareWithoutEnoughMemory()
    {
        EngineHarness h;
        MirroredBuffer kept;
        kept.allocate (1024, false);
        kept.data()[7] = 0.5f;

        const rlimit limit { mappedBytes() + (48u << 20), RLIM_INFINITY };
        setrlimit (RLIMIT_AS, &limit);

        h.controls.sampleRate = 768000.0f; // sixteen times the memory
        bool threw = false;
        try
        {
            h.engine.prepare();
        }
        catch (...)
        {
            threw = true;
        }

        // A buffer that cannot be replaced stays as it was.
        const bool keptWhole = ! kept.allocate (1u << 30, false) && kept.size() == 1024 && kept.data()[7] == 0.5f;
        std::exit (! threw && ! h.engine.hasBuffers() && keptWhole ? 0 : 1);
    }
}

// Memory that cannot be had leaves the engine without buffers, which the processor passes audio
// through for, rather than with a buffer that is already freed.
TEST (EngineDeathTest, PreparationWithoutTheMemoryItNeedsLeavesNoBufferInUse)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (prepareWithoutEnoughMemory(), testing::ExitedWithCode (0), "");
}

TEST (Engine, ReleaseFreesTheBuffers)
{
    EngineHarness h;
    EXPECT_TRUE (h.engine.hasBuffers());
    h.engine.releaseBuffers();
    EXPECT_FALSE (h.engine.hasBuffers());
    // Preparing again after a release must allocate new buffers, so the engine can be reused.
    h.engine.prepare();
    EXPECT_TRUE (h.engine.hasBuffers());
}
