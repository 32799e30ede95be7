/*
 * Turns raw chapter text into paragraphs with reading times. Text passes through linesOf, which
 * normalises line ends, then blocksOf, which groups lines into paragraph blocks, headings and
 * scene-break markers. splitIntoParagraphs then takes the first heading-like block as the title,
 * turns break markers into a separador flag on the next paragraph and times every paragraph from
 * the reading pace. isSceneBreakLine and isHeadingLine are the line tests these steps use.
 */
#include "book/ChapterText.h"

#include <algorithm>

namespace corvel
{

namespace
{
    struct Block
    {
        std::string text;
        bool isBreak = false;
    };

    // The listed characters are the only ones a scene-break line may hold besides spaces.
    bool isBreakMarker (uint32_t cp) noexcept
    {
        switch (cp)
        {
            case '#': case '*': case '-': case '0': case '=': case 'O': case '_': case 'o': case '~':
            case 0xa7: case 0xb7: case 0x2013: case 0x2014: case 0x2022: case 0x2042: case 0x2234:
                return true;
            default:
                return false;
        }
    }

    bool startsWith (const std::string& text, const char* prefix)
    {
        return text.rfind (prefix, 0) == 0;
    }

    std::vector<std::string> linesOf (const std::string& rawText)
    {
        std::string text = rawText;
        // A leading UTF-8 byte order mark is dropped before lines are split.
        if (text.size() > 2 && text.compare (0, 3, "\xef\xbb\xbf") == 0)
            text.erase (0, 3);
        // CR LF and a lone CR (classic Mac text) end a line as LF does.
        std::string unified;
        unified.reserve (text.size());
        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] != '\r')
                unified += text[i];
            else if (i + 1 >= text.size() || text[i + 1] != '\n')
                unified += '\n';
        }
        text.swap (unified);

        // Every line end yields a line, so text ending in a line end gives a final empty line, and
        // empty text gives one empty line.
        std::vector<std::string> lines;
        size_t start = 0;
        for (;;)
        {
            const size_t lf = text.find ('\n', start);
            lines.push_back (text.substr (start, lf == std::string::npos ? std::string::npos : lf - start));
            if (lf == std::string::npos)
                break;
            start = lf + 1;
        }
        return lines;
    }

    /** Blank lines that stand between two non-empty lines. Blank lines before
        the first or after the last text line say nothing about how the
        paragraphs are separated (a pasted one-line-per-paragraph text often
        ends in a few), so they do not count. */
    int32_t innerBlankLines (const std::vector<std::string>& lines)
    {
        int32_t inner = 0, pending = 0;
        bool seenText = false;
        for (const auto& line : lines)
        {
            if (trimText (line).empty())
                ++pending;
            else
            {
                if (seenText)
                    inner += pending;
                pending = 0;
                seenText = true;
            }
        }
        return inner;
    }

    /** A Markdown heading line: one to six '#' and then a space (or nothing). */
    bool isMarkdownHeading (const std::string& trimmed)
    {
        size_t hashes = 0;
        while (hashes < trimmed.size() && trimmed[hashes] == '#')
            ++hashes;
        return hashes >= 1 && hashes <= 6 && (hashes == trimmed.size() || trimmed[hashes] == ' ' || trimmed[hashes] == '\t');
    }

    std::vector<Block> blocksOf (const std::vector<std::string>& lines)
    {
        // With two or more blank lines between text, blank lines separate paragraphs and the lines
        // of each are joined with spaces. Otherwise every non-blank line is a paragraph, so one
        // stray blank line in a one-line-per-paragraph text changes nothing.
        const bool blankLineMode = innerBlankLines (lines) >= 2;
        std::vector<Block> blocks;
        std::string accumulator;
        const auto flush = [&]
        {
            const auto trimmed = trimText (accumulator);
            if (! trimmed.empty())
                blocks.push_back ({ trimmed, false });
            accumulator.clear();
        };

        for (const auto& line : lines)
        {
            const auto trimmed = trimText (line);
            // The break test comes first, so a line of only '#' or '###' is a scene break rather
            // than a heading.
            if (isSceneBreakLine (line))
            {
                flush();
                blocks.push_back ({ {}, true });
            }
            else if (trimmed.empty())
                flush();
            else if (isMarkdownHeading (trimmed))
            {
                // A heading stands alone, even without blank lines around it.
                flush();
                blocks.push_back ({ trimmed, false });
            }
            else if (blankLineMode)
            {
                if (! accumulator.empty())
                    accumulator += ' ';
                accumulator += trimmed;
            }
            else
                blocks.push_back ({ trimmed, false });
        }
        flush();
        return blocks;
    }

    std::string headingTitle (const std::string& block)
    {
        // Strips leading '#' and spaces: "## Dos" gives "Dos".
        const size_t start = block.find_first_not_of ("# ");
        return start == std::string::npos ? std::string() : trimText (block.substr (start));
    }
}

