/*
 * Tests how SesionLibro::openBookFile opens each book format and what it leaves behind when it
 * fails. An EPUB opens as a book with its chapters and chapter 0 current. A .docx, .txt or .md
 * file opens as a loose chapter with libroCapitulo -1 and an empty libro file. A failed open
 * changes nothing: not the name, the paragraphs, the open book or its known names. Known names are
 * kept only when the same book is opened again. Each test builds its own SessionTestHost and
 * SesionLibro, so no state passes between tests.
 */
#include "SessionTestHost.h"

#include "book/BookText.h"

#include "tests/PandocBooks.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace corvel;
using testing_support::pandocBooks;
using testing_support::SessionTestHost;

namespace
{
    // Builds expected strings from UTF-8, because several hold accented letters that a plain
    // juce::String built from a char pointer would not take as UTF-8.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

TEST (BookOpening, EachFormatOpensAsABookOrALooseChapter)
{
    // chapters 0 with current -1 marks a loose chapter. An EPUB's name is "<book title> - <n>.
    // <heading>" and is compared by prefix only.
    const struct { const char* file; int32_t chapters; int32_t current; const char* name; } cases[] = {
        { "novela.epub", 3, 0, "La casa del puerto - 1. La llegada" },
        { "tres.epub", 3, 0, "Diario - 1. " },       // the heading follows; checked by prefix
        { "novela.docx", 0, -1, "novela" },
        { "novela.txt", 0, -1, "novela" },
        { "novela.md", 0, -1, "novela" },
    };
    for (const auto& c : cases)
    {
        SessionTestHost host;
        SesionLibro session (host);
        const auto file = pandocBooks().getChildFile (c.file);
        juce::String error;
        ASSERT_TRUE (session.openBookFile (file, error)) << c.file << ": " << error;
        EXPECT_EQ (static_cast<int32_t> (session.libroAbierto.capitulos.size()), c.chapters) << c.file;
        EXPECT_EQ (session.libroCapitulo, c.current) << c.file;
        EXPECT_TRUE (session.nombre.startsWith (utf8 (c.name))) << c.file << ": " << session.nombre;
        // libro holds the file only for a book with chapters; a loose chapter leaves it as an
        // empty juce::File.
        EXPECT_EQ (session.libro, c.chapters > 0 ? file : juce::File()) << c.file;
        EXPECT_GT (session.capitulo.parrafos.size(), 1u) << c.file;
    }
}

TEST (BookOpening, AFileThatCannotOpenLeavesTheSessionAsItWas)
{
    SessionTestHost host;
    SesionLibro session (host);
    juce::String error;
    ASSERT_TRUE (session.openBookFile (pandocBooks().getChildFile ("tres.epub"), error)) << error;
    // Known names are set after a good open, so each failed open below can be checked to keep
    // them.
    session.nombresLibro = { "Ana" };
    const auto name = session.nombre;
    const auto paragraphs = session.capitulo.parrafos.size();

    const auto folder = testing_support::freshFolder ("opening-failures");
    const auto pdf = folder.getChildFile ("libro.pdf");
    ASSERT_TRUE (pdf.replaceWithText ("%PDF-1.4"));
    const auto broken = folder.getChildFile ("roto.epub");
    ASSERT_TRUE (broken.replaceWithText ("no es un zip"));

    // A null error means only that some message is given, since the reader writes its own wording.
    const struct { juce::File file; const char* error; } cases[] = {
        { pdf, "Formato no admitido: usa .txt, .md, .docx o .epub." },
        { broken, nullptr },   // the reader's own error
        { folder.getChildFile ("falta.docx"), nullptr },
        { folder.getChildFile ("falta.txt"), "No se puede leer el fichero." },
    };
    for (const auto& c : cases)
    {
        error.clear();
        EXPECT_FALSE (session.openBookFile (c.file, error)) << c.file.getFileName();
        EXPECT_TRUE (error.isNotEmpty()) << c.file.getFileName();
        if (c.error != nullptr)
            EXPECT_EQ (error, utf8 (c.error)) << c.file.getFileName();
        EXPECT_EQ (session.nombre, name);
        EXPECT_EQ (session.capitulo.parrafos.size(), paragraphs);
        EXPECT_EQ (session.libroAbierto.capitulos.size(), 3u);
        EXPECT_EQ (session.nombresLibro, std::vector<std::string> { "Ana" });
    }
}

TEST (BookOpening, TheBooksKnownNamesStayForTheSameBookOnly)
{
    SessionTestHost host;
    SesionLibro session (host);
    juce::String error;
    const auto tres = pandocBooks().getChildFile ("tres.epub");
    ASSERT_TRUE (session.openBookFile (tres, error)) << error;
    session.nombresLibro = { "Ana" };

    // Opening the same EPUB again keeps its names; another EPUB or a loose text clears them, and
    // the loose text also empties the book and sets libroCapitulo to -1.
    ASSERT_TRUE (session.openBookFile (tres, error)) << error;
    EXPECT_EQ (session.nombresLibro, std::vector<std::string> { "Ana" });

    ASSERT_TRUE (session.openBookFile (pandocBooks().getChildFile ("novela.epub"), error)) << error;
    EXPECT_TRUE (session.nombresLibro.empty());

    session.nombresLibro = { "Marina" };
    ASSERT_TRUE (session.openBookFile (pandocBooks().getChildFile ("novela.txt"), error)) << error;
    EXPECT_TRUE (session.nombresLibro.empty());
    EXPECT_EQ (session.libroCapitulo, -1);
    EXPECT_TRUE (session.libroAbierto.capitulos.empty());
}

TEST (BookOpening, ATextWithoutParagraphsSaysSoAndLeavesTheOpenChapter)
{
    SessionTestHost host;
    SesionLibro session (host);
    const auto folder = testing_support::freshFolder ("opening-empty");
    const auto chapter = folder.getChildFile ("faro.txt");
    ASSERT_TRUE (chapter.replaceWithText ("Julia subió al faro.\n\nMartín llegó en su barca.\n"));
    juce::String error;
    ASSERT_TRUE (session.openBookFile (chapter, error)) << error;
    // generacion is read so the failed open below can be shown to have replaced nothing.
    const int32_t generation = session.generacion;

    const auto empty = folder.getChildFile ("vacio.txt");
    // Only blank lines and spaces, so the splitter finds no paragraph.
    ASSERT_TRUE (empty.replaceWithText ("\n\n   \n"));
    EXPECT_FALSE (session.openBookFile (empty, error));
    EXPECT_EQ (error, utf8 ("El fichero no tiene párrafos de texto."));
    // Checked whole before anything changed: the chapter that was open stays.
    EXPECT_EQ (session.nombre, "faro");
    EXPECT_EQ (session.capitulo.parrafos.size(), 2u);
    EXPECT_EQ (session.generacion, generation);
}

TEST (BookOpening, AUtf16TextFileOpensAsItsText)
{
    // What Windows Notepad writes as "Unicode" (and its big-endian form):
    // a byte-order mark, then two bytes per unit, a surrogate pair for 🌊.
    const std::string text = "Capítulo 🌊\n\nAna llegó al puerto.\n\nLuis la esperaba.\n\n";
    const auto asString = juce::String::fromUTF8 (text.c_str());
    // These units point into asString's own UTF-16 buffer, which ends in a 0 unit. asString must
    // stay alive for the whole loop.
    const auto* units = reinterpret_cast<const uint16_t*> (asString.toUTF16().getAddress());
    for (const bool bigEndian : { false, true })
    {
        SCOPED_TRACE (bigEndian ? "UTF-16 BE" : "UTF-16 LE");
        juce::MemoryBlock bytes;
        // The byte-order mark is FF FE for little-endian and FE FF for big-endian, matching the
        // byte order used for each unit below.
        const unsigned char bom[2] = { (unsigned char) (bigEndian ? 0xFE : 0xFF), (unsigned char) (bigEndian ? 0xFF : 0xFE) };
        bytes.append (bom, 2);
        for (auto* p = units; *p != 0; ++p)
        {
            const auto unit = *p;
            const unsigned char pair[2] = { (unsigned char) (bigEndian ? unit >> 8 : unit & 0xff), (unsigned char) (bigEndian ? unit & 0xff : unit >> 8) };
            bytes.append (pair, 2);
        }
        const auto file = testing_support::freshFolder ("utf16").getChildFile ("capitulo.txt");
        file.replaceWithData (bytes.getData(), bytes.getSize());

        SessionTestHost host;
        SesionLibro session (host);
        juce::String error;
        ASSERT_TRUE (session.openBookFile (file, error)) << error;
        // No NUL bytes in the text shows the two-byte units were decoded, not read as 8-bit
        // characters.
        EXPECT_EQ (session.texto.find ('\0'), std::string::npos);
        EXPECT_NE (session.texto.find ("Capítulo 🌊"), std::string::npos) << session.texto;
        EXPECT_NE (session.texto.find ("Luis la esperaba."), std::string::npos);
        EXPECT_GE (session.capitulo.parrafos.size(), 2u);
    }
    // An odd last byte is a replacement character, never a cut.
    EXPECT_EQ (decodeTextBytes ("\xFF\xFE" "a\0" "b", 5), "a\xEF\xBF\xBD");
}
