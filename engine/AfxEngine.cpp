#include "AfxEngine.h"

#include "algorithms/AlgoNoise.h"
#include "algorithms/AlgoPingpong.h"
#include "algorithms/AlgoPlate.h"
#include "algorithms/AlgoRoom.h"
#include "algorithms/AlgoShim2.h"
#include "algorithms/AlgoShimdown.h"
#include "algorithms/AlgoShimnew.h"
#include "algorithms/AlgoSilence.h"
#include "algorithms/AlgoSkynet1.h"
#include "algorithms/AlgoSkynet2.h"
#include "algorithms/AlgoSpring3.h"
#include "algorithms/AlgoWarp.h"
#include "ExactMath.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
    /** Builds one instance of the class with algorithm index `index`, in choice-list order. */
    std::unique_ptr<AbstractAlgo> createAlgorithm (int index)
    {
        // The index is the one stored in controls->currentAlgorithm, so reordering the cases
        // changes which algorithm a stored choice selects.
        switch (index)
        {
            case 0:  return std::make_unique<AlgoRoom>();
            case 1:  return std::make_unique<AlgoPlate>();
            case 2:  return std::make_unique<AlgoSpring3>();
            case 3:  return std::make_unique<AlgoPingpong>();
            case 4:  return std::make_unique<AlgoSkynet1>();
            case 5:  return std::make_unique<AlgoSkynet2>();
            case 6:  return std::make_unique<AlgoShimnew>();
            case 7:  return std::make_unique<AlgoShim2>();
            case 8:  return std::make_unique<AlgoShimdown>();
            case 9:  return std::make_unique<AlgoWarp>();
            case 10: return std::make_unique<AlgoNoise>();
            default: return std::make_unique<AlgoSilence>();
        }
    }
}

// Gives the smallest power of two above m: 100 becomes 236, smears to 255, and 255 - 127 leaves
// 128. An m of 128 gives 256, and 0 gives 0.
uint32_t AfxEngine::bufferFramesFor (uint32_t m) noexcept
{
    // Smear the bits of 2m | m downwards and keep the highest one.
    uint32_t v = (2u * m) | m;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v - (v >> 1);
}

// Keeps the address of c and reads its values live from then on, so the controls must outlive the
// engine.
AfxEngine::AfxEngine (const EngineControls& c)
    : controls (&c)
{
    for (int k = 0; k < numAlgorithms; ++k)
        for (int j = 0; j < numSlots; ++j)
        {
            // Each slot has its own instance of every algorithm, so two slots can run the same one
            // without sharing filter states. The vector owns the instances; the table's raw
            // pointers survive its growth because the objects themselves do not move.
            instances.push_back (createAlgorithm (k));
            algorithmTable[k][j] = instances.back().get();
        }

    // The clock's phase increments: 2^32 * 2^(-i/192), one 192nd of an octave apart; entry 0 is 0.
    // The engine's own exp2 builds the same table everywhere (a test checks every entry).
    for (int i = 1; i < srrTableSize; ++i)
        srrTable[i] = (uint32_t) ExactMath::roundToInteger (ExactMath::exp2 (-i / 192.0) * 4294967296.0);
}

AfxEngine::~AfxEngine()
{
    releaseBuffers();
}

bool AfxEngine::needsPreparing() const noexcept
{
    return ! hasBuffers() || sampleRate != controls->sampleRate || buffersMirrored != mirrorBuffers
        || buffersSpared != spareBuffers;
}

