// The toolkit the algorithms are written with: delay-line and tap registries, LFOs and the read and
// allpass primitives of the slot memory.

#include "EngineHarness.h"

#include <gtest/gtest.h>

namespace
{
    /** An algorithm with two lines and one tap, to exercise the registries. */
    class TwoLines : public AbstractAlgo
    {
    public:
        // Registration order sets the layout: layoutDelays puts first at frame 0 and second behind
        // it.
        TwoLines()
        {
            registerDelayLine (first, 180.0f);
            registerDelayLine (second, 3837.0f);
            registerTapOffset (tap, 35.0f);
        }

        // Needs bindTo first, since the settings land in the bound slot record, in sineLfos[k].
        void configure (int k, float depth, float rate, uint32_t offset) { configureSineLfo (k, depth, rate, offset); }
        void bindTo (AfxEngine& e, SlotMemory* memories) { bind (&e, memories, 0, e.controls); }

        DelayLine first, second;
        TapOffset tap;
    };

    /** A slot record with a small buffer of its own. */
    struct SmallSlot
    {
        // 64 floats are 32 stereo frames. The slot points into this vector, so a copied SmallSlot
        // would still work on the original's buffer.
        std::vector<float> storage = std::vector<float> (64, 0.0f);
        SlotMemory slot;

        SmallSlot()
        {
            slot.buffer = storage.data();
            slot.bufferSize = 64;
            slot.writeIndex = 0;
            slot.rateRatio = 1.0f;
        }

        void setFrame (int32_t p, float l, float r)
        {
            slot.left (p) = l;
            slot.right (p) = r;
        }
    };
}

TEST (Framework, LayoutScalesAndSeparatesLines)
{
    struct Case { float ratio; int32_t first, second, tap; };
    // Scaled lengths round up: at 44.1 kHz the ratio is 0.91875, so 180 gives 165.375 and becomes
    // 166, and the tap's 35 becomes 33.
    for (auto c : { Case { 1.0f, 180, 3837, 35 }, Case { 44100.0f / 48000.0f, 166, 3526, 33 }, Case { 2.0f, 360, 7674, 70 } })
    {
        TwoLines algo;
        algo.layoutDelays (c.ratio);
        algo.scaleTaps (c.ratio);
        EXPECT_EQ (algo.first.start, 0);
        EXPECT_EQ (algo.first.length, c.first);
        EXPECT_EQ (algo.first.end, c.first);
        // A line of length n takes n + 1 frames, start and end included, so at ratio 1 the two
        // need 181 + 3838 = 4019 frames.
        EXPECT_EQ (algo.second.start, c.first + 1);
        EXPECT_EQ (algo.second.end, c.first + 1 + c.second);
        EXPECT_EQ (algo.getMemoryFrames(), (uint32_t) (c.first + 1 + c.second + 1));
        EXPECT_EQ (algo.tap.offset, c.tap);
    }
}

TEST (Framework, WriteIndexStepsBackOneFrameAndWraps)
{
    SmallSlot s;
    s.slot.stepWriteIndex();
    // The index counts floats, two to a frame, so a step back from 0 lands on 64 - 2 = 62.
    EXPECT_EQ (s.slot.writeIndex, 62u);
    s.slot.stepWriteIndex();
    EXPECT_EQ (s.slot.writeIndex, 60u);
}

TEST (Framework, ValueWrittenAtStartIsReadAtEndAfterLengthTicks)
{
    for (float rate : { 44100.0f, 48000.0f, 96000.0f })
    {
        TwoLines algo;
        algo.layoutDelays (rate / 48000.0f);
        std::vector<float> storage (2 * 16384, 0.0f);
        SlotMemory slot;
        slot.buffer = storage.data();
        slot.bufferSize = (uint32_t) storage.size();

        slot.stepWriteIndex();
        slot.accL = 1.0f;
        slot.accR = -1.0f;
        slot.delayWrite (algo.second);

        // The step comes before the read, so t counts the steps since the write. Reading at each t
        // catches a value that turns up early as well as one that is late.
        for (int t = 1; t <= algo.second.length; ++t)
        {
            slot.stepWriteIndex();
            slot.delayRead (algo.second);
            ASSERT_EQ (slot.readL, t == algo.second.length ? 1.0f : 0.0f) << rate << " " << t;
            ASSERT_EQ (slot.readR, t == algo.second.length ? -1.0f : 0.0f);
        }
    }
}

