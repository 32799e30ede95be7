// Book import: books made by pandoc from the Markdown sources in
// tests/data/books come back with the sources' chapters and paragraphs; text
// decoding, entities, the page converter, manifest paths and labels.

#include "book/BookImport.h"
#include "book/BookText.h"
#include "book/ChapterText.h"
#include "book/LexiconAnalysis.h"
#include "book/SesionLibro.h"
#include "tests/PandocBooks.h"
#include "tests/TestEnvironment.h"
#include "tests/book/BookZipWriter.h"
#include "tests/book/SessionTestHost.h"
#include "tests/engine/PythonReference.h"

#include "language/Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace corvel;
using namespace book_fixtures;

namespace
{
    // One chapter as read straight from the Markdown source, kept apart from the importers so that
    // their output is checked against an independent reading.
    struct SourceChapter
    {
        std::string title;
        // Scene breaks are stored in the importers' "* * *" form so that whole paragraph lists
        // compare directly.
        std::vector<std::string> paragraphs;   ///< "* * *" for a scene break
    };

    /** The chapters of a Markdown source as its author wrote them: a
        level-1 heading starts one, blocks between blank lines are
        paragraphs with their lines joined by spaces, "***" is a break. */
    std::vector<SourceChapter> sourceChapters (const juce::File& markdown)
    {
        juce::StringArray lines;
        lines.addLines (markdown.loadFileAsString());
        std::vector<SourceChapter> chapters;
        // Counts "---" lines until two are seen; everything up to and including the second one is
        // front matter and is skipped, so a source without two such lines yields no chapters at
        // all.
        int fences = 0;
        std::string block;
        // Flushes the pending block into the current chapter; a block seen before the first
        // heading is dropped because there is no chapter to take it.
        auto endBlock = [&]
        {
            if (! block.empty() && ! chapters.empty())
                chapters.back().paragraphs.push_back (block == "***" ? "* * *" : block);
            block.clear();
        };
        for (const auto& line : lines)
        {
            // Only the first two "---" lines are fences; a later "---" is ordinary text.
            if (fences < 2 && line == "---") { ++fences; continue; }
            if (fences < 2) continue;
            // Only "# " starts a chapter; "## x" does not match and is read as paragraph text.
            if (line.startsWith ("# "))
            {
                // The pending block is flushed before the new chapter is pushed, so it stays with
                // the previous chapter.
                endBlock();
                chapters.push_back ({ line.substring (2).toStdString(), {} });
            }
            else if (line.trim().isEmpty())
                endBlock();
            else
                block += (block.empty() ? "" : " ") + line.trim().toStdString();
        }
        // Flushes the last block when the file does not end with a blank line.
        endBlock();
        return chapters;
    }

    juce::File booksSource() { return juce::File (QUILLMERE_TEST_DATA).getChildFile ("books"); }

    using testing_support::pandocBooks;

    // Rebuilds a chapter in the form readEpub is expected to give: a "# " heading line, then each
    // paragraph followed by a blank line; title "A" with paragraph "x" gives "# A\n\nx\n\n".
    std::string chapterTextOf (const SourceChapter& c)
    {
        std::string text = "# " + c.title + "\n\n";
        for (const auto& p : c.paragraphs)
            text += p + "\n\n";
        return text;
    }

    // Converts with an explicit byte length so accented source text compares with juce::String
    // fields as UTF-8.
    juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size())); }
}

