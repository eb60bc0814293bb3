/*
 * Renders one job by pulling its audio block by block through the processor's processBlock and
 * writing the result to an output file that is committed only after the last write. The preset and
 * the settings must already be in the processor, since run adds only the timed changes. It makes
 * the checks that need no output file first, then opens the file and its writer, prepares the
 * processor and enters the loop. There a Source supplies the audio followed by silence, changes
 * land between blocks, and TailEnd may bring the end forward. A failure leaves the loop or a check
 * early with a one-line reason.
 */
#include "Renderer.h"

#include "DemoPhrase.h"
#include "InputFile.h"
#include "OutputFile.h"
#include "TailEnd.h"
#include "presets/PresetLibrary.h"

void Renderer::applySetting (AfxProcessor& processor, const juce::String& id, float plainValue)
{
    // setValueNotifyingHost takes a normalised value, hence the conversion: in a linear range of 0
    // to 200, a plain 50 is sent as 0.25. An id without a parameter is ignored silently.
    if (auto* parameter = processor.getParameterState().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

bool Renderer::findPreset (const juce::String& pathOrName, juce::File& file, juce::String& error)
{
    // An absolute path passes through getChildFile unchanged. `file` is set even when nothing
    // exists there, because the early return below hands it back for loading to judge.
    file = juce::File::getCurrentWorkingDirectory().getChildFile (pathOrName);

    // Exactly one slash, and not in first place: "Hall/Large" qualifies, while "Large", "/Large"
    // and "a/b/c" do not.
    const bool looksLikeLibraryName = ! juce::File::isAbsolutePath (pathOrName)
                                      && pathOrName.indexOfChar ('/') > 0
                                      && pathOrName.indexOfChar ('/') == pathOrName.lastIndexOfChar ('/');

    // An existing file wins over a library preset of the same Folder/Name, and the library is not
    // touched at all in that case.
    if (file.existsAsFile() || ! looksLikeLibraryName)
        return true;

    PresetLibrary library;
    const auto ready = library.ensurePresetFolders();
    if (ready.failed())
    {
        error = "preset library: " + ready.getErrorMessage();
        return false;
    }

    const auto found = library.findPreset (pathOrName.upToFirstOccurrenceOf ("/", false, false),
                                           pathOrName.fromFirstOccurrenceOf ("/", false, false));
    if (found == juce::File())
    {
        error = "no preset \"" + pathOrName + "\": neither a file nor a preset of the library in "
                + library.getLibraryRoot().getFullPathName();
        return false;
    }

    file = found;
    return true;
}

bool Renderer::applyPresetAndSettings (const RenderOptions& options, juce::String& error)
{
    // The preset goes in before the settings, so that a setting overrides the preset's value for
    // the same parameter. With the order swapped, loading could undo the settings.
    if (options.preset.isNotEmpty())
    {
        juce::File file;
        if (! findPreset (options.preset, file, error))
            return false;

        const auto loaded = PresetFile::load (processor, file);
        if (loaded.failed())
        {
            error = loaded.getErrorMessage();
            return false;
        }
    }

    for (const auto& setting : options.settings)
        applySetting (processor, setting.id, setting.value);

    return true;
}

namespace
{
    /** Where the input audio comes from: a file reader, or the demo phrase in memory. */
    struct Source
    {
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> demo;
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::int64 length = 0;

        /** Frames [position, position + numSamples) into the first channels of `block`. */
        void read (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
        {
            // Clearing first makes everything not filled below silent: the frames past the input's
            // end, which feed the tail, and a second channel when the input is mono.
            block.clear();
            // With length 1000, position 900 and numSamples 512, 100 frames are read and 412 stay
            // silent. Past the end the difference is negative and is raised to 0. The arithmetic
            // stays in 64 bits until the result is known to fit an int.
            const auto available = (int) juce::jmin ((juce::int64) numSamples, juce::jmax ((juce::int64) 0, length - position));
            if (available <= 0)
                return;

            if (reader != nullptr)
            {
                // The view shares the block's memory, so the reader writes straight into it. The
                // block must therefore have at least numChannels channels.
                juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, available);
                reader->read (&view, 0, available, position, true, numChannels > 1);
            }
            else
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    block.copyFrom (ch, 0, demo, ch, (int) position, available);
            }
        }
    };

    bool openSource (const RenderOptions& options, const RenderOptions::Job& job, Source& source, juce::String& notice,
                     juce::String& error)
    {
        if (options.demo)
        {
            source.demo = DemoPhrase::generate (options.demoRate);
            source.sampleRate = options.demoRate;
            source.numChannels = 2;
            source.length = source.demo.getNumSamples();
            return true;
        }

        InputFile input;
        if (! input.open (job.input, error))
            return false;

        notice = input.notice;
        // The reader changes owner here, so the lines below must go through source.reader;
        // input.reader is null from now on.
        source.reader = std::move (input.reader);
        source.sampleRate = source.reader->sampleRate;
        source.numChannels = (int) source.reader->numChannels;
        source.length = source.reader->lengthInSamples;
        return true;
    }

    /** The output's format writer, on a stream the output file keeps. */
    std::unique_ptr<juce::AudioFormatWriter> createWriter (const OutputFormat& format, int bits, OutputFile& file, double rate,
                                                           int channels)
    {
        const auto audioFormat = format.createAudioFormat();
        // A JUCE writer deletes its stream, but only once it has been created successfully. The
        // unique_ptr covers the failure case, and the wrapper keeps the output file's own stream
        // usable after the writer is gone.
        auto stream = std::make_unique<BorrowedStream> (file.stream());
        const int quality = juce::String (format.name) == "flac" ? 5 : 0; // the encoder's usual level
        std::unique_ptr<juce::AudioFormatWriter> writer (audioFormat->createWriterFor (stream.get(), rate, (unsigned int) channels,
                                                                                       bits, {}, quality));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
        return writer;
    }

    juce::String describe (const OutputFormat& format, int bits)
    {
        return (bits == OutputFormat::floatBits ? juce::String ("32-bit float ") : juce::String (bits) + "-bit ")
               + juce::String (format.name).toUpperCase();
    }

    juce::String seconds (juce::int64 frames, double rate) { return juce::String ((double) frames / rate, 2) + " s"; }
}

RenderResult Renderer::run (const RenderOptions& options, const RenderOptions::Job& job, RenderProgress& progress)
{
    RenderResult result;
    // An alias into the result: helpers that fill `error` fill the returned result directly, and
    // fail() also carries along the notes gathered so far.
    auto& error = result.error;
    const auto fail = [&result] { result.ok = false; return result; };

    Source source;
    juce::String notice;
    if (! openSource (options, job, source, notice, error))
        return fail();
    if (notice.isNotEmpty())
        result.notes.add (notice);

    const auto& format = *options.format;
    // A highestRate of 0 means that the format sets no limit here.
    if (format.highestRate > 0.0 && source.sampleRate > format.highestRate)
    {
        error = juce::String (format.name).toUpperCase() + " takes sample rates up to " + juce::String ((int) format.highestRate)
                + " Hz, the input has " + juce::String (source.sampleRate) + " Hz: write WAV or AIFF";
        return fail();
    }
    if (options.monoOut && source.numChannels != 1)
    {
        error = "--mono-out keeps a mono input mono, and " + job.input.getFileName() + " is stereo";
        return fail();
    }

    // A mono input feeds both sides of a stereo output, as on a mono track.
    const int outChannels = options.monoOut ? 1 : 2;
    const auto rate = source.sampleRate;
    // Seconds become whole frames by rounding: a 1.5 s tail at 44100 Hz is 66150 frames. With an
    // automatic tail this is only the upper bound, 2880000 frames at 48000 Hz.
    const auto tailLimit = (juce::int64) std::llround ((options.autoTail ? RenderOptions::maxAutoTailSeconds : options.tailSeconds) * rate);
    const auto limit = source.length + tailLimit;

    // The loop below needs this list in ascending frame order. It consumes entries from the front
    // on an exact frame match, so an entry behind the current position would never be applied and
    // would block those after it.
    std::vector<TimedChange> timeline;
    if (! Automation::place (options.changes, rate, limit, timeline, error))
        return fail();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (source.numChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outChannels));
    if (! processor.setBusesLayout (layout))
    {
        error = "the processor refused a " + juce::String (source.numChannels) + "-channel layout";
        return fail();
    }

    // Declared before the writer, so that on an early return the writer is destroyed first, while
    // the stream it may still write to exists.
    OutputFile output (job.output);
    if (! output.open (error))
        return fail();

    auto writer = createWriter (format, options.bits, output, rate, outChannels);
    if (writer == nullptr)
    {
        error = "cannot write " + describe (format, options.bits) + " at " + juce::String (rate) + " Hz to " + job.output.getFullPathName();
        return fail();
    }

    const int blockSize = options.blockSize;
    processor.setPlayConfigDetails (source.numChannels, outChannels, rate, blockSize);
    // Offline, an algorithm change may clear the slot buffers in its own block (the same floats
    // as swapping in zeroed spares): a render, or a batch's every file, keeps half the memory.
    processor.setSpareSlotBuffers (false);
    processor.prepareToPlay (rate, blockSize);

    // One past the last change, so that the frame it takes effect on is always rendered. For a
    // 48000-frame input with a change at frame 96000, quiet frames count from 96001 on.
    const auto lastChange = timeline.empty() ? (juce::int64) 0 : timeline.back().frame + 1;
    TailEnd tail (rate, juce::jmax (source.length, lastChange), limit);

    juce::AudioBuffer<float> block (outChannels, blockSize);
    // One stretch of blockSize integers per channel, the second channel starting at index
    // blockSize.
    juce::HeapBlock<int> integers ((size_t) (outChannels * blockSize));
    const bool integerOutput = options.bits != OutputFormat::floatBits;
    // Float output never calls quantise, so the 24 affects no sample and the clamped count has
    // nothing to add to the notes.
    SampleQuantiser quantiser (integerOutput ? options.bits : 24);
    juce::MidiBuffer midi;
    size_t nextChange = 0;
    juce::int64 position = 0, end = limit;

    while (position < end)
    {
        // Changes due at this frame arrive between blocks, in the order given, as a host sends them.
        for (; nextChange < timeline.size() && timeline[nextChange].frame == position; ++nextChange)
            applySetting (processor, timeline[nextChange].id, timeline[nextChange].value);

        // Blocks keep to the grid of the block size and are split where a change falls inside one.
        auto blockEnd = juce::jmin (end, (position / blockSize + 1) * blockSize);
        // Changes at `position` were consumed above, so the next one lies later and the block
        // holds at least one frame. With a block size of 512 and a change at 700, blocks cover
        // 0-512, 512-700 and 700-1024, back on the grid.
        if (nextChange < timeline.size())
            blockEnd = juce::jmin (blockEnd, timeline[nextChange].frame);

        const int n = (int) (blockEnd - position);
        // The last argument keeps the allocation made for a full block, so shorter blocks cost no
        // new memory. processBlock then replaces the input in place.
        block.setSize (outChannels, n, false, false, true);
        source.read (block, position, n);
        processor.processBlock (block, midi);

        int keep = n;
        if (options.autoTail)
        {
            // The returned end lies inside this block, so at least one frame is kept. At position
            // 1024 with n 512, an end of 1300 keeps 276 frames and drops 236; position then equals
            // `end` and the loop stops.
            const auto tailEnd = tail.observe (block.getReadPointer (0), outChannels > 1 ? block.getReadPointer (1) : nullptr, position, n);
            if (tailEnd >= 0)
            {
                end = tailEnd;
                keep = (int) (tailEnd - position);
            }
        }

        bool written;
        if (integerOutput)
        {
            // The writer expects a list of channel pointers closed by a null one, so two channels
            // need a third, zeroed entry.
            const int* channels[3] {};
            for (int ch = 0; ch < outChannels; ++ch)
            {
                auto* q = integers.get() + ch * blockSize;
                const auto* x = block.getReadPointer (ch);
                // Stops at `keep` rather than n, so that dropped frames do not enter the clamped
                // count.
                for (int i = 0; i < keep; ++i)
                    q[i] = quantiser.quantise (x[i]);
                channels[ch] = q;
            }
            written = writer->write (channels, keep);
        }
        else
        {
            written = writer->writeFromAudioSampleBuffer (block, 0, keep);
        }

        if (! written || output.stream().hasFailed())
        {
            error = "writing " + job.output.getFullPathName() + " failed: " + output.stream().errorText();
            return fail();
        }
        // Checked once per block, so an interrupt takes effect after the current block, and
        // returning here skips the commit.
        if (OutputFile::interrupted())
        {
            error = "interrupted";
            return fail();
        }

        position += keep;
        progress.secondsDone = (double) position / rate;
        progress.secondsExpected = (double) (options.autoTail ? tail.expectedEnd (position) : end) / rate;
    }

    processor.releaseResources();
    // Has to come before commit, since destroying the writer still writes to the stream.
    writer.reset(); // writes the final header into the checked stream

    if (! output.commit (error))
        return fail();

    if (options.autoTail && tail.reachedLimit (end))
        result.notes.add ("the tail reached its limit of " + juce::String ((int) RenderOptions::maxAutoTailSeconds)
                          + " s before the output died away (a generator, or a very long decay)");
    if (quantiser.clampedSamples() > 0)
        result.notes.add (juce::String (quantiser.clampedSamples()) + " samples were clamped to the " + juce::String (options.bits) + "-bit range");

    // Each length is rounded to two decimals on its own, so the parts may miss the total by 0.01:
    // 1.004 s + 1.004 s prints as 1.00 and 1.00, but 2.01 in total.
    result.summary = describe (format, options.bits) + ", " + juce::String (outChannels) + (outChannels == 1 ? " channel, " : " channels, ")
                     + juce::String (rate) + " Hz, " + seconds (end, rate) + " (" + (options.demo ? "the demo phrase " : "input ")
                     + seconds (source.length, rate) + " + tail " + seconds (end - source.length, rate) + ")";
    result.ok = true;
    return result;
}