void AfxEngine::prepare()
{
    // The zeroing thread lets go of the spares before they are replaced.
    releaseBuffers();

    sampleRate = controls->sampleRate;
    rateRatio = sampleRate / 48000.0f;

    // Measure with the column-0 instances; this leaves their settings in slot 0's modulators.
    uint32_t mostFrames = 0;

    for (int k = 0; k < numAlgorithms; ++k)
    {
        auto* algo = algorithmTable[k][0];
        algo->prepare (this, slotMemories, 0, controls);
        mostFrames = std::max (mostFrames, algo->getMemoryFrames());
    }

    hpfStateL = hpfStateR = 0.0f;
    lpfQ = 1.41f;

    const uint32_t frames = bufferFramesFor (mostFrames);
    const uint32_t floats = 2u * frames;
    buffersMirrored = mirrorBuffers;
    buffersSpared = spareBuffers;

    for (int j = 0; j < numSlots; ++j)
    {
        if (! bufferStorage[j].allocate (floats, mirrorBuffers, bufferPageBytes)) // zeroed
        {
            releaseBuffers();
            return;
        }

        auto& slot = slotMemories[j];
        slot.rateRatio = rateRatio;
        slot.bufferSize = floats;
        bindBuffer (j);
        slot.resetWorkingRegisters();
        slot.writeIndex = floats - 2u;
    }

    // The measuring left other algorithms' settings in slot 0: the running ones take theirs back,
    // so that every tick until the next swap runs laid out for this rate.
    prepareRunningAlgorithms();

    // Without spares every change clears in place, as it must anyway when they are not ready.
    bool spares = spareBuffers;
    for (auto& spare : spareStorage)
        spares = spares && spare.allocate (floats, mirrorBuffers, bufferPageBytes);

    if (spares)
    {
        spareState.store (SpareState::zeroed);
        SpareBufferZeroer::attach (*this);
    }
    else
    {
        for (auto& spare : spareStorage)
            spare.release();
    }
}

void AfxEngine::bindBuffer (int j) noexcept
{
    slotMemories[j].buffer = bufferStorage[j].data();
    slotMemories[j].addressableFloats = bufferStorage[j].addressableFloats();
}

void AfxEngine::prepareRunningAlgorithms() noexcept
{
    for (int letter = 0; letter < numSlots; ++letter)
    {
        const int j = slotIndexOfLetter[letter];
        algorithmTable[controls->currentAlgorithm[letter]][j]->prepare (this, slotMemories, j, controls);
    }
}

void AfxEngine::switchAlgorithms() noexcept
{
    prepareRunningAlgorithms();

    if (spareState.load (std::memory_order_acquire) == SpareState::zeroed)
    {
        for (int j = 0; j < numSlots; ++j)
        {
            bufferStorage[j].swap (spareStorage[j]);
            bindBuffer (j);
        }

        spareState.store (SpareState::dirty, std::memory_order_release);
    }
    else
    {
        for (auto& slot : slotMemories)
            std::fill (slot.buffer, slot.buffer + slot.bufferSize, 0.0f);
    }
}

void AfxEngine::zeroSpares() noexcept
{
    if (spareState.load (std::memory_order_acquire) != SpareState::dirty)
        return;

    for (auto& spare : spareStorage)
        std::fill (spare.data(), spare.data() + spare.size(), 0.0f);

    spareState.store (SpareState::zeroed, std::memory_order_release);
}

void AfxEngine::reset() noexcept
{
    // Covers the idle instances too, so that one switched in later does not bring back an old
    // feedback state.
    for (auto& instance : instances)
        instance->clearRunningState();

    for (auto& slot : slotMemories)
    {
        // Starting from a new record clears every field that is not copied below, so a field that
        // must survive a reset has to be added here. The LFO settings written by configureSineLfo
        // live in the record as well and need a new preparation afterwards.
        SlotMemory fresh;
        fresh.buffer = slot.buffer;
        fresh.bufferSize = slot.bufferSize;
        fresh.addressableFloats = slot.addressableFloats;
        fresh.rateRatio = slot.rateRatio;
        fresh.writeIndex = slot.bufferSize - 2u; // where `prepare` starts it
        slot = fresh;

        // After releaseBuffers the pointer is null although bufferSize is not 0.
        if (slot.buffer != nullptr)
            std::fill (slot.buffer, slot.buffer + slot.bufferSize, 0.0f);
    }

    clearFilterStates();
    std::fill (std::begin (srrSmoother), std::end (srrSmoother), 0.0f);
    srrIncrement = srrPreviousPhase = srrPhase = 0;
    outL = outR = 0.0f;
}

