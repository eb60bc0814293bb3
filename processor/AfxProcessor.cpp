#include "AfxProcessor.h"

#include "../editor/GenericEditor.h"
#include "../engine/CompilerHints.h"
#include "../engine/ExactMath.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
    constexpr float twoPi = 6.2831855f;
    constexpr float controlSmoothing = 0.082f * 2.0f;
    constexpr float rampStep = 0.001f;

    /** The low-pass's largest angular frequency, 0.95 pi: above the Nyquist frequency its alpha
        would turn negative and the filter unstable, which the top of the lpf range reaches at
        sample rates below 40 kHz. From 44100 Hz up the range stays below it.
    */
    constexpr float maxLowPassAngle = 2.9845130f;

    /** A parameter value read for the audio: JUCE keeps a NaN that a host sets as it comes, and in
        a smoother it would stay for ever; it reads as the bottom of the range.
    */
    float usable (float value, float bottom) noexcept
    {
        return std::isnan (value) ? bottom : value;
    }

    /** An input sample that is not finite counts as silence. */
    float inputSample (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }

    /** The twelve parameters whose changes the processor follows (not bp, not mixlock). */
    const char* const listenedParameters[] = { "algoa", "algob", "algoc", "algod", "blendx", "blendy",
                                               "hpf", "lpf", "vol", "mix", "srr", "dk" };
}

AfxProcessor::AfxProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      algorithmIds (Parameters::makeAlgorithmIds()),
      algorithmNames (Parameters::makeAlgorithmNames()),
      parameters (*this, nullptr, Parameters::stateType, Parameters::createLayout (algorithmIds, algorithmNames))
{
    mixParameter = parameters.getParameter (Parameters::ID::mix);
    decayParameter = parameters.getParameter (Parameters::ID::decay);
    warpParameter = parameters.getParameter (Parameters::ID::warp);
    bypassParameter = parameters.getParameter (Parameters::ID::bypass);

    for (int letter = 0; letter < 4; ++letter)
        algorithmChoices[letter] = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter (algorithmIds[letter]));

    for (auto* id : listenedParameters)
        parameters.addParameterListener (id, this);

    engine = std::make_unique<AfxEngine> (static_cast<const EngineControls&> (*this));
}

AfxProcessor::~AfxProcessor()
{
    cancelPendingUpdate();

    for (auto* id : listenedParameters)
        parameters.removeParameterListener (id, this);
}

//==============================================================================
void AfxProcessor::prepareToPlay (double newSampleRate, int)
{
    // Hosts prepare again at the same rate when the block size changes, and the standalone shell
    // when its device restarts: while the buffers are still there, nothing changes and the sound
    // goes on. (A host that stops processing resets or releases first.)
    sampleRate = (float) newSampleRate;

    if (! engine->needsPreparing())
        return;

    engine->prepare();
    updateAllControls();
    requestSwitch();
}

void AfxProcessor::releaseResources()
{
    engine->releaseBuffers();
}

void AfxProcessor::reset()
{
    level = mixAmount = decay = srrAmount = 0.0f;
    std::fill (std::begin (slotWeight), std::end (slotWeight), 0.0f);

    bypassRamp = 0.0f;
    switchFade = 0.0f;
    switchState = steady;
    requestSwitch();

    engine->reset();
}

bool AfxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    return isMonoOrStereo (layouts.getMainInputChannelSet()) && isMonoOrStereo (layouts.getMainOutputChannelSet());
}

double AfxProcessor::getTailLengthSeconds() const
{
    // The generators and the longest tails never end on their own: tell hosts not to cut us off.
    return std::numeric_limits<double>::infinity();
}

juce::AudioProcessorParameter* AfxProcessor::getBypassParameter() const
{
    return bypassParameter;
}

juce::AudioProcessorEditor* AfxProcessor::createEditor()
{
    return new GenericEditor (*this, parameters);
}

//==============================================================================
// Control updates: from the parameters' plain values to the settings the engine uses.

void AfxProcessor::updateBlend()
{
    const float x = juce::jlimit (0.0f, 1.0f, usable (blendXValue.plain(), 0.0f) / 100.0f);
    const float y = juce::jlimit (0.0f, 1.0f, usable (blendYValue.plain(), 0.0f) / 100.0f);

    // Y grows upwards: A top left, B top right, C bottom right, D bottom left (by slot index).
    slotWeightTarget[0] = (1.0f - x) * y;
    slotWeightTarget[1] = y * x;
    slotWeightTarget[2] = (1.0f - y) * (1.0f - x);
    slotWeightTarget[3] = (1.0f - y) * x;
}

