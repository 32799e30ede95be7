// Chapter text free of markup: books made by pandoc with footnotes and
// sub-headings, and a text with classic Mac line ends, give the paragraphs
// of the source's prose, with no note numbers, no back links and no "#".

#include "book/BookImport.h"
#include "book/BookText.h"
#include "book/ChapterText.h"
#include "tests/PandocBooks.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

using namespace corvel;

namespace
{
    using testing_support::pandocBooks;

    // Expected result read straight from the markdown source. Chapter c's heading sits at titles[c
    // + 2], after the metadata title and author.
    struct Source
    {
        std::vector<std::string> titles;                  ///< book title, author, chapter headings
        std::vector<std::vector<std::string>> chapters;   ///< prose paragraphs per chapter, sub-headings included
    };

    /** The prose of tests/data/books/notas.md as its author wrote it: note
        references and note definitions are no prose; a "##" sub-heading is a
        paragraph of its words; a "***" break is no paragraph. */
    Source notasSource()
    {
        juce::StringArray lines;
        lines.addLines (juce::File (QUILLMERE_TEST_DATA).getChildFile ("books/notas.md").loadFileAsString());
        Source source;
        std::string block;
        // Adds the gathered paragraph to the current chapter and always clears it. Text gathered
        // before the first "# " heading is dropped, since no chapter exists yet.
        const auto endBlock = [&]
        {
            if (! block.empty() && ! source.chapters.empty())
                source.chapters.back().push_back (block);
            block.clear();
        };
        // Counts "---" lines. Until two are seen, only "title: " and "author: " lines are read and
        // every other line is skipped, so the file must open with a fenced metadata block.
        int fences = 0;
        bool inNote = false;
        for (auto line : lines)
        {
            if (fences < 2)
            {
                if (line == "---")
                    ++fences;
                else if (line.startsWith ("title: ") || line.startsWith ("author: "))
                    source.titles.push_back (line.fromFirstOccurrenceOf (": ", false, false).toStdString());
                continue;
            }
            // A note's definition goes on over its blank and indented lines.
            if (inNote && (line.trim().isEmpty() || line.startsWith ("    ")))
                continue;
            // Each line that is read resets inNote. A definition starting with "[^" stays on until
            // a line that is neither blank nor indented by four spaces.
            inNote = line.startsWith ("[^");
            // A note definition or a "***" break ends the paragraph before it and adds none of its
            // own.
            if (inNote || line == "***")
            {
                endBlock();
                continue;
            }
            // Removes each note reference from "[^" to the next "]". For example, "puerto[^1] de
            // noche." becomes "puerto" + " de noche.", giving "puerto de noche.".
            while (line.contains ("[^"))
                line = line.upToFirstOccurrenceOf ("[^", false, false)
                       + line.fromFirstOccurrenceOf ("[^", false, false).fromFirstOccurrenceOf ("]", false, false);
            // A chapter heading starts a new chapter, and its words go into titles, not prose.
            if (line.startsWith ("# "))
            {
                endBlock();
                source.titles.push_back (line.substring (2).toStdString());
                source.chapters.emplace_back();
            }
            else if (line.startsWith ("## "))
            {
                // A sub-heading is a paragraph of its own. It needs a "# " chapter before it, or
                // chapters.back() has no element.
                endBlock();
                source.chapters.back().push_back (line.substring (3).toStdString());
            }
            else if (line.trim().isEmpty())
                endBlock();
            else
                block += (block.empty() ? "" : " ") + line.trim().toStdString();
        }
        // Adds the last paragraph, for a file that does not end with a blank line.
        endBlock();
        return source;
    }

