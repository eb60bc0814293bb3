/*
 * Runs a CLAP plug-in behind the juce::AudioProcessor interface, so that the bench's rig can
 * prepare and time it like the processors of other kinds. The factory loads the module and hands
 * back an adapter only when its instance is ready. Preparing activates the instance, each block
 * then goes through the CLAP host helper, and releasing undoes the activation.
 */
#include "BuiltClap.h"

#include "../tests/clap/ClapHost.h"

#include <cstdio>

namespace
{
    /** Forwards preparing, processing and releasing to the CLAP instance; blocks carry no event. */
    class ClapAsProcessor : public juce::AudioProcessor
    {
    public:
        ClapAsProcessor (const ClapHost::Module& module) : instance (module, host) {}

        ~ClapAsProcessor() override { releaseResources(); }

        bool isReady() const { return instance.isReady(); }

        const juce::String getName() const override { return "Quorvelle Free (CLAP)"; }

        void prepareToPlay (double sampleRate, int maximumBlockSize) override
        {
            // CLAP allows activation only from the deactivated state, so a second prepare must
            // first undo the previous one.
            releaseResources();
            active = instance.plugin->activate (instance.plugin, sampleRate, 1, (uint32_t) maximumBlockSize)
                     && instance.plugin->start_processing (instance.plugin);
        }

        void releaseResources() override
        {
            // Makes a repeated release harmless: prepareToPlay calls this before the first
            // activation too, and the destructor calls it whatever came before.
            if (! active)
                return;

            instance.plugin->stop_processing (instance.plugin);
            instance.plugin->deactivate (instance.plugin);
            active = false;
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            // Needs a buffer of at least two channels.
            float* channels[] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
            ClapHost::process (instance.plugin, channels, 2, (uint32_t) buffer.getNumSamples(), noEvents, output, steadyTime);
            // Counts frames on across blocks, and across a new prepare: blocks of 512 start at 0,
            // 512, 1024.
            steadyTime += buffer.getNumSamples();
            // Emptied after each block, or events the plug-in sends would pile up over a long run.
            output.events.clear();
        }

        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

    private:
        // Declared before the instance, which is constructed with it and must be destroyed first.
        ClapHost::Host host;
        ClapHost::Instance instance;
        ClapHost::InputEvents noEvents;
        ClapHost::OutputEvents output;
        int64_t steadyTime = 0;
        bool active = false;
    };
}

std::unique_ptr<juce::AudioProcessor> BuiltClap::create()
{
    // Loaded on the first call and shared by later instances.
    static ClapHost::Module module (QUORVELLE_CLAP_MODULE);
    auto processor = std::make_unique<ClapAsProcessor> (module);

    // On null the rig skips preparing, and the benchmark is reported as skipped.
    if (! processor->isReady())
    {
        std::fprintf (stderr, "cannot load %s\n", QUORVELLE_CLAP_MODULE);
        return nullptr;
    }

    return processor;
}
