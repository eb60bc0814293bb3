// Fuzzes preset loading: the bytes become a preset file in a temporary folder and PresetFile::load
// reads it into a fresh processor. A file that is refused changes nothing; one that is accepted
// leaves every parameter finite and inside its range.

#include "FuzzCommon.h"
#include "../TemporaryFolder.h"
#include "presets/PresetLibrary.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzCommon::initialiseJuceOnce();
    // One file, rewritten for every input, in a folder of this run's own.
    static const TemporaryFolder folder ("quorvelle-fuzz-preset");
    static const juce::File file = folder.folder.getChildFile ("Fuzzed.QuorvellePreset");

    file.replaceWithData (data, size);

    AfxProcessor processor;
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    const auto result = PresetFile::load (processor, file);
    FuzzCommon::requireParametersInRange (processor);

    if (result.failed())
    {
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        FuzzCommon::require (before == after, "a refused preset changes nothing");
    }

    return 0;
}