TEST (BookImport, PandocEpubGivesTheSourceChaptersWithoutCoverTitlePageOrNavigation)
{
    // Chapter counts must match exactly, so pages pandoc adds around the chapters, such as a
    // cover, title page or navigation, must not come back as chapters; each chapter's text must
    // equal the source rebuilt by chapterTextOf.
    const auto sources = sourceChapters (booksSource().getChildFile ("novela.md"));
    ASSERT_EQ (sources.size(), 3u);

    Libro book;
    juce::String error;
    ASSERT_TRUE (readEpub (pandocBooks().getChildFile ("novela.epub"), book, error)) << error;
    EXPECT_EQ (book.titulo, utf8 ("La casa del puerto"));
    EXPECT_EQ (book.autor, utf8 ("Ana Ruiz Galdós"));
    ASSERT_EQ (book.capitulos.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
    {
        EXPECT_EQ (book.capitulos[i].titulo, utf8 (sources[i].title));
        EXPECT_EQ (book.capitulos[i].texto, chapterTextOf (sources[i])) << "chapter " << i;
    }

    // The splitter takes the heading line as the title and the rest as the source's paragraphs.
    const auto split = splitIntoParagraphs (book.capitulos[0].texto, {});
    // The heading line of the chapter text comes back as the title.
    EXPECT_EQ (split.titulo, "La llegada");
    // The source's one "* * *" entry is not counted, so the splitter returns one paragraph fewer
    // than the source list.
    ASSERT_EQ (split.parrafos.size(), sources[0].paragraphs.size() - 1);   // the break is a flag, not a paragraph
    // The flag sits on the fourth paragraph, the one that follows the break.
    EXPECT_EQ (split.parrafos[3].separador, 1);
}

TEST (BookImport, ThreeChapterEpubForWholeBookRuns)
{
    const auto sources = sourceChapters (booksSource().getChildFile ("tres.md"));
    Libro book;
    juce::String error;
    ASSERT_TRUE (readEpub (pandocBooks().getChildFile ("tres.epub"), book, error)) << error;
    EXPECT_EQ (book.titulo, "Diario");
    ASSERT_EQ (book.capitulos.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (book.capitulos[i].texto, chapterTextOf (sources[i]));
    // Index 1 is labelled "2.", so labels count from one.
    EXPECT_EQ (chapterLabel (book, 1, false), "2. El pescador");
}

TEST (BookImport, PandocDocxJoinsRunsSplitPerWordAndUnescapesQuotes)
{
    std::string text;
    juce::String error;
    ASSERT_TRUE (readDocx (pandocBooks().getChildFile ("novela.docx"), text, error)) << error;

    // No title or author paragraph; the first heading is the title line,
    // the later ones lines of text; the scene-break rule is "* * *".
    std::string expected;
    // Only the first chapter's title gets the "# " mark; later titles are plain lines, as with "#
    // A\n\n" then "B\n\n".
    for (const auto& chapter : sourceChapters (booksSource().getChildFile ("novela.md")))
    {
        expected += (expected.empty() ? "# " : "") + chapter.title + "\n\n";
        for (const auto& p : chapter.paragraphs)
            expected += p + "\n\n";
    }
    EXPECT_EQ (text, expected);
    // The straight quotes must appear unescaped in the text.
    EXPECT_NE (text.find ("\"No hace falta que digas nada\""), std::string::npos);
}

TEST (BookImport, MarkdownAndPlainTextKeepTheSourceParagraphs)
{
    const auto sources = sourceChapters (booksSource().getChildFile ("novela.md"));
    for (const char* name : { "novela.md", "novela.txt" })
    {
        const auto file = pandocBooks().getChildFile (name);
        std::string text;
        juce::String error;
        ASSERT_TRUE (readTextBook (file, text, error)) << name;
        // The raw bytes are the reference; a UTF-8 file must come through byte for byte.
        juce::MemoryBlock raw;
        ASSERT_TRUE (file.loadFileAsData (raw));
        // UTF-8 passes unchanged; the Markdown source as its writer saved it
        // comes without its metadata block.
        auto expected = raw.toString().toStdString();
        if (juce::String (name).endsWith (".md"))
        {
            // rfind from position 0 is a prefix test: the source must open with its front-matter
            // fence.
            ASSERT_EQ (expected.rfind ("---\n", 0), 0u) << name;
            // The search starts with a newline, so it skips the opening fence at offset 0 and
            // finds the closing one; adding 5 lands just past that fence's newline.
            expected = expected.substr (expected.find ("\n---\n") + 5);
        }
        EXPECT_EQ (text, expected) << name << ": UTF-8 passes unchanged";

        // Every source paragraph comes out of the splitter, in order.
        const auto split = splitIntoParagraphs (text, {});
        // A cursor that only moves forward, so each source paragraph must appear at or after the
        // previous match; extra paragraphs, such as later chapter titles, may sit in between.
        size_t next = 0;
        for (const auto& chapter : sources)
            for (const auto& p : chapter.paragraphs)
            {
                // Breaks are flags in the split, not paragraphs, so they are not searched for.
                if (p == "* * *")
                    continue;
                while (next < split.parrafos.size() && split.parrafos[next].texto != p)
                    ++next;
                // Running off the end means the paragraph is missing or out of order.
                EXPECT_LT (next, split.parrafos.size()) << name << ": missing " << p;
            }
    }
}

TEST (BookImport, PandocBooksAsWritersSaveThemOpenAsTheSourceChapter)
{
    // The source's chapter as the splitter gives it: the first heading is
    // the title, later headings paragraphs, a "***" sets the next
    // paragraph's break flag.
    const auto sources = sourceChapters (booksSource().getChildFile ("novela.md"));
    ASSERT_EQ (sources.size(), 3u);
    std::vector<std::string> texts;
    std::vector<int> breaks;
    for (size_t c = 0; c < sources.size(); ++c)
    {
        // Titles after the first become plain paragraphs with no break flag; the first title is
        // the chapter title.
        if (c > 0)
        {
            texts.push_back (sources[c].title);
            breaks.push_back (0);
        }
        // A break is carried onto the next prose paragraph; pending starts again at zero for each
        // chapter.
        int pending = 0;
        for (const auto& p : sources[c].paragraphs)
        {
            if (p == "* * *")
            {
                pending = 1;
                continue;
            }
            texts.push_back (p);
            breaks.push_back (pending);
            pending = 0;
        }
    }
    // Exactly one break, so the scene check below expects exactly one boundary.
    ASSERT_EQ (std::count (breaks.begin(), breaks.end(), 1), 1);

    // novela.md as its author wrote it; as pandoc -t markdown writes it
    // (72-hyphen break, escaped quotes, wrapped lines), with and without a
    // byte-order mark, with CR LF; pandoc's Word documents with a title
    // block and a horizontal rule. Each opens as the user opens it.
    for (const char* name : { "novela.md", "novela_pandoc.md", "novela_bom.md", "novela_windows.md",
                              "novela.docx", "novela_portada.docx" })
    {
        // Tags every failure inside this iteration with the fixture's name.
        SCOPED_TRACE (name);
        testing_support::SessionTestHost host;
        SesionLibro session (host);
        juce::String error;
        // Opening goes through the session as a user's open would, and its capitulo holds the
        // result compared here.
        ASSERT_TRUE (session.openBookFile (pandocBooks().getChildFile (name), error)) << error;
        const auto& chapter = session.capitulo;
        EXPECT_EQ (chapter.titulo, sources[0].title);
        std::vector<std::string> gotTexts;
        std::vector<int> gotBreaks;
        for (const auto& p : chapter.parrafos)
        {
            gotTexts.push_back (p.texto);
            gotBreaks.push_back (p.separador);
        }
        EXPECT_EQ (gotTexts, texts);
        EXPECT_EQ (gotBreaks, breaks);

        // The analysis without AI cuts the scenes at the break, not by reading time.
        const auto scenes = analyseWithoutAi (chapter).escenas;
        // The single break gives two scenes.
        ASSERT_EQ (scenes.size(), 2u);
        // The second scene must start at the index of the flagged paragraph in the expected list.
        EXPECT_EQ (scenes[1].desde, static_cast<int32_t> (std::find (breaks.begin(), breaks.end(), 1) - breaks.begin()));
    }

    // The fixtures are what they claim: the mark, CR LF, pandoc's break line
    // and the title block's four styles.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (pandocBooks().getChildFile ("novela_windows.md").loadFileAsData (bytes));
    const std::string windows (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // Checks that this fixture starts with the byte-order mark and then a fence line ending in CR
    // LF.
    EXPECT_EQ (windows.rfind ("\xEF\xBB\xBF---\r\n", 0), 0u);
    // Pandoc's break line: 72 hyphens between CR LF pairs.
    EXPECT_NE (windows.find ("\r\n" + std::string (72, '-') + "\r\n"), std::string::npos);
    EXPECT_NE (windows.find ("\\\"No hace falta"), std::string::npos);
    juce::ZipFile docx (pandocBooks().getChildFile ("novela_portada.docx"));
    // The unique_ptr owns the stream that the zip creates for the entry.
    std::unique_ptr<juce::InputStream> body (docx.createStreamForEntry (docx.getIndexOfFileName ("word/document.xml")));
    ASSERT_NE (body, nullptr);
    const auto xml = body->readEntireStreamAsString();
    for (const char* style : { "Title", "Subtitle", "Author", "Date", "Heading1" })
        EXPECT_TRUE (xml.contains ("<w:pStyle w:val=\"" + juce::String (style) + "\"")) << style;
    // The VML horizontal-rule marker that the reader must turn into a scene break.
    EXPECT_TRUE (xml.contains ("o:hr=\"t\""));
}

TEST (BookImport, DocxTitleBlockIsNoProseAndRulesAreSceneBreaks)
{
    // Builds a Word paragraph, adding a properties element only when properties are given.
    const auto paragraph = [] (const std::string& properties, const std::string& content)
    {
        return "<w:p>" + (properties.empty() ? std::string() : "<w:pPr>" + properties + "</w:pPr>") + content + "</w:p>";
    };
    const auto style = [] (const char* name) { return "<w:pStyle w:val=\"" + std::string (name) + "\"/>"; };
    const auto run = [] (const char* text) { return "<w:r><w:t>" + std::string (text) + "</w:t></w:r>"; };
    // A single bottom border, the form Word gives a "---" typed alone.
    const std::string border = "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>";
    // Expected result: the Title, Subtitle, Author and Date paragraphs vanish, the Heading2
    // becomes the "# " title, both the empty bordered paragraph and the VML rule become "* * *",
    // bordered text stays text, the Heading1 after text is a plain line, and the trailing Title is
    // dropped.
    const std::string body =
        "<w:document><w:body>"
        + paragraph (style ("Title"), run ("Libro"))
        + paragraph (style ("Subtitle"), run ("Novela"))
        + paragraph (style ("Author"), run ("Ana"))
        + paragraph (style ("Date"), run ("2024"))
        + paragraph (style ("Heading2"), run ("Uno"))
        + paragraph ("", run ("Primera escena."))
        + paragraph (border, "")                                            // Word's "---" typed alone
        + paragraph ("", run ("Segunda escena."))
        + paragraph (border, run ("Con borde."))                            // a bordered paragraph of text stays text
        + paragraph ("", "<w:r><w:pict><v:rect style=\"width:0;height:1.5pt\" o:hr=\"t\"/></w:pict></w:r>")
        + paragraph (style ("Heading1"), run ("Dos"))                      // after text: a line of text
        + paragraph (style ("Title"), run ("Otro"))
        + "</w:body></w:document>";
    // The archive holds only word/document.xml, which is all readDocx needs here.
    const auto file = writeZip (testing_support::freshFolder ("docx-title").getChildFile ("libro.docx"),
                                { { "word/document.xml", body } });
    std::string text;
    juce::String error;
    ASSERT_TRUE (readDocx (file, text, error)) << error;
    EXPECT_EQ (text, "# Uno\n\nPrimera escena.\n\n* * *\n\nSegunda escena.\n\nCon borde.\n\n* * *\n\nDos\n\n");
    const auto split = splitIntoParagraphs (text, {});
    EXPECT_EQ (split.titulo, "Uno");
    // Four paragraphs: the two scenes, the bordered text and "Dos"; the second and fourth carry
    // the break flag.
    ASSERT_EQ (split.parrafos.size(), 4u);
    EXPECT_EQ (split.parrafos[1].separador, 1);
    EXPECT_EQ (split.parrafos[3].separador, 1);
}

TEST (BookImport, DecodesUtf8OnlyWhenEveryByteIsWellFormedElseWindows1252)
{
    struct Case { const char* what; std::string bytes; std::string expected; };
    const std::vector<Case> cases {
        { "UTF-8 letters unchanged", "canci\xC3\xB3n", "canci\xC3\xB3n" },
        { "byte-order mark dropped", "\xEF\xBB\xBFhola", "hola" },
        { "byte-order mark before Windows-1252", "\xEF\xBB\xBF" "canci\xF3n", "canci\xC3\xB3n" },
        { "Windows-1252 at the end", "canci\xF3n", "canci\xC3\xB3n" },
        { "Windows-1252 whose bytes fall in a 4-byte range", "canci\xF3n es", "canci\xC3\xB3n es" },
        { "F1 and 93", "\xF1\x93", "\xC3\xB1\xE2\x80\x9C" },
        { "euro and an unassigned byte", "\x80\x81", "\xE2\x82\xAC\xC2\x81" },
        { "overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF" },
        { "encoded surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC" },
        { "above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC" },
        { "a bad byte after a zero byte (the zero becomes a space)", std::string ("a\0\xE9", 3), "a \xC3\xA9" },
    };
    // Each case is checked twice: on the bytes directly, and through a file read as plain text.
    for (const auto& c : cases)
    {
        EXPECT_EQ (decodeTextBytes (c.bytes.data(), c.bytes.size()), c.expected) << c.what;

        // With no extension the file counts as plain text, so readTextBook takes the same decoding
        // path.
        const auto file = testing_support::freshFolder ("encoding").getChildFile ("capitulo");   // no extension: plain text
        ASSERT_EQ (bookFormatOf (file), BookFormat::plainText);
        file.replaceWithData (c.bytes.data(), c.bytes.size());
        std::string text;
        juce::String error;
        ASSERT_TRUE (readTextBook (file, text, error)) << c.what;
        EXPECT_EQ (text, c.expected) << c.what;
    }
}

TEST (BookImport, FormatComesFromTheFileNameByLinuxRules)
{
    struct Case { const char* path; BookFormat format; };
    // Cases show the rules: the extension is matched without regard to case, only the file name's
    // last extension counts, a folder's extension is ignored, and a backslash is an ordinary name
    // character.
    for (const auto& c : std::vector<Case> {
             { "/libros/Diario.EPUB", BookFormat::epub }, { "/libros/carta.docx", BookFormat::docx },
             { "/libros/notas.md", BookFormat::plainText }, { "/libros/notas.markdown", BookFormat::plainText },
             { "/libros/notas.TXT", BookFormat::plainText }, { "/libros/notas.text", BookFormat::plainText },
             { "/libros/capitulo", BookFormat::plainText }, { "/libros.epub/capitulo", BookFormat::plainText },
             { "/libros/a\\b.docx", BookFormat::docx }, { "/libros/novela.pdf", BookFormat::unsupported },
             { "/libros/novela.epub.zip", BookFormat::unsupported } })
        EXPECT_EQ (bookFormatOf (juce::File (c.path)), c.format) << c.path;
}

TEST (BookImport, EntitiesDecodeOnceWithControlsAndInvalidCodePointsMended)
{
    struct Case { const char* in; const char* out; };
    // Cases show that decoding happens once ("&amp;lt;" gives "&lt;"), soft hyphens vanish,
    // no-break spaces become spaces, control references become spaces, zero references and
    // malformed or unterminated ones stay as written, and names are matched with case.
    for (const auto& c : std::vector<Case> {
             { "sin entidades", "sin entidades" },
             { "a &amp;lt; b", "a &lt; b" },
             { "&#241;&#xF1;&#XF1;", "ñññ" },
             { "&Ntilde;&ntilde;&AMP;", "Ññ&AMP;" },
             { "co&shy;sa", "cosa" },
             { "La&nbsp;tormenta", "La tormenta" },
             { "&desconocida;", "&desconocida;" },
             { "&#0;&#x0;", "&#0;&#x0;" },
             { "a&#9;b&#1;c&#x1F;d", "a b c d" },
             { "&#xD800;&#x110000;&#99999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
             { "&#x;&#;&#12a;", "&#x;&#;&#12a;" },
             { "&amp sin fin", "&amp sin fin" },
             { "&abcdefghijk;", "&abcdefghijk;" },
             { "&hellip;&laquo;x&raquo;", "…«x»" } })
        EXPECT_EQ (decodeHtmlEntities (juce::String::fromUTF8 (c.in)), juce::String::fromUTF8 (c.out)) << c.in;
}

TEST (BookImport, EntityTableMatchesPythonsHtmlEntities)
{
    const char* names[] = { "amp", "lt", "gt", "quot", "apos", "nbsp", "mdash", "ndash", "hellip", "laquo", "raquo",
                            "iexcl", "iquest", "lsquo", "rsquo", "ldquo", "rdquo", "aacute", "eacute", "iacute",
                            "oacute", "uacute", "Aacute", "Eacute", "Iacute", "Oacute", "Uacute", "ntilde", "Ntilde",
                            "uuml", "Uuml", "agrave", "egrave", "ograve", "ccedil", "ordf", "ordm", "middot", "shy" };
    // A Python one-liner that prints the code point of each name given after the script, one per
    // line.
    juce::StringArray arguments { "-c", "import html.entities, sys\n"
                                        "for n in sys.argv[1:]: print(ord(html.entities.html5[n + ';']))" };
    for (const auto* name : names)
        arguments.add (name);
    const auto output = testing_support::runPython (arguments);
    ASSERT_TRUE (output.has_value());
    juce::StringArray values;
    values.addLines (output->trim());
    // Guards the indexed loop: one output line for each of the 39 names.
    ASSERT_EQ (values.size(), 39);
    for (int i = 0; i < 39; ++i)
        EXPECT_EQ (namedEntityCodePoint (names[i]), static_cast<uint32_t> (values[i].getIntValue())) << names[i];
    // Names missing from the table give 0.
    EXPECT_EQ (namedEntityCodePoint ("AMP"), 0u);
    EXPECT_EQ (namedEntityCodePoint ("euro"), 0u);
}

TEST (BookImport, PageConverterTable)
{
    struct Case { const char* what; const char* page; const char* text; const char* heading; };
    // Cases show that the first non-empty heading of any level names the page, but is written as a
    // "# " line only when no text precedes it; script, style and comment content is dropped, a
    // self-closing script skips nothing, and an unclosed tag or comment stops the walk.
    for (const auto& c : std::vector<Case> {
             { "heading with a no-break space", "<html><head><title>x</title></head><body><h1>La&nbsp;tormenta</h1><p>Llueve.</p></body></html>",
               "# La tormenta\n\nLlueve.\n\n", "La tormenta" },
             { "later headings are paragraphs", "<body><h1>A</h1><p>x</p><h2>B</h2><p>y</p></body>", "# A\n\nx\n\nB\n\ny\n\n", "A" },
             { "text before the heading", "<body><p>Intro</p><h2>A</h2><p>x</p></body>", "Intro\n\nA\n\nx\n\n", "A" },
             { "white space collapses", "<body><p>  a \n\t b  </p><div>c<br/>d</div></body>", "a b\n\nc d\n\n", "" },
             { "script, style and comments give nothing", "<body><script>var a = '<p>no</p>';</script><style>p{}</style><!-- <p>no</p> --><p>si</p></body>", "si\n\n", "" },
             { "a self-closing script skips nothing", "<body><script src=\"a.js\"/><p>visible</p></body>", "visible\n\n", "" },
             { "a rule is a scene break", "<body><p>a</p><hr/><p>b</p></body>", "a\n\n* * *\n\nb\n\n", "" },
             { "namespace prefixes and upper case", "<BODY><xhtml:P>a</xhtml:P><xhtml:p>b</xhtml:p></BODY>", "a\n\nb\n\n", "" },
             { "no body: the whole page", "<p>solo</p>", "solo\n\n", "" },
             { "an unclosed tag ends the walk", "<body><p>abc</p><p", "abc\n\n", "" },
             { "an unclosed comment ends the walk", "<body><p>abc</p><!-- <p>x</p>", "abc\n\n", "" },
             { "an empty heading names nothing", "<body><h1> </h1><p>x</p><h1>B</h1></body>", "x\n\nB\n\n", "B" },
             { "entities in text", "<body><p>Tom &amp; Jerry &lt;3 &#8212; fin</p></body>", "Tom & Jerry <3 \xE2\x80\x94 fin\n\n", "" } })
    {
        // The heading is an out parameter and stays empty when a page has no usable heading.
        juce::String heading;
        EXPECT_EQ (xhtmlToText (juce::String::fromUTF8 (c.page), heading), std::string (c.text)) << c.what;
        EXPECT_EQ (heading, juce::String::fromUTF8 (c.heading)) << c.what;
    }
}

TEST (BookImport, ResolvesManifestPathsDecodingOnlyPercentEscapes)
{
    struct Case { const char* base; const char* href; const char* path; };
    // Cases show that ".." climbs out of the base and is clamped at the archive root, "." and
    // doubled slashes collapse, fragments and backslashes stay, "+" is not a space, and only
    // percent escapes that form valid UTF-8 other than %00 are decoded, so "%2F" becomes a real
    // slash.
    for (const auto& c : std::vector<Case> {
             { "OEBPS/", "../Text/ch%201.xhtml", "Text/ch 1.xhtml" },
             { "OEBPS/", "a+b.xhtml", "OEBPS/a+b.xhtml" },
             { "", "./x//y.xhtml", "x/y.xhtml" },
             { "OEBPS/", "../../../etc/passwd", "etc/passwd" },
             { "OEBPS/", "p.xhtml#nota", "OEBPS/p.xhtml#nota" },
             { "", "a%00b.xhtml", "a%00b.xhtml" },
             { "", "%C3%B1.xhtml", "ñ.xhtml" },
             { "", "%FF.xhtml", "%FF.xhtml" },
             { "", "%2", "%2" },
             { "OEBPS/", "a\\b.xhtml", "OEBPS/a\\b.xhtml" },
             { "OEBPS/Text/", "Cap%C3%ADtulo%2F1.xhtml", "OEBPS/Text/Capítulo/1.xhtml" } })
        EXPECT_EQ (resolveHref (juce::String::fromUTF8 (c.base), juce::String::fromUTF8 (c.href)), juce::String::fromUTF8 (c.path))
            << c.base << " + " << c.href;
}

TEST (BookImport, ChapterLabelsNumberFromOneAndTranslateOnlyWhenAsked)
{
    Libro book;
    book.capitulos.resize (4);
    book.capitulos[2].titulo = "La tormenta";
    EXPECT_EQ (chapterLabel (book, 2, true), "3. La tormenta");
    // An untitled chapter gets the default label, numbered like the rest.
    EXPECT_EQ (chapterLabel (book, 3, false), juce::String::fromUTF8 ("4. Capítulo 4"));
    EXPECT_EQ (chapterLabel (book, 3, true), juce::String::fromUTF8 ("4. Capítulo 4"));
    {
        // With the language switched, only a call that asks for translation changes the default
        // label.
        testing_support::ScopedLanguage english (1);
        EXPECT_EQ (chapterLabel (book, 3, true), "4. Chapter 4");
        EXPECT_EQ (chapterLabel (book, 3, false), juce::String::fromUTF8 ("4. Capítulo 4"));
    }
    // Indexes outside the chapter list give an empty label.
    EXPECT_EQ (chapterLabel (book, 4, false), "");
    EXPECT_EQ (chapterLabel (book, -1, false), "");
}

TEST (BookImport, EpubPagesJoinIntoChaptersAndShortOnesDrop)
{
    // Container without a package path: the first ".opf" entry is used,
    // byte-order mark and all.
    const std::string text250 = [] { std::string s; while (countLetterBytes (s) < 250) s += "x"; return s; }();
    const std::string text500 = text250 + text250;
    const std::string text700 = text500 + text250.substr (0, 200);
    const std::string opf =
        "<package><metadata><title> Libro </title></metadata><manifest>"
        "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
        "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"d\" href=\"d.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"e\" href=\"e.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"f\" href=\"F.XHTML\" media-type=\"application/xhtml+xml\"/>"
        "<item id=\"g\" href=\"g.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "</manifest><spine><itemref idref=\"nav\"/><itemref idref=\"a\"/><itemref idref=\"b\"/><itemref idref=\"c\" linear=\"no\"/>"
        "<itemref idref=\"d\"/><itemref idref=\"e\"/><itemref idref=\"f\"/><itemref idref=\"g\"/><itemref idref=\"nada\"/></spine></package>";
    // The container names no rootfile, so the reader must find "libro.OPF" itself, despite its
    // upper-case extension and leading byte-order mark.
    const auto file = writeZip (testing_support::freshFolder ("epub-pages").getChildFile ("libro.epub"), {
        { "META-INF/container.xml", "<container><rootfiles/></container>" },
        { "book/libro.OPF", "\xEF\xBB\xBF" + opf },
        { "book/nav.xhtml", pageXhtml ("Índice", { text700 }) },
        { "book/a.xhtml", pageXhtml ("Corta", { text500 }) },             // one page of 500: dropped
        { "book/b.xhtml", pageXhtml ("Larga", { text250 }) },             // heading, then two headingless pages
        { "book/c.xhtml", pageXhtml ("", { "no lineal " + text700 }) },
        { "book/d.xhtml", pageXhtml ("", { text250 }) },
        { "book/e.xhtml", pageXhtml ("", { text250 }) },
        { "book/f.xhtml", pageXhtml ("Otra", { text700 }) },              // found without regard to case
        { "book/g.xhtml", "<html><body><p>   </p><img src=\"x.png\"/></body></html>" } });   // no letters: nothing

    Libro book;
    juce::String error;
    ASSERT_TRUE (readEpub (file, book, error)) << error;
    EXPECT_EQ (book.titulo, "Libro");
    // Two chapters remain: the nav page, the short page a, the non-linear page c, the letterless
    // page g and the unknown idref "nada" all give nothing.
    ASSERT_EQ (book.capitulos.size(), 2u);
    EXPECT_EQ (book.capitulos[0].titulo, "Larga");
    // Pages d and e have no heading, so they join the chapter begun by b, each as its own
    // paragraph.
    EXPECT_EQ (book.capitulos[0].texto, "# Larga\n\n" + text250 + "\n\n" + text250 + "\n\n" + text250 + "\n\n");
    EXPECT_EQ (book.capitulos[1].titulo, "Otra");
}

TEST (BookImport, DocxParagraphsRunsTabsAndBreaks)
{
    const std::string body =
        "<w:document><w:body>"
        "<w:p><w:pPr><w:pStyle w:val=\"T\"/></w:pPr><w:r><w:t>Una</w:t></w:r><w:r><w:t xml:space=\"preserve\"> sola</w:t></w:r><w:r><w:t>frase</w:t></w:r></w:p>"
        "<w:p w:rsidR=\"00A1\"/>"
        "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r></w:p>"
        "<w:p><w:proofErr w:type=\"x\"/><w:r><w:t>&lt;&amp;lt;&quot;&apos;&gt;&#241;</w:t></w:r></w:p>"
        "</w:body></w:document>";
    const auto file = writeZip (testing_support::freshFolder ("docx").getChildFile ("carta.docx"),
                                { { "word/document.xml", body } });
    std::string text;
    juce::String error;
    ASSERT_TRUE (readDocx (file, text, error)) << error;
    // Runs join with no added space ("Una", " sola", "frase"), the empty paragraph still adds a
    // blank block, tab and line break each become a space, and in the text run only the XML
    // escapes are undone once, so "&#241;" stays as written.
    EXPECT_EQ (text, "Una solafrase\n\n\n\na b c\n\n<&lt;\"'>&#241;\n\n");
}