float AfxProcessor::highPassCoefficient() const noexcept
{
    return 1.0f - ExactMath::exp (-twoPi * hpfFrequency / sampleRate);
}

AfxProcessor::LowPassSettings AfxProcessor::lowPassSettings() const noexcept
{
    const float w = std::min (lpfFrequency * twoPi / sampleRate, maxLowPassAngle);
    const float alpha = ExactMath::sin (w) * 0.5f / engine->lpfQ;
    return { ExactMath::cos (w), 1.0f - alpha, 1.0f + alpha };
}

void AfxProcessor::setLowPass (const LowPassSettings& settings) noexcept
{
    engine->lpfCos = settings.cosine;
    engine->lpfOneMinusAlpha = settings.oneMinusAlpha;
    engine->lpfOnePlusAlpha = settings.onePlusAlpha;
}

void AfxProcessor::updateHighPass()
{
    hpfFrequency = usable (highPassValue.plain(), 20.0f);
    engine->hpfCoefficient = highPassCoefficient();
}

void AfxProcessor::updateLowPass()
{
    lpfFrequency = usable (lowPassValue.plain(), 20.0f);
    setLowPass (lowPassSettings());
}

void AfxProcessor::updateLevel()
{
    levelTarget = usable (levelValue.plain(), 0.25f);
}

void AfxProcessor::updateAllControls()
{
    updateBlend();
    updateHighPass();
    updateLowPass();
    updateLevel();
}

void AfxProcessor::updateControlsForBlock() noexcept
{
    auto& last = blockFilters;
    const float blendX = blendXValue.plain(), blendY = blendYValue.plain();

    if (! (blendX == last.blendX && blendY == last.blendY))
    {
        last.blendX = blendX;
        last.blendY = blendY;
        updateBlend();
    }
    hpfFrequency = usable (highPassValue.plain(), 20.0f);

    if (hpfFrequency != last.highPassFrequency || sampleRate != last.highPassRate)
    {
        last.highPassFrequency = hpfFrequency;
        last.highPassRate = sampleRate;
        last.highPassCoefficient = highPassCoefficient();
    }

    engine->hpfCoefficient = last.highPassCoefficient;

    lpfFrequency = usable (lowPassValue.plain(), 20.0f);

    if (lpfFrequency != last.lowPassFrequency || sampleRate != last.lowPassRate || engine->lpfQ != last.lowPassQ)
    {
        last.lowPassFrequency = lpfFrequency;
        last.lowPassRate = sampleRate;
        last.lowPassQ = engine->lpfQ;
        last.lowPass = lowPassSettings();
    }

    setLowPass (last.lowPass);
    updateLevel();
}

void AfxProcessor::parameterChanged (const juce::String&, float)
{
    // Whatever the audio needs it reads from the parameters at the start of every block, so that
    // no listener does the audio's work, on whichever thread it runs.
    changed.store (1);
}

int AfxProcessor::getTargetAlgorithm (int letter) const noexcept
{
    return juce::jlimit (0, 11, algorithmChoices[letter]->getIndex());
}

void AfxProcessor::readAlgorithmTargets() noexcept
{
    for (int letter = 0; letter < 4; ++letter)
    {
        const int target = getTargetAlgorithm (letter);

        if (target != targetAlgorithm[letter])
        {
            targetAlgorithm[letter] = target;
            requestSwitch();
        }
    }
}

//==============================================================================
void AfxProcessor::smoothControls() noexcept
{
    const float c = controlSmoothing;
    level += c * (levelTarget - level);
    mixAmount += c * (usable (mixParameter->getValue(), 0.0f) - mixAmount);
    decay += c * (usable (decayParameter->getValue(), 0.0f) - decay);
    srrAmount += c * (usable (warpParameter->getValue(), 0.0f) - srrAmount);

    for (int j = 0; j < 4; ++j)
        slotWeight[j] += c * (slotWeightTarget[j] - slotWeight[j]);
}

void AfxProcessor::stepBypassRamp (bool bypassed) noexcept
{
    if (bypassed)
    {
        bypassRamp -= rampStep;
        if (bypassRamp < 0.0f)
            bypassRamp = 0.0f;
    }
    else
    {
        bypassRamp += rampStep;
        if (bypassRamp > 1.0f)
            bypassRamp = 1.0f;
    }
}

void AfxProcessor::stepSwitchMachine() noexcept
{
    if (stepSwitchFade (switchRequests.load() != servedSwitchRequests))
        swapAlgorithms();
}