    /** The splitter's paragraphs of a text, without those that only repeat
        a title, the author or a chapter heading. */
    std::vector<std::string> proseOf (const std::string& text, const Source& source)
    {
        // Any splitter paragraph equal to a title, the author or a heading is dropped, so only
        // prose is compared. A prose paragraph with the same words would be dropped too.
        const std::set<std::string> titles (source.titles.begin(), source.titles.end());
        std::vector<std::string> prose;
        for (const auto& p : splitIntoParagraphs (text, {}).parrafos)
            if (titles.count (p.texto) == 0)
                prose.push_back (p.texto);
        return prose;
    }

    // Flattens the chapters into one list, because the docx and markdown texts are compared as a
    // whole, with no chapter boundaries.
    std::vector<std::string> joined (const std::vector<std::vector<std::string>>& chapters)
    {
        std::vector<std::string> all;
        for (const auto& c : chapters)
            all.insert (all.end(), c.begin(), c.end());
        return all;
    }

    // The digit check means the expected prose can hold no digits at all, so any leftover note
    // number fails.
    void expectNoMarks (const std::vector<std::string>& paragraphs, const char* what)
    {
        for (const auto& p : paragraphs)
        {
            EXPECT_EQ (p.find ("\xe2\x86\xa9"), std::string::npos) << what << ": " << p; // the back link's arrow
            EXPECT_EQ (p.find ('#'), std::string::npos) << what << ": " << p;
            EXPECT_EQ (p.find_first_of ("0123456789"), std::string::npos) << what << ": " << p;
            EXPECT_EQ (p.find ("[^"), std::string::npos) << what << ": " << p;
        }
    }
}

