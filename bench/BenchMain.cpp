// Cost of the processor per stereo sample, with ratios that cancel the machine's speed: against
// the literal per-sample path, against the default settings and against a peer reverb hosted in
// the same run. The default settings are also measured through the built VST3 in JUCE's host and
// through the built CLAP in the project's own CLAP host, as a host pays for them, wrapper included.
//
//   build/bench/bench                      every case, three times shuffled, then the table of ratios
//                                          (of the fastest run of each case) and the cost of dense
//                                          automation
//   build/bench/bench --all-literal        also runs every case through the literal path
//   build/bench/bench --memory              resident size of one instance at 48000 and 192000 Hz,
//                                          and the allocations made while processing
//   build/bench/bench --switch              the worst block during an algorithm change, as a share
//                                          of its budget, at 48000 to 768000 Hz
//   build/bench/bench --renderer            the renderer's speed: one file, and a batch of 32 files
//                                          with --jobs 1, 2, 4 and the number of cores
//   build/bench/bench --repaint             the editor's CPU time per repaint during a pad drag, at the
//                                          smallest and the largest size, at desktop scales 1, 1.5, 2
//   build/bench/bench --instructions=fast/defaults/48000/512[/SECONDS]
//        processes SECONDS (half a second if not given) of one case for `valgrind --tool=callgrind` (see
//        bench/count-instructions.sh, which prints instructions per stereo sample)

#include "BuiltClap.h"
#include "PeerHost.h"
#include "ProcessFigures.h"
#include "SwitchFigures.h"
#include "RendererFigures.h"
#include "RepaintFigures.h"
#include "processor/AfxProcessor.h"
#include "wrappers/AutomationSplitter.h"

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_plugin_client/utility/juce_HostParameterValues.h>

#include <algorithm>
#include <iterator>
#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <new>
#include <thread>

//==============================================================================
// Every allocation of the program is counted, so that the memory report can show that processing
// allocates nothing.

static std::atomic<long> allocations { 0 };

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept                 { std::free (p); }
void operator delete (void* p, std::size_t) noexcept    { std::free (p); }

namespace
{
    struct Case
    {
        std::string name;
        std::array<int, 4> algorithms; // slots A, B, C, D
        bool silent = false;           // process silence instead of noise
        float decay = 50.0f;           // dk
        bool tail = false;             // settle on a second of loud noise, then measure silence
        bool automated = false;        // a point every 8 frames on every parameter (blocks of 512 only)
        bool choicesAutomated = true;  // the automation includes the four algorithm choices
    };

    const char* const algorithmNames[] = { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                                           "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN_CRUSH", "WHITE_NOISE", "SILENCE" };

    std::vector<Case> cases()
    {
        std::vector<Case> list { { "defaults", { 4, 5, 8, 9 } },
                                 { "heavy", { 3, 5, 6, 0 } } };

        for (int k = 0; k < 12; ++k)
            list.push_back ({ std::string (algorithmNames[k]) + "x4", { k, k, k, k } });

        list.push_back ({ "defaults-silence", { 4, 5, 8, 9 }, true });
        list.push_back ({ "heavy-silence", { 3, 5, 6, 0 }, true });

        // The longest tails on noise, and dying away in silence after it: the silent tail sinks
        // towards the subnormal range, which must cost no more than sound.
        list.push_back ({ "heavy-dk100", { 3, 5, 6, 0 }, false, 100.0f });
        list.push_back ({ "heavy-dk100-tail", { 3, 5, 6, 0 }, true, 100.0f, true });

        // Dense automation, each block cut into its parts as the plug-in formats' wrappers cut it.
        list.push_back ({ "defaults-automated", { 4, 5, 8, 9 }, false, 50.0f, false, true });
        list.push_back ({ "heavy-automated", { 3, 5, 6, 0 }, false, 50.0f, false, true });

        // The same on the ten parameters besides the algorithm choices: what automation costs
        // where no point starts an algorithm change (each of which runs the whole switch cycle).
        list.push_back ({ "defaults-automated-continuous", { 4, 5, 8, 9 }, false, 50.0f, false, true, false });
        return list;
    }

    /** The case that an automated case is measured against: the same without its automation. */
    std::string unautomatedName (const Case& c)
    {
        return c.name.substr (0, c.name.find ("-automated"));
    }

    constexpr int automationBlock = 512;