bool AfxProcessor::stepSwitchFade (bool pending) noexcept
{
    if (switchState == steady && pending)
        switchState = fadingOut;
    else if (switchState == fadeInComplete)
        switchState = steady;

    if (switchState == fadingIn)
    {
        switchFade += rampStep;
        if (switchFade > 1.0f)
        {
            switchFade = 1.0f;
            switchState = fadeInComplete;
        }
    }
    else if (switchState == fadingOut)
    {
        switchFade -= rampStep;
        if (switchFade < 0.0f)
        {
            switchFade = 0.0f;
            switchState = fadingIn;
            return true;
        }
    }

    return false;
}

void AfxProcessor::swapAlgorithms() noexcept
{
    servedSwitchRequests = switchRequests.load();

    for (int letter = 0; letter < 4; ++letter)
        currentAlgorithm[letter] = targetAlgorithm[letter];

    engine->switchAlgorithms();
}

void AfxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Output channels without an input hold whatever the host left there. A mono input into a
    // stereo output feeds both sides, exactly as a stereo input carrying it twice would; any other
    // such channel is silenced.
    const int inputChannels = getTotalNumInputChannels();
    const bool monoToStereo = inputChannels == 1 && getMainBusNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;

    if (monoToStereo)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    for (int ch = monoToStereo ? 2 : inputChannels; ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    numChannels = getBusBuffer (buffer, true, 0).getNumChannels();

    if (numChannels < 1)
        return;

    // Without slot buffers (not prepared, or released) the input passes through, with samples that
    // are not finite or subnormal silenced.
    if (! engine->hasBuffers())
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (auto* x = buffer.getWritePointer (ch), * end = x + buffer.getNumSamples(); x != end; ++x)
                *x = std::isnormal (*x) ? *x : 0.0f;
        return;
    }

    readAlgorithmTargets();
    updateControlsForBlock();

    const bool monoFold = juce::JUCEApplicationBase::isStandaloneApp() && monoInState.load();
    float* left = buffer.getWritePointer (0);
    float* right = numChannels >= 2 || monoToStereo ? buffer.getWritePointer (1) : nullptr;

    if (processingPath == ProcessingPath::literal)
        processLiteral (left, right, buffer.getNumSamples(), monoFold);
    else
        processFast (left, right, buffer.getNumSamples(), monoFold);
}

void AfxProcessor::processLiteral (float* left, float* right, int numSamples, bool monoFold) noexcept
{
    const bool stereo = right != nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        smoothControls();
        stepBypassRamp (bypassValue.plain() > 0.5f);
        stepSwitchMachine();

        float inL = inputSample (left[i]);
        float inR = stereo ? inputSample (right[i]) : 0.0f;

        if (monoFold)
        {
            inR = (inR + inL) * 0.5f;
            inL = inR;
        }

        const float g = switchFade * bypassRamp * switchFade;
        engine->process (g * inL, g * inR);

        const float wetL = g * engine->outL;
        const float wetR = stereo ? g * engine->outR : 0.0f;

        const float k = bypassRamp;
        left[i] = (1.0f - k) * inL + k * wetL;

        if (stereo)
            right[i] = (1.0f - k) * inR + k * wetR;
    }
}

QUORVELLE_ALWAYS_INLINE void AfxProcessor::smoothBlockControls (int n, lanes::Floats controlTargets) noexcept
{
    // The eight smoothers side by side. Once every one has come to rest (a step no longer changes
    // it) each sample takes the same values: they are stored without running the recursion, whose
    // three dependent operations per sample would otherwise set the pace of the whole loop.
    auto& block = engine->block;
    const lanes::Floats smoothing = lanes::all (controlSmoothing);
    const lanes::Floats weightTargets = lanes::load (slotWeightTarget);
    lanes::Floats controls = lanes::of (level, mixAmount, decay, srrAmount);
    lanes::Floats weights = lanes::load (slotWeight);

    const auto step = [smoothing] (lanes::Floats x, lanes::Floats target) { return lanes::add (x, lanes::mul (smoothing, lanes::sub (target, x))); };
    const bool atRest = lanes::signBits (lanes::bitAnd (lanes::equal (step (controls, controlTargets), controls),
                                                     lanes::equal (step (weights, weightTargets), weights))) == 0xf;

    block.controlsHeld = atRest;

    if (atRest)
    {
        for (int i = 0; i < n; ++i)
        {
            lanes::storeAligned (block.controls[i], controls);
            lanes::storeAligned (block.slotWeight[i], weights);
        }

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        controls = step (controls, controlTargets);
        weights = step (weights, weightTargets);
        lanes::storeAligned (block.controls[i], controls);
        lanes::storeAligned (block.slotWeight[i], weights);
    }

    alignas (16) float smoothed[4];
    lanes::storeAligned (smoothed, controls);
    level = smoothed[0];
    mixAmount = smoothed[1];
    decay = smoothed[2];
    srrAmount = smoothed[3];
    lanes::store (slotWeight, weights);
}

