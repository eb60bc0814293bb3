/*
 * Lets JUCE build an element tree only from text that a strict reader has first walked from the
 * prolog to the end of the root element. The parse function runs the check and then hands the same
 * text to JUCE; the check alone is also available, for callers that need no tree. The reader
 * shares one cursor among its methods, and it only moves forward: a method starts with the cursor
 * on its construct and leaves it just past on success. After a failure the cursor stays wherever
 * reading stopped, so the failure has to end the whole read. The tag skipper is independent of the
 * reader and keeps no state between calls.
 */
#include "CheckedXml.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace CheckedXml
{
    namespace
    {
        /** A strict reader of the XML that this program and JUCE write: a prolog of the XML
            declaration, comments and white space; then one element tree whose names are plain
            ASCII, whose attributes are quoted name="value" pairs, and whose content is text,
            comments and elements, with only the predefined and numeric character references.
            Anything else (a document type, CDATA, a processing instruction inside an element, a
            stray '<', a mismatched or missing closing tag) fails it.
        */
        class StrictReader
        {
        public:
            // Keeps a reference, not a copy, so the string must outlive the reader.
            explicit StrictReader (const std::string& textToRead) : text (textToRead) {}

            // Good for one call per reader, since the cursor is not set back to the start.
            bool readDocument()
            {
                // Leaves the prolog at the first thing that is neither "<?" nor "<!--". Empty
                // text, leading text and a document type all end up in readElementTree, which
                // rejects them: the first two lack a '<', and the '!' cannot start a name.
                for (;;)
                {
                    skipSpace();

                    if (startsWith ("<?"))
                    {
                        if (! skipPast ("<?", "?>"))
                            return false;
                    }
                    else if (startsWith ("<!--"))
                    {
                        if (! skipPast ("<!--", "-->"))
                            return false;
                    }
                    else
                    {
                        break;
                    }
                }

                return readElementTree();
            }

        private:
            static bool isNameStart (char c)
            {
                // Bytes of multi-byte UTF-8 characters lie outside these ranges, so a name
                // containing one fails.
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
            }

            static bool isNameChar (char c)
            {
                return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
            }

            static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

            bool atEnd() const noexcept                     { return position >= text.size(); }
            // The 0 at the end matches none of the characters the callers look for, so they can
            // compare without a bounds test of their own.
            char current() const noexcept                   { return atEnd() ? 0 : text[position]; }
            // Needs position <= text.size(), or substr would throw. Near the end substr returns a
            // shorter view, which simply compares unequal.
            bool startsWith (std::string_view token) const  { return std::string_view (text).substr (position, token.size()) == token; }

            // Returns whether it skipped anything, which readStartTag uses to demand white space
            // before an attribute.
            bool skipSpace()
            {
                const auto start = position;
                while (! atEnd() && isSpace (text[position]))
                    ++position;
                return position > start;
            }

            /** From an `opener` at the current position to just past the `closer` after it (as
                JUCE looks for it: "<?>" does not close itself, nor does "<!-->").
            */
            bool skipPast (const char* opener, const char* closer)
            {
                const auto found = text.find (closer, position + std::strlen (opener));
                if (found == std::string::npos)
                    return false;
                position = found + std::strlen (closer);
                return true;
            }

            bool readName (std::string_view& name)
            {
                if (! isNameStart (current()))
                    return false;

                const auto start = position;
                while (! atEnd() && isNameChar (text[position]))
                    ++position;

                // A view into text, without a copy; the element stack holds such views until the
                // closing tags are compared.
                name = std::string_view (text).substr (start, position - start);
                return true;
            }

            /** "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#N;" or "&#xH;" naming a character. */
            bool readReference()
            {
                ++position; // '&'

                // Each token includes its ';', so "&ampx;" matches none of them and then fails the
                // '#' test.
                for (auto* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
                    if (startsWith (named))
                    {
                        position += std::strlen (named);
                        return true;
                    }

                if (current() != '#')
                    return false;

                ++position;
                // Only a lower-case 'x' selects hexadecimal; "&#X41;" stops at the 'X' with no
                // digits and fails.
                const bool hex = current() == 'x';
                position += hex ? 1 : 0;

                uint32_t code = 0;
                int digits = 0;

                // Reads up to eight digits, one more than allowed, so that a longer number shows
                // up as digits > 7. Even eight hexadecimal digits fit in 32 bits, so code cannot
                // wrap round to an acceptable value. Leading zeros count as digits.
                for (; ! atEnd() && digits <= 7; ++position, ++digits)
                {
                    const char c = text[position];
                    int value = -1;
                    if (c >= '0' && c <= '9')
                        value = c - '0';
                    else if (hex && c >= 'a' && c <= 'f')
                        value = c - 'a' + 10;
                    else if (hex && c >= 'A' && c <= 'F')
                        value = c - 'A' + 10;

                    if (value < 0)
                        break;

                    // For "&#x41;" code goes from 0 to 4, then to 4 * 16 + 1 = 65.
                    code = code * (hex ? 16u : 10u) + (uint32_t) value;
                }

                // 0x10FFFF is the highest Unicode code point. Stopping at a character that is no
                // digit is fine only if that character is the ';'.
                if (digits == 0 || digits > 7 || current() != ';' || code == 0 || code > 0x10FFFF)
                    return false;

                ++position;
                return true;
            }

            bool readQuotedValue()
            {
                const char quote = current();
                if (quote != '"' && quote != '\'')
                    return false;

                ++position;

                // At the end of the text current() is 0, which differs from the quote, so the loop
                // is still entered and atEnd() reports the unclosed value. A '>' or the other kind
                // of quote is ordinary content here.
                while (current() != quote)
                {
                    if (atEnd() || current() == '<')
                        return false;

                    if (current() == '&')
                    {
                        if (! readReference())
                            return false;
                    }
                    else
                    {
                        ++position;
                    }
                }

                ++position;
                return true;
            }

            /** A start tag from its '<': its name, attributes and '>' or '/>'. */
            bool readStartTag (std::string_view& name, bool& selfClosing)
            {
                ++position; // '<'
                if (! readName (name))
                    return false;

                for (;;)
                {
                    const bool spaced = skipSpace();

                    if (startsWith ("/>"))
                    {
                        position += 2;
                        selfClosing = true;
                        return true;
                    }

                    if (current() == '>')
                    {
                        ++position;
                        selfClosing = false;
                        return true;
                    }

                    std::string_view attribute;
                    // White space must precede every attribute, so a="1"b="2" fails at the b. A
                    // '/' not directly followed by '>' also fails here, as it cannot start a name.
                    if (! spaced || ! readName (attribute))
                        return false;

                    skipSpace();
                    if (current() != '=')
                        return false;

                    ++position;
                    skipSpace();
                    if (! readQuotedValue())
                        return false;
                }
            }

            // White space may follow the name but not precede it: "</a >" passes and "</ a>"
            // fails.
            bool readEndTag (std::string_view expected)
            {
                position += 2; // "</"
                std::string_view name;
                if (! readName (name) || name != expected)
                    return false;

                skipSpace();
                if (current() != '>')
                    return false;

                ++position;
                return true;
            }

            // Nesting is kept in an explicit stack instead of by recursion. In "<a><b/>x</a>", a
            // is pushed, the content loop breaks at "<b/>", which is read without being pushed,
            // the x is skipped, and "</a>" matches a and empties the stack, which ends the read.
            bool readElementTree()
            {
                std::vector<std::string_view> open;

                if (current() != '<')
                    return false;

                for (;;)
                {
                    // At a '<' that starts an element.
                    std::string_view name;
                    bool selfClosing = false;
                    if (! readStartTag (name, selfClosing))
                        return false;

                    if (selfClosing)
                    {
                        if (open.empty())
                            return true; // JUCE ignores what follows the root
                    }
                    else
                    {
                        open.push_back (name);
                        // A depth of exactly maxDepth passes. Self-closing elements never enter
                        // the stack and so do not count.
                        if ((int) open.size() > maxDepth)
                            return false;
                    }

                    // Content up to the next element that starts, or the root's end.
                    for (;;)
                    {
                        // Reached with at least one element still open, so the text is incomplete.
                        if (atEnd())
                            return false;

                        if (current() == '&')
                        {
                            if (! readReference())
                                return false;
                        }
                        else if (current() != '<')
                        {
                            ++position;
                        }
                        else if (startsWith ("</"))
                        {
                            // The stack cannot be empty here: the content loop starts with an open
                            // element and returns as soon as the last one is popped.
                            if (! readEndTag (open.back()))
                                return false;

                            open.pop_back();
                            if (open.empty())
                                return true;
                        }
                        else if (startsWith ("<!--"))
                        {
                            if (! skipPast ("<!--", "-->"))
                                return false;
                        }
                        else if (position + 1 < text.size() && isNameStart (text[position + 1]))
                        {
                            // The cursor stays on the '<', where readStartTag expects it in the
                            // next round.
                            break; // a child element
                        }
                        else
                        {
                            return false; // a processing instruction, CDATA, a document type or a stray '<'
                        }
                    }
                }
            }

            const std::string& text;
            // Never passes text.size(): each step follows a test that the characters are there.
            size_t position = 0;
        };
    }

    // Returns the index just past the first '>' outside quotes, or npos if there is none or a
    // quote stays open. For <a b="x>y"> from 0, the '>' at 7 is inside quotes, the one at 10 ends
    // the tag, and the result is 11. The start must itself lie outside a quoted value, because the
    // scan assumes no open quote.
    size_t skipTag (const std::string& text, size_t from)
    {
        char quote = 0;

        for (size_t i = from; i < text.size(); ++i)
        {
            const char c = text[i];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                return i + 1;
            }
        }

        return std::string::npos;
    }

    bool isSafeToParse (const juce::String& xmlText)
    {
        // Named, not passed as a temporary, because the reader refers to it while it runs.
        const std::string text = xmlText.toStdString();
        return StrictReader (text).readDocument();
    }

    // Returns null on failure, otherwise a tree the caller owns. The error pointer may be null,
    // and its string is written only on failure, so a success leaves any earlier text in it.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text, juce::String* error)
    {
        if (! isSafeToParse (text))
        {
            if (error != nullptr)
                *error = "not a complete XML document of the expected form";
            return {};
        }

        juce::XmlDocument document (text);
        auto root = document.getDocumentElement();

        // JUCE can still refuse text that passed the check; the message is then its own.
        if (root == nullptr && error != nullptr)
            *error = document.getLastParseError();

        return root;
    }
}