// Brings one slot back to silence while the others play on. The preparation alone is not enough:
// it leaves the running state, the buffer and the working registers, any of which could feed the
// bad values back in.
void AfxEngine::restartSlot (int slot) noexcept
{
    int letter = 0;
    // Reverse lookup from slot index to letter. It has no end test, so slot must be one of the
    // indices in slotIndexOfLetter.
    while (slotIndexOfLetter[letter] != slot)
        ++letter;

    auto* algo = algorithmTable[controls->currentAlgorithm[letter]][slot];
    algo->prepare (this, slotMemories, slot, controls);
    algo->clearRunningState();

    auto& record = slotMemories[slot];
    std::fill (record.buffer, record.buffer + record.bufferSize, 0.0f);
    record.resetWorkingRegisters();
}

bool AfxEngine::filterStatesUsable() const noexcept
{
    // These states feed back into themselves, so a single NaN among them would spoil every later
    // output.
    for (float state : { hpfStateL, hpfStateR, lpfX1L, lpfX1R, lpfX2L, lpfX2R, lpfY1L, lpfY1R, lpfY2L, lpfY2R })
        if (! isUsable (state, filterStateBound))
            return false;

    return true;
}

void AfxEngine::clearFilterStates() noexcept
{
    hpfStateL = hpfStateR = 0.0f;
    lpfX1L = lpfX1R = lpfX2L = lpfX2R = lpfY1L = lpfY1R = lpfY2L = lpfY2R = 0.0f;
}

void AfxEngine::releaseBuffers()
{
    if (spareState.load() != SpareState::none)
        SpareBufferZeroer::detach (*this);

    spareState.store (SpareState::none);

    for (int j = 0; j < numSlots; ++j)
    {
        bufferStorage[j].release();
        spareStorage[j].release();
        slotMemories[j].buffer = nullptr;
        slotMemories[j].addressableFloats = 0;
    }
}

bool AfxEngine::stepClock() noexcept
{
    // Each of the three smoothers follows the one before it by about 0.000328 of the distance per
    // sample, a time constant of roughly 3050 samples. The factor is not scaled by the sample
    // rate.
    const float c = 0.000082f * 2.0f * 2.0f;
    auto& s = srrSmoother;
    s[0] += c * (controls->srrAmount - s[0]);
    s[1] += c * (s[0] - s[1]);
    s[2] += c * (s[1] - s[2]);

    // A smoothed amount of 1 gives index 0, 0.75 gives 192 and 0 gives 768. Entry 192 is half a
    // cycle, a tick every second sample; entry 768 is a sixteenth. The clamp keeps the table
    // access in range.
    int d = (int) ((1.0f - s[2]) * 768.0f);
    d = d < 0 ? 0 : (d > 768 ? 768 : d);

    srrIncrement = srrTable[d];
    srrPreviousPhase = srrPhase;
    srrPhase = srrPhase + srrIncrement;

    // A tick is the wrap of the 32-bit phase. Index 0 has an increment of 0 and would never wrap,
    // so full rate is tested by itself.
    return srrPhase < srrPreviousPhase || d == 0;
}