    /** A point every 8 frames on each parameter, as a host's lanes give them: at each point frame,
        every parameter in turn moves to a new value (a sawtooth over the middle half of its range,
        each parameter at its own phase). Each value is set as the plug-in formats' wrappers set a
        host's: into the parameter where it differs, its listeners told later on the message thread.
    */
    class DenseAutomation
    {
    public:
        static constexpr int spacing = 8;

        DenseAutomation (juce::AudioProcessor& p, bool includeChoices)
            : hostValues (p.getParameters(), [] (juce::AudioProcessorParameter& parameter, float value)
                          {
                              parameter.sendValueChangedMessageToListeners (value);
                          })
        {
            const auto& all = p.getParameters();

            for (int i = 0; i < all.size(); ++i)
                if (includeChoices || dynamic_cast<juce::AudioParameterChoice*> (all[i]) == nullptr)
                    lanes.push_back ({ all[i], i });
        }

        void startBlock (int numFrames) noexcept
        {
            numPoints = (numFrames + spacing - 1) / spacing * (int) lanes.size();
            index = 0;
        }

        int nextFrame() const noexcept
        {
            return index < numPoints ? index / (int) lanes.size() * spacing : AutomationSplitter::noPoint;
        }

        void applyNext() noexcept
        {
            const auto lane = (size_t) (index % (int) lanes.size());
            auto& parameter = *lanes[lane].parameter;
            const float phase = (float) ((serial + 5 * lanes[lane].phaseIndex) % 64) / 64.0f;
            const float value = 0.25f + 0.5f * phase;

            if (parameter.getValue() != value)
                hostValues.set (parameter, value);

            ++index;

            if (lane == lanes.size() - 1)
                ++serial;
        }

    private:
        struct Lane
        {
            juce::AudioProcessorParameter* parameter;
            int phaseIndex; // the parameter's index among all of them
        };

        juce::HostParameterValues hostValues;
        std::vector<Lane> lanes;
        int numPoints = 0, index = 0, serial = 0;
    };

    constexpr int rates[] = { 44100, 48000, 96000 };
    constexpr int blocks[] = { 64, 512 };

    // The default settings through the VST3 and the peer at every block size a host commonly uses,
    // at one rate: what a block costs beyond its samples shows as a ratio growing at small blocks.
    constexpr int sweepRate = 48000;
    constexpr int blockSweep[] = { 32, 64, 128, 256, 512, 1024 };

    bool isInMainGrid (int rate, int block)
    {
        return std::find (std::begin (rates), std::end (rates), rate) != std::end (rates)
            && std::find (std::begin (blocks), std::end (blocks), block) != std::end (blocks);
    }

    enum class Kind { fast, literal, peer, vst3, clap };

    const char* kindName (Kind k)
    {
        switch (k)
        {
            case Kind::fast:    return "fast";
            case Kind::literal: return "literal";
            case Kind::peer:    return "peer";
            case Kind::vst3:    return "vst3";
            case Kind::clap:    return "clap";
        }

        return "";
    }

    using ProcessFigures::measuringClockSeconds;

    /** A processor of the given kind, set up for `c`, not yet prepared. */
    std::unique_ptr<juce::AudioProcessor> createProcessor (Kind kind, const Case& c)
    {
        if (kind == Kind::peer)
            return PeerHost::createDragonflyHall();

        if (kind == Kind::vst3)
            return PeerHost::createBuiltVst3(); // its defaults: only the "defaults" case runs this way

        if (kind == Kind::clap)
            return BuiltClap::create(); // likewise

        auto p = std::make_unique<AfxProcessor>();
        p->setProcessingPath (kind == Kind::literal ? AfxProcessor::ProcessingPath::literal
                                                    : AfxProcessor::ProcessingPath::fast);
        const char* ids[] = { "algoa", "algob", "algoc", "algod" };

        for (int letter = 0; letter < 4; ++letter)
        {
            auto* param = p->getParameterState().getParameter (ids[letter]);
            param->setValueNotifyingHost (param->convertTo0to1 ((float) c.algorithms[(size_t) letter]));
        }

        auto* decay = p->getParameterState().getParameter ("dk");
        decay->setValueNotifyingHost (decay->convertTo0to1 (c.decay));

        return p;
    }

