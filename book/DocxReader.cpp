#include "book/BookImport.h"

#include "book/BookArchive.h"
#include "book/BookText.h"
#include "language/Translation.h"
#include "platform/FileKind.h"

#include <algorithm>

// A Word document's body is read as text, never parsed as XML: only
// paragraphs, their style, text runs, tabs, breaks and horizontal rules
// matter, and a document type or entity declaration in it then means
// nothing.

namespace corvel
{

namespace
{
    constexpr const char* notADocx = "No es un documento de Word válido (.docx).";
    constexpr const char* unreadable = "No se puede leer el documento.";
    constexpr const char* noText = "El documento no tiene texto.";
    constexpr const char* tooLarge = "El fichero es demasiado grande para abrirlo.";

    bool fail (juce::String& error, const char* text)
    {
        error = tr (text);
        return false;
    }

    bool startsAt (const std::string& text, size_t pos, std::string_view prefix) noexcept
    {
        return text.compare (pos, prefix.size(), prefix) == 0;
    }

    /** Replaces every occurrence of from by to, left to right. */
    void replaceAll (std::string& text, std::string_view from, std::string_view to)
    {
        size_t pos = 0;
        while ((pos = text.find (from, pos)) != std::string::npos)
        {
            text.replace (pos, from.size(), to);
            pos += to.size();
        }
    }

    /** A text run's content with the five XML escapes that Word writes
        replaced; "&amp;" last, so "&amp;lt;" gives "&lt;" as written. */
    std::string unescapeRun (std::string run)
    {
        replaceAll (run, "&lt;", "<");
        replaceAll (run, "&gt;", ">");
        replaceAll (run, "&quot;", "\"");
        replaceAll (run, "&apos;", "'");
        replaceAll (run, "&amp;", "&");
        return run;
    }

    /** The line of one paragraph, whose content lies between begin and end. */
    std::string paragraphLine (const std::string& xml, size_t begin, size_t end)
    {
        std::string line;
        size_t pos = xml.find ("<w:", begin);
        while (pos != std::string::npos && pos < end)
        {
            if (startsAt (xml, pos, "<w:t>") || startsAt (xml, pos, "<w:t "))
            {
                const auto open = xml.find ('>', pos);
                const auto close = open == std::string::npos ? std::string::npos : xml.find ("</w:t>", open);
                if (open == std::string::npos || close == std::string::npos || close > end)
                    break;
                line += unescapeRun (xml.substr (open + 1, close - open - 1));
                pos = xml.find ("<w:", close + 6);
                continue;
            }
            if (startsAt (xml, pos, "<w:tab/") || startsAt (xml, pos, "<w:br/") || startsAt (xml, pos, "<w:br "))
                line += ' ';
            pos = xml.find ("<w:", pos + 3);
        }
        return line;
    }

    /** What a paragraph is to the chapter, told by its properties. */
    enum class ParagraphKind
    {
        prose,
        heading,        ///< "Heading1" to "Heading3": a chapter title when it opens the text
        titleBlock,     ///< the document's "Title", "Subtitle", "Author" or "Date": no prose
        rule            ///< a horizontal rule: a scene break
    };

    /** The value of the paragraph style named in a paragraph's properties
        (the "<w:pPr>" that opens its content), empty when none is named. */
    std::string paragraphStyle (const std::string& properties)
    {
        const auto style = properties.find ("<w:pStyle ");
        if (style == std::string::npos)
            return {};
        const auto value = properties.find ("w:val=", style);
        if (value == std::string::npos || value + 7 > properties.size())
            return {};
        const char quote = properties[value + 6];
        if (quote != '"' && quote != '\'')
            return {};
        const auto close = properties.find (quote, value + 7);
        return close == std::string::npos ? std::string() : properties.substr (value + 7, close - value - 7);
    }