void AfxEngine::process (float inL, float inR) noexcept
{
    if (stepClock())
        for (int letter = 0; letter < numSlots; ++letter)
        {
            const int j = slotIndexOfLetter[letter];
            algorithmTable[controls->currentAlgorithm[letter]][j]->process (inL, inR);

            // Checked before the blend, so that the slot is restarted before its output can reach
            // the filters.
            if (! (isUsable (slotMemories[j].outL, slotOutputBound) && isUsable (slotMemories[j].outR, slotOutputBound)))
                restartSlot (j);
        }

    // Blend, in the term order slot index 1, 0, 2, 3.
    const float v = controls->level;
    const auto* w = controls->slotWeight;
    const auto* m = slotMemories;
    // Float sums depend on their order, so mixSlots brackets these terms in the same way; change
    // both together.
    const float blendL = ((v * m[1].outL * w[1] + v * m[0].outL * w[0]) + v * m[2].outL * w[2]) + v * m[3].outL * w[3];
    const float blendR = ((v * m[1].outR * w[1] + v * m[0].outR * w[0]) + v * m[2].outR * w[2]) + v * m[3].outR * w[3];

    // One-pole high-pass: the input minus its low-passed copy.
    hpfStateL += hpfCoefficient * (blendL - hpfStateL);
    hpfStateR += hpfCoefficient * (blendR - hpfStateR);
    const float hL = blendL - hpfStateL;
    const float hR = blendR - hpfStateR;

    // Resonant low-pass biquad, direct form I.
    const float oneMinusCos = 1.0f - lpfCos;
    const float twoCos = 2.0f * lpfCos;
    // For a constant input h the numerator settles at 2h(1 - cos) and the feedback terms balance
    // it at y = h, so the low-pass has unity gain at 0 Hz.
    const float yL = (((hL + lpfX2L) * 0.5f + lpfX1L) * oneMinusCos + lpfY1L * twoCos - lpfOneMinusAlpha * lpfY2L) / lpfOnePlusAlpha;
    const float yR = (((hR + lpfX2R) * 0.5f + lpfX1R) * oneMinusCos + lpfY1R * twoCos - lpfOneMinusAlpha * lpfY2R) / lpfOnePlusAlpha;
    // The older value must be overwritten first; in the other order both delays would hold the
    // newest sample.
    lpfX2L = lpfX1L; lpfX1L = hL; lpfY2L = lpfY1L; lpfY1L = yL;
    lpfX2R = lpfX1R; lpfX1R = hR; lpfY2R = lpfY1R; lpfY1R = yR;

    // Near the top of its range the low-pass fades out, so that 20 kHz means "no low-pass".
    const float f = controls->lpfFrequency;
    // At 19500 Hz r is 0.5, and at 20000 Hz it is 1, where the low-pass output drops out. The
    // filter keeps running there, so its states are current when the frequency comes down again.
    const float r = f >= 19000.0f ? (f - 19000.0f) / 1000.0f : 0.0f;
    const float filteredL = yL * (1.0f - r) + hL * r;
    const float filteredR = yR * (1.0f - r) + hR * r;

    const float mix = controls->mixAmount;
    outL = (1.0f - mix) * inL + mix * filteredL;
    outR = mix * filteredR + (1.0f - mix) * inR;

    // The bad states have already shaped this sample, so it is silenced as well as the states
    // being cleared.
    if (! filterStatesUsable())
    {
        clearFilterStates();
        outL = outR = 0.0f;
    }
}

//==============================================================================
void AfxEngine::processBlock (int begin, int end) noexcept
{
    // An empty range can come before the first swap, when the running instances are not bound yet.
    if (begin >= end)
        return;

    runClock (begin, end);
    const bool everySampleTicks = std::memchr (ticks + begin, 0, (size_t) (end - begin)) == nullptr;

    for (int letter = 0; letter < numSlots; ++letter)
    {
        const int j = slotIndexOfLetter[letter];
        const TickRun run { block.input, &block.controls[0][Block::decay], block.controlsHeld ? 0 : 4, ticks, slotOutputs[j],
                            begin, end, everySampleTicks };
        algorithmTable[controls->currentAlgorithm[letter]][j]->processRun (run);
    }

    // The mix checks the slot outputs as it reads them (its low-pass recursion leaves time for
    // that); where one has run away, it keeps its states and the runs are guarded, then mixed
    // again. The slots are independent, so guarding them after all the runs changes nothing.
    if (! mixSlots (begin, end))
    {
        for (int letter = 0; letter < numSlots; ++letter)
            guardSlotRun (slotIndexOfLetter[letter], begin, end);

        mixSlots (begin, end);
    }

    if (! filterStatesUsable())
    {
        clearFilterStates();
        std::fill (block.output + 2 * begin, block.output + 2 * end, 0.0f);
        outL = outR = 0.0f;
    }
}

