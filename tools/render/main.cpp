// quorvelle-render: runs the effect over an audio file (or the built-in demo) from the command line.

#include "Renderer.h"

#include <iostream>
#include <unistd.h>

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

    Renderer renderer (processor);

    const bool showProgress = isatty (STDERR_FILENO) != 0;
    int lastPercent = -1;
    if (showProgress)
        renderer.onProgress = [&lastPercent] (double fraction)
        {
            const int percent = (int) (fraction * 100.0);
            if (percent != lastPercent)
            {
                lastPercent = percent;
                std::cerr << "\rrendering " << percent << "%" << std::flush;
            }
        };

    const bool ok = renderer.run (options, error);

    if (showProgress)
        std::cerr << "\r              \r";

    if (! ok)
    {
        std::cerr << "quorvelle-render: " << error << "\n";
        return 1;
    }

    std::cout << "Wrote " << options.output.getFullPathName() << "\n";
    return 0;
}