QUORVELLE_SIMD_CLONES void AfxProcessor::processFast (float* left, float* right, int numSamples, bool monoFold) noexcept
{
    return simd::inBestEncoding ([&] QUORVELLE_INLINE_LAMBDA
    {
        const bool stereo = right != nullptr;

        // The parameters are read once per block: a change made on another thread while a block runs
        // takes effect from the next block.
        const float mixTarget = usable (mixValue.normalised(), 0.0f);
        const float decayTarget = usable (decayValue.normalised(), 0.0f);
        const float srrTarget = usable (warpValue.normalised(), 0.0f);
        const bool bypassed = bypassValue.plain() > 0.5f;
        uint32_t requests = switchRequests.load (std::memory_order_acquire);

        auto& block = engine->block;
        const lanes::Floats controlTargets = lanes::of (levelTarget, mixTarget, decayTarget, srrTarget);

        for (int start = 0; start < numSamples;)
        {
            int n = std::min (AfxEngine::maxBlockSize, numSamples - start);
            int swapAt = -1;

            // With the bypass ramp at its end and no switch under way, neither ramp moves in this block.
            const bool rampsAtRest = switchState == steady && requests == servedSwitchRequests
                                     && bypassRamp == (bypassed ? 0.0f : 1.0f);

            // The input of a sample, scaled by the gain g of the ramps, which stand at k for bypass.
            const auto takeInput = [&] (int i, float g, float k)
            {
                float inL = inputSample (left[start + i]);
                float inR = stereo ? inputSample (right[start + i]) : 0.0f;

                if (monoFold)
                {
                    inR = (inR + inL) * 0.5f;
                    inL = inR;
                }

                block.input[2 * i] = g * inL;
                block.input[2 * i + 1] = g * inR;
                blockGain[i] = g;
                blockBypassRamp[i] = k;
                blockDry[2 * i] = inL;
                blockDry[2 * i + 1] = inR;
            };

            if (rampsAtRest)
            {
                // One gain for the whole block, in a loop of its own that the compiler vectorises. (Left
                // to split the loop itself, it does so only where the ramp steps are not inlined.)
                const float g = switchFade * bypassRamp * switchFade;
                const float k = bypassRamp;

                for (int i = 0; i < n; ++i)
                    takeInput (i, g, k);
            }
            else
            {
                // The ramps step every sample. A swap ends the block at its sample: the engine runs the
                // samples before it with the old algorithms.
                for (int i = 0; i < n; ++i)
                {
                    stepBypassRamp (bypassed);

                    if (stepSwitchFade (requests != servedSwitchRequests))
                    {
                        swapAt = i;
                        n = i + 1;
                    }

                    takeInput (i, switchFade * bypassRamp * switchFade, bypassRamp);
                }
            }

            smoothBlockControls (n, controlTargets);

            if (swapAt >= 0)
            {
                engine->processBlock (0, swapAt);
                swapAlgorithms();
                requests = servedSwitchRequests;
                engine->processBlock (swapAt, n);
            }
            else
            {
                engine->processBlock (0, n);
            }

            for (int i = 0; i < n; ++i)
            {
                const float g = blockGain[i];
                const float k = blockBypassRamp[i];
                const float wetL = g * block.output[2 * i];
                left[start + i] = (1.0f - k) * blockDry[2 * i] + k * wetL;

                if (stereo)
                {
                    const float wetR = g * block.output[2 * i + 1];
                    right[start + i] = (1.0f - k) * blockDry[2 * i + 1] + k * wetR;
                }
            }

            start += n;
        }
    });
}

//==============================================================================
juce::String AfxProcessor::getPresetName() const
{
    const std::lock_guard<std::mutex> lock (presetRecordLock);
    return presetName;
}

void AfxProcessor::setPresetName (const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (presetRecordLock);
    presetName = name;
}

juce::String AfxProcessor::getPresetFolder() const
{
    const std::lock_guard<std::mutex> lock (presetRecordLock);
    return presetFolder;
}

void AfxProcessor::setPresetFolder (const juce::String& folder)
{
    const std::lock_guard<std::mutex> lock (presetRecordLock);
    presetFolder = folder;
}