    /** Prepares the processor, fills blocks with noise (or silence) and processes them. */
    struct Rig
    {
        Rig (Kind kind, const Case& c, double rateToUse, int blockToUse)
            : processor (createProcessor (kind, c)), rate (rateToUse), block (blockToUse), silent (c.silent),
              tail (c.tail), buffer (2, blockToUse)
        {
            if (processor == nullptr)
                return;

            if (c.automated)
                automation = std::make_unique<DenseAutomation> (*processor, c.choicesAutomated);

            processor->setPlayConfigDetails (2, 2, rate, block);
            processor->prepareToPlay (rate, block);

            if (kind == Kind::peer)
                PeerHost::applyDefaults (*processor); // the host rebuilds the instance while preparing

            buffer.clear();

            // A second of noise made up front, so that filling a block is a copy.
            source.setSize (2, (int) rate + block);
            source.clear();
            juce::Random random (1);

            if (! silent || tail)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < source.getNumSamples(); ++i)
                        source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        }

        void fill()
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source, ch, position, block);

            position = (position + block) % (int) rate;
        }

        /** Processes the filled block, in parts cut at the automation's points where it has some. */
        void process()
        {
            if (automation == nullptr)
            {
                processor->processBlock (buffer, midi);
                return;
            }

            waitForSparesBeforeSwap();
            automation->startBlock (block);
            AutomationSplitter::process (block, *automation, [this] (int start, int length)
            {
                juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, start, length);
                processor->processBlock (part, midi);
            });
        }

        /** At real time an algorithm change swaps 2000 samples after the last at the soonest (42 ms
            at 48000 Hz), long after the zeroing thread has zeroed the spare slot buffers that the
            swap takes; the bench runs the blocks far faster than that, and every swap would clear
            the buffers in place instead. So before a block in which the fade-out may end, the rig
            waits for the spares as real time would: asleep, and off the measuring clock.
        */
        void waitForSparesBeforeSwap()
        {
            auto* afx = dynamic_cast<AfxProcessor*> (processor.get());
            constexpr int fadingOut = 2;

            if (afx == nullptr || afx->getSwitchState() != fadingOut || afx->getEngine().sparesReady())
                return;

            const double start = measuringClockSeconds();

            for (int i = 0; i < 1000 && ! afx->getEngine().sparesReady(); ++i)
                std::this_thread::sleep_for (std::chrono::microseconds (100));

            waitedSeconds += measuringClockSeconds() - start;
        }

        /** Runs `seconds` of audio untimed: the fades, the clock's glide and the tails settle. A
            tail case settles on noise and is then left with silence.
        */
        void settle (double seconds)
        {
            for (int i = 0; i < (int) (rate * seconds / block); ++i)
            {
                fill();
                process();
            }

            if (tail)
                source.clear();
        }

        std::unique_ptr<juce::AudioProcessor> processor;
        double rate;
        int block;
        bool silent, tail;
        juce::AudioBuffer<float> buffer, source;
        juce::MidiBuffer midi;
        int position = 0;
        std::unique_ptr<DenseAutomation> automation;
        double waitedSeconds = 0.0; // on the measuring clock, waiting for the spares
    };

    struct Figures
    {
        double nsPerSample = 0.0;
        double realtime = 0.0;
    };

    std::map<std::string, Figures>& results()
    {
        static std::map<std::string, Figures> r;
        return r;
    }

    std::string key (Kind kind, const std::string& caseName, int rate, int block)
    {
        return std::string (kindName (kind)) + "/" + caseName + "/" + std::to_string (rate) + "/" + std::to_string (block);
    }

    /** The rig of the case being measured. The library calls a case several times while it finds
        the number of iterations to time: the rig is prepared and settled once for all of them.
    */
    struct RigCache
    {
        std::unique_ptr<Rig> rig;
        std::string key;
    };

    RigCache& rigCache()
    {
        static RigCache cache;
        return cache;
    }

    Rig& rigFor (Kind kind, const Case& c, int rate, int block)
    {
        auto& [rig, rigKey] = rigCache();
        const auto wanted = key (kind, c.name, rate, block);

        if (rig == nullptr || rigKey != wanted)
        {
            rig.reset();
            rig = std::make_unique<Rig> (kind, c, rate, block);
            rigKey = wanted;

            if (rig->processor != nullptr)
                rig->settle (1.0);
        }

        return *rig;
    }

    void run (benchmark::State& state, Kind kind, const Case& c, int rate, int block)
    {
        auto& rig = rigFor (kind, c, rate, block);

        if (rig.processor == nullptr)
        {
            state.SkipWithError ("plug-in not available");
            return;
        }

        const double start = measuringClockSeconds();
        rig.waitedSeconds = 0.0;

        for (auto _ : state)
        {
            rig.fill();
            rig.process();
            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        }

        // On the measuring clock, read once around the loop: per block it would cost more than
        // a block of 64 samples takes. The input copy it includes is under 1 % of any case.
        const double processingSeconds = measuringClockSeconds() - start - rig.waitedSeconds;
        const double samples = (double) state.iterations() * block;
        const Figures f { processingSeconds * 1e9 / samples, (samples / rate) / processingSeconds };
        state.counters["ns_per_sample"] = f.nsPerSample;
        state.counters["realtime_x"] = f.realtime;

        // Other work on the machine only ever adds time: of the repetitions, keep the fastest.
        auto& best = results()[key (kind, c.name, rate, block)];
        if (best.nsPerSample == 0.0 || f.nsPerSample < best.nsPerSample)
            best = f;
    }

    void registerAll (bool allLiteral)
    {
        for (const auto& c : cases())
            for (int rate : rates)
                for (int block : blocks)
                {
                    if (c.automated && block != automationBlock)
                        continue;

                    std::vector<Kind> kinds { Kind::fast };
                    if (allLiteral || c.name == "defaults")
                        kinds.push_back (Kind::literal);
                    if (c.name == "defaults")
                        kinds.insert (kinds.end(), { Kind::vst3, Kind::clap });

                    for (auto kind : kinds)
                        benchmark::RegisterBenchmark (key (kind, c.name, rate, block).c_str(),
                                                      [=] (benchmark::State& s) { run (s, kind, c, rate, block); })
                            ->Unit (benchmark::kMillisecond);
                }

        const auto registerPeer = [] (int rate, int block)
        {
            benchmark::RegisterBenchmark (key (Kind::peer, "DragonflyHall", rate, block).c_str(),
                                          [=] (benchmark::State& s) { run (s, Kind::peer, { "DragonflyHall", {} }, rate, block); })
                ->Unit (benchmark::kMillisecond);
        };

        for (int rate : rates)
            for (int block : blocks)
                registerPeer (rate, block);

        const auto defaults = cases().front();

        for (int block : blockSweep)
            if (! isInMainGrid (sweepRate, block))
            {
                for (auto kind : { Kind::fast, Kind::vst3 })
                    benchmark::RegisterBenchmark (key (kind, defaults.name, sweepRate, block).c_str(),
                                                  [=] (benchmark::State& s) { run (s, kind, defaults, sweepRate, block); })
                        ->Unit (benchmark::kMillisecond);

                registerPeer (sweepRate, block);
            }
    }

    /** Prints " a / b" in the given format, or a dash when b was not measured. */
    void printRatio (const Figures* a, const Figures* b, const char* format)
    {
        if (b == nullptr)
        {
            std::printf (" %9s", "-");
            return;
        }

        std::printf (" ");
        std::printf (format, a->nsPerSample / b->nsPerSample);
    }

    /** The ratios that survive the machine's drift: all from this one run. */
    void printSummary()
    {
        const auto& r = results();
        const auto find = [&r] (const std::string& k) -> const Figures* { auto it = r.find (k); return it == r.end() ? nullptr : &it->second; };

        std::printf ("\n%-20s %6s %5s %10s %10s %9s %9s %10s %9s\n", "case", "rate", "block", "ns/sample", "realtime",
                     "vs peer", "vs dflt", "literal ns", "speedup");

        for (const auto& c : cases())
            for (int rate : rates)
                for (int block : blocks)
                {
                    const auto* fast = find (key (Kind::fast, c.name, rate, block));
                    if (fast == nullptr)
                        continue;

                    const auto* peer = find (key (Kind::peer, "DragonflyHall", rate, block));
                    const auto* defaults = find (key (Kind::fast, "defaults", rate, block));
                    const auto* literal = find (key (Kind::literal, c.name, rate, block));

                    std::printf ("%-20s %6d %5d %10.2f %10.1f", c.name.c_str(), rate, block, fast->nsPerSample, fast->realtime);
                    printRatio (fast, peer, "%9.3f");
                    printRatio (fast, defaults, "%9.2f");

                    if (literal != nullptr)
                        std::printf (" %10.2f %9.2f", literal->nsPerSample, literal->nsPerSample / fast->nsPerSample);

                    if (literal != nullptr && peer != nullptr)
                        std::printf ("   (literal vs peer %.3f)", literal->nsPerSample / peer->nsPerSample);

                    std::printf ("\n");
                }

        // The default settings through the VST3 in JUCE's host: against the peer, and against the
        // same settings in-process.
        for (int rate : rates)
            for (int block : blocks)
                if (const auto* hosted = find (key (Kind::vst3, "defaults", rate, block)))
                {
                    std::printf ("%-20s %6d %5d %10.2f %10.1f", "defaults via VST3", rate, block, hosted->nsPerSample, hosted->realtime);
                    printRatio (hosted, find (key (Kind::peer, "DragonflyHall", rate, block)), "%9.3f");
                    printRatio (hosted, find (key (Kind::fast, "defaults", rate, block)), "%9.2f");
                    std::printf ("\n");
                }

        // The same through the CLAP in the project's CLAP host, and against the VST3 (goal: within 5 %).
        for (int rate : rates)
            for (int block : blocks)
                if (const auto* hosted = find (key (Kind::clap, "defaults", rate, block)))
                {
                    std::printf ("%-20s %6d %5d %10.2f %10.1f", "defaults via CLAP", rate, block, hosted->nsPerSample, hosted->realtime);
                    printRatio (hosted, find (key (Kind::peer, "DragonflyHall", rate, block)), "%9.3f");
                    printRatio (hosted, find (key (Kind::fast, "defaults", rate, block)), "%9.2f");

                    if (const auto* vst3 = find (key (Kind::vst3, "defaults", rate, block)))
                        std::printf ("   (CLAP vs VST3 %.3f)", hosted->nsPerSample / vst3->nsPerSample);

                    std::printf ("\n");
                }

        for (int rate : rates)
            for (int block : blocks)
                if (const auto* peer = find (key (Kind::peer, "DragonflyHall", rate, block)))
                    std::printf ("%-20s %6d %5d %10.2f %10.1f\n", "peer DragonflyHall", rate, block, peer->nsPerSample, peer->realtime);

        // The block-size sweep: the VST3 against the peer, and the in-process processor, by block.
        std::printf ("\n%-20s %6s %5s %10s %10s %9s %10s %9s\n", "defaults by block", "rate", "block", "vst3 ns", "peer ns",
                     "vs peer", "fast ns", "vs peer");

        for (int block : blockSweep)
        {
            const auto* hosted = find (key (Kind::vst3, "defaults", sweepRate, block));
            const auto* peer = find (key (Kind::peer, "DragonflyHall", sweepRate, block));
            const auto* fast = find (key (Kind::fast, "defaults", sweepRate, block));

            if (hosted == nullptr || peer == nullptr)
                continue;

            std::printf ("%-20s %6d %5d %10.2f %10.2f %9.3f", "", sweepRate, block, hosted->nsPerSample,
                         peer->nsPerSample, hosted->nsPerSample / peer->nsPerSample);

            if (fast != nullptr)
                std::printf (" %10.2f %9.3f", fast->nsPerSample, fast->nsPerSample / peer->nsPerSample);

            std::printf ("\n");
        }

        // What dense automation costs: a point every 8 frames on all fourteen parameters (or on the
        // ten besides the algorithm choices), against the same settings without it (goal: at most twice).
        std::printf ("\nDense automation (a point every %d frames on each parameter, blocks of %d; "
                     "\"continuous\": the algorithm choices left alone):\n",
                     DenseAutomation::spacing, automationBlock);

        for (const auto& c : cases())
            for (int rate : rates)
                if (c.automated)
                    if (const auto* automated = find (key (Kind::fast, c.name, rate, automationBlock)))
                        if (const auto* plain = find (key (Kind::fast, unautomatedName (c), rate, automationBlock)))
                            std::printf ("%-30s %6d %5d %10.2f ns/sample, %.2f without automation: %.2f times the cost\n",
                                         c.name.c_str(), rate, automationBlock, automated->nsPerSample, plain->nsPerSample,
                                         automated->nsPerSample / plain->nsPerSample);
    }

    //==============================================================================
    // Instruction counting: callgrind collects only inside this function.

    __attribute__ ((noinline)) void processMeasuredBlock (Rig& rig)
    {
        rig.process();
    }

    int countInstructions (const juce::String& spec)
    {
        // kind/case/rate/block, and optionally /seconds (default half a second)
        auto parts = juce::StringArray::fromTokens (spec, "/", {});
        if (parts.size() != 4 && parts.size() != 5)
            return 2;

        const double seconds = parts.size() == 5 ? parts[4].getDoubleValue() : 0.5;

        const Kind kind = parts[0] == "literal" ? Kind::literal
                        : parts[0] == "peer"    ? Kind::peer
                        : parts[0] == "vst3"    ? Kind::vst3
                        : parts[0] == "clap"    ? Kind::clap
                                                : Kind::fast;
        Case c { parts[1].toStdString(), {} };

        for (const auto& known : cases())
            if (known.name == c.name)
                c = known;

        juce::ScopedJuceInitialiser_GUI juce;
        Rig rig (kind, c, parts[2].getIntValue(), parts[3].getIntValue());
        if (rig.processor == nullptr)
            return 1;

        rig.settle (1.0);

        const int numBlocks = (int) (rig.rate * seconds / rig.block);
        for (int i = 0; i < numBlocks; ++i)
        {
            rig.fill();
            processMeasuredBlock (rig);
        }

        std::printf ("samples %d\n", numBlocks * rig.block);
        return 0;
    }
}

