#include "CheckedXml.h"

#include <cstring>
#include <string>
#include <string_view>

namespace CheckedXml
{
    namespace
    {
        /** Index just past `token` found from `from`, or npos. */
        size_t skipPast (const std::string& text, size_t from, const char* token)
        {
            const auto found = text.find (token, from);
            return found == std::string::npos ? std::string::npos : found + std::strlen (token);
        }
    }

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
        // Text content cannot open an element without a '<', so a scan from '<' to '<' sees
        // every tag.
        const std::string text = xmlText.toStdString();
        int depth = 0;
        size_t i = 0;

        while ((i = text.find ('<', i)) != std::string::npos)
        {
            const auto rest = std::string_view (text).substr (i);

            if (rest.substr (0, 4) == "<!--")
                i = skipPast (text, i + 4, "-->");
            else if (rest.substr (0, 9) == "<![CDATA[")
                i = skipPast (text, i + 9, "]]>");
            else if (rest.substr (0, 2) == "<?")
            {
                if (depth > 0)
                    return false; // JUCE 7.0.5 loops for ever when text follows one in an element

                i = skipPast (text, i + 2, "?>");
            }
            else if (rest.substr (0, 2) == "<!")
                return false; // a document type declaration could define expanding entities
            else if (rest.substr (0, 2) == "</")
            {
                i = skipTag (text, i + 2);
                if (i == std::string::npos)
                    return false;

                if (--depth <= 0)
                    return true; // the root is closed; JUCE ignores what follows
            }
            else
            {
                const auto end = skipTag (text, i + 1);
                if (end == std::string::npos)
                    return false;

                const bool selfClosing = text[end - 2] == '/';

                if (selfClosing && depth == 0)
                    return true;

                if (! selfClosing && ++depth > maxDepth)
                    return false;

                i = end;
            }

            if (i == std::string::npos)
                return false;
        }

        return false; // no root, or a root that never closes
    }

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

        if (root == nullptr && error != nullptr)
            *error = document.getLastParseError();

        return root;
    }
}