bool AfxEngine::allUsable (const float* x, int count, float bound) noexcept
{
    // Four samples at a time: |x| > bound, or unordered (NaN), marks a lane.
    const lanes::Floats magnitudeBits = lanes::magnitudeBits();
    const lanes::Floats limit = lanes::all (bound);
    lanes::Floats outside = lanes::zero();
    int i = 0;

    for (; i + 4 <= count; i += 4)
        outside = lanes::bitOr (outside, lanes::notLessOrEqual (lanes::bitAnd (lanes::load (x + i), magnitudeBits), limit));

    if (i < count)
        outside = lanes::bitOr (outside, lanes::notLessOrEqual (lanes::bitAnd (Stereo::load (x + i).v, magnitudeBits), limit));

    return lanes::signBits (outside) == 0;
}

void AfxEngine::guardSlotRun (int j, int begin, int end) noexcept
{
    float* const output = slotOutputs[j];

    if (allUsable (output + 2 * begin, 2 * (end - begin), slotOutputBound))
        return;

    // The literal path restarts the slot at the tick that ran away; here the rest of the run is
    // silenced and the slot starts again from silence with the next run.
    int first = 2 * begin;
    // Ends without a bounds test because allUsable has just found a sample outside the bound.
    while (isUsable (output[first], slotOutputBound))
        ++first;

    // Clearing the lowest bit steps back to the left sample of the frame: 13, the right sample of
    // frame 6, becomes 12, so both channels fall silent together.
    std::fill (output + (first & ~1), output + 2 * end, 0.0f);
    restartSlot (j);
}

QUORVELLE_SIMD_CLONES void AfxEngine::runClock (int begin, int end) noexcept
{
    return simd::inBestEncoding ([&] QUORVELLE_INLINE_LAMBDA
    {
        const float c = 0.000082f * 2.0f * 2.0f;
        float s0 = srrSmoother[0], s1 = srrSmoother[1], s2 = srrSmoother[2];
        uint32_t increment = srrIncrement, previousPhase = srrPreviousPhase, phase = srrPhase;

        // Once the three smoothers have come to rest on a constant control value, every sample
        // computes the same clock step: only the phase moves.
        const float amount = block.controls[begin][Block::srrAmount];
        bool atRest = s0 + c * (amount - s0) == s0 && s1 + c * (s0 - s1) == s1 && s2 + c * (s1 - s2) == s2;

        if (! block.controlsHeld)
            for (int i = begin + 1; i < end && atRest; ++i)
                atRest = block.controls[i][Block::srrAmount] == amount;

        if (atRest)
        {
            int d = (int) ((1.0f - s2) * 768.0f);
            d = d < 0 ? 0 : (d > 768 ? 768 : d);
            increment = srrTable[d];

            if (d == 0)
            {
                // The clock at full rate: every sample ticks, and the phase moves on by whole steps
                // (modulo 2^32, as step by step).
                std::memset (ticks + begin, 1, (size_t) (end - begin));
                previousPhase = phase + increment * (uint32_t) (end - begin - 1);
                phase = previousPhase + increment;
            }
            else
            {
                for (int i = begin; i < end; ++i)
                {
                    previousPhase = phase;
                    phase = phase + increment;
                    ticks[i] = phase < previousPhase ? 1 : 0;
                }
            }
        }
        else
        {
            for (int i = begin; i < end; ++i)
            {
                s0 += c * (block.controls[i][Block::srrAmount] - s0);
                s1 += c * (s0 - s1);
                s2 += c * (s1 - s2);

                int d = (int) ((1.0f - s2) * 768.0f);
                d = d < 0 ? 0 : (d > 768 ? 768 : d);

                increment = srrTable[d];
                previousPhase = phase;
                phase = phase + increment;
                ticks[i] = (phase < previousPhase || d == 0) ? 1 : 0;
            }
        }

        srrSmoother[0] = s0;
        srrSmoother[1] = s1;
        srrSmoother[2] = s2;
        srrIncrement = increment;
        srrPreviousPhase = previousPhase;
        srrPhase = phase;
    });
}

