#pragma once

#include "AbstractAlgo.h"
#include "EngineControls.h"
#include "MirroredBuffer.h"
#include "SlotMemory.h"
#include "SpareBufferZeroer.h"
#include "Stereo.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

/** The DSP core: four slots, each running one of the twelve algorithms, clocked by the
    sample-rate-reduction clock, blended, high-passed, low-passed and mixed with the input.

    Slot index 0 runs slot A, 1 slot B, 2 slot D and 3 slot C. All 48 algorithm objects exist for
    the engine's whole life; switching only re-prepares four of them.
*/
class AfxEngine : private SpareBufferZeroer::Client
{
public:
    static constexpr int numSlots = 4;
    static constexpr int numAlgorithms = 12;
    static constexpr int srrTableSize = 769;

    explicit AfxEngine (const EngineControls& controls);
    ~AfxEngine() override;

    AfxEngine (const AfxEngine&) = delete;
    AfxEngine& operator= (const AfxEngine&) = delete;

    /** Sizes the four slot buffers for the most demanding algorithm at the controls' sample rate,
        and lays the four running algorithms out for it. Where the memory cannot be had, the
        engine is left without buffers (see `hasBuffers`).

        Each slot also gets a spare buffer of the same size, which a thread of its own keeps
        zeroed: `switchAlgorithms` swaps the spares in instead of clearing the buffers on the
        audio thread. This doubles the slot memory.
    */
    void prepare();

    /** Whether `prepare` would change anything: false while the buffers exist for the controls'
        sample rate, as the last `prepare` made them.
    */
    bool needsPreparing() const noexcept;

    /** Prepares the four running algorithms for their slots and clears all four slot buffers:
        where the spares are zeroed, by swapping them in (the buffers it leaves are zeroed off the
        audio thread); where they are not yet (changes faster than the zeroing), in place.
    */
    void switchAlgorithms() noexcept;

    /** Whether the next `switchAlgorithms` finds its spares zeroed. */
    bool sparesReady() const noexcept { return spareState.load() == SpareState::zeroed; }

    /** Forgets everything the engine has heard: every slot's buffer, registers, modulators and
        noise register, every algorithm's running state, the filter states and the
        sample-rate-reduction clock go back to where a freshly prepared engine has them. The
        buffers stay allocated; nothing is allocated.
    */
    void reset() noexcept;

    /** A slot output beyond this magnitude, or not finite, means a loop has run away: the slot is
        cleared and restarts from silence. It lies 80 dB above full scale, far above anything an
        ordinary setting produces, so that ordinary sound is never touched.
    */
    static constexpr float slotOutputBound = 1.0e4f;

    /** The same for the engine's own filter states, which see the blend of four bounded slots at
        up to +12 dB and the low-pass's resonance.
    */
    static constexpr float filterStateBound = 1.0e6f;

    /** Clears the slot with index `slot` and lets its running algorithm start again from silence:
        the instance is prepared again and its running state cleared, the buffer, the registers
        and the output pair are zeroed.
    */
    void restartSlot (int slot) noexcept;

    /** Whether the next `prepare` maps each slot buffer a second time behind itself, which lets
        most runs of the block path address it without the wrap (the sound is the same either
        way). On by default; tests turn it off to run the wrapped addressing throughout.
    */
    void setMirroredBuffers (bool shouldMirror) noexcept { mirrorBuffers = shouldMirror; }

    /** Whether the next `prepare` gives each slot a spare buffer (see `prepare`); without them
        every change clears the buffers in place (the sound is the same either way). On by
        default.
    */
    void setSpareBuffers (bool shouldHaveSpares) noexcept { spareBuffers = shouldHaveSpares; }

    /** The page size the next `prepare` plans the mirrored buffers for, 0 (the default) for the
        system's. A buffer that is not a whole number of pages is plain memory: tests give a
        larger page than this machine's to reach what 16 and 64 KiB pages do here.
    */
    void setBufferPageBytes (std::size_t bytes) noexcept { bufferPageBytes = bytes; }

    /** Frees the four slot buffers. */
    void releaseBuffers();

    /** True while the slot buffers exist (between `prepare` and `releaseBuffers`). */
    bool hasBuffers() const noexcept { return slotMemories[0].buffer != nullptr; }

    /** One stereo sample; the result is left in `outL` / `outR`. */
    void process (float inL, float inR) noexcept;

    /** The samples per call of `processBlock`. */
    static constexpr int maxBlockSize = 256;

    /** The per-sample values of a block that the processor computes before the engine runs, and
        the engine's output. Indexed by sample; stereo values interleaved.
    */
    struct Block
    {
        /** Where each smoothed control sits in a sample's entry of `controls`. */
        enum Control { level, mixAmount, decay, srrAmount };

