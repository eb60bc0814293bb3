/*
 * Drives three simple slot algorithms one tick at a time through an engine harness and checks the
 * samples they leave in their slot. The harness takes a sample rate and four algorithm numbers,
 * and the tests pick the slot they look at by index. The noise tests also follow the envelope and
 * the gate, which carry over from tick to tick.
 */
#include "EngineHarness.h"

#include "engine/algorithms/AlgoNoise.h"

#include <gtest/gtest.h>

TEST (SimpleSources, WarpDelaysByOneTickOnBothChannels)
{
    EngineHarness h (44100.0f, { 9, 11, 11, 11 });
    auto& warp = h.running (0);
    const auto& slot = h.engine.slotMemories[0];
    EXPECT_EQ (warp.getMemoryFrames(), 2u);

    for (int t = 0; t < 6; ++t)
    {
        // The impulse goes in at t = 2 and has to come out at t = 3 only. The two channels differ
        // in size and sign, so a swap or a mix of them would show.
        warp.process (t == 2 ? 0.75f : 0.0f, t == 2 ? -0.5f : 0.0f);
        EXPECT_EQ (slot.outL, t == 3 ? 0.75f : 0.0f) << t;
        EXPECT_EQ (slot.outR, t == 3 ? -0.5f : 0.0f) << t;
    }
}

TEST (SimpleSources, SilenceOutputsZero)
{
    EngineHarness h (48000.0f, { 11, 11, 11, 11 });
    auto& silence = h.running (1);
    silence.process (0.9f, -3.0f);
    EXPECT_EQ (h.engine.slotMemories[1].outL, 0.0f);
    EXPECT_EQ (h.engine.slotMemories[1].outR, 0.0f);
    EXPECT_EQ (silence.getMemoryFrames(), 0u);
}

TEST (SimpleSources, NoiseStaysClosedOnSilenceAndOnPureSideSignal)
{
    EngineHarness h (48000.0f, { 10, 11, 11, 11 });
    auto& noise = static_cast<AlgoNoise&> (h.running (0));
    const auto& slot = h.engine.slotMemories[0];

    for (int t = 0; t < 100; ++t)
    {
        noise.process (0.0f, 0.0f);
        // 0.5 and -0.5 cancel in a mono sum, so the envelope has to stay at exactly 0 however
        // often this repeats.
        noise.process (0.5f, -0.5f);
        ASSERT_EQ (slot.outL, 0.0f);
        ASSERT_EQ (slot.outR, 0.0f);
    }
    EXPECT_EQ (noise.getEnvelope(), 0.0f);
    EXPECT_EQ (noise.getGate(), 0.0f);
}

TEST (SimpleSources, NoiseSequenceGateAndRelease)
{
    EngineHarness h (48000.0f, { 10, 11, 11, 11 });
    auto& noise = static_cast<AlgoNoise&> (h.running (0));
    const auto& slot = h.engine.slotMemories[0];

    // The first tick from the initial register state: two consecutive register states.
    noise.process (1.0f, 1.0f);
    EXPECT_NEAR (slot.outL, 0.0264953f, 1e-7f);
    EXPECT_NEAR (slot.outR, 0.0220367f, 1e-7f);
    EXPECT_EQ (noise.getGate(), 1.0f);

    // After the input stops, the envelope falls by 0.9999 per tick while the gate holds ...
    int ticks = 0;
    for (;;)
    {
        noise.process (0.0f, 0.0f);
        ++ticks;
        if (noise.getEnvelope() <= 1.52587890625e-05f)
            break;
        ASSERT_EQ (noise.getGate(), 1.0f);
    }
    // The threshold is 2^-16: ln (2^-16) / ln (0.9999) is about 110,898 ticks.
    EXPECT_NEAR (ticks, std::log (1.52587890625e-05) / std::log (0.9999), 50.0); // 0.9999 is not exact in float

    // ... then the gate decays by 0.99999 per tick.
    EXPECT_EQ (noise.getGate(), 0.99999f);
    for (int t = 0; t < 100000; ++t)
        noise.process (0.0f, 0.0f);
    EXPECT_NEAR (noise.getGate(), std::exp (-1.0f), 0.01f);

    for (int t = 0; t < 50; ++t)
    {
        noise.process (0.0f, 0.0f);
        ASSERT_GE (slot.outL, 0.0f);
        ASSERT_LT (slot.outL, 0.03125f);
    }
}