TEST (Framework, SineTableAndLfoValuesAtTheQuarterPoints)
{
    // The table climbs from the midpoint to the peak in a quarter of the wave. The cases below
    // expect the lower half as 65535 minus the upper: 32767 at index 32768 and 0 at 49152.
    EXPECT_EQ (SineTable::values[0], 32768);
    EXPECT_EQ (SineTable::values[16383], 65535);

    SmallSlot s;
    auto& lfo = s.slot.sineLfos[1];
    lfo.depth = 0.5f;
    lfo.increment = 0;

    struct Case { uint32_t index; float expected; };
    for (auto c : { Case { 0, 32768.0f }, Case { 16384, 65535.0f }, Case { 32768, 32767.0f }, Case { 49152, 0.0f } })
    {
        lfo.phaseOffset = c.index << 16;
        s.slot.stepSineLfo (1);
        EXPECT_EQ (lfo.value, c.expected * 0.5f) << c.index;
    }
}

TEST (Framework, LfoSettingsScaleWithTheSampleRate)
{
    EngineHarness h (96000.0f);
    TwoLines algo;
    algo.bindTo (h.engine, h.engine.slotMemories);
    algo.configure (2, 53.0f, 2084.8486f, 0x2AAAAAAAu);

    const auto& lfo = h.engine.slotMemories[0].sineLfos[2];
    // At twice 48 kHz the depth doubles and the increment halves, 2084.8486 / 2 = 1042.4, cut to
    // 1042. The phase offset is a share of the cycle and stays as given.
    EXPECT_EQ (lfo.depth, 2.0f * 53.0f / 65536.0f);
    EXPECT_EQ (lfo.increment, 1042u);
    EXPECT_EQ (lfo.phaseOffset, 0x2AAAAAAAu);
}

TEST (Framework, MeasuringBeforeTheSlotKnowsItsRateLeavesNoUndefinedIncrement)
{
    EngineControls controls;
    AfxEngine engine (controls);
    engine.rateRatio = 1.0f;
    TwoLines algo;
    algo.bindTo (engine, engine.slotMemories); // the record's rate ratio is still 0
    algo.configure (0, 53.0f, 2084.8486f, 0);
    // Dividing by a ratio of 0 gives infinity, and converting that to an unsigned integer is
    // undefined in C++, so the increment has to come out as 0.
    EXPECT_EQ (engine.slotMemories[0].sineLfos[0].increment, 0u);
}

TEST (Framework, RampLfoIsASawtoothInItsRange)
{
    SmallSlot s;
    auto& ramp = s.slot.rampLfos[0];
    // One 4096th of the 32-bit phase, so a step moves the value by 1. The first step from phase 0
    // lands at the top, the next goes down.
    ramp.increment = 1u << 20;
    ramp.phase = 0;
    s.slot.stepRampLfo (0);
    EXPECT_EQ (ramp.value, 4095.0f);
    s.slot.stepRampLfo (0);
    EXPECT_EQ (ramp.value, 4094.0f);
}

TEST (Framework, InterpolatedReadBlendsTowardsTheOlderFrame)
{
    SmallSlot s;
    for (int p = 0; p < 32; ++p)
        s.setFrame (p, (float) p, (float) (100 + p));

    // Each channel has its own position: left reads at 2 + 1.0, right at 2 + 1.5, halfway between
    // 103 and 104.
    s.slot.readInterpolated (2, 1.0f, 1.5f);
    EXPECT_EQ (s.slot.accL, 3.0f);
    EXPECT_EQ (s.slot.accR, 103.5f);

    s.slot.readInterpolated (0, 31.0f, 0.25f); // wraps to frame 0 for the older partner
    EXPECT_EQ (s.slot.accL, 31.0f);
    EXPECT_EQ (s.slot.accR, 100.25f);
}

