// What a Markdown book holds besides its prose, in pandoc's own syntax: a
// YAML metadata block at its head, footnote references ("[^1]", inline
// "^[...]") and footnote definitions ("[^1]: ..." and their indented
// continuation). None of it is read as a paragraph of the chapter. Then
// what pandoc writes in place of plain text: backslash escapes, and a
// thematic break as a line of 72 hyphens.

#include "book/BookImport.h"
#include "book/ChapterText.h"

#include <string_view>
#include <vector>

namespace corvel
{
namespace
{
    std::string_view withoutLineEnd (std::string_view line)
    {
        while (! line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix (1);
        return line;
    }

    std::string_view trimmedRight (std::string_view line)
    {
        line = withoutLineEnd (line);
        while (! line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix (1);
        return line;
    }

    bool isBlank (std::string_view line)
    {
        return trimmedRight (line).empty();
    }

    /** Lines with their line ends ("\n", "\r\n" or a lone "\r"). */
    std::vector<std::string_view> linesOf (std::string_view text)
    {
        std::vector<std::string_view> lines;
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '\n' && text[i] != '\r')
                continue;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.push_back (text.substr (start, i + 1 - start));
            start = i + 1;
        }
        if (start < text.size())
            lines.push_back (text.substr (start));
        return lines;
    }

    /** Length of a note label's brackets "[^label]" at pos, 0 when none is
        there: the label is one or more characters other than blanks and
        brackets. */
    size_t noteReferenceAt (std::string_view line, size_t pos)
    {
        if (line.compare (pos, 2, "[^") != 0)
            return 0;
        size_t i = pos + 2;
        while (i < line.size() && line[i] != ']' && line[i] != '[' && line[i] != ' ' && line[i] != '\t'
               && line[i] != '\r' && line[i] != '\n')
            ++i;
        if (i == pos + 2 || i >= line.size() || line[i] != ']')
            return 0;
        return i + 1 - pos;
    }

    /** A footnote definition's first line: at most three spaces, "[^label]:". */
    bool opensNoteDefinition (std::string_view line)
    {
        size_t indent = 0;
        while (indent < line.size() && indent < 3 && line[indent] == ' ')
            ++indent;
        const size_t reference = noteReferenceAt (line, indent);
        return reference > 0 && indent + reference < line.size() && line[indent + reference] == ':';
    }

    bool isIndentedBlock (std::string_view line)
    {
        return line.substr (0, 4) == "    " || (! line.empty() && line.front() == '\t');
    }

    /** Length of an inline note "^[...]" at pos (brackets nested), 0 when
        none closes on this line. */
    size_t inlineNoteAt (std::string_view line, size_t pos)
    {
        if (line.compare (pos, 2, "^[") != 0)
            return 0;
        int depth = 0;
        for (size_t i = pos + 1; i < line.size(); ++i)
        {
            if (line[i] == '[')
                ++depth;
            else if (line[i] == ']' && --depth == 0)
                return i + 1 - pos;
        }
        return 0;
    }

    /** The line without its note references; a space left before the
        removed reference and one after it become one. */
    std::string withoutReferences (std::string_view line)
    {
        std::string out;
        out.reserve (line.size());
        for (size_t i = 0; i < line.size();)
        {
            size_t skip = noteReferenceAt (line, i);
            if (skip == 0)
                skip = inlineNoteAt (line, i);
            if (skip == 0)
            {
                out += line[i++];
                continue;
            }
            i += skip;
            if (! out.empty() && out.back() == ' ' && i < line.size() && line[i] == ' ')
                out.pop_back();
        }
        return out;
    }
}

std::string withoutMarkdownNotes (const std::string& text)
{
    const auto lines = linesOf (text);
    size_t first = 0;

    // A metadata block opens the file with "---" and closes with "---" or
    // "..."; an opening line without its closing one is ordinary text.
    if (! lines.empty() && trimmedRight (lines[0]) == "---" && (lines.size() < 2 || ! isBlank (lines[1])))
        for (size_t i = 1; i < lines.size(); ++i)
        {
            const auto line = trimmedRight (lines[i]);
            if (line == "---" || line == "...")
            {
                first = i + 1;
                break;
            }
        }

    std::string out;
    out.reserve (text.size());
    bool inDefinition = false, afterBlank = false;
    for (size_t i = first; i < lines.size(); ++i)
    {
        const auto line = lines[i];
        if (opensNoteDefinition (line))
        {
            inDefinition = true;
            afterBlank = false;
            continue;
        }
        if (inDefinition)
        {
            // The note goes on over its lazy continuation lines and, past a
            // blank line, over every block indented as the note's own.
            if (isBlank (line))
            {
                afterBlank = true;
                continue;
            }
            if (! afterBlank || isIndentedBlock (line))
                continue;
            inDefinition = false;
            // The blank line that closed the note still separates the paragraphs.
            out += "\n";
        }
        out += withoutReferences (line);
    }
    return out;
}

namespace
{
    /** A Markdown thematic break: at most three spaces, then three or more
        of one of '-', '*' or '_', with spaces or tabs between them. */
    bool isThematicBreak (std::string_view line)
    {
        line = trimmedRight (line);
        size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ')
            ++indent;
        if (indent > 3 || indent == line.size())
            return false;
        const char mark = line[indent];
        if (mark != '-' && mark != '*' && mark != '_')
            return false;
        int marks = 0;
        for (size_t i = indent; i < line.size(); ++i)
        {
            if (line[i] == mark)
                ++marks;
            else if (line[i] != ' ' && line[i] != '\t')
                return false;
        }
        return marks >= 3;
    }

    bool isAsciiPunctuation (char c)
    {
        return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
    }

    /** The line with each backslash escape replaced by the character it
        stands for: an ASCII punctuation mark or, for an escaped space, a
        space. A backslash before anything else is a backslash. */
    std::string unescaped (std::string_view line)
    {
        std::string out;
        out.reserve (line.size());
        for (size_t i = 0; i < line.size(); ++i)
        {
            if (line[i] == '\\' && i + 1 < line.size() && (isAsciiPunctuation (line[i + 1]) || line[i + 1] == ' '))
                ++i;
            out += line[i];
        }
        return out;
    }
}

std::string withMarkdownBreaksAndEscapesRead (const std::string& text)
{
    const auto lines = linesOf (text);
    std::string out;
    out.reserve (text.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i];
        const auto body = withoutLineEnd (line);
        const auto lineEnd = line.substr (body.size());
        // Hyphens right under a line of text underline a heading instead.
        const bool underline = body.find ('-') != std::string_view::npos && i > 0 && ! isBlank (lines[i - 1])
                               && ! isThematicBreak (lines[i - 1]);
        if (isThematicBreak (body) && ! underline)
        {
            // A break the splitter reads as one stays as written.
            if (isSceneBreakLine (std::string (body)))
                out.append (body);
            else
                out += "* * *";
        }
        else
            out += unescaped (body);
        out.append (lineEnd);
    }
    return out;
}

} // namespace corvel
