#pragma once

#include "../engine/AfxEngine.h"
#include "../engine/EngineControls.h"
#include "EditorResizer.h"
#include "Parameters.h"
#include "StoredState.h"

#include <atomic>
#include <limits>
#include <juce_audio_processors/juce_audio_processors.h>
#include <mutex>
#include <optional>

/** The audio processor that hosts and the standalone shell drive.

    Once per block it refreshes the filter, level and blend settings from the parameters; once per
    sample it smooths the controls, runs the bypass ramp and the algorithm-switch fade, hands the
    gain-scaled sample to the engine and mixes the engine's result with the dry input. It also keeps
    the small non-parameter state that the editor and the stored state use.
*/
class AfxProcessor : public juce::AudioProcessor,
                     private juce::AudioProcessorValueTreeState::Listener,
                     private juce::AsyncUpdater,
                     public EngineControls
{
public:
    AfxProcessor();
    ~AfxProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "FreeQuorv1"; }

    /** At the sample rate the processor is already prepared for, with nothing released since,
        this changes nothing: the sound goes on as if it had not been called. At another rate the
        slot buffers are made anew, every algorithm is laid out for the rate before its next tick,
        and the algorithms are swapped in afresh after a fade.
    */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    /** Forgets what the processor has heard and returns it to where a fresh, prepared instance
        starts: tails, filter states and smoothers cleared, both ramps at zero and the algorithms
        swapped in on the next sample. Hosts call it when they restart processing (a VST3 host
        when it stops processing, an LV2 host when it activates the plug-in); `prepareToPlay`
        alone keeps all of this. Allocates nothing.
    */
    void reset() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;

    /** BYPASS is the host's bypass as well: a host's bypass switch moves it, so the designed ramp
        and the engine running on apply there too, and the wrappers add no bypass of their own.
    */
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool acceptsMidi() const override  { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override                              { return 1; }
    int getCurrentProgram() override                           { return 0; }
    void setCurrentProgram (int) override                      {}
    const juce::String getProgramName (int) override           { return "None"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // For the editor and the preset library

    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);
    juce::String getPresetFolder() const;
    void setPresetFolder (const juce::String& folder);

    int getChanged() const noexcept                   { return changed.load(); }
    void setChanged (int value) noexcept              { changed.store (value); }
    int getChangedShown() const noexcept              { return changedShown; }
    void setChangedShown (int value) noexcept         { changedShown = value; }

    /** The editor's size: width and height always as one pair, at the editor's fixed proportion. */
    juce::Point<int> getEditorSize() const noexcept;

    /** Stores a size for the editor; a pair off the fixed proportion is stored at its width. */
    void setEditorSize (int width, int height) noexcept;

    bool getMonoInState() const noexcept              { return monoInState.load(); }
    void setMonoInState (bool state) noexcept         { monoInState.store (state); }

    const juce::StringArray& getAlgorithmIds() const noexcept   { return algorithmIds; }
    const juce::StringArray& getAlgorithmNames() const noexcept { return algorithmNames; }

    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }

    /** The preset-file text of the current parameter state, pending parameter values included. */
    juce::String getPresetText();

    //==============================================================================
    // Inspection, for tests and tools

    /** The literal path runs the engine sample by sample, as the sound is defined; the fast path
        produces the same floats block by block. The benchmarks compare the two.
        Call it only while no block is being processed.
    */
    enum class ProcessingPath { fast, literal };
    void setProcessingPath (ProcessingPath path) noexcept { processingPath = path; }

    /** Whether the slot buffers are mapped a second time behind themselves from the next
        `prepareToPlay` on (see `AfxEngine::setMirroredBuffers`); the sound is the same either way.
    */
    void setMirroredSlotBuffers (bool shouldMirror) noexcept { engine->setMirroredBuffers (shouldMirror); }

    /** Whether algorithm changes swap in slot buffers zeroed off the audio thread from the next
        `prepareToPlay` on (see `AfxEngine::setSpareBuffers`); the sound is the same either way.
    */
    void setSpareSlotBuffers (bool shouldHaveSpares) noexcept { engine->setSpareBuffers (shouldHaveSpares); }

    const AfxEngine& getEngine() const noexcept        { return *engine; }
    int getSwitchState() const noexcept                { return switchState; }
    float getSwitchFade() const noexcept               { return switchFade; }
    float getBypassRamp() const noexcept               { return bypassRamp; }
    bool isSwitchPending() const noexcept              { return switchRequests.load() != servedSwitchRequests; }
    /** The algorithm that slot `letter` (0 = A) is to run: its parameter's value, which the audio
        thread picks up at the start of the next block.
    */
    int getTargetAlgorithm (int letter) const noexcept;
    const float* getSlotWeightTargets() const noexcept { return slotWeightTarget; }