QUORVELLE_SIMD_CLONES bool AfxEngine::mixSlots (int begin, int end) noexcept
{
    return simd::inBestEncoding ([&] QUORVELLE_INLINE_LAMBDA
    {
        // Left and right side by side: the same operations on both channels.
        const float hpfC = hpfCoefficient;
        const float oneMinusCos = 1.0f - lpfCos;
        const float twoCos = 2.0f * lpfCos;
        const float oneMinusAlpha = lpfOneMinusAlpha;
        const float onePlusAlpha = lpfOnePlusAlpha;
        const float f = controls->lpfFrequency;
        const float r = f >= 19000.0f ? (f - 19000.0f) / 1000.0f : 0.0f;

        Stereo hs = Stereo::of (hpfStateL, hpfStateR);
        Stereo x1 = Stereo::of (lpfX1L, lpfX1R), x2 = Stereo::of (lpfX2L, lpfX2R);
        Stereo y1 = Stereo::of (lpfY1L, lpfY1R), y2 = Stereo::of (lpfY2L, lpfY2R);
        Stereo out = Stereo::of (outL, outR);

        // Lanes of slot outputs that are not usable (see allUsable).
        const lanes::Floats magnitudeBits = lanes::magnitudeBits();
        const lanes::Floats limit = lanes::all (slotOutputBound);
        lanes::Floats outside = lanes::zero();

        // Sample i, at level v, slot weights w and mix amount `mix`.
        const auto mixSample = [&] (int i, float v, lanes::Floats w, float mix) QUORVELLE_LAMBDA_ALWAYS_INLINE
        {
            const auto weight = [w] (auto lane) { return Stereo { lanes::shuffle<decltype (lane)::value, decltype (lane)::value, decltype (lane)::value, decltype (lane)::value> (w, w) }; };
            const auto slot = [this, i] (int j) { return Stereo::load (slotOutputs[j] + 2 * i); };

            for (int j = 0; j < numSlots; j += 2)
                outside = lanes::bitOr (outside, lanes::notLessOrEqual (lanes::bitAnd (lanes::lowHalves (slot (j).v, slot (j + 1).v), magnitudeBits), limit));

            // Blend, in the term order slot index 1, 0, 2, 3.
            const Stereo blend = ((v * slot (1) * weight (std::integral_constant<int, 1>()) + v * slot (0) * weight (std::integral_constant<int, 0>()))
                                     + v * slot (2) * weight (std::integral_constant<int, 2>()))
                                 + v * slot (3) * weight (std::integral_constant<int, 3>());

            hs = hs + hpfC * (blend - hs);
            const Stereo h = blend - hs;

            const Stereo y = (((h + x2) * 0.5f + x1) * oneMinusCos + y1 * twoCos - oneMinusAlpha * y2) / onePlusAlpha;
            x2 = x1; x1 = h; y2 = y1; y1 = y;

            const Stereo filtered = y * (1.0f - r) + h * r;

            out = (1.0f - mix) * Stereo::load (block.input + 2 * i) + mix * filtered;
            out.store (block.output + 2 * i);
        };

        // Where the controls hold still over the block, what the mix derives from them (the
        // weights' lanes, the mix's complement) is worked out once, not per sample.
        if (block.controlsHeld)
        {
            const float v = block.controls[begin][Block::level];
            const lanes::Floats w = lanes::loadAligned (block.slotWeight[begin]);
            const float mix = block.controls[begin][Block::mixAmount];

            for (int i = begin; i < end; ++i)
                mixSample (i, v, w, mix);
        }
        else
        {
            for (int i = begin; i < end; ++i)
                mixSample (i, block.controls[i][Block::level], lanes::loadAligned (block.slotWeight[i]), block.controls[i][Block::mixAmount]);
        }

        if (lanes::signBits (outside) != 0)
            return false;

        hpfStateL = hs.left(); hpfStateR = hs.right();
        lpfX1L = x1.left(); lpfX1R = x1.right(); lpfX2L = x2.left(); lpfX2R = x2.right();
        lpfY1L = y1.left(); lpfY1R = y1.right(); lpfY2L = y2.left(); lpfY2R = y2.right();
        outL = out.left();
        outR = out.right();
        return true;
    });
}