        alignas (16) float input[2 * maxBlockSize];          // the gain-scaled input pair
        alignas (16) float controls[maxBlockSize][4];        // by `Control`
        alignas (16) float slotWeight[maxBlockSize][numSlots];
        alignas (16) float output[2 * maxBlockSize];         // outL, outR of every sample

        /** True where every sample of the block has the same `controls` and `slotWeight` (the
            smoothers at rest): then the engine works out what it derives from them once per block.
        */
        bool controlsHeld = false;
    };

    Block block;

    /** Samples begin..end - 1 of `block`, with the same results as calling `process` on each of
        them with the controls set to that sample's values. The clock runs first, then each slot's
        algorithm over the whole range, then the blend, the filters and the mix.
    */
    void processBlock (int begin, int end) noexcept;

    /** The instance that serves `slot` when running algorithm `algorithm`. */
    AbstractAlgo* algorithm (int algorithm, int slot) const noexcept { return algorithmTable[algorithm][slot]; }

    /** Frames per slot buffer for algorithms needing up to `memoryFrames`: the smallest power of
        two strictly greater than it.
    */
    static uint32_t bufferFramesFor (uint32_t memoryFrames) noexcept;

    /** Slot index (0..3) of each slot letter A, B, C, D. */
    static constexpr int slotIndexOfLetter[numSlots] = { 0, 1, 3, 2 };

    //==============================================================================
    // Filter settings, written by the processor's control updates.
    float hpfCoefficient = 0.0f;
    float hpfStateL = 0.0f, hpfStateR = 0.0f;
    float lpfQ = 0.707f;
    float lpfCos = 0.0f;
    float lpfOneMinusAlpha = 0.0f;
    float lpfOnePlusAlpha = 0.0f;
    float lpfX1L = 0.0f, lpfX1R = 0.0f, lpfX2L = 0.0f, lpfX2R = 0.0f;
    float lpfY1L = 0.0f, lpfY1R = 0.0f, lpfY2L = 0.0f, lpfY2R = 0.0f;

    const EngineControls* controls;
    SlotMemory slotMemories[numSlots];

    float sampleRate = 0.0f;
    float rateRatio = 0.0f;
    float outL = 0.0f, outR = 0.0f;

    float srrSmoother[3] = {};
    uint32_t srrTable[srrTableSize] = {};
    uint32_t srrIncrement = 0, srrPreviousPhase = 0, srrPhase = 0;

private:
    void zeroSpares() noexcept override;

    /** Points slot j's record at its current storage. */
    void bindBuffer (int j) noexcept;

    /** Prepares the four running instances, each for its own slot. */
    void prepareRunningAlgorithms() noexcept;

    /** Steps the sample-rate-reduction clock; true when the algorithms run in this sample. */
    bool stepClock() noexcept;

    /** The clock over a range of samples: marks the samples in which the algorithms run. */
    void runClock (int begin, int end) noexcept;

    /** Blend, high-pass, low-pass and mix over a range of samples. False, with the filter
        states left as they were, where a slot output in the range is not usable.
    */
    bool mixSlots (int begin, int end) noexcept;

    /** After slot j's run over begin..end: if any of its outputs is unusable, silences it from
        there to the end of the run and restarts the slot.
    */
    void guardSlotRun (int j, int begin, int end) noexcept;

    bool filterStatesUsable() const noexcept;
    void clearFilterStates() noexcept;

    static bool isUsable (float x, float bound) noexcept { return std::abs (x) <= bound; } // false for NaN

    /** isUsable for every one of `count` samples, an even number from a frame boundary on. */
    static bool allUsable (const float* x, int count, float bound) noexcept;

    uint8_t ticks[maxBlockSize] = {};
    alignas (16) float slotOutputs[numSlots][2 * maxBlockSize] = {};

    std::vector<std::unique_ptr<AbstractAlgo>> instances;
    AbstractAlgo* algorithmTable[numAlgorithms][numSlots] = {};
    MirroredBuffer bufferStorage[numSlots];
    bool mirrorBuffers = true;
    bool spareBuffers = true;
    bool buffersMirrored = true, buffersSpared = true; // what the buffers were made with

    // The spares: written by the zeroing thread while dirty, swapped by the audio thread while
    // zeroed; the state's release stores hand them from one to the other.
    enum class SpareState { none, zeroed, dirty };
    MirroredBuffer spareStorage[numSlots];
    std::atomic<SpareState> spareState { SpareState::none };
    std::size_t bufferPageBytes = 0;
};
