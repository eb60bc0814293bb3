// Fuzzes setStateInformation with the bytes a host hands back from a project. Whatever they hold,
// every parameter stays finite and inside its range, and the state then saved restores into a
// fresh processor that saves exactly the same bytes again.

#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzCommon::initialiseJuceOnce();

    AfxProcessor processor;
    processor.setStateInformation (data, (int) size);
    FuzzCommon::requireParametersInRange (processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    AfxProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    FuzzCommon::requireParametersInRange (restored);

    juce::MemoryBlock savedAgain;
    restored.getStateInformation (savedAgain);
    FuzzCommon::require (saved == savedAgain, "a saved state restores to the same state");

    return 0;
}