    ParagraphKind paragraphKind (const std::string& xml, size_t begin, size_t end, const std::string& line)
    {
        std::string properties;
        const auto open = xml.find ('<', begin);
        if (open < end && (startsAt (xml, open, "<w:pPr>") || startsAt (xml, open, "<w:pPr ")))
        {
            const auto close = xml.find ("</w:pPr>", open);
            properties = xml.substr (open, std::min (close, end) - open);
        }
        const auto style = paragraphStyle (properties);
        if (style == "Title" || style == "Subtitle" || style == "Author" || style == "Date")
            return ParagraphKind::titleBlock;
        if (style == "Heading1" || style == "Heading2" || style == "Heading3")
            return ParagraphKind::heading;

        // A rule holds no text: pandoc and Word's own horizontal line draw
        // a shape marked o:hr, Word's "---" typed alone a bottom border.
        if (juce::String::fromUTF8 (line.data(), static_cast<int> (line.size())).trim().isEmpty())
        {
            const auto content = xml.substr (begin, end - begin);
            const auto border = properties.find ("<w:pBdr");
            if (content.find ("o:hr=\"t\"") != std::string::npos
                || (border != std::string::npos && properties.find ("<w:bottom ", border) != std::string::npos))
                return ParagraphKind::rule;
        }
        return ParagraphKind::prose;
    }

    std::string documentText (const std::string& xml)
    {
        std::string output;
        bool textSeen = false;
        const auto append = [&] (const std::string& line, ParagraphKind kind)
        {
            if (kind == ParagraphKind::titleBlock)
                return;
            if (kind == ParagraphKind::rule)
            {
                output += "* * *\n\n";
                return;
            }
            const bool hasText = juce::String::fromUTF8 (line.data(), static_cast<int> (line.size())).trim().isNotEmpty();
            // A heading before any text is the chapter's title, as a book
            // page's first heading is; later ones are lines of the text.
            if (kind == ParagraphKind::heading && ! textSeen && hasText)
                output += "# ";
            output += line;
            output += "\n\n";
            textSeen = textSeen || hasText;
        };

        size_t pos = xml.find ("<w:p");
        while (pos != std::string::npos)
        {
            const auto after = pos + 4;
            if (after >= xml.size() || (xml[after] != '>' && xml[after] != ' '))
            {
                // Another element whose name starts so: w:pPr, w:proofErr, ...
                pos = xml.find ("<w:p", after);
                continue;
            }
            const auto tagEnd = xml.find ('>', after);
            if (tagEnd != std::string::npos && xml[tagEnd - 1] == '/')
            {
                output += "\n\n";
                pos = xml.find ("<w:p", tagEnd + 1);
                continue;
            }
            const auto close = xml.find ("</w:p>", after);
            const auto end = close == std::string::npos ? xml.size() : close;
            const auto line = paragraphLine (xml, after, end);
            const auto contentStart = tagEnd == std::string::npos ? end : std::min (tagEnd + 1, end);
            append (line, paragraphKind (xml, contentStart, end, line));
            if (close == std::string::npos)
                break;
            pos = xml.find ("<w:p", close + 6);
        }
        return output;
    }
}

bool readDocx (const juce::File& file, std::string& text, juce::String& error)
{
    text.clear();
    BookArchive archive (file);
    if (archive.wasTooLarge())
        return fail (error, tooLarge);
    const int index = archive.findEntry ("word/document.xml", true);
    if (index < 0)
        return fail (error, notADocx);

    std::string bytes;
    const auto read = archive.readEntry (index, bytes);
    if (read == EntryRead::tooLarge || read == EntryRead::overBudget)
        return fail (error, tooLarge);
    if (read != EntryRead::ok)
        return fail (error, unreadable);

    auto output = documentText (repairUtf8 (bytes.data(), bytes.size()));
    if (juce::String::fromUTF8 (output.data(), static_cast<int> (output.size())).trim().isEmpty())
        return fail (error, noText);
    if (const auto problem = chapterTextSizeProblem (output); problem.isNotEmpty())
    {
        error = problem;
        return false;
    }
    text = std::move (output);
    return true;
}

} // namespace corvel
