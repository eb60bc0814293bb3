/*
 * Finds and applies the preset and settings, then pulls audio from a source through the processor
 * block by block into a WAV file. Call applyPresetAndSettings before run, because run applies only
 * the timed changes. In run, everything that can be refused early (source, timeline, channel
 * layout, output folder) is checked before a file is created. The loop then cuts blocks so that
 * each timed change lands on a block boundary, and the temporary file replaces the target only
 * after the last block is written.
 */
#include "Renderer.h"

#include "DemoPhrase.h"
#include "presets/PresetLibrary.h"

void Renderer::applySetting (AfxProcessor& processor, const juce::String& id, float plainValue)
{
    // setValueNotifyingHost expects a normalised value, hence the conversion: index 1 of a
    // three-way choice becomes 0.5. An unknown id is ignored without a message, so ids must be
    // checked beforehand, as parseParameterValue does.
    if (auto* parameter = processor.getParameterState().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

bool Renderer::findPreset (const juce::String& pathOrName, juce::File& file, juce::String& error)
{
    file = juce::File::getCurrentWorkingDirectory().getChildFile (pathOrName);

    // A library name is a relative path with exactly one slash that is not its first character:
    // "Folder/Name" qualifies, "Name" and "a/b/c" do not.
    const bool looksLikeLibraryName = ! juce::File::isAbsolutePath (pathOrName)
                                      && pathOrName.indexOfChar ('/') > 0
                                      && pathOrName.indexOfChar ('/') == pathOrName.lastIndexOfChar ('/');

    // An existing file wins over a library preset of the same name, and the library is not touched
    // unless it is needed.
    if (file.existsAsFile() || ! looksLikeLibraryName)
        return true;

    PresetLibrary library;
    // This has to come before the lookup, or a factory preset that is not unpacked yet would not
    // be found.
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
    if (options.preset.isNotEmpty())
    {
        juce::File file;
        if (! findPreset (options.preset, file, error))
            return false;

        // The preset is loaded before the settings are applied, so --set overrides what the preset
        // holds. Among repeated ids the last one wins.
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
        // Null for the demo phrase; read uses this to choose between the two origins.
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::AudioBuffer<float> demo;
        double sampleRate = 0.0;
        int numChannels = 0;
        juce::int64 length = 0;

        void read (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
        {
            // The block still holds the previous output, since processing is done in place.
            // Clearing it makes whatever lies past the end of the input silent, which is how the
            // tail is fed. With a length of 1000, a read of 512 at position 768 copies 232 samples
            // and leaves 280 silent.
            block.clear();
            const auto available = (int) juce::jmin ((juce::int64) numSamples, juce::jmax ((juce::int64) 0, length - position));
            if (available <= 0)
                return;

            if (reader != nullptr)
                reader->read (&block, 0, available, position, true, numChannels > 1);
            else
                for (int ch = 0; ch < numChannels; ++ch)
                    block.copyFrom (ch, 0, demo, ch, (int) position, available);
        }
    };

    bool openSource (const RenderOptions& options, Source& source, juce::String& error)
    {
        if (options.demo)
        {
            source.demo = DemoPhrase::generate (options.demoRate);
            source.sampleRate = options.demoRate;
            // read copies channels 0 and 1 from the phrase, so the generated buffer must have
            // both.
            source.numChannels = 2;
            source.length = source.demo.getNumSamples();
            return true;
        }

        if (! options.input.existsAsFile())
        {
            error = "input file not found: " + options.input.getFullPathName();
            return false;
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        source.reader.reset (formats.createReaderFor (options.input));

        if (source.reader == nullptr)
        {
            error = "cannot read audio from " + options.input.getFullPathName() + " (WAV, AIFF or FLAC expected)";
            return false;
        }

        source.sampleRate = source.reader->sampleRate;
        source.numChannels = (int) source.reader->numChannels;
        source.length = source.reader->lengthInSamples;

        if (source.numChannels < 1 || source.numChannels > 2)
        {
            error = "input must be mono or stereo, it has " + juce::String (source.numChannels) + " channels";
            return false;
        }

        // The same limits as --rate, which the demo branch relies on parse to have checked.
        if (source.sampleRate < 8000.0 || source.sampleRate > 384000.0)
        {
            error = "unsupported input sample rate " + juce::String (source.sampleRate);
            return false;
        }

        return true;
    }
}

bool Renderer::run (const RenderOptions& options, juce::String& error)
{
    Source source;
    if (! openSource (options, source, error))
        return false;

    // The tail is counted in samples at the source's rate: 2.5 seconds at 48000 Hz add 120000
    // silent input samples.
    const auto tailSamples = (juce::int64) std::llround (options.tailSeconds * source.sampleRate);
    const auto total = source.length + tailSamples;

    // The render loop walks this list once with a single index, so it relies on frames in
    // ascending order. An entry behind the current position would never match and would pull the
    // block end backwards.
    std::vector<TimedChange> timeline;
    if (! Automation::place (options.changes, source.sampleRate, total, timeline, error))
        return false;

    const auto set = source.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout must be settled before prepareToPlay. Input and output get the same channel set,
    // because one buffer serves as both.
    if (! processor.setBusesLayout (layout))
    {
        error = "the processor refused a " + juce::String (source.numChannels) + "-channel layout";
        return false;
    }

    const auto outputDir = options.output.getParentDirectory();
    if (! outputDir.isDirectory())
    {
        error = "output folder does not exist: " + outputDir.getFullPathName();
        return false;
    }

    // Declared before the writer so that on an early return the writer is destroyed first, closing
    // the file before the temporary is deleted. A failed render therefore leaves an existing
    // target as it was.
    juce::TemporaryFile temporary (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write to " + outputDir.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        // The writer takes over the stream only on success. Until then the unique_ptr keeps it, so
        // a failure here still frees it. In this format 32 bits means float samples.
        writer.reset (wav.createWriterFor (stream.get(), source.sampleRate, (unsigned int) source.numChannels, 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer for " + options.output.getFullPathName();
            return false;
        }
        stream.release(); // the writer owns it now
    }

    const int blockSize = options.blockSize;
    processor.setPlayConfigDetails (source.numChannels, source.numChannels, source.sampleRate, blockSize);
    // blockSize is the largest block the processor will get; the loop may pass shorter ones.
    processor.prepareToPlay (source.sampleRate, blockSize);

    juce::AudioBuffer<float> block (source.numChannels, blockSize);
    juce::MidiBuffer midi;
    size_t nextChange = 0;

    for (juce::int64 position = 0; position < total; )
    {
        // Changes due at this frame arrive between blocks, in the order given, as a host sends them.
        for (; nextChange < timeline.size() && timeline[nextChange].frame == position; ++nextChange)
            applySetting (processor, timeline[nextChange].id, timeline[nextChange].value);

        // Blocks keep to the grid of the block size and are split where a change falls inside one.
        auto end = juce::jmin (total, (position / blockSize + 1) * blockSize);
        // Changes due now are already applied, so the next one lies ahead and the block has at
        // least one sample. With blocks of 512 and a change at 600, the frames from 512 run as 512
        // to 600 and 600 to 1024, after which the grid is regular again.
        if (nextChange < timeline.size())
            end = juce::jmin (end, timeline[nextChange].frame);

        const int n = (int) (end - position);
        // The last argument avoids reallocation: n never exceeds the block size allocated above,
        // so the buffer only changes its visible length.
        block.setSize (source.numChannels, n, false, false, true);
        source.read (block, position, n);
        processor.processBlock (block, midi);

        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
        {
            error = "writing " + options.output.getFullPathName() + " failed";
            return false;
        }

        position = end;

        // total cannot be zero inside the loop, and the last call reports exactly 1.0.
        if (onProgress)
            onProgress ((double) position / (double) total);
    }

    processor.releaseResources();
    writer.reset(); // flushes and closes the file

    // The writer has to be closed by now, so that the file moved into place is complete.
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot move the result into " + options.output.getFullPathName();
        return false;
    }

    return true;
}
