#include "book/BookImport.h"

#include "book/BookArchive.h"
#include "book/BookText.h"
#include "language/Translation.h"
#include "platform/FileKind.h"

// A Word document's body is read as text, never parsed as XML: only
// paragraphs, text runs, tabs and breaks matter, and a document type or
// entity declaration in it then means nothing.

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

    std::string documentText (const std::string& xml)
    {
        std::string output;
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
            output += paragraphLine (xml, after, end);
            output += "\n\n";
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
