#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The stored form of the processor's state: the parameter state tree with three extra children
    for the non-parameter members, wrapped in JUCE's binary XML format, and the preset-file text
    made from the same tree.

    Reading is strict: data that is not a complete, well-formed state of reasonable size is
    rejected whole, and a restored tree carries exactly one PARAM child per parameter, so a bad
    value can never reach a parameter and a good state is never applied in part.
*/
namespace StoredState
{
    /** The processor's members that travel with the parameters. */
    struct Members
    {
        juce::String presetName { "Default" };
        juce::String presetFolder { "Factory" };
        int changed = 0;
        int editorWidth = 600;
        int editorHeight = 775;
        bool monoInState = false;
    };

    struct PresetRecord
    {
        juce::String name;
        juce::String folder;
        int changed = 2;
    };

    struct EditorSize
    {
        int width = 600;
        int height = 775;
    };

    /** Members read back from a tree: a group is present only when the tree has its child. */
    struct RestoredMembers
    {
        std::optional<PresetRecord> preset;
        std::optional<EditorSize> editor;
        std::optional<bool> monoInState;
    };

    /** Largest text accepted as stored data: a state of this processor is about 1.3 kB. */
    constexpr int maxTextBytes = 1 << 20;

    /** Editor sizes outside these bounds count as absent. */
    constexpr int minEditorWidth = 400, maxEditorWidth = 600;
    constexpr int minEditorHeight = 516, maxEditorHeight = 775;

    //==============================================================================
    /** Gets or creates the "preset", "editor" and "monoIn" children and writes the members. */
    void writeMembers (juce::ValueTree& state, const Members& members);

    /** Writes each parameter's own value into the PARAM children of a copy of the state tree
        where the copy holds another: a host's change made on the audio thread reaches the
        parameter state only later, on the message thread, but is stored at once. A value that the
        tree holds already keeps its text.
    */
    void writeCurrentParameterValues (juce::ValueTree& copy, const juce::AudioProcessorValueTreeState& parameters);

    /** Reads the three children, with the defaults for absent or unusable attributes. */
    RestoredMembers readMembers (const juce::ValueTree& state);

    /** The tree as one line of XML in JUCE's binary wrapping. */
    void writeBinary (const juce::ValueTree& tree, juce::MemoryBlock& destination);

    /** Unwraps and parses stored data. Returns nothing for data without the magic number, of
        8 bytes or less, with a length of 0 or less, text that is not UTF-8, longer than
        maxTextBytes, or not a document that CheckedXml accepts: not well-formed, incomplete (cut
        short anywhere, even inside the root's start tag), nested too deep, carrying a document
        type declaration or a processing instruction inside the root.
        The text read is at most the stored length and at most the bytes present.
    */
    std::unique_ptr<juce::XmlElement> readBinary (const void* data, int sizeInBytes);

    /** Builds the tree that replaces the parameter state when a stored state is restored.

        It holds one PARAM child per parameter, in identifier order, id before value. A parameter
        takes the last usable value found for it, limited to its range; a parameter without one
        (absent, not a number, not finite) keeps its current value, so that nothing is applied
        for it. PARAM children of unknown parameters are dropped, as are repeated "preset",
        "editor" and "monoIn" children; other children follow unchanged.
    */
    juce::ValueTree makeReplacementTree (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters);

    /** The preset-file text of a state tree: JUCE's default XML text without the lines of the
        editor size, the current-preset record, any "settings" element and the mix-lock parameter.
    */
    juce::String makePresetText (const juce::ValueTree& state);

    /** Removes every CR LF ended line that contains "<editor", "<preset", "<settings" or
        `<PARAM id="mixlock"`, and with it the rest of the element that starts there, so that an
        element wrapped over several lines, or one with children, goes as a whole.
    */
    juce::String removeNonPresetLines (const juce::String& xmlText);
}