juce::Point<int> AfxProcessor::getEditorSize() const noexcept
{
    const auto size = editorSize.load();
    return { (int) (uint32_t) (size >> 32), (int) (uint32_t) size };
}

void AfxProcessor::setEditorSize (int width, int height) noexcept
{
    // The editor scales its reference layout by width / 600: another height would crop or leave
    // a band (hosts' own sizes and stored states may carry one). Within a pixel of the
    // proportion, a pair is as the editor's constrainer rounds it.
    using namespace StoredState;
    const int w = juce::jlimit (minEditorWidth, maxEditorWidth, width);
    const double proportional = w * (double) maxEditorHeight / (double) maxEditorWidth;
    const int h = std::abs (height - proportional) < 1.0 ? height : juce::roundToInt (proportional);

    editorSize.store (((uint64_t) (uint32_t) w << 32) | (uint32_t) h);
}

//==============================================================================
// Stored state

StoredState::Members AfxProcessor::getStoredMembers() const
{
    StoredState::Members members;
    members.presetName = getPresetName();
    members.presetFolder = getPresetFolder();
    members.changed = changed.load();
    const auto size = getEditorSize();
    members.editorWidth = size.x;
    members.editorHeight = size.y;
    members.monoInState = monoInState.load();
    return members;
}

void AfxProcessor::restoreMembers (const StoredState::RestoredMembers& restored)
{
    if (const auto& editor = restored.editor)
    {
        setEditorSize (editor->width, editor->height);
        const auto size = getEditorSize();
        editorResizer.resizeOpenEditor (size.x, size.y);
    }

    if (const auto& preset = restored.preset)
    {
        setPresetName (preset->name);
        setPresetFolder (preset->folder);
        setChanged (preset->changed);
    }

    if (const auto& mono = restored.monoInState)
        setMonoInState (*mono);
}

// The live state tree is not thread-safe: writing a property or a child walks the listener lists
// of the tree and its parents. The parameter state writes pending parameter values into it on the
// message thread under its own lock, so the member children are written into it only on that
// thread. A host that saves on a thread of its own gets the members written into the copy it
// stores; the live tree receives them on the message thread. The stored bytes are the same.

bool AfxProcessor::mayWriteStateTree()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager();
}

void AfxProcessor::writePendingMembers()
{
    if (pendingMembers.has_value())
    {
        StoredState::writeMembers (parameters.state, *pendingMembers);
        pendingMembers.reset();
    }
}

void AfxProcessor::handleAsyncUpdate()
{
    const juce::ScopedLock lock (stateTreeLock);
    writePendingMembers();
}

void AfxProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree copy;

    {
        const juce::ScopedLock lock (stateTreeLock);
        const auto members = getStoredMembers();

        if (mayWriteStateTree())
        {
            pendingMembers.reset();
            StoredState::writeMembers (parameters.state, members);
            copy = parameters.copyState();
        }
        else
        {
            copy = parameters.copyState();
            StoredState::writeMembers (copy, members);
            pendingMembers = members;
            triggerAsyncUpdate();
        }
    }

    StoredState::writeCurrentParameterValues (copy, parameters);
    StoredState::writeBinary (copy, destData);
}

void AfxProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StoredState::readBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    StoredState::RestoredMembers restored;

    {
        const juce::ScopedLock lock (stateTreeLock);

        if (mayWriteStateTree())
            writePendingMembers();

        // A foreign root changes no parameter; the members still come from the tree as it stands.
        // A replaced tree no longer holds members saved before.
        if (xml->hasTagName (parameters.state.getType().toString()))
        {
            parameters.replaceState (StoredState::makeReplacementTree (*xml, parameters));
            pendingMembers.reset();
        }

        if (pendingMembers.has_value())
        {
            juce::ValueTree members { parameters.state.getType() };
            StoredState::writeMembers (members, *pendingMembers);
            restored = StoredState::readMembers (members);
        }
        else
        {
            restored = StoredState::readMembers (parameters.state);
        }
    }

    // Restoring the parameters marked the preset changed; the stored marker wins.
    restoreMembers (restored);
}

juce::String AfxProcessor::getPresetText()
{
    juce::ValueTree copy;

    {
        // copyState first writes pending parameter values into the tree, so a preset saved right
        // after a change holds that change.
        const juce::ScopedLock lock (stateTreeLock);

        if (mayWriteStateTree())
            writePendingMembers();

        copy = parameters.copyState();

        if (pendingMembers.has_value())
            StoredState::writeMembers (copy, *pendingMembers);
    }

    StoredState::writeCurrentParameterValues (copy, parameters);
    return StoredState::makePresetText (copy);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AfxProcessor();
}