namespace
{
    using ProcessFigures::physicalBytes;
    using ProcessFigures::pageFaults;

    /** The physical memory taken by one prepared instance that has processed two seconds of noise
        in the heavy mix (whose algorithms reach furthest into their slot buffers).
    */
    int reportMemory()
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const Case heavy { "heavy", { 3, 5, 6, 0 } };

        for (int rate : { 48000, 192000 })
        {
            const long before = physicalBytes();
            Rig rig (Kind::fast, heavy, rate, 512);
            rig.settle (1.0);

            const long allocationsBefore = allocations.load();
            const long faultsBefore = pageFaults();
            rig.settle (1.0);
            const long allocationsWhileProcessing = allocations.load() - allocationsBefore;
            const long faultsWhileProcessing = pageFaults() - faultsBefore;

            const auto& engine = static_cast<AfxProcessor&> (*rig.processor).getEngine();
            const double slotBuffers = 4.0 * engine.slotMemories[0].bufferSize * sizeof (float);
            std::printf ("%6d Hz: resident size of one instance %.2f MB (its four slot buffers %.2f MB, and as much in spares); "
                         "%ld allocations and %ld page faults while processing\n",
                         rate, (double) (physicalBytes() - before) / 1048576.0, slotBuffers / 1048576.0,
                         allocationsWhileProcessing, faultsWhileProcessing);
        }

