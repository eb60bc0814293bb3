#pragma once

#include "DelayLine.h"
#include "EngineControls.h"
#include "SlotMemory.h"
#include "TickRun.h"

#include <cstdint>

class AfxEngine;

/** Base of the twelve algorithms. An instance is bound to one slot by `prepare` and then works
    entirely inside that slot's `SlotMemory`; it keeps only its filter states, coefficients and
    delay-line geometry itself.

    Delay lines and tap offsets are registered by the constructor in a fixed order (the order fixes
    the layout in the slot buffer) and scaled to the sample rate by `layoutDelays` / `scaleTaps`.
*/
class AbstractAlgo
{
public:
    static constexpr int maxRegistered = 100;

    virtual ~AbstractAlgo() = default;

    /** Binds the instance to a slot and sets it up for the engine's current sample rate. */
    virtual void prepare (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls);

    /** Does nothing; kept so that the virtual operations stay in their established order. */
    virtual void noop() {}

    /** Consumes one stereo input pair and leaves the slot's output pair in its record. */
    virtual void process (float inL, float inR);

    /** Steps the algorithm over the ticks of a run and writes the slot's output of every sample:
        the same as calling `process` at every tick with that sample's decay, in one call. The
        algorithms override it with their per-tick code inlined (see `runTicks`).
    */
    virtual void processRun (const TickRun& run);

    /** Clears what the algorithm carries from tick to tick and `prepare` leaves running (a
        feedback pair, an envelope). With a re-preparation and a cleared slot the algorithm then
        starts again from silence: the engine does this to a slot whose output ran away.
    */
    virtual void clearRunningState() noexcept {}

    uint32_t getMemoryFrames() const noexcept { return memoryFrames; }

    //==============================================================================
    // Geometry, exposed for inspection.
    const DelayLine& delayLine (int index) const noexcept  { return *delayLines[index]; }
    const TapOffset& tapOffset (int index) const noexcept  { return *tapOffsets[index]; }
    uint32_t getDelayLineCount() const noexcept            { return delayLineCount; }
    uint32_t getTapOffsetCount() const noexcept            { return tapOffsetCount; }

    /** Places every registered line one after the other, one spare frame apart, and sets
        `memoryFrames` to the frames they occupy.
    */
    void layoutDelays (float ratio) noexcept;

    /** Scales every registered tap offset to the sample rate. */
    void scaleTaps (float ratio) noexcept;

protected:
    /** Stores the bindings and copies the engine's rate ratio: the first step of every `prepare`. */
    void bind (AfxEngine* engine, SlotMemory* slotMemories, int32_t slotIndex, const EngineControls* controls) noexcept;

    /** The record of the slot this instance is bound to. */
    SlotMemory& slot() const noexcept { return slotMemories[slotIndex]; }

    void registerDelayLine (DelayLine& line, float baseLength) noexcept;
    void registerTapOffset (TapOffset& tap, float baseOffset) noexcept;

    /** Sets up sine LFO k of the bound slot: depth of depthFrames frames at 48000 Hz, a phase
        increment of rateConstant per tick at 48000 Hz (the same rate in Hz at every sample rate).
        The phase itself is left running.
    */
    void configureSineLfo (int k, float depthFrames, float rateConstant, uint32_t phaseOffset) noexcept;

    /** `rateConstant` / the slot record's rate ratio, truncated to a phase increment. The record
        does not know its rate before the engine's first preparation (its ratio is 0 then); that
        measuring pass gets an increment of 0 instead of an undefined conversion of infinity. The
        running instances are always prepared again once the record knows its rate.
    */
    uint32_t phaseIncrementFor (float rateConstant) const noexcept;

    /** True where every registered line delays by two frames or more, and each of the `count`
        lines from `shortened` too less the tap of the same index from `shortenings` (its right
        channel's shorter delay): then no tick reads what the tick after it writes, and the block
        path can run two side by side. Call it after `layoutDelays` and `scaleTaps`.
    */
    bool ticksCanPair (const DelayLine* shortened, const TapOffset* shortenings, int count) const noexcept;

    /** Phase offsets of one sixth and one third of a cycle, used to spread paired LFOs. */
    static constexpr uint32_t sixthCycle = 0x2AAAAAAAu;
    static constexpr uint32_t thirdCycle = 0x55555580u;

    SlotMemory* slotMemories = nullptr;
    int32_t slotIndex = 0;
    float rateRatio = 0.0f;
    const EngineControls* controls = nullptr;
    AfxEngine* engine = nullptr;
    uint32_t memoryFrames = 0;

    DelayLine* delayLines[maxRegistered] = {};
    uint32_t delayLineCount = 0;
    TapOffset* tapOffsets[maxRegistered] = {};
    uint32_t tapOffsetCount = 0;
};