private:
    /** A parameter's values as the audio reads them, from the parameter's own value (where the
        host and the editor write): the normalised value, and the plain one converted from it (as
        the parameter state's raw value is). Both are worked out again only when the value that
        the parameter stores changed: the conversions cost more than the rest of a small block's
        own work. Used by the audio thread alone, and by prepareToPlay, which no block overlaps.
    */
    class ParameterReader
    {
    public:
        explicit ParameterReader (juce::RangedAudioParameter* p) noexcept
            : parameter (p), floatParameter (dynamic_cast<juce::AudioParameterFloat*> (p))
        {
        }

        float plain() noexcept          { update(); return plainValue; }
        float normalised() noexcept     { update(); return normalisedValue; }

    private:
        /** What the normalised value is a function of: a float parameter's plain value, or else
            the value itself.
        */
        float stored() const noexcept
        {
            return floatParameter != nullptr ? floatParameter->get() : parameter->getValue();
        }

        void update() noexcept
        {
            const float value = stored();

            if (! (value == storedValue))
            {
                storedValue = value;
                normalisedValue = parameter->getValue();
                plainValue = parameter->convertFrom0to1 (normalisedValue);
            }
        }

        juce::RangedAudioParameter* parameter;
        juce::AudioParameterFloat* floatParameter;
        float storedValue = std::numeric_limits<float>::quiet_NaN(), normalisedValue = 0.0f, plainValue = 0.0f;
    };

    /** Marks the preset changed; the audio reads the parameters themselves. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** A change of an algorithm parameter requests a switch; setting the value it has changes nothing. */
    void readAlgorithmTargets() noexcept;

    void updateBlend();
    void updateHighPass();
    void updateLowPass();
    void updateLevel();
    void updateAllControls();

    /** The four control updates of a block. The same as `updateAllControls`, except that the
        filters' exponential, sine and cosine are evaluated only when their inputs changed since the
        last block; otherwise the block writes the settings it computed then.
    */
    void updateControlsForBlock() noexcept;

    struct LowPassSettings
    {
        float cosine = 0.0f, oneMinusAlpha = 0.0f, onePlusAlpha = 0.0f;
    };

    float highPassCoefficient() const noexcept;
    LowPassSettings lowPassSettings() const noexcept;
    void setLowPass (const LowPassSettings&) noexcept;

    void smoothControls() noexcept;

    /** The smoothed control values and slot weights of the block's first n samples, into the engine's block. */
    void smoothBlockControls (int n, lanes::Floats controlTargets) noexcept;
    void stepBypassRamp (bool bypassed) noexcept;
    void stepSwitchMachine() noexcept;

    /** One step of the switch machine's states and fade, given whether a change is pending;
        true when the fade-out has just ended and the algorithms are to be swapped.
    */
    bool stepSwitchFade (bool pending) noexcept;

    /** The swap: the targets become the running algorithms, which the engine prepares. */
    void swapAlgorithms() noexcept;

    /** The sound as defined, one sample at a time through the whole chain. */
    void processLiteral (float* left, float* right, int numSamples, bool monoFold) noexcept;

    /** The same floats, block by block: all control values first, then each slot's algorithm over
        the block, then the mix. Parameters are read once per block.
    */
    void processFast (float* left, float* right, int numSamples, bool monoFold) noexcept;

    void requestSwitch() noexcept { switchRequests.fetch_add (1); }

    StoredState::Members getStoredMembers() const;
    void restoreMembers (const StoredState::RestoredMembers& restored);

    /** Whether this thread may write the live state tree: the message thread (or one holding its
        lock), where the parameter state writes its pending values into the tree, or any thread in a
        process without a message loop.
    */
    static bool mayWriteStateTree();

    /** Writes the members of a state saved on another thread into the live tree. Call it with
        stateTreeLock held, where mayWriteStateTree() holds.
    */
    void writePendingMembers();

    void handleAsyncUpdate() override;

    //==============================================================================
    std::unique_ptr<AfxEngine> engine;
    ProcessingPath processingPath = ProcessingPath::fast;

    float levelTarget = 0.0f;

    // An algorithm change is pending while the request count differs from the count that the last
    // swap served; a change that arrives after a swap therefore gets a cycle of its own.
    std::atomic<uint32_t> switchRequests { 1 };
    uint32_t servedSwitchRequests = 0;

    enum SwitchState { fadingIn = 0, steady = 1, fadingOut = 2, fadeInComplete = 4 };
    int switchState = steady;
    int targetAlgorithm[4] = { 4, 5, 8, 9 }; // written and read by the audio thread
    float bypassRamp = 0.0f;
    float switchFade = 0.0f;

    juce::StringArray algorithmIds, algorithmNames;
    juce::AudioProcessorValueTreeState parameters;

    int numChannels = 0;
    float slotWeightTarget[4] = {};

    // Per-sample values of the fast path's current block, besides those the engine keeps.
    float blockGain[AfxEngine::maxBlockSize] = {};
    float blockBypassRamp[AfxEngine::maxBlockSize] = {};
    float blockDry[2 * AfxEngine::maxBlockSize] = {};
    // Width in the high half, height in the low one: a host that saves during a resize reads a
    // pair that was set together.
    std::atomic<uint64_t> editorSize { (600ull << 32) | 775u };
    float hpfFrequency = 20.0f;

    // The blend and filter settings that the last block computed and the inputs they were computed for;
    // touched by the audio thread only (and by prepareToPlay, which no block overlaps).
    struct BlockFilters
    {
        float blendX = -1.0f, blendY = -1.0f; // the pad's inputs of the slot weights
        float highPassFrequency = -1.0f, highPassRate = -1.0f, highPassCoefficient = 0.0f;
        float lowPassFrequency = -1.0f, lowPassRate = -1.0f, lowPassQ = -1.0f;
        LowPassSettings lowPass;
    };
    BlockFilters blockFilters;

    mutable std::mutex presetRecordLock;
    juce::String presetName { "Default" }, presetFolder { "Factory" };
    int changedShown = 0;
    std::atomic<int> changed { 0 };
    std::atomic<bool> monoInState { false };

    // Parameters read on the audio thread, looked up once. (The parameter state's raw values are
    // written by its listener, which hears of a host's change only later, on the message thread.)
    juce::RangedAudioParameter* mixParameter = nullptr;
    juce::RangedAudioParameter* decayParameter = nullptr;
    juce::RangedAudioParameter* warpParameter = nullptr;
    juce::RangedAudioParameter* bypassParameter = nullptr; // the wrappers ask for it in every block
    juce::AudioParameterChoice* algorithmChoices[4] = {};
    ParameterReader mixValue { parameters.getParameter (Parameters::ID::mix) };
    ParameterReader decayValue { parameters.getParameter (Parameters::ID::decay) };
    ParameterReader warpValue { parameters.getParameter (Parameters::ID::warp) };
    ParameterReader bypassValue { parameters.getParameter (Parameters::ID::bypass) };
    ParameterReader blendXValue { parameters.getParameter (Parameters::ID::blendX) };
    ParameterReader blendYValue { parameters.getParameter (Parameters::ID::blendY) };
    ParameterReader highPassValue { parameters.getParameter (Parameters::ID::highPass) };
    ParameterReader lowPassValue { parameters.getParameter (Parameters::ID::lowPass) };
    ParameterReader levelValue { parameters.getParameter (Parameters::ID::level) };

    // Guards the state tree's structure: the member children written for a stored state, the
    // copies taken on the host's and the message thread, and the replacement on restore.
    juce::CriticalSection stateTreeLock;

    // The members of a state saved off the message thread, on their way into the live tree (the
    // tree and its listener lists may be written only where the parameter state writes them).
    std::optional<StoredState::Members> pendingMembers;
    EditorResizer editorResizer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AfxProcessor)
};
