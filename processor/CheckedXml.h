#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

/** Parsing XML that comes from outside (stored states, preset files) with JUCE's parser, which
    does not finish on every text: it recurses once per nesting level, a document type declaration
    can define entities, and inside an element a processing instruction followed by text makes it
    loop for ever. The text is first checked in one flat pass, and only text that passes is parsed.
*/
namespace CheckedXml
{
    /** Deepest nesting accepted; a state or a preset is two levels deep. */
    constexpr int maxDepth = 32;

    /** Whether the text holds a complete root element (its closing tag present, nothing cut
        short, even inside its start tag) nested at most `maxDepth` deep, without a document
        type declaration, and with no processing instruction inside the root (the XML
        declaration before it is fine). What follows the root's end is not looked at: JUCE
        ignores it too.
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