double TextoCapitulo::paragraphEndSecond (int32_t index) const noexcept
{
    if (parrafos.empty() || index < 0)
        return 0.0;
    // An index past the end reads the last paragraph; a negative index, or no paragraphs, gives 0.
    const auto& p = parrafos[std::min (static_cast<size_t> (index), parrafos.size() - 1)];
    return p.inicio_lectura + p.duracion_lectura;
}

bool isSceneBreakLine (const std::string& line)
{
    const auto trimmed = trimText (line);
    // Lines longer than 24 bytes are never breaks.
    if (trimmed.empty() || trimmed.size() > 24)
        return false;

    int32_t markers = 0;
    bool otherThanRing = false;
    for (size_t pos = 0; pos < trimmed.size();)
    {
        const uint32_t cp = nextCodePoint (trimmed, pos);
        if (cp == ' ')
            continue;
        if (! isBreakMarker (cp))
            return false;
        ++markers;
        if (cp != 'o' && cp != 'O' && cp != '0')
            otherThanRing = true;
    }
    // Any marker other than o, O or 0 makes a break ("*", "- -"); rings alone need three, so "o o
    // o" is a break and "0" or "oo" is not.
    return markers > 0 && (otherThanRing || markers >= 3);
}

bool isHeadingLine (const std::string& block)
{
    const auto trimmed = trimText (block);
    if (trimmed.empty())
        return false;
    if (trimmed[0] == '#')
        return true;
    // Thirteen or more words is prose, not a heading.
    if (countWords (trimmed) >= 13)
        return false;

    const auto folded = foldText (trimmed);
    const char last = trimmed.back();
    // A line ending in , . : or ; is a heading only when its folded form starts with capitulo, so
    // "IV." is not a heading while "IV" is, through the numeral test below.
    if (last == ',' || last == '.' || last == ':' || last == ';')
        return startsWith (folded, "capitulo");

    for (const char* prefix : { "capitulo", "parte ", "prologo", "epilogo", "chapter", "part ", "prologue", "epilogue" })
        if (startsWith (folded, prefix))
            return true;
    return trimmed.find_first_not_of ("IVXLCDM0123456789. ") == std::string::npos;
}

TextoCapitulo splitIntoParagraphs (const std::string& text, const ReadingPace& pace)
{
    TextoCapitulo chapter;
    bool pendingBreak = false;
    for (const auto& block : blocksOf (linesOf (text)))
    {
        if (block.isBreak)
        {
            // Breaks before the first paragraph are dropped, and several breaks in a row mark the
            // next paragraph once.
            if (! chapter.parrafos.empty())
                pendingBreak = true;
            continue;
        }
        // Only a heading-like block that comes before any paragraph or title becomes the title;
        // later ones stay in the text.
        if (chapter.parrafos.empty() && chapter.titulo.empty() && isHeadingLine (block.text))
        {
            chapter.titulo = headingTitle (block.text);
            continue;
        }
        // A later heading (a Markdown sub-heading) is read as a paragraph of
        // its words: its markers are no prose.
        const auto prose = isMarkdownHeading (block.text) ? headingTitle (block.text) : block.text;
        const int32_t words = countWords (prose);
        if (words == 0)
            continue; // punctuation only: no paragraph, and a pending break stays pending

        ParrafoCapitulo paragraph;
        paragraph.texto = prose;
        paragraph.palabras = words;
        paragraph.separador = pendingBreak ? 1 : 0;
        pendingBreak = false;
        chapter.parrafos.push_back (std::move (paragraph));
    }

    // The pace is floored at 60 words a minute and the pauses at 0. A break pause lies before its
    // paragraph's start, while the paragraph pause is part of its duration: 120 words at 200 per
    // minute with a 0.5 s pause last 36.5 s.
    const double ppm = std::max (pace.ppm, 60.0);
    const double paragraphPause = std::max (pace.pausa_parrafo, 0.0);
    const double breakPause = std::max (pace.pausa_separador, 0.0);
    double t = 0.0;
    for (auto& p : chapter.parrafos)
    {
        if (p.separador != 0)
            t += breakPause;
        p.inicio_lectura = t;
        p.duracion_lectura = p.palabras * 60.0 / ppm + paragraphPause;
        t += p.duracion_lectura;
        chapter.palabras += p.palabras;
    }
    // The total time includes the break pauses.
    chapter.segundos = t;
    return chapter;
}

} // namespace corvel