        return 0;
    }
}

int main (int argc, char** argv)
{
    bool allLiteral = false;
    std::vector<char*> args;

    for (int i = 0; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg.startsWith ("--instructions="))
            return countInstructions (arg.fromFirstOccurrenceOf ("=", false, false));

        if (arg == "--memory")
            return reportMemory();

        if (arg == "--switch")
            return reportSwitchCost();
        if (arg == "--renderer")
            return reportRendererSpeed();
        if (arg == "--repaint")
            return RepaintFigures::report();

        if (arg == "--all-literal")
            allLiteral = true;
        else
            args.push_back (argv[i]);
    }

    // By default every case runs three times, the runs of all cases shuffled together, so that a
    // spell of load on the machine spreads over all cases instead of falling on a few.
    std::string repetitions = "--benchmark_repetitions=3", interleaving = "--benchmark_enable_random_interleaving=true",
                minTime = "--benchmark_min_time=0.2", aggregates = "--benchmark_report_aggregates_only=true";
    const auto given = [&args] (const char* flag)
    {
        return std::any_of (args.begin(), args.end(), [flag] (const char* a) { return juce::String (a).startsWith (flag); });
    };

    for (auto* flag : { &repetitions, &interleaving, &minTime, &aggregates })
        if (! given (flag->substr (0, flag->find ('=')).c_str()))
            args.push_back (flag->data());

    int count = (int) args.size();
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&count, args.data());
    registerAll (allLiteral);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rigCache().rig.reset(); // while JUCE is still up
    printSummary();
    return 0;
}
