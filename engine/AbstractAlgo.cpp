/*
 * Binds an algorithm to a slot's record and turns nominal delay lengths and tap offsets into frame
 * counts at the current rate. Registration comes first, then bind, then layoutDelays and
 * scaleTaps, whose results ticksCanPair compares. The default processRun repeats the record's last
 * output pair.
 */
#include "AbstractAlgo.h"

#include "AfxEngine.h"

#include <cmath>

void AbstractAlgo::prepare (AfxEngine*, SlotMemory*, int32_t, const EngineControls*) {}

void AbstractAlgo::process (float, float) {}

void AbstractAlgo::processRun (const TickRun& run)
{
    // Like `process`, the base steps nothing: the slot's output holds.
    const auto& s = slot();

    for (int i = run.begin; i < run.end; ++i)
    {
        run.output[2 * i] = s.outL;
        run.output[2 * i + 1] = s.outR;
    }
}

void AbstractAlgo::bind (AfxEngine* e, SlotMemory* memories, int32_t index, const EngineControls* c) noexcept
{
    engine = e;
    slotMemories = memories;
    slotIndex = index;
    controls = c;
    rateRatio = e->rateRatio;
}

// Keeps the line's address, so the line must stay in place as long as the instance is used; at
// most maxRegistered lines fit.
void AbstractAlgo::registerDelayLine (DelayLine& line, float baseLength) noexcept
{
    line = DelayLine {};
    line.baseLength = baseLength;
    delayLines[delayLineCount++] = &line;
}

void AbstractAlgo::registerTapOffset (TapOffset& tap, float baseOffset) noexcept
{
    tap = TapOffset {};
    tap.baseOffset = baseOffset;
    tapOffsets[tapOffsetCount++] = &tap;
}

void AbstractAlgo::layoutDelays (float ratio) noexcept
{
    int32_t position = 0;

    // At ratio 1, lines of 100 and 50 frames take 0 to 100 and 101 to 151, so memoryFrames becomes
    // 152.
    for (uint32_t i = 0; i < delayLineCount; ++i)
    {
        auto& line = *delayLines[i];
        line.start = position;
        line.length = (int32_t) std::ceil (ratio * line.baseLength);
        line.end = line.start + line.length;
        position = line.end + 1;
    }

    memoryFrames = (uint32_t) position;
}

void AbstractAlgo::scaleTaps (float ratio) noexcept
{
    for (uint32_t i = 0; i < tapOffsetCount; ++i)
        tapOffsets[i]->offset = (int32_t) std::ceil (ratio * tapOffsets[i]->baseOffset);
}

uint32_t AbstractAlgo::phaseIncrementFor (float rateConstant) const noexcept
{
    // A ratio of 0 gives infinity, or NaN for 0 / 0; both fail the range test, which keeps the
    // conversion to uint32_t defined.
    const float increment = rateConstant / slot().rateRatio;
    return (increment >= 0.0f && increment < 4294967296.0f) ? (uint32_t) increment : 0u;
}

void AbstractAlgo::configureSineLfo (int k, float depthFrames, float rateConstant, uint32_t phaseOffset) noexcept
{
    auto& lfo = slot().sineLfos[k];
    lfo.depth = rateRatio * depthFrames / 65536.0f;
    lfo.increment = phaseIncrementFor (rateConstant);
    lfo.phaseOffset = phaseOffset;
}

bool AbstractAlgo::ticksCanPair (const DelayLine* shortened, const TapOffset* shortenings, int count) const noexcept
{
    for (uint32_t i = 0; i < delayLineCount; ++i)
        if (delayLines[i]->length < 2)
            return false;

    for (int k = 0; k < count; ++k)
        if (shortened[k].length - shortenings[k].offset < 2)
            return false;

    return true;
}