TEST (Framework, PitchShiftedReadCrossfadesIntoItsPartnerAtTheTop)
{
    std::vector<float> storage (2 * 8192, 0.0f);
    SlotMemory slot;
    slot.buffer = storage.data();
    slot.bufferSize = (uint32_t) storage.size();
    slot.rateRatio = 1.0f;
    for (int p = 0; p < 8192; ++p)
    {
        slot.left (p) = (float) p;
        slot.right (p) = (float) -p;
    }

    // Below 3840 the read sits at start + 256 + position, interpolated, no partner.
    slot.readPitchShifted (10, 100.5f);
    EXPECT_EQ (slot.accL, 366.5f);
    EXPECT_EQ (slot.accR, -366.5f);

    // Halfway through the band the partner (at start + D) has half the weight.
    slot.readPitchShifted (10, 3968.0f);
    // The band starts at 3840 and is 256 wide, so here D is 128 and both weights are 0.5.
    EXPECT_FLOAT_EQ (slot.accL, 0.5f * (10 + 128) + 0.5f * (10 + 256 + 3968));

    // Near the top the result approaches the partner alone.
    slot.readPitchShifted (10, 4095.9f);
    EXPECT_NEAR (slot.accL, 10.0f + 255.9f, 1.0f);
    EXPECT_NEAR (slot.accR, -(10.0f + 255.9f), 1.0f);
}

TEST (Framework, AllpassKeepsChannelsApartAndShortensTheRight)
{
    SmallSlot s;
    DelayLine line;
    line.start = 0;
    line.length = 8;
    line.end = 8;
    // Left is due at frame 8, right at frame 6. The 5 and the 7 are decoys that show up if a
    // channel reads the other's frame.
    s.setFrame (8, 1.0f, 5.0f);
    s.setFrame (6, 7.0f, 2.0f);

    s.slot.accL = 0.5f;
    s.slot.accR = 0.25f;
    s.slot.allpass (line, 0.65f, 2);

    EXPECT_EQ (s.slot.readL, 1.0f);
    EXPECT_EQ (s.slot.readR, 2.0f) << "the right channel reads two frames earlier";
    // The line stores the input plus the coefficient times the read, 1.15 on the left; the output
    // is the read minus the coefficient times the stored value.
    const float writtenL = 0.5f + 0.65f * 1.0f;
    const float writtenR = 0.25f + 0.65f * 2.0f;
    EXPECT_EQ (s.slot.left (0), writtenL);
    EXPECT_EQ (s.slot.right (0), writtenR);
    EXPECT_EQ (s.slot.accL, 1.0f - 0.65f * writtenL);
    EXPECT_EQ (s.slot.accR, 2.0f - 0.65f * writtenR);
}

TEST (Framework, SplitAllpassReadsOneLineAndWritesTheOther)
{
    std::vector<float> storage (64, 0.0f);
    SlotMemory slot;
    slot.buffer = storage.data();
    slot.bufferSize = 64;
    const DelayLine written { 4.0f, 0, 4, 4 };
    const DelayLine read { 3.0f, 5, 8, 3 };
    slot.left (8) = 1.0f;
    slot.right (8) = 2.0f;

    slot.accL = 1.5f;
    slot.accR = 0.25f;
    slot.splitAllpass (read, written, -0.5f);

    // Left stores 1.5 - 0.5 * 1 = 1 and puts out 1 + 0.5 * 1 = 1.5, the negative coefficient
    // turning both signs round.
    EXPECT_EQ (slot.left (0), 1.0f);
    EXPECT_EQ (slot.right (0), -0.75f);
    EXPECT_EQ (slot.left (5), 0.0f) << "the read line's input stays untouched";
    EXPECT_EQ (slot.accL, 1.5f);
    EXPECT_EQ (slot.accR, 2.0f - 0.375f);
}
