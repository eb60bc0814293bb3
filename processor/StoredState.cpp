/*
 * Turns the processor's state into host chunks and preset text, and turns host chunks back into a
 * state tree. When saving, current parameter values and the non-parameter members are written into
 * a tree, which becomes either JUCE's binary XML chunk or XML text with session-only lines
 * filtered out. When loading, a chunk passes header, length and UTF-8 checks and the strict XML
 * reader before a complete replacement tree is built from it, with live values filling the gaps.
 * Attribute texts go through strict parsers in which malformed counts as absent, so damaged input
 * ends in a default or the current value rather than an error.
 */
#include "StoredState.h"

#include "CheckedXml.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace StoredState
{
    namespace
    {
        // Element and attribute names of the stored state.
        const juce::Identifier paramType { "PARAM" }, idAttribute { "id" }, valueAttribute { "value" };
        const juce::Identifier presetType { "preset" }, nameAttribute { "name" }, subdirAttribute { "subdir" },
                               changedAttribute { "changed" };
        const juce::Identifier editorType { "editor" }, sizeXAttribute { "sizeX" }, sizeYAttribute { "sizeY" };
        const juce::Identifier monoInType { "monoIn" }, monoInStateAttribute { "monoInState" };

        // Must equal the number that copyXmlToBinary puts at the front of its chunk, because
        // writeBinary leaves the header to JUCE while readBinary takes it apart by hand.
        constexpr juce::uint32 binaryMagic = 0x21324356;

        /** Line contents that never go into a preset file. */
        const char* const nonPresetPatterns[] = { "<editor", "<preset", "<settings", "<PARAM id=\"mixlock\"" };

        //==============================================================================
        // Strict readers for attribute texts: a text that is not exactly a number of the expected
        // kind gives nothing, so that it counts as absent.

        using CharPointer = juce::String::CharPointerType;

        // Steps over at most one sign, so "--5" still has a '-' where the caller expects digits
        // and fails there.
        void skipSign (CharPointer& p)
        {
            if (*p == '+' || *p == '-')
                ++p;
        }

        // Moves p past a run of ASCII digits and returns its length. The string's terminating zero
        // is no digit, so the loop cannot run past the end.
        int skipDigits (CharPointer& p)
        {
            int count = 0;

            for (; p.isDigit(); ++p)
                ++count;

            return count;
        }

        /** Exactly a decimal number: sign, digits with an optional point, optional exponent. */
        bool isDecimalNumber (const juce::String& text)
        {
            auto p = text.getCharPointer();
            skipSign (p);
            // Digits on both sides of the point are added up, so "5." and ".5" pass while "."
            // alone has none and fails. For "-1.5e3" the count is 2, then the exponent needs at
            // least one digit of its own.
            int digits = skipDigits (p);

            if (*p == '.')
            {
                ++p;
                digits += skipDigits (p);
            }

            if (digits == 0)
                return false;

            if (*p == 'e' || *p == 'E')
            {
                ++p;
                skipSign (p);

                if (skipDigits (p) == 0)
                    return false;
            }

            // Anything left over fails the text: "1.5 dB" stops at the space.
            return p.isEmpty();
        }

        /** Exactly an integer of at most nine digits. */
        bool isSmallInteger (const juce::String& text)
        {
            auto p = text.getCharPointer();
            skipSign (p);
            const int digits = skipDigits (p);
            // Nine digits give at most 999999999, which fits a 32-bit int, so the later conversion
            // cannot overflow.
            return digits > 0 && digits <= 9 && p.isEmpty();
        }

        std::optional<double> parseNumber (const juce::String& text)
        {
            // The grammar check comes first because getDoubleValue accepts a leading number and
            // ignores what follows. The length limit bounds the work on a long run of digits.
            if (text.length() > 64 || ! isDecimalNumber (text))
                return {};

            const double value = text.getDoubleValue();
            // Parameters are floats, so the value must be finite as a float too: "1e39" is a
            // finite double but beyond the float range, and counts as absent.
            if (! std::isfinite (value) || ! std::isfinite ((float) value))
                return {};

            return value;
        }

        // Out of range gives nothing instead of the nearest limit, so the caller's default applies
        // just as it does for a missing attribute.
        std::optional<int> parseInteger (const juce::String& text, int minimum, int maximum)
        {
            if (! isSmallInteger (text))
                return {};

            const int value = text.getIntValue();
            if (value < minimum || value > maximum)
                return {};

            return value;
        }

        std::optional<bool> parseBoolean (const juce::String& text)
        {
            if (text == "1" || text.equalsIgnoreCase ("true"))
                return true;

            if (text == "0" || text.equalsIgnoreCase ("false"))
                return false;

            return {};
        }

        // Keeps absent apart from empty: a preset name stored as "" stays "", and only a missing
        // property lets the caller's default in.
        std::optional<juce::String> attributeText (const juce::ValueTree& tree, const juce::Identifier& name)
        {
            if (const auto* value = tree.getPropertyPointer (name))
                return value->toString();

            return {};
        }

        // The result type is the parser's own optional. A missing attribute and one the parser
        // rejects both come back empty, so one value_or at the call covers both.
        template <typename Parser>
        auto readAttribute (const juce::ValueTree& tree, const juce::Identifier& name, Parser&& parse)
            -> decltype (parse (juce::String()))
        {
            if (auto text = attributeText (tree, name))
                return parse (*text);

            return {};
        }

        //==============================================================================
        /** A ValueTree copy of an element, attribute texts kept as they are; text elements dropped. */
        juce::ValueTree toValueTree (const juce::XmlElement& xml)
        {
            // Recurses once per nesting level. For a root from readBinary the depth is bounded,
            // since CheckedXml has already refused anything nested deeper than maxDepth.
            juce::ValueTree tree { xml.getTagName() };

            for (int i = 0; i < xml.getNumAttributes(); ++i)
                tree.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);

            for (auto* child : xml.getChildIterator())
                if (! child->isTextElement())
                    tree.appendChild (toValueTree (*child), nullptr);

            return tree;
        }

        bool isMemberChild (const juce::String& tagName)
        {
            return tagName == presetType.toString() || tagName == editorType.toString() || tagName == monoInType.toString();
        }

        juce::StringArray sortedParameterIds (const juce::AudioProcessorValueTreeState& parameters)
        {
            juce::StringArray ids;

            for (auto* parameter : parameters.processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    ids.add (ranged->getParameterID());

            // The order in which JUCE's parameter state creates its PARAM children.
            ids.sort (false);
            return ids;
        }

        //==============================================================================
        /** Index just past the end of the element whose start tag begins at `start`, or npos. */
        size_t endOfElement (const std::string& text, size_t start)
        {
            // skipTag returns the index just past '>', so text[i - 2] is the character before it,
            // and a '/' there marks a self-closing element that ends with its own tag. The npos
            // test must come first, or the index would be far outside the text.
            auto i = CheckedXml::skipTag (text, start + 1);
            if (i == std::string::npos || text[i - 2] == '/')
                return i;

            int depth = 1;

            // Counts open elements without comparing names, which relies on well-formed text. In
            // "<preset><x/></preset>" the depth starts at 1, "<x/>" leaves it there and
            // "</preset>" brings it to 0, so the index past that last tag is returned.
            while ((i = text.find ('<', i)) != std::string::npos)
            {
                const bool closing = text.compare (i, 2, "</") == 0;
                const auto end = CheckedXml::skipTag (text, i + 1);
                if (end == std::string::npos)
                    return end;

                if (closing)
                    --depth;
                else if (text[end - 2] != '/')
                    ++depth;

                if (depth == 0)
                    return end;

                i = end;
            }

            return std::string::npos;
        }

        /** Position in the text of the first non-preset pattern within the line, or npos. */
        size_t findNonPresetPattern (const std::string& text, size_t lineStart, size_t lineEnd)
        {
            const auto line = std::string_view (text).substr (lineStart, lineEnd - lineStart);
            auto first = std::string_view::npos;

            // npos is the largest value of its type, so std::min treats a pattern that is not
            // found as later than any match. The earliest match matters because the element's end
            // is searched from there.
            for (auto* pattern : nonPresetPatterns)
                first = std::min (first, line.find (pattern));

            return first == std::string_view::npos ? std::string::npos : lineStart + first;
        }
    }

    //==============================================================================
    void writeCurrentParameterValues (juce::ValueTree& copy, const juce::AudioProcessorValueTreeState& parameters)
    {
        // Each child is a handle to a shared node, so writing to the loop's copy changes the tree
        // that was passed in.
        for (auto child : copy)
        {
            if (! child.hasType ("PARAM"))
                continue;

            if (const auto* parameter = parameters.getParameter (child.getProperty ("id").toString()))
            {
                const float value = parameter->convertFrom0to1 (parameter->getValue());

                // Compared as floats, so a property that already holds the value as a double or as
                // text keeps its present form and sends no change notification.
                if ((float) child.getProperty ("value") != value)
                    child.setProperty ("value", value, nullptr);
            }
        }
    }

    // Reuses a child that is already there, so repeated calls overwrite one set of members instead
    // of adding more. The tree is a handle too: given a live tree, this writes into it and its
    // listeners are called.
    void writeMembers (juce::ValueTree& state, const Members& members)
    {
        auto preset = state.getOrCreateChildWithName (presetType, nullptr);
        preset.setProperty (nameAttribute, members.presetName, nullptr);
        preset.setProperty (subdirAttribute, members.presetFolder, nullptr);
        preset.setProperty (changedAttribute, members.changed, nullptr);

        auto editor = state.getOrCreateChildWithName (editorType, nullptr);
        editor.setProperty (sizeXAttribute, members.editorWidth, nullptr);
        editor.setProperty (sizeYAttribute, members.editorHeight, nullptr);

        auto monoIn = state.getOrCreateChildWithName (monoInType, nullptr);
        monoIn.setProperty (monoInStateAttribute, members.monoInState, nullptr);
    }

    // A missing child leaves its part of the result untouched, whereas a child with missing or
    // unreadable attributes yields defaults. The caller can thus tell "not stored" from "stored
    // but damaged".
    RestoredMembers readMembers (const juce::ValueTree& state)
    {
        RestoredMembers restored;

        if (const auto editor = state.getChildWithName (editorType); editor.isValid())
        {
            const auto width = [] (const juce::String& t) { return parseInteger (t, minEditorWidth, maxEditorWidth); };
            const auto height = [] (const juce::String& t) { return parseInteger (t, minEditorHeight, maxEditorHeight); };
            // The two sides are judged separately: a valid width with a height of "abc" gives that
            // width and 775.
            restored.editor = EditorSize { readAttribute (editor, sizeXAttribute, width).value_or (600),
                                           readAttribute (editor, sizeYAttribute, height).value_or (775) };
        }

        if (const auto preset = state.getChildWithName (presetType); preset.isValid())
        {
            // Accepts 0 to 2. A missing, malformed or larger value such as "3" reads as 2.
            const auto changed = [] (const juce::String& t) { return parseInteger (t, 0, 2); };
            restored.preset = PresetRecord { attributeText (preset, nameAttribute).value_or ("Default"),
                                             attributeText (preset, subdirAttribute).value_or ("Factory"),
                                             readAttribute (preset, changedAttribute, changed).value_or (2) };
        }

        if (const auto monoIn = state.getChildWithName (monoInType); monoIn.isValid())
            restored.monoInState = readAttribute (monoIn, monoInStateAttribute, parseBoolean).value_or (false);

        return restored;
    }

    //==============================================================================
    void writeBinary (const juce::ValueTree& tree, juce::MemoryBlock& destination)
    {
        // An invalid tree has no XML, and the destination then keeps what it held.
        if (auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }

    std::unique_ptr<juce::XmlElement> readBinary (const void* data, int sizeInBytes)
    {
        // The header takes eight bytes, four for the magic number and four for the text length.
        // More than eight must be present, which also keeps both header reads inside the data.
        if (data == nullptr || sizeInBytes <= 8)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != binaryMagic)
            return {};

        // A length above the int range turns negative in the cast and is rejected along with zero.
        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
        if (storedLength <= 0)
            return {};

        // At most the stored length, at most the bytes present; a zero byte ends the text as it
        // would end a JUCE string.
        const auto* text = bytes + 8;
        // With 100 bytes given and a stored length of 500, at most 92 are read. strnlen never
        // looks beyond that bound, so the text needs no terminating zero.
        const auto length = (int) ::strnlen (text, (size_t) std::min (storedLength, sizeInBytes - 8));

        // The encoding has to be checked before fromUTF8, which expects valid UTF-8. The size
        // limit keeps an oversized text away from the string copy and the XML reader.
        if (length == 0 || length > maxTextBytes || ! juce::CharPointer_UTF8::isValidString (text, length))
            return {};

        return CheckedXml::parse (juce::String::fromUTF8 (text, length));
    }

    //==============================================================================
    juce::ValueTree makeReplacementTree (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters)
    {
        // Reading the ids and values first and writing afterwards gives one PARAM child per
        // parameter in a fixed order, whatever order, gaps or repeats the stored state has. Each
        // ranged parameter of the processor must belong to this parameter state, because the
        // lookups by id below are used without a null check.
        const auto ids = sortedParameterIds (parameters);
        std::vector<std::optional<double>> storedValues ((size_t) ids.size());
        juce::ValueTree tree { root.getTagName() };

        for (int i = 0; i < root.getNumAttributes(); ++i)
            tree.setProperty (root.getAttributeName (i), root.getAttributeValue (i), nullptr);

        for (auto* child : root.getChildIterator())
        {
            if (child->hasTagName (paramType.toString()))
            {
                // Unknown ids are skipped. If an id occurs twice, the later readable value wins,
                // and an unreadable one does not erase an earlier value.
                const auto index = ids.indexOf (child->getStringAttribute (idAttribute));

                // An absent value reads as "", which is no number either.
                if (index >= 0)
                    if (auto value = parseNumber (child->getStringAttribute (valueAttribute)))
                        storedValues[(size_t) index] = value;
            }
        }

        for (int i = 0; i < ids.size(); ++i)
        {
            const auto* parameter = parameters.getParameter (ids[i]);
            const auto& range = parameter->getNormalisableRange();
            const auto current = parameters.getRawParameterValue (ids[i])->load();
            // A stored value is clamped to the parameter's range: for a range of 0 to 100, 150
            // becomes 100. Without a usable stored value the parameter keeps its current one, so a
            // partial state changes only what it holds.
            const auto value = storedValues[(size_t) i].has_value()
                                   ? juce::jlimit (range.start, range.end, (float) *storedValues[(size_t) i])
                                   : current;

            juce::ValueTree param { paramType };
            // The id goes in before the value, so the XML line begins with the id attribute, as
            // the mixlock pattern of the preset filter expects.
            param.setProperty (idAttribute, ids[i], nullptr);
            param.setProperty (valueAttribute, value, nullptr);
            tree.appendChild (param, nullptr);
        }

        // The second pass carries over what is no parameter. PARAM elements are left out, unknown
        // ids included, since the complete set was written above.
        for (auto* child : root.getChildIterator())
        {
            if (child->isTextElement() || child->hasTagName (paramType.toString()))
                continue;

            // Keeps the first child of each member type and drops repeats, because
            // getChildWithName, used for reading and writing members, finds just the first.
            if (isMemberChild (child->getTagName()) && tree.getChildWithName (child->getTagName()).isValid())
                continue;

            // JUCE links any child whose id names a parameter to that parameter, whatever its type.
            auto other = toValueTree (*child);
            // For example, an editor element carrying the id "mix" would be taken for that
            // parameter's node, so the attribute is dropped and the rest of the element kept.
            if (ids.contains (other[idAttribute].toString()))
                other.removeProperty (idAttribute, nullptr);

            tree.appendChild (other, nullptr);
        }

        return tree;
    }

    //==============================================================================
    juce::String makePresetText (const juce::ValueTree& state)
    {
        // The filter works on lines ended by CR LF, which is what XmlElement::toString writes by
        // default.
        if (auto xml = state.createXml())
            return removeNonPresetLines (xml->toString());

        return {};
    }

    juce::String removeNonPresetLines (const juce::String& xmlText)
    {
        const auto text = xmlText.toStdString();
        std::string kept;
        kept.reserve (text.size());

        size_t lineStart = 0;

        while (lineStart < text.size())
        {
            const auto lineEnd = text.find ("\r\n", lineStart);

            // Only lines ended by CR LF are removed.
            if (lineEnd == std::string::npos)
            {
                // An unterminated last line is kept whole, even if it holds one of the patterns.
                kept.append (text, lineStart, std::string::npos);
                break;
            }

            auto next = lineEnd + 2;
            const auto match = findNonPresetPattern (text, lineStart, lineEnd);

            if (match == std::string::npos)
            {
                kept.append (text, lineStart, next - lineStart);
            }
            else
            {
                // The element starting here may go on over further lines: drop them up to the
                // line on which it ends.
                const auto elementEnd = endOfElement (text, match);

                // For an element that closes at the end of its own line, elementEnd equals lineEnd
                // and just this line goes. If it closes later, everything up to and including its
                // closing line is skipped. If no end is found, one line is dropped and the scan
                // continues with the next.
                if (elementEnd != std::string::npos && elementEnd > lineEnd)
                {
                    const auto endOfItsLine = text.find ("\r\n", elementEnd);
                    next = endOfItsLine == std::string::npos ? text.size() : endOfItsLine + 2;
                }
            }

            lineStart = next;
        }

        return juce::String::fromUTF8 (kept.data(), (int) kept.size());
    }
}
