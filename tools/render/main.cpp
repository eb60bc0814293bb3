// quorvelle-render: runs the effect over an audio file (or the built-in demo) from the command line.

#include "BatchRender.h"
#include "OutputFile.h"
#include "Renderer.h"
#include "presets/PresetLibrary.h"

#include <iostream>

namespace
{
    /** Prints every preset of the library as Folder/Name, unpacking the factory presets first
        if they are not there yet.
    */
    int listPresets()
    {
        PresetLibrary library;
        const auto ready = library.ensurePresetFolders();
        if (ready.failed())
        {
            std::cerr << "quorvelle-render: preset library: " << ready.getErrorMessage() << "\n";
            return 1;
        }

        for (const auto& folder : library.listPresets())
            for (const auto& preset : folder.presets)
                std::cout << folder.name << "/" << PresetFile::presetNameFor (preset) << "\n";

        return 0;
    }
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce; // the parameter state and message queue expect JUCE to be running

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << RenderOptions::usage();
        return args.isEmpty() ? 2 : 0;
    }

    AfxProcessor processor;
    RenderOptions options;
    juce::String error;

    if (! options.parse (args, processor.getParameterState(), error))
    {
        std::cerr << "quorvelle-render: " << error << "\n";
        return 2;
    }

    if (options.listPresets)
        return listPresets();

    Renderer renderer (processor);

    if (! renderer.applyPresetAndSettings (options, error))
    {
        std::cerr << "quorvelle-render: " << error << "\n";
        return 1;
    }

    if (options.savePresetFile != juce::File())
    {
        // The parameter state writes values into its tree on a timer, which this program never
        // runs: copying the state writes them now.
        processor.getParameterState().copyState();

        const auto saved = PresetFile::save (processor, options.savePresetFile);
        if (saved.failed())
        {
            std::cerr << "quorvelle-render: " << saved.getErrorMessage() << "\n";
            return 1;
        }

        std::cout << "Wrote " << options.savePresetFile.getFullPathName() << "\n";
    }

    if (! options.renderAudio)
        return 0;

    OutputFile::installInterruptHandlers();
    return BatchRender::run (options);
}
