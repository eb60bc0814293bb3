#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

/** Parsing XML that comes from outside (stored states, preset files) with JUCE's parser, which
    does not finish on every malformed text: it recurses once per nesting level, a document type
    declaration can define entities, and some malformed tags (a processing instruction followed by
    text inside an element, among others) make it loop for ever. The text is first read by a
    strict, flat, linear-time reader, and only a well-formed document of the plain kind that this
    program writes is handed to JUCE.
*/
namespace CheckedXml
{
    /** Deepest nesting accepted; a state or a preset is two levels deep. */
    constexpr int maxDepth = 32;

    /** Whether the text is a complete, well-formed document of the plain kind this program and
        JUCE write: an optional XML declaration and comments, then one element tree (nothing cut
        short, every element closed by its own name, nested at most `maxDepth` deep) with ASCII
        names, quoted attributes and only the predefined and numeric character references. A
        document type, CDATA and processing instructions inside the root fail it. What follows
        the root's end is not looked at: JUCE ignores it too.
    */
    bool isSafeToParse (const juce::String& text);

    /** Index just past the '>' that closes the tag opened at `from`, honouring quotes (attribute
        values may hold '>'); npos when there is none.
    */
    size_t skipTag (const std::string& text, size_t from);

    /** The parsed root element, or nothing when the text is not safe to parse or not well-formed.
        `error` receives the reason when it is given.
    */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error = nullptr);
}