TEST (BookMarkup, PandocEpubChaptersHoldNeitherNoteNumbersNorTheirNotes)
{
    const auto source = notasSource();
    // The source must give two chapters, or the per-chapter indexing below has nothing to compare.
    ASSERT_EQ (source.chapters.size(), 2u);
    Libro book;
    juce::String error;
    ASSERT_TRUE (readEpub (pandocBooks().getChildFile ("notas.epub"), book, error)) << error;
    ASSERT_EQ (book.capitulos.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
    {
        const auto split = splitIntoParagraphs (book.capitulos[c].texto, {});
        std::vector<std::string> paragraphs;
        int32_t breaks = 0;
        for (const auto& p : split.parrafos)
        {
            paragraphs.push_back (p.texto);
            // separador counts scene breaks. The test expects one in the first chapter and none in
            // the second.
            breaks += p.separador;
        }
        EXPECT_EQ (split.titulo, source.titles[c + 2]);
        // The paragraphs must match the source exactly, with sub-headings but without "##".
        EXPECT_EQ (paragraphs, source.chapters[c]);
        EXPECT_EQ (breaks, c == 0 ? 1 : 0); // the notes' rule is no scene break
        expectNoMarks (paragraphs, "epub");
    }
}

TEST (BookMarkup, PandocDocxAndMarkdownGiveTheProseWithoutNotesOrHeadingMarks)
{
    const auto source = notasSource();
    std::string docx;
    juce::String error;
    ASSERT_TRUE (readDocx (pandocBooks().getChildFile ("notas.docx"), docx, error)) << error;
    // The docx holds the whole book as one text, so it is compared with the flattened chapters.
    EXPECT_EQ (proseOf (docx, source), joined (source.chapters));
    expectNoMarks (proseOf (docx, source), "docx");

    std::string markdown;
    ASSERT_TRUE (readTextBook (pandocBooks().getChildFile ("notas.md"), markdown, error)) << error;
    const auto split = splitIntoParagraphs (markdown, {});
    // The markdown's metadata title becomes the splitter's title rather than a paragraph.
    EXPECT_EQ (split.titulo, "El faro");
    EXPECT_EQ (proseOf (markdown, source), joined (source.chapters));
    expectNoMarks (proseOf (markdown, source), "markdown");
}

TEST (BookMarkup, LoneCarriageReturnsEndLinesAsLineFeedsDo)
{
    std::string lf, cr;
    juce::String error;
    ASSERT_TRUE (readTextBook (pandocBooks().getChildFile ("novela.txt"), lf, error)) << error;
    ASSERT_TRUE (readTextBook (pandocBooks().getChildFile ("novela_cr.txt"), cr, error)) << error;
    ASSERT_EQ (lf.find ('\r'), std::string::npos);
    ASSERT_EQ (cr.find ('\n'), std::string::npos);

    const auto expected = splitIntoParagraphs (lf, {});
    const auto split = splitIntoParagraphs (cr, {});
    // More than five paragraphs, so the paragraph-by-paragraph comparison below is not trivially
    // true.
    ASSERT_GT (expected.parrafos.size(), 5u);
    ASSERT_EQ (split.parrafos.size(), expected.parrafos.size());
    for (size_t i = 0; i < split.parrafos.size(); ++i)
    {
        EXPECT_EQ (split.parrafos[i].texto, expected.parrafos[i].texto);
        EXPECT_EQ (split.parrafos[i].separador, expected.parrafos[i].separador) << i;
    }

    // CR LF, CR and LF mixed in one text; the "* * *" break after lone CRs is kept.
    const auto mixed = splitIntoParagraphs ("Uno dos.\r\n\r\nTres cuatro.\r\r* * *\n\nCinco seis.\n", {});
    // Expects "Uno dos.", "Tres cuatro." and "Cinco seis."; the "* * *" line is a break, not a
    // paragraph.
    ASSERT_EQ (mixed.parrafos.size(), 3u);
    EXPECT_EQ (mixed.parrafos[1].texto, "Tres cuatro.");
    // The break is recorded on the paragraph that follows it.
    EXPECT_EQ (mixed.parrafos[2].separador, 1);
}

TEST (BookMarkup, MarkdownMetadataAndFootnotesAreNoProse)
{
    struct Case
    {
        const char* what;
        const char* markdown;
        std::vector<std::string> paragraphs;
    };
    // The cases cover these points. A "..." line closes the metadata. An inline note may hold
    // brackets. A named definition runs on through its indented and blank lines. A "---" with no
    // closing fence, or one later in the text, is no metadata. "[^ nada]" with a space and an
    // unclosed "^[" are no notes and stay.
    const Case cases[] = {
        { "metadata closed by \"...\", a named note and an inline one",
          "---\ntitle: Cuaderno de notas\nauthor: Prueba\n...\n\n# Uno\n\nEra el puerto[^p] de noche.^[Una nota [con] corchetes.]\n\n"
          "[^p]: Era el puerto\n    de su padre.\n\n    Y de su abuelo.\n\nOtra frase.\n",
          { "Era el puerto de noche.", "Otra frase." } },
        { "Windows line ends",
          "---\r\ntitle: Notas\r\n---\r\n\r\n# Uno\r\n\r\nUna frase.[^1]\r\n\r\n[^1]: La nota.\r\n",
          { "Una frase." } },
        { "no closing fence: the rule is text", "---\n\nUna frase.\n\n---\n\nOtra frase.\n", { "Una frase.", "Otra frase." } },
        { "a rule later in the text stays a rule", "Una frase.\n\n---\ntitle: no\n---\n\nOtra frase.\n",
          { "Una frase.", "title: no", "Otra frase." } },
        { "brackets that are no note stay", "Un [enlace](x) y [^ nada] y a^[b.\n", { "Un [enlace](x) y [^ nada] y a^[b." } },
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> paragraphs;
        // The metadata title and author must not come out as paragraphs; only prose survives
        // withoutMarkdownNotes.
        for (const auto& p : splitIntoParagraphs (withoutMarkdownNotes (c.markdown), {}).parrafos)
            if (p.texto != "Uno")
                paragraphs.push_back (p.texto);
        EXPECT_EQ (paragraphs, c.paragraphs) << c.what;
    }
}

TEST (BookMarkup, MarkdownThematicBreaksAndEscapesReadAsPandocMeansThem)
{
    // A line of 72 hyphens, the thematic break pandoc writes.
    const std::string hyphens (72, '-');
    struct Case
    {
        const char* what;
        const char* file;
        std::string text;
        std::string title;
        std::vector<std::string> paragraphs;
        std::vector<int> breaks;
    };
    // breaks holds each paragraph's separador. For .md a rule gives 1 on the next paragraph. For
    // .txt it gives 0, and the rule line becomes no paragraph either way. In the escape case, \"
    // \* \. \[ \] give their characters, while a\b keeps its backslash.
    const Case cases[] = {
        { "pandoc's 72 hyphens", "a.md", "Uno dos.\n\n" + hyphens + "\n\nTres.\n", "", { "Uno dos.", "Tres." }, { 0, 1 } },
        { "long runs of '*' and '_' with spaces", "a.md",
          "Uno.\n\n" + std::string (13, '*') + " * * * * * * * * * * * *\n\nDos.\n\n  _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _\n\nTres.\n",
          "", { "Uno.", "Dos.", "Tres." }, { 0, 1, 1 } },
        { "a metadata block behind a byte-order mark, CR LF", "a.md",
          "\xEF\xBB\xBF---\r\ntitle: Cuaderno de notas\r\nauthor: Prueba\r\n---\r\n\r\n# Uno\r\n\r\nEra de noche.\r\n\r\n"
              + hyphens + "\r\n\r\nAmaneció.\r\n",
          "Uno", { "Era de noche.", "Amaneció." }, { 0, 1 } },
        { "backslash escapes give their characters", "a.md",
          "\\\"Hola\\\", dijo\\* en 1984\\. Un a\\b y \\[corchetes\\]\\ sueltos.\n\nFin.\n\nYa.\n", "",
          { "\"Hola\", dijo* en 1984. Un a\\b y [corchetes] sueltos.", "Fin.", "Ya." }, { 0, 0, 0 } },
        { "indented four spaces: code, not a break", "a.md", "Uno.\n\n    " + hyphens + "\n\nDos.\n", "",
          { "Uno.", "Dos." }, { 0, 0 } },
        { "mixed marks are no thematic break", "a.md", "Uno.\n\n" + std::string (15, '-') + std::string (15, '*') + "\n\nDos.\n",
          "", { "Uno.", "Dos." }, { 0, 0 } },
        { "plain text keeps its own rule", "a.txt", "Uno dos.\n\n" + hyphens + "\n\nTres.\n", "",
          { "Uno dos.", "Tres." }, { 0, 0 } },
        { "plain text keeps its backslashes", "a.txt", "Un \\\"dicho\\\".\n", "", { "Un \\\"dicho\\\"." }, { 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The file's extension decides whether readTextBook applies markdown handling (.md) or
        // keeps the text plain (.txt).
        const auto file = testing_support::freshFolder ("markdown-breaks").getChildFile (c.file);
        // Writes the raw bytes, so the byte-order mark and CR LF endings reach the reader
        // unchanged.
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size()));
        std::string text;
        juce::String error;
        ASSERT_TRUE (readTextBook (file, text, error)) << error;
        const auto split = splitIntoParagraphs (text, {});
        std::vector<std::string> paragraphs;
        std::vector<int> breaks;
        for (const auto& p : split.parrafos)
        {
            paragraphs.push_back (p.texto);
            breaks.push_back (p.separador);
        }
        EXPECT_EQ (split.titulo, c.title);
        EXPECT_EQ (paragraphs, c.paragraphs);
        EXPECT_EQ (breaks, c.breaks);
    }

    // Hyphens right under a line of text underline a heading: no break.
    const auto underlined = withMarkdownBreaksAndEscapesRead ("Uno.\n\nDos\n" + hyphens + "\n\nTres.\n");
    EXPECT_EQ (underlined.find ("* * *"), std::string::npos);
    for (const auto& p : splitIntoParagraphs (underlined, {}).parrafos)
        EXPECT_EQ (p.separador, 0);
}
